#pragma once
// Printing the start-of-activities form: the 905-character content of its PDF417 symbol, the
// saved query the template reads with the list tables it joins, the formulas for taxes and
// partners, and the print itself. Only what was saved is printed: everything is read from the
// database.

#include "store/core/Mensajes.h"
#include "store/db/Database.h"
#include "store/db/Reintentos.h"
#include "store/print/Informe.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <vector>

namespace registry {

inline const QString kPlantillaInicio = QStringLiteral("crppSI2651.rpt");
inline const QString kConsultaInicio = QStringLiteral("Q2263a");
inline const QString kTituloVistaPreviaInicio = QStringLiteral("Inicio de Actividades");
constexpr int kLargoCodigoInicio = 905;

// The content of the symbol; nullopt when the taxpayer has no saved form with activities (or
// no known locality), has no tax, or a value does not fit its place (a shifted field would
// put every later value in the wrong place): `desborde` then names the value and its place
// ("Código de calle del domicilio real: 12345 no cabe en 4 dígitos."). Throws store::DbError.
std::optional<QString> GenerarCodigoPDF(store::Database& db, double cuit, int dependencia,
                                        QString* desborde = nullptr);

// The report formulas by index: partners (0..19: name, CUIT, function, address of slots 1 to
// 5), tax names (25 + code) and "Sí"/"No" for each tax (32 + code). Throws store::DbError.
QStringList FormulasInicio(store::Database& db, double cuit, int dependencia);

// Writes a list as a table named after it (columns Code and Desc), replacing an earlier one, so
// that the report query can join the texts of coded fields. Throws store::DbError.
void ListaATabla(store::Database& db, const QString& nombre,
                 const QList<QPair<int, QString>>& items);

// Rewrites the saved query Q2263a for the taxpayer (list tables and picture must be there).
void CrearConsultaInicio(store::Database& db, double cuit, int dependencia);

struct Resultado651 {
    bool impreso = false; // the form went out
    // The database refused a step: the DbError or FileError and the operation whose retry policy
    // applies (store::DecidirReintento). Nothing was printed; running it again may work.
    std::exception_ptr error;
    store::Operacion operacion;
    // What the window says ("Imposible generar código PDF.", the print error, ...).
    std::vector<store::CajaMensaje> avisos;
};
// The print: the symbol, then the picture, the list tables, the query and every row laid out in
// one write transaction, then the output (preview or printer). Shows nothing: what happened
// comes back in the result, with the messages titled `caption` (registry/ui/Impresion651.h shows
// it).
Resultado651 Imprimir651(double cuit, int dependencia, const QString& caption,
                                int destino = store::VentanaPrevia);

} // namespace registry
