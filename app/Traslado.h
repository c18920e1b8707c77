#pragma once
// Moving the user's data into the empty database of a new installation.

namespace app {

// Runs when the program folder holds both the user's database ("VKR-NELCA.mdb") and the empty
// database of a new installation ("VKR-Provi.mdb"). The user's rows go into a working copy of
// the new file, all in one transaction over both files; only when that copy is complete is the
// old file kept as "BD.OLD" and the copy put in its place (with the old file's mode), so a crash
// at any moment leaves the user's data whole and the next start simply runs the transfer again.
// The old file is held exclusively from the start until the new one is in its place. Then the
// streets of the taxpayers are completed and the file is compacted; BaseDatos is left closed.
// Errors other than 3380/3381 go to the caller (DbError or FileError).
void TrasladarDatos();

// Copies into every taxpayer the street name of its street code, when the code is known.
void CompletarCalles();

// Tests stop the transfer at one of its steps (the process ends as if killed) by setting this
// variable to the step's number, 1 to 14.
inline constexpr char kVariableCorteTraslado[] = "VKR_PRUEBA_CORTE_TRASLADO";

} // namespace app
