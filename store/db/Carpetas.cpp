/*
 * Decides the folders the program reads from and writes to. One file-local Instalacion record
 * switches CarpetaEscritura and CarpetaConfiguracion from the program folder
 * (app().RutaAplicacion) to stored per-user folders. FijarInstalacion sets that record, either
 * directly or through UbicarPrograma, and QuitarInstalacion clears it. The per-user folders are
 * created each time they are asked for, so the record must be set before the first folder is asked
 * for.
 */
#include "store/db/Carpetas.h"

#include "store/core/Archivos.h"
#include "store/db/Aplicacion.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace store {

namespace {

struct Instalacion {
    bool activa = false;
    QString datos;
    QString configuracion;
};

Instalacion& instalacion() {
    static Instalacion i;
    return i;
}

// Trailing '/' or '\' are removed but never the last character, so "/" stays "/" and "datos//"
// becomes "datos".
QString sinSeparador(QString c) {
    while (c.size() > 1 && (c.endsWith(QLatin1Char('/')) || c.endsWith(QLatin1Char('\\'))))
        c.chop(1);
    return c;
}

QString creada(const QString& carpeta) {
    // The result of mkpath is not checked: the cleaned native path is returned either way.
    QDir().mkpath(carpeta);
    return QDir::toNativeSeparators(QDir::cleanPath(carpeta));
}

} // namespace

QString CarpetaRecursos(const QString& carpetaEjecutable) {
    const QDir propia(carpetaEjecutable);
    // The build folder: the help and the templates were copied beside the executable.
    if (propia.exists(QStringLiteral("ayuda")) || propia.exists(QStringLiteral("VKR-Provi.mdb")))
        return carpetaEjecutable;
    const QString compartida =
        QDir::cleanPath(propia.filePath(QStringLiteral("../share/vkr-nelca")));
    if (QFileInfo(compartida).isDir()) return QDir::toNativeSeparators(compartida);
    return carpetaEjecutable;
}

QString UbicarPrograma(const QString& carpetaEjecutable) {
    const QString programa = CarpetaRecursos(carpetaEjecutable);
    // Only when the resources come from another folder are writes moved to the user's folders;
    // otherwise the installation record is left as it was.
    if (!MismaCarpeta(programa, carpetaEjecutable)) {
        // Named after the program, not the running executable: the tool "vkr" shares them.
        const QString nombre = QStringLiteral("/VKR-Nelca");
        FijarInstalacion(
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + nombre,
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + nombre);
    }
    return programa;
}

void FijarInstalacion(const QString& carpetaDatos, const QString& carpetaConfiguracion) {
    instalacion() = {true, sinSeparador(carpetaDatos), sinSeparador(carpetaConfiguracion)};
}

void QuitarInstalacion() {
    instalacion() = {};
}

bool Instalado() {
    return instalacion().activa;
}

QString CarpetaEscritura() {
    if (instalacion().activa) return creada(instalacion().datos);
    return sinSeparador(app().RutaAplicacion);
}

QString CarpetaConfiguracion() {
    if (instalacion().activa) return creada(instalacion().configuracion);
    return sinSeparador(app().RutaAplicacion);
}

} // namespace store
