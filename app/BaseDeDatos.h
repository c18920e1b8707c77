#pragma once
// Opening the main database, changing its password, compaction and repair.

#include "store/db/Database.h"
#include "store/db/Reconstruccion.h"

#include <QString>

namespace app {

// "VKR-NELCA.mdb" in the folder, spelled as it lies there (names ignore case), or as the
// program writes it when there is none.
QString ArchivoBaseEn(const QString& carpeta);

// ArchivoBase = RutaBase + "VKR-NELCA.mdb", opened read-write with ConexionBase into BaseDatos,
// exclusively when asked. A file the engine reports as damaged (3049) is repaired (RepararBase)
// and opened again; any other error, or a second 3049, goes to the caller as DbError.
// Opening shared, a file busy with another station's work waits as any lock does and then asks
// Retry/Cancel ("Imposible grabar en este momento."); Cancel gives the error to the caller. Once
// open, the working files that a compaction or a repair cut short left beside it are removed
// (nobody can be compacting or repairing while this connection holds the file).
void AbrirBaseDatos(bool exclusivo);

// Opens the file exclusively with the old password and gives it the new one. false on any
// failure (wrong password, file in use, file missing), without a message.
bool CambiarClave(const QString& archivo, const QString& claveVieja, const QString& claveNueva);

// Compacts ArchivoBase in place: exported into a working file beside it ("<name>.compactada"),
// which takes its place in one rename, so a crash never leaves half a database; then opened
// again shared. The file is held exclusively from the start until the compacted one is in place.
// Needs the file for itself: while another process has it open it shows the engine's error
// and leaves BaseDatos open. false when it could not compact (too little disk space included).
bool CompactarBase();

// Checks ArchivoBase and, when the engine finds damage, copies every row it can still read
// into a new file ("<name>.reparada", with the database's mode) that takes the place of the
// damaged one; the damaged file is kept beside it as "VKR-NELCA.mdb.<date>.dañada". Reopens
// BaseDatos shared. false when it could not repair.
bool RepararBase();

// The table rebuilds live with the engine (store/db/Reconstruccion.h); their names stay at hand
// here for the transfer and the repair.
using store::Campo;
using store::CamposDe;
using store::ClaveDe;
using store::EliminarCampo;
using store::ReconstruirTabla;
using store::SaltandoCampos;

// Copies a file: written beside the target and renamed over it, flushed to disk first; the copy
// gets the mode (and, where allowed, owner and group) of the original. FileError on failure,
// with the system's reason in Spanish ("No hay espacio suficiente en disco.").
void CopiarArchivo(const QString& origen, const QString& destino);
// Renames a file over another (replacing it at once), and flushes the folder. FileError on
// failure.
void ReemplazarArchivo(const QString& origen, const QString& destino);
// Gives `destino` the mode, owner and group of `origen` (owner and group where allowed), so that
// a file that takes the database's place opens for the same users.
void CopiarModo(const QString& origen, const QString& destino);
// Flushes a file to disk. FileError on failure.
void SincronizarArchivo(const QString& archivo);
// FileError 61 ("No hay espacio suficiente en disco.") when the disk of `archivo` has fewer than
// `bytes` free; nothing when the system cannot tell.
void ExigirEspacio(const QString& archivo, qint64 bytes);

} // namespace app
