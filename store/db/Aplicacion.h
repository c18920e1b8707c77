#pragma once
// The shared application state: one instance, filled by start-up, read by every window.

#include "store/db/Database.h"

#include <QChar>
#include <QString>

#include <memory>
#include <optional>

namespace store {

class clsRound;

// The selection left by the taxpayer picker.
struct clsContribuyente {
    double Cuit = 0;
    int Dependencia = 0;
    QString RazonSocial;
};

struct Aplicacion {
    QString RutaAplicacion;  // program folder, with a trailing separator
    QString RutaBase;        // folder of the database, without a trailing separator
    QString ArchivoBase;     // RutaBase + "VKR-NELCA.mdb"
    QString ConexionBase;    // ";PWD=" + the database password
    std::unique_ptr<Database> BaseDatos;
    std::shared_ptr<clsRound> Redondeo;
    std::optional<clsContribuyente> ContribuyenteActual;
    QChar SeparadorDecimal = QLatin1Char(',');
    QChar SeparadorMiles = QLatin1Char('.');
};

Aplicacion& app();

// The open shared connection; throws DbError when the database is not open.
Database& BaseDatos();

// The password inside a connect suffix such as ";PWD=secret" (empty when there is none).
QString ClaveDeConexion(const QString& conexion);

// Database file names as the program writes them.
inline const QString kArchivoBase = QStringLiteral("VKR-NELCA.mdb");
inline const QString kArchivoProvi = QStringLiteral("VKR-Provi.mdb");
inline const QString kArchivoViejo = QStringLiteral("BD.OLD");

}  // namespace store
