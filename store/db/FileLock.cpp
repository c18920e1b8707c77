#include "store/db/FileLock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace store {

QString FileLock::companionPath(const QString& databasePath) {
    return databasePath + QStringLiteral("-lock");
}

#ifdef Q_OS_UNIX
namespace {

// Opens the companion file, making it when missing. Its mode follows the database file's, so that
// whoever may open the database may lock it; a companion of ours with another mode is mended.
int abrirCompania(const QByteArray& nombre, const QByteArray& base) {
    struct stat db {};
    const bool hayBase = ::stat(base.constData(), &db) == 0;
    const mode_t modo = hayBase ? (db.st_mode & 0666) : 0666;
    int fd =
        ::open(nombre.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, hayBase ? 0600 : 0666);
    if (fd < 0 && errno == EEXIST) {
        fd = ::open(nombre.constData(), O_RDWR | O_CLOEXEC);
        // Locking needs no write access: a companion the user may only read still serves.
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            fd = ::open(nombre.constData(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) return -1;
    struct stat st {};
    if (hayBase && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()) {
        if (st.st_gid != db.st_gid && ::fchown(fd, uid_t(-1), db.st_gid) != 0) {
            // Not a member of the database's group: the mode below still applies.
        }
        if ((st.st_mode & 0777) != modo) ::fchmod(fd, modo);
    }
    return fd;
}

}  // namespace
#endif

std::unique_ptr<FileLock> FileLock::acquire(const QString& databasePath, Kind kind, int waitMs,
                                            bool* conflict, int* error) {
    *conflict = false;
    *error = 0;
#ifdef Q_OS_UNIX
    const int fd = abrirCompania(QFile::encodeName(companionPath(databasePath)),
                                 QFile::encodeName(databasePath));
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    const int op = (kind == Kind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (::flock(fd, op) == 0) return std::unique_ptr<FileLock>(new FileLock(fd));
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *error = errno;
            ::close(fd);
            return nullptr;
        }
        if (clock.elapsed() >= waitMs) break;
        QThread::msleep(20);
    }
    ::close(fd);
    *conflict = true;
    return nullptr;
#else
    Q_UNUSED(databasePath);
    Q_UNUSED(kind);
    Q_UNUSED(waitMs);
    return std::unique_ptr<FileLock>(new FileLock(-1));
#endif
}

FileLock::~FileLock() {
#ifdef Q_OS_UNIX
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
#endif
}

}  // namespace store
