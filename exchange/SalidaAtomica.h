#pragma once
// A file that appears at its destination complete or not at all: written to a temporary file
// in the destination folder, flushed and synced, and renamed over the final name only when
// the writer says it is complete. Anything else (an error, an abandoned run) removes the
// temporary file and leaves the destination as it was.

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace exchange {

class SalidaAtomica {
public:
    // A new temporary file ("VKR*.tmp") in `carpeta`, for the file `nombre` there.
    // Throws store::FileError when it cannot be made.
    SalidaAtomica(const QString& carpeta, const QString& nombre);
    ~SalidaAtomica();
    SalidaAtomica(const SalidaAtomica&) = delete;
    SalidaAtomica& operator=(const SalidaAtomica&) = delete;

    void escribir(std::string_view bytes) {
        if (buffer_.size() + bytes.size() > kBuffer) vaciar();
        buffer_.append(bytes);
    }
    // Writes what is buffered, syncs the file to the disk and closes it. Throws FileError.
    void terminar();
    // Renames the complete file over the destination name (a file there whose name differs
    // only in case is replaced too) and syncs the folder. Throws FileError.
    void publicar();

    QString rutaTemporal() const { return temporal_; }
    QString destino() const { return destino_; }
    qint64 escritos() const { return escritos_; }

    // Tests: the next files fail at this step with this system error (errno), as a full or
    // read-only disk would; a write fails once `despuesDe` bytes have gone to the file.
    enum class Paso { Crear, Escribir, Sincronizar, Renombrar };
    struct Falla {
        Paso paso;
        int codigo;
        qint64 despuesDe = 0;
    };
    static void InyectarFalla(std::optional<Falla> falla);

private:
    static constexpr std::size_t kBuffer = 1 << 20;
    void vaciar();
    void cerrar();
    QString carpeta_;
    QString nombre_;
    QString temporal_;
    QString destino_;
    std::string buffer_;
    qint64 escritos_ = 0;
    int fd_ = -1;
    bool publicado_ = false;
};

} // namespace exchange
