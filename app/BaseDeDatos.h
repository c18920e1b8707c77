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

// The table rebuilds live with the engine (store/db/Reconstruccion.h); their names stay at hand
// here for the transfer and the repair.
using store::Campo;
using store::CamposDe;
using store::ClaveDe;
using store::EliminarCampo;
using store::ReconstruirTabla;
using store::SaltandoCampos;

// Copies a file: written beside the target and renamed over it, flushed to disk first.
void CopiarArchivo(const QString& origen, const QString& destino);
// Renames a file over another (replacing it at once). FileError on failure.
void ReemplazarArchivo(const QString& origen, const QString& destino);

} // namespace app
