#include "store/db/Configuracion.h"

#include "store/db/Aplicacion.h"
#include "store/db/Carpetas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

namespace {

const QString kClaveBase = QStringLiteral("BaseDeDatos/ClaveBase");
const QString kClaveAnterior = QStringLiteral("BaseDeDatos/ClaveAnterior");
constexpr QFileDevice::Permissions kSoloDueno = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool esClave(const QString& clave) {
    return clave.compare(kClaveBase, Qt::CaseInsensitive) == 0 ||
           clave.compare(kClaveAnterior, Qt::CaseInsensitive) == 0;
}

// The file exists and only its owner can read it. The settings are saved through a new file
// that takes over the permissions of the one it replaces, so narrowing them first means the
// password is never readable by others, not even for a moment.
bool soloDueno(const QString& archivo) {
    if (!QFileInfo::exists(archivo)) {
        QDir().mkpath(QFileInfo(archivo).absolutePath());
        QFile f(archivo);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kSoloDueno) && !f.exists())
            return false;
    }
    return QFile::setPermissions(archivo, kSoloDueno);
}

} // namespace

bool GuardarConfiguracion(const QString& clave, const QVariant& valor) {
    const QString archivo = ArchivoConfiguracion();
    bool secreto = esClave(clave);
    if (!secreto && QFileInfo::exists(archivo)) {
        const QSettings s(archivo, QSettings::IniFormat);
        secreto = s.contains(kClaveBase) || s.contains(kClaveAnterior);
    }
    if (secreto && !soloDueno(archivo)) return false;
    {
        QSettings s(archivo, QSettings::IniFormat);
        s.setValue(clave, valor);
        s.sync();
        if (s.status() != QSettings::NoError) return false;
    }
    return !secreto || QFile::setPermissions(archivo, kSoloDueno);
}

QString ClaveBasePorDefecto() { return QStringLiteral("KTQBMLAZP4"); }

QString ClaveBase() {
    return LeerConfiguracion(kClaveBase, ClaveBasePorDefecto())
        .toString();
}

QString ClaveAnterior() {
    return LeerConfiguracion(kClaveAnterior, QStringLiteral("RTPWZ46"))
        .toString();
}

}  // namespace store
