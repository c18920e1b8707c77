#pragma once
// A test's own program folder and database, made from the same schema code the program uses.

#include "store/db/Database.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace vkrtest {

// The built empty database of a new installation (schema + reference data).
QString BaseInstalacion();

// Closes the shared database and puts the shared state back as a new process has it
// (paths, rounding, current taxpayer, separators, the clock).
void LimpiarEstado();

// Makes a database at `ruta`: a copy of the installation database (conDatos) or the bare schema.
void CrearBase(const QString& ruta, bool conDatos = true);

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

}  // namespace vkrtest
