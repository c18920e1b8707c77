#pragma once
// Where the program finds what it reads and keeps what it writes.
//
// Run from its build folder, everything lives in the program folder (RutaAplicacion), as on the
// original platform. Installed under a prefix, the program folder is read-only and shared by
// every user: templates, help and the empty database of a new installation are read from
// <prefix>/share/vkr-nelca, and what the program writes goes to the user's own folders.

#include <QString>

namespace store {

// The folder that holds the templates, the help and "VKR-Provi.mdb": the executable's own
// folder when those lie beside it, else <executable>/../share/vkr-nelca when that exists.
QString CarpetaRecursos(const QString& carpetaEjecutable);

// The program folder of the program or the tool whose executable lies in `carpetaEjecutable`:
// its resources folder. When that is not the executable's own (installed under a prefix), what
// is written goes to the user's data and configuration folders of the program,
// ~/.local/share/VKR-Nelca and ~/.config/VKR-Nelca, the same for both.
QString UbicarPrograma(const QString& carpetaEjecutable);

// Installed: what is written goes to these folders (created on demand), not the program folder.
void FijarInstalacion(const QString& carpetaDatos, const QString& carpetaConfiguracion);
void QuitarInstalacion();
bool Instalado();

// The database folder of a local installation, "BD.OLD", the transfer's working copy, logs and
// default output folders. Without trailing separator.
QString CarpetaEscritura();
// The folder of "VKR-Nelca.ini". Without trailing separator.
QString CarpetaConfiguracion();

} // namespace store
