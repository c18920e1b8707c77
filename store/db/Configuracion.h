#pragma once
// The program's own settings, kept in "VKR-Nelca.ini" in the program folder (a portable install
// carries them along). The database passwords are settings with built-in defaults; they are
// never shown or logged.

#include <QString>
#include <QVariant>

namespace store {

QString ArchivoConfiguracion();  // RutaAplicacion + "VKR-Nelca.ini"
QVariant LeerConfiguracion(const QString& clave, const QVariant& porDefecto);

QString ClaveBase();      // current database password
QString ClaveAnterior();  // password of databases written by older releases
QString ClaveBasePorDefecto();

}  // namespace store
