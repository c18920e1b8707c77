#pragma once
// Opening the main database, changing its password, compaction and repair, and the table
// rebuilds that stand in for the column changes this engine cannot make in place.

#include "store/db/Database.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace app {

// "VKR-NELCA.mdb" in the folder, spelled as it lies there (names ignore case), or as the
// program writes it when there is none.
QString ArchivoBaseEn(const QString& carpeta);

// ArchivoBase = RutaBase + "VKR-NELCA.mdb", opened read-write with ConexionBase into BaseDatos,
// exclusively when asked. A file the engine reports as damaged (3049) is repaired (RepararBase)
// and opened again; any other error, or a second 3049, goes to the caller as DbError.
void AbrirBaseDatos(bool exclusivo);

// Opens the file exclusively with the old password and gives it the new one. false on any
// failure (wrong password, file in use, file missing), without a message.
bool CambiarClave(const QString& archivo, const QString& claveVieja, const QString& claveNueva);

// Compacts ArchivoBase in place: exported into a temporary file, copied back over it (written
// beside and renamed, so a crash never leaves half a database) and opened again shared.
// Needs the file for itself: while another process has it open it shows the engine's error
// and leaves BaseDatos open. false when it could not compact.
bool CompactarBase();

// Checks ArchivoBase and, when the engine finds damage, copies every row it can still read
// into a new file that takes the place of the damaged one; the damaged file is kept beside it
// as "VKR-NELCA.mdb.<date>.dañada". Reopens BaseDatos shared. false when it could not repair.
bool RepararBase();

// One column of a table as the engine describes it.
struct Campo {
    QString nombre;
    QString tipo;           // declared type, e.g. "VARCHAR(6)"
    bool requerido = false; // NOT NULL
    QString porDefecto;     // SQL text of the default, empty when none
    int posicionClave = 0;  // 1-based position in the primary key, 0 when not in it
};
// The columns of a table of the main file or of an attached one (`esquema` = its alias).
QList<Campo> CamposDe(store::Database& db, const QString& tabla, const QString& esquema = {});
// The primary key's columns in key order.
QStringList ClaveDe(const QList<Campo>& campos);

// Rebuilds the table with these columns and primary key, keeping every row (columns are matched
// by name; a new column starts empty) and the table's own indexes. One transaction (a savepoint
// inside a running one).
void ReconstruirTabla(store::Database& db, const QString& tabla, const QList<Campo>& campos,
                      const QStringList& clave);
// ALTER TABLE ... DROP COLUMN by a rebuild; DbError 3381 when the table has no such column.
void EliminarCampo(store::Database& db, const QString& tabla, const QString& campo);

// Runs `f`; an error that only says that a column exists already (3380) or is missing (3381) is
// skipped, as start-up and the data transfer do with every statement.
template <typename F> void SaltandoCampos(F&& f) {
    try {
        f();
    } catch (const store::DbError& e) {
        if (e.number() != store::err::CampoExiste && e.number() != store::err::CampoNoExiste) throw;
    }
}

// Copies a file: written beside the target and renamed over it, flushed to disk first.
void CopiarArchivo(const QString& origen, const QString& destino);
// Renames a file over another (replacing it at once). FileError on failure.
void ReemplazarArchivo(const QString& origen, const QString& destino);

} // namespace app
