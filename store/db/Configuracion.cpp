#include "store/db/Configuracion.h"

#include "store/db/Aplicacion.h"

#include <QSettings>

namespace store {

QString ArchivoConfiguracion() { return app().RutaAplicacion + QStringLiteral("VKR-Nelca.ini"); }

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
