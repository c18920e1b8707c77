#pragma once
// A test's own program folder and database, made from the same schema code the program uses.

#include "store/db/Database.h"

#include <QChar>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace store {
class RegionalFijo;
}

namespace vkrtest {

// The built empty database of a new installation (schema + reference data).
QString BaseInstalacion();

// Closes the shared database and puts the shared state back as a new process has it
// (paths, rounding, current taxpayer, separators, the clock).
void LimpiarEstado();

// Makes a database at `ruta`: a copy of the installation database (conDatos) or the bare schema.
void CrearBase(const QString& ruta, bool conDatos = true);

// The regional format of the tests for the life of the object: the regional settings service
// answers these separators, and the shared state (app().SeparadorDecimal, SeparadorMiles) has
// them; both are put back after.
class FormatoRegional {
public:
    explicit FormatoRegional(QChar decimal = QLatin1Char(','), QChar miles = QLatin1Char('.'));
    ~FormatoRegional();
    FormatoRegional(const FormatoRegional&) = delete;
    FormatoRegional& operator=(const FormatoRegional&) = delete;

private:
    std::unique_ptr<store::RegionalFijo> regional_;
    QChar decimal_, miles_;
};

class Entorno {
public:
    // Program folder in a temporary directory, "VKR-NELCA.mdb" in it, opened as BaseDatos;
    // RutaAplicacion, RutaBase, ArchivoBase and ConexionBase set.
    explicit Entorno(bool conDatos = true);
    ~Entorno();  // closes BaseDatos and clears the shared state

    QString carpeta() const;            // program folder, without trailing separator
    QString ruta(const QString& nombre) const;  // a file in the program folder
    QString archivoBase() const;
    store::Database& db();

private:
    QTemporaryDir dir_;
};

// The number of the database error `f` throws; 0 when it throws none.
inline int NumeroDeError(const std::function<void()>& f) {
    try {
        f();
    } catch (const store::DbError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace vkrtest
