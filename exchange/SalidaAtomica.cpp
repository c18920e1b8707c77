#include "exchange/SalidaAtomica.h"

#include "store/core/Archivos.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace exchange {

namespace {

std::optional<SalidaAtomica::Falla> falla_;

bool falla(SalidaAtomica::Paso paso) {
    return falla_ && falla_->paso == paso;
}

} // namespace

void SalidaAtomica::InyectarFalla(std::optional<Falla> f) {
    falla_ = f;
}

SalidaAtomica::SalidaAtomica(const QString& carpeta, const QString& nombre)
    : carpeta_(carpeta), nombre_(nombre), destino_(store::RutaEn(carpeta, nombre)) {
    if (falla(Paso::Crear)) throw store::FileError::fromErrno(falla_->codigo, carpeta);
    temporal_ = store::ArchivoTemporal(carpeta, QStringLiteral("VKR"));
    fd_ = ::open(QFile::encodeName(temporal_).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) {
        const int e = errno;
        QFile::remove(temporal_);
        throw store::FileError::fromErrno(e, temporal_);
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

void SalidaAtomica::terminar() {
    vaciar();
    if (falla(Paso::Sincronizar)) throw store::FileError::fromErrno(falla_->codigo, destino_);
    // A file the agency receives half-written after a power cut is worse than none.
    if (::fsync(fd_) != 0) throw store::FileError::fromErrno(errno, destino_);
    cerrar();
}

void SalidaAtomica::publicar() {
    if (fd_ >= 0) terminar();
    if (falla(Paso::Renombrar)) throw store::FileError::fromErrno(falla_->codigo, destino_);
    // The same name in another case is the same file to the user: it is replaced, not kept.
    const QString previo = store::BuscarArchivo(carpeta_, nombre_);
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
