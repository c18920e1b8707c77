#pragma once
// The schema of the program's database: every table with its columns in order and its key.
// The program, the build (the empty database of a new installation) and the tests all create
// their databases from here.

#include "store/db/Database.h"

#include <QString>
#include <QStringList>

namespace store {

// Names of the tables of a new database, in creation order.
QStringList TablasDelEsquema();
// The CREATE TABLE statement of one of those tables (name compared without regard to case);
// `nombre` overrides the table's name (for rebuilding a table under a temporary name).
QString DefinicionTabla(const QString& tabla, const QString& nombre = {});
// The same, in the dialect of the engine of `db` (types and key names of the server).
QString DefinicionTabla(Database& db, const QString& tabla, const QString& nombre = {});
// Creates every table in one transaction and records the current schema version
// (store/db/Actualizaciones.h).
void CrearEsquema(Database& db);

// Loads "<tabla>.csv" files (UTF-8, header of column names, RFC 4180 quoting, an empty unquoted
// field is NULL) from `carpeta` into the tables of the same name. Returns the rows loaded.
int CargarDatosSemilla(Database& db, const QString& carpeta);
int CargarCsv(Database& db, const QString& tabla, const QString& archivo);

}  // namespace store
