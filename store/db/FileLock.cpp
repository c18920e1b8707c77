#include "store/db/FileLock.h"

#include <QElapsedTimer>
#include <QThread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace store {

QString FileLock::companionPath(const QString& databasePath) {
    return databasePath + QStringLiteral("-lock");
}

std::unique_ptr<FileLock> FileLock::acquire(const QString& databasePath, Kind kind, int waitMs,
                                            bool* conflict) {
    *conflict = false;
#ifdef Q_OS_UNIX
    const QByteArray name = companionPath(databasePath).toLocal8Bit();
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unique_ptr<FileLock>(new FileLock(-1));  // unlocked, see header
    const int op = (kind == Kind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (::flock(fd, op) == 0) return std::unique_ptr<FileLock>(new FileLock(fd));
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(fd);
            return std::unique_ptr<FileLock>(new FileLock(-1));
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
