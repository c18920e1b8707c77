#pragma once
// The program's own settings, kept in "VKR-Nelca.ini" in the program folder (a portable install
// carries them along). The database passwords are settings with built-in defaults; they are
// never shown or logged.

#include <QString>
#include <QVariant>

namespace store {

QString ArchivoConfiguracion();  // RutaAplicacion + "VKR-Nelca.ini"
QVariant LeerConfiguracion(const QString& clave, const QVariant& porDefecto);
// Writes one setting, keeping the file's format and its other settings. A file that holds a
// database password is readable and writable by its owner only (0600), from the moment it is
// created, whatever the umask. false when it could not be written.
bool GuardarConfiguracion(const QString& clave, const QVariant& valor);

QString ClaveBase();      // current database password
QString ClaveAnterior();  // password of databases written by older releases
QString ClaveBasePorDefecto();

}  // namespace store
