#include "store/db/Configuracion.h"

#include "store/db/Aplicacion.h"
#include "store/db/Carpetas.h"

#include <QDir>

#include <QSettings>

namespace store {

QString ArchivoConfiguracion() {
    // Installed, the program folder is read-only: each user keeps the file in their own folder.
    if (Instalado()) return QDir(CarpetaConfiguracion()).filePath(QStringLiteral("VKR-Nelca.ini"));
    return app().RutaAplicacion + QStringLiteral("VKR-Nelca.ini");
}

QVariant LeerConfiguracion(const QString& clave, const QVariant& porDefecto) {
    QSettings s(ArchivoConfiguracion(), QSettings::IniFormat);
    return s.value(clave, porDefecto);
}

QString ClaveBasePorDefecto() { return QStringLiteral("KTQBMLAZP4"); }

QString ClaveBase() {
    return LeerConfiguracion(QStringLiteral("BaseDeDatos/ClaveBase"), ClaveBasePorDefecto())
        .toString();
}

QString ClaveAnterior() {
    return LeerConfiguracion(QStringLiteral("BaseDeDatos/ClaveAnterior"), QStringLiteral("RTPWZ46"))
        .toString();
}

}  // namespace store
