/*
 * Finds, names and measures files for a program whose file names ignore case. Lookups try the
 * exact spelling first, then scan the folder comparing names without case, and wildcard patterns
 * are matched the same way. OS error codes become FileError with the program's numbers, as
 * ArchivoTemporal throws them.
 */
#include "store/core/Archivos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/statvfs.h>
#endif

namespace store {

// The path, when given, is appended in parentheses. Codes not listed keep their own number with
// the system's text.
FileError FileError::fromErrno(int code, const QString& path) {
    const QString p = path.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(path);
    switch (code) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return FileError(61, QStringLiteral("No hay espacio suficiente en disco.") + p);
    case EIO: return FileError(57, QStringLiteral("Error de E/S del dispositivo") + p);
    case ENXIO:
    case ENODEV: return FileError(68, QStringLiteral("Dispositivo no disponible") + p);
#ifdef ENOMEDIUM
    case ENOMEDIUM: return FileError(71, QStringLiteral("El disco no está listo") + p);
#endif
    case EBUSY:
    case ETXTBSY: return FileError(55, QStringLiteral("El archivo ya está abierto") + p);
    case ENAMETOOLONG:
    case EINVAL: return FileError(64, QStringLiteral("Nombre de archivo incorrecto") + p);
    case EBADF: return FileError(52, QStringLiteral("Nombre o número de archivo incorrecto") + p);
    case EACCES:
    case EISDIR:
    case EPERM: return FileError(75, QStringLiteral("Error de acceso a la ruta o archivo") + p);
    case EROFS: return FileError(70, QStringLiteral("Permiso denegado") + p);
    case ENOTDIR: return FileError(76, QStringLiteral("No se encontró la ruta de acceso") + p);
    // A missing parent folder reports "path not found" (76) rather than "file not found" (53).
    case ENOENT: {
        const QFileInfo fi(path);
        if (!path.isEmpty() && !fi.absoluteDir().exists())
            return FileError(76, QStringLiteral("No se encontró la ruta de acceso") + p);
        return FileError(53, QStringLiteral("No se encontró el archivo") + p);
    }
    case EEXIST: return FileError(58, QStringLiteral("El archivo ya existe") + p);
    default:
        return FileError(code, QString::fromLocal8Bit(std::strerror(code)) + p);
    }
}

QString ConSeparador(const QString& carpeta) {
    QString c = QDir::toNativeSeparators(carpeta);
    if (!c.endsWith(QDir::separator())) c += QDir::separator();
    return c;
}

QString RutaEn(const QString& carpeta, const QString& nombre) {
    if (carpeta.isEmpty()) return nombre;
    return ConSeparador(carpeta) + nombre;
}

static QRegularExpression comodin(const QString& patron) {
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(patron),
                              QRegularExpression::CaseInsensitiveOption);
}

QStringList BuscarArchivos(const QString& carpeta, const QString& patron) {
    const QRegularExpression re = comodin(patron);
    QStringList out;
    const QDir dir(carpeta);
    for (const QString& n : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (re.match(n).hasMatch()) out << RutaEn(carpeta, n);
    return out;
}

// One stat for the exact name, and a directory scan only when that fails. The first name equal
// without case in listing order wins.
QString BuscarArchivo(const QString& carpeta, const QString& nombre) {
    if (carpeta.isEmpty() || nombre.isEmpty()) return {};
    const QString exacta = RutaEn(carpeta, nombre);
    if (QFileInfo(exacta).isFile()) return exacta;
    const QDir dir(carpeta);
    for (const QString& n : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (n.compare(nombre, Qt::CaseInsensitive) == 0) return RutaEn(carpeta, n);
    return {};
}

bool ExisteArchivo(const QString& rutaOPatron) {
    const QFileInfo fi(rutaOPatron);
    const QString nombre = fi.fileName();
    if (nombre.isEmpty()) return false;
    if (nombre.contains(QLatin1Char('*')) || nombre.contains(QLatin1Char('?')))
        return !BuscarArchivos(fi.path(), nombre).isEmpty();
    return !BuscarArchivo(fi.path(), nombre).isEmpty();
}

QString DirectorioTemporal() { return ConSeparador(QDir::tempPath()); }

QString ArchivoTemporal(const QString& carpeta, const QString& prefijo) {
    // QTemporaryFile replaces XXXXXX to make the name unique. Turning off auto-removal keeps the
    // empty file after close, so the name stays reserved.
    QTemporaryFile f(RutaEn(carpeta, prefijo.left(3) + QStringLiteral("XXXXXX.tmp")));
    f.setAutoRemove(false);
    // An errno of 0 is reported as EACCES, so the thrown error never carries number 0.
    if (!f.open()) throw FileError::fromErrno(errno ? errno : EACCES, carpeta);
    const QString name = QDir::toNativeSeparators(f.fileName());
    f.close();
    return name;
}

qint64 EspacioLibre(const QString& raiz) {
#ifdef Q_OS_UNIX
    // The file system itself answers for the folder; the mount table may not describe it (a
    // chroot, a container) and then the folder would look full.
    struct statvfs s {};
    if (::statvfs(QFile::encodeName(raiz).constData(), &s) != 0) return -1;
    // f_bavail counts blocks available to unprivileged users, times the fragment size.
    return qint64(s.f_bavail) * qint64(s.f_frsize);
#else
    const QStorageInfo info(raiz);
    if (!info.isValid() || !info.isReady()) return -1;
    return info.bytesAvailable();
#endif
}

// Example: "C:\datos\" and "c:/Datos" are the same folder. A lone "/" keeps its slash.
bool MismaCarpeta(const QString& a, const QString& b) {
    auto norm = [](const QString& s) {
        QString c = QDir::cleanPath(QDir::fromNativeSeparators(s));
        while (c.size() > 1 && c.endsWith(QLatin1Char('/'))) c.chop(1);
        return c;
    };
    return norm(a).compare(norm(b), Qt::CaseInsensitive) == 0;
}

}  // namespace store
