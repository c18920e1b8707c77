#pragma once
// A file that appears at its destination complete or not at all: written to a temporary file
// in the destination folder, flushed and synced, and renamed over the final name only when
// the writer says it is complete. Anything else (an error, an abandoned run) removes the
// temporary file and leaves the destination as it was.
//
// These files are handed over (to the agency's reader, to another installation, to whoever gets
// a PDF): a new file gets the mode any file the user creates gets (0666 less the umask, or what
// the folder's default ACL gives), and a file that is replaced keeps its own mode.
//
// The working file is ".VKR." + final name + "." + host + "." + pid + ".tmp". A writer killed
// before it could remove it (kill -9, a power cut) leaves it behind; the next SalidaAtomica in
// that folder removes the working files of this host whose writer is gone, and nobody else's.

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace exchange {

class SalidaAtomica {
public:
    // How the final name meets a file already there: the program's own names (the agency's
    // file, the export) replace a file whose name differs only in case; a name the user typed
    // (a PDF) replaces only that exact file.
    enum class Nombre { SinDistinguirMayusculas, Exacto };

    // A new working file in `carpeta`, for the file `nombre` there, once the leftovers of dead
    // writers are gone. Throws store::FileError when it cannot be made.
    SalidaAtomica(const QString& carpeta, const QString& nombre,
                  Nombre comparar = Nombre::SinDistinguirMayusculas);
    ~SalidaAtomica();
    SalidaAtomica(const SalidaAtomica&) = delete;
    SalidaAtomica& operator=(const SalidaAtomica&) = delete;

    void escribir(std::string_view bytes) {
        if (buffer_.size() + bytes.size() > kBuffer) vaciar();
        buffer_.append(bytes);
    }
    // Writes what is buffered, syncs the file to the disk and closes it. Throws FileError.
    void terminar();
    // Renames the complete file over the destination name (with SinDistinguirMayusculas, a file
    // there whose name differs only in case is replaced too) and syncs the folder. Throws
    // FileError.
    void publicar();

    // The working file this process uses for `nombre` in `carpeta` (for a signal handler that
    // removes it on the way out).
    static QString RutaTemporal(const QString& carpeta, const QString& nombre);
    // Removes the working files in `carpeta` left by writers of this host that no longer run;
    // returns how many went.
    static int QuitarRestos(const QString& carpeta);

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
    void modoDelReemplazado();
    QString reemplazado() const;
    QString carpeta_;
    QString nombre_;
    QString temporal_;
    QString destino_;
    Nombre comparar_;
    std::string buffer_;
    qint64 escritos_ = 0;
    int fd_ = -1;
    bool publicado_ = false;
};

} // namespace exchange
