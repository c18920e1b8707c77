#include "cli/Limpieza.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace cli {

namespace {

// The handler may only call what is safe in a signal handler: the paths wait in fixed buffers,
// written before they are marked used.
struct Ruta {
    volatile std::sig_atomic_t usada = 0;
    bool carpeta = false;
    char texto[4096] = {};
};
Ruta g_rutas[8];

// Empties a folder of files and removes it, with system calls only.
void quitarCarpeta(const char* ruta) {
    const int fd = ::open(ruta, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) static char buf[8192];
        for (int vuelta = 0; vuelta < 4; ++vuelta) {
            ::lseek(fd, 0, SEEK_SET);
            bool alguno = false;
            for (long n; (n = ::syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0;) {
                // struct linux_dirent64: d_ino (8), d_off (8), d_reclen (2), d_type (1), d_name.
                for (long i = 0; i < n;) {
                    std::uint16_t largo = 0;
                    std::memcpy(&largo, buf + i + 16, sizeof largo);
                    const char* nombre = buf + i + 19;
                    if (std::strcmp(nombre, ".") != 0 && std::strcmp(nombre, "..") != 0) {
                        ::unlinkat(fd, nombre, 0);
                        alguno = true;
                    }
                    i += largo;
                }
            }
            if (!alguno) break;
        }
        ::close(fd);
    }
    ::rmdir(ruta);
}

extern "C" void alTerminar(int senal) {
    const int error = errno;
    for (Ruta& r : g_rutas) {
        if (!r.usada) continue;
        if (r.carpeta)
            quitarCarpeta(r.texto);
        else
            ::unlink(r.texto);
    }
    errno = error;
    // SA_RESETHAND put the default action back: the signal, pending until the handler returns,
    // ends the tool as it would have.
    ::raise(senal);
}

void instalar() {
    static bool hecho = false;
    if (hecho) return;
    hecho = true;
    struct sigaction sa {};
    sa.sa_handler = alTerminar;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
        struct sigaction antes {};
        // A signal the caller chose to ignore stays ignored (nohup, a pipe closed on purpose).
        if (::sigaction(s, nullptr, &antes) == 0 && antes.sa_handler == SIG_IGN) continue;
        ::sigaction(s, &sa, nullptr);
    }
}

void registrar(const QString& ruta, bool carpeta) {
    const QByteArray b = QFile::encodeName(QFileInfo(ruta).absoluteFilePath());
    for (Ruta& r : g_rutas) {
        if (r.usada || std::size_t(b.size()) >= sizeof r.texto) continue;
        std::memcpy(r.texto, b.constData(), std::size_t(b.size()) + 1);
        r.carpeta = carpeta;
        r.usada = 1;
        instalar();
        return;
    }
}

bool procesoTermino(qint64 pid) {
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

void QuitarAlTerminar(const QString& archivo) {
    registrar(archivo, false);
}

void QuitarCarpetaAlTerminar(const QString& carpeta) {
    registrar(carpeta, true);
}

void OlvidarAlTerminar(const QString& ruta) {
    const QByteArray b = QFile::encodeName(QFileInfo(ruta).absoluteFilePath());
    for (Ruta& r : g_rutas)
        if (r.usada && b == r.texto) r.usada = 0;
}

QString PrefijoCarpetaImpresion() {
    return QStringLiteral("vkr-imprimir-");
}

int QuitarCarpetasAbandonadas() {
    int quitadas = 0;
    const QDir temporal(QDir::tempPath());
    const QFileInfoList carpetas =
        temporal.entryInfoList({PrefijoCarpetaImpresion() + QLatin1Char('*')},
                               QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& c : carpetas) {
        // Only this user's, and only when the process that made it is gone.
        if (c.isSymLink() || c.ownerId() != ::geteuid()) continue;
        bool ok = false;
        const qint64 pid = c.fileName()
                               .mid(PrefijoCarpetaImpresion().size())
                               .section(QLatin1Char('-'), 0, 0)
                               .toLongLong(&ok);
        if (!ok || !procesoTermino(pid)) continue;
        if (QDir(c.absoluteFilePath()).removeRecursively()) ++quitadas;
    }
    return quitadas;
}

} // namespace cli
