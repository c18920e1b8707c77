#pragma once
// The upkeep of the database file, on a database server: compaction has a counterpart (the
// server's VACUUM of every table); the repair becomes the server's check of its data, since the
// server keeps and mends its own files; the file's password does not exist there.

#include "store/db/Database.h"

#include <QString>

namespace store {

// Reclaims the room of deleted rows and refreshes the statistics of every table of the
// program. DbError on failure (3260 while another connection holds a table).
void CompactarServidor(Database& db);

// Reads every table; true when the server finds nothing damaged. Shows the outcome.
bool RevisarServidor(Database& db);

// "<acción> no se hace en el servidor de base de datos: <motivo>"
QString NoEnServidor(const QString& accion);

}  // namespace store
