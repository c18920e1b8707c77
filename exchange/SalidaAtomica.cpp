#include "exchange/SalidaAtomica.h"

#include "store/core/Archivos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exchange {

namespace {

std::optional<SalidaAtomica::Falla> falla_;

bool falla(SalidaAtomica::Paso paso) {
    return falla_ && falla_->paso == paso;
}

const QString kPrefijo = QStringLiteral(".VKR.");
const QString kSufijo = QStringLiteral(".tmp");

// This machine's name as it goes into a working file's name: letters, digits and dashes only,
// so that the name splits back at its dots.
const QString& estaMaquina() {
    static const QString nombre = [] {
        QString n = QSysInfo::machineHostName().section(QLatin1Char('.'), 0, 0);
        for (QChar& c : n)
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-'))
                c = QLatin1Char('_');
        return n.isEmpty() ? QStringLiteral("local") : n;
    }();
    return nombre;
}

bool procesoTermino(qint64 pid) {
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

QString SalidaAtomica::RutaTemporal(const QString& carpeta, const QString& nombre) {
    return store::RutaEn(carpeta, kPrefijo + nombre + QLatin1Char('.') + estaMaquina() +
                                      QLatin1Char('.') + QString::number(::getpid()) + kSufijo);
}

int SalidaAtomica::QuitarRestos(const QString& carpeta) {
    int quitados = 0;
    const QStringList restos = QDir(carpeta).entryList({kPrefijo + QLatin1Char('*') + kSufijo},
                                                       QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& resto : restos) {
        // <final name>.<host>.<pid>: the host and pid are the last two parts.
        const QString medio =
            resto.mid(kPrefijo.size(), resto.size() - kPrefijo.size() - kSufijo.size());
        const QStringList partes = medio.split(QLatin1Char('.'));
        if (partes.size() < 3 || partes.at(partes.size() - 2) != estaMaquina()) continue;
        bool ok = false;
        const qint64 pid = partes.last().toLongLong(&ok);
        if (!ok || !procesoTermino(pid)) continue;
        if (QFile::remove(store::RutaEn(carpeta, resto))) ++quitados;
    }
    return quitados;
}

void SalidaAtomica::InyectarFalla(std::optional<Falla> f) {
    falla_ = f;
}

SalidaAtomica::SalidaAtomica(const QString& carpeta, const QString& nombre, Nombre comparar)
    : carpeta_(carpeta), nombre_(nombre), destino_(store::RutaEn(carpeta, nombre)),
      comparar_(comparar) {
    if (falla(Paso::Crear)) throw store::FileError::fromErrno(falla_->codigo, carpeta);
    QuitarRestos(carpeta);
    temporal_ = RutaTemporal(carpeta, nombre);
    const QByteArray ruta = QFile::encodeName(temporal_);
    // 0666: the umask and the folder's default ACL decide, as for any file the user makes.
    const int banderas = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    fd_ = ::open(ruta.constData(), banderas, 0666);
    if (fd_ < 0 && errno == EEXIST) {
        // The name carries this host and process: only an earlier run of ours can have left it.
        ::unlink(ruta.constData());
        fd_ = ::open(ruta.constData(), banderas, 0666);
    }
    if (fd_ < 0) {
        const int e = errno;
        temporal_.clear(); // not ours to remove
        throw store::FileError::fromErrno(e, store::RutaEn(carpeta, nombre));
    }
    buffer_.reserve(kBuffer);
}

SalidaAtomica::~SalidaAtomica() {
    if (fd_ >= 0) ::close(fd_);
    if (!publicado_ && !temporal_.isEmpty()) QFile::remove(temporal_);
}

void SalidaAtomica::vaciar() {
    const char* p = buffer_.data();
    std::size_t resta = buffer_.size();
    while (resta > 0) {
        std::size_t n = resta;
        if (falla(Paso::Escribir)) {
            const qint64 cabe = falla_->despuesDe - escritos_;
            if (cabe <= 0) throw store::FileError::fromErrno(falla_->codigo, destino_);
            n = std::min<std::size_t>(n, std::size_t(cabe));
        }
        const ssize_t w = ::write(fd_, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            throw store::FileError::fromErrno(errno, destino_);
        }
        p += w;
        resta -= std::size_t(w);
        escritos_ += w;
    }
    buffer_.clear();
}

void SalidaAtomica::cerrar() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) throw store::FileError::fromErrno(errno, destino_);
}

// The file the final name replaces, if any.
QString SalidaAtomica::reemplazado() const {
    if (comparar_ == Nombre::SinDistinguirMayusculas)
        return store::BuscarArchivo(carpeta_, nombre_);
    return QFileInfo::exists(destino_) ? destino_ : QString();
}

// A file that is replaced keeps its mode: whoever reads it now may read the new one.
void SalidaAtomica::modoDelReemplazado() {
    const QString previo = reemplazado();
    struct stat st {};
    if (previo.isEmpty() || ::stat(QFile::encodeName(previo).constData(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return;
    if (::fchmod(fd_, st.st_mode & 0777) != 0) throw store::FileError::fromErrno(errno, destino_);
}

void SalidaAtomica::terminar() {
    vaciar();
    modoDelReemplazado();
    if (falla(Paso::Sincronizar)) throw store::FileError::fromErrno(falla_->codigo, destino_);
    // A file the agency receives half-written after a power cut is worse than none.
    if (::fsync(fd_) != 0) throw store::FileError::fromErrno(errno, destino_);
    cerrar();
}

void SalidaAtomica::publicar() {
    if (fd_ >= 0) terminar();
    if (falla(Paso::Renombrar)) throw store::FileError::fromErrno(falla_->codigo, destino_);
    // The same name in another case is the same file to the user: it is replaced, not kept.
    const QString previo = reemplazado();
    if (::rename(QFile::encodeName(temporal_).constData(),
                 QFile::encodeName(destino_).constData()) != 0)
        throw store::FileError::fromErrno(errno, destino_);
    publicado_ = true;
    if (!previo.isEmpty() && QFileInfo(previo).fileName() != nombre_) QFile::remove(previo);
    const int dir = ::open(QFile::encodeName(carpeta_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir); // the rename itself reaches the disk
        ::close(dir);
    }
}

} // namespace exchange
