#pragma once
// Profile strings of WIN.INI: the folder of the database ("VKR-JURISDICCIONES"/"Path") and of the
// primary-production database ("VKR-NELCA"/"PathProduccionPrimaria").
// Where the file lives: the environment variable VKR_WININI names it (tests, portable installs);
// otherwise the real WIN.INI on Windows, and "WIN.INI" in the user's configuration folder
// elsewhere.

#include <QString>

namespace app {

inline constexpr char kVariableWinIni[] = "VKR_WININI";

// The file read and written; empty on Windows when the system's own WIN.INI is used.
QString ArchivoWinIni();

// The value of the key, at most 259 characters as the system reads it; the default when the key
// is missing or empty. Sections and keys compare without regard to case.
QString LeerIni(const QString& seccion, const QString& clave, const QString& porDefecto);

// Writes the key, creating the section and the file when needed. The file is replaced at once
// (written beside and renamed), so a crash never leaves half a file. A value with a line break
// would add keys of its own: it is refused with FileError 64.
void EscribirIni(const QString& seccion, const QString& clave, const QString& valor);

// The same rules on the text of a file (for tests and for the writer itself).
QString LeerIniDeTexto(const QString& texto, const QString& seccion, const QString& clave,
                       const QString& porDefecto);
QString EscribirIniEnTexto(const QString& texto, const QString& seccion, const QString& clave,
                           const QString& valor);

} // namespace app
