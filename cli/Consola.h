#pragma once
// What the tool needs of the console: the messages service that writes the rules' boxes as one
// line on standard error, progress only on a terminal, and a password read without echo.

#include "store/core/Mensajes.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace cli {

bool EntradaEsTerminal();
bool ErrorEsTerminal();

// One line on standard error (line breaks become blanks).
void Aviso(const QString& texto);
// One line on standard output.
void Salida(const QString& texto);
// "\r" + texto on standard error, only when it is a terminal; Progreso({}) ends the line.
void Progreso(const QString& texto);

// Every box becomes one line on standard error and is answered with its default button: the
// tool never waits for a key. A retry box (a record another station holds) is answered Retry
// three times, shown meanwhile only as progress on a terminal, and then given up with one line:
//   "Atención: Imposible grabar en este momento. Se reintentó 3 veces; se abandona."
// The lines are kept for the JSON output and the exit status.
class MensajesCli : public store::ServicioMensajes {
public:
    int mostrar(const store::CajaMensaje& mensaje) override;
    // A new piece of work (a table, a file) starts: it gets its own three retries.
    void reiniciarReintentos() { reintentos_ = 0; }
    QStringList pedirArchivos(const store::PedidoArchivos& pedido) override;
    QString pedirCarpeta(const QString& titulo, const QString& carpeta) override;
    int ejecutar(QObject* dialogo) override;

    QStringList mostrados;   // every box, as written
    int criticos = 0;        // boxes with the error icon
    int abandonos = 0;       // retry boxes given up

private:
    static constexpr int kReintentos = 3;
    int reintentos_ = 0;
};

// A line from the terminal without echo (after `pregunta` on standard error), or the first line
// of standard input when it is not a terminal. nullopt at the end of the input.
std::optional<QString> LeerClave(const QString& pregunta);

} // namespace cli
