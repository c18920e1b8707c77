/*
 * Turns the rules' message boxes into single lines on standard error and answers them at once,
 * keeps a one-line progress indicator on a terminal, and reads a password with echo turned off.
 * Aviso, Salida and Progreso share g_progresoAbierto: a progress line stays open until Aviso or
 * Progreso({}) erases it, so a warning never ends up after half-written progress text.
 * MensajesCli::mostrar formats each box with lineaDe, records it in mostrados and answers with the
 * default button. For retry boxes it counts tries across calls until reiniciarReintentos sets the
 * count back to zero.
 */
#include "cli/Consola.h"

#include "app/MensajesConsola.h"

#include <QObject>
#include <QRegularExpression>

#include <cstdio>
#include <optional>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace cli {

namespace {

// "\r\n" is replaced first so a Windows line break becomes one blank, not two. simplified() then
// trims the ends and collapses each run of blanks into one.
QString unaLinea(QString t) {
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return t.simplified();
}

// A box that gives a number and then what it means ("Error 75" + line break + the reason, or
// titled "Error": "75 the reason") is one line "Error 75: the reason", without a title that only
// repeats "Error".
QString lineaDe(const store::CajaMensaje& m) {
    // With no "Error" title: text "Error 75" + newline + "reason" becomes "Error 75: reason". With
    // title "Error" and text "75 reason", soloNumero produces "Error 75: reason". That text starts
    // with the title, so the title is dropped rather than repeated.
    static const QRegularExpression numerado(
        QStringLiteral("^(Error(?: de impresión)? \\d+)\\s*\\n\\s*"));
    static const QRegularExpression soloNumero(QStringLiteral("^(\\d+)\\s+"));
    const bool tituloError = m.titulo == QLatin1String("Error");
    QString texto = m.texto;
    if (tituloError && soloNumero.match(texto).hasMatch())
        texto.replace(soloNumero, QStringLiteral("Error \\1: "));
    else
        texto.replace(numerado, QStringLiteral("\\1: "));
    // Any other title is kept as a prefix: title "Atención", text "no hay datos" gives "Atención:
    // no hay datos".
    if (m.titulo.isEmpty() || (tituloError && texto.startsWith(m.titulo))) return unaLinea(texto);
    return unaLinea(m.titulo) + QStringLiteral(": ") + unaLinea(texto);
}

// True while a progress line sits on standard error without a line break, so the next line must
// first erase it.
bool g_progresoAbierto = false;

void cerrarProgreso() {
    if (!g_progresoAbierto) return;
    // "\r" returns to column 0 and ESC[K erases to the end of the line, so the next text starts on
    // a clean line.
    std::fputs("\r\033[K", stderr);
    g_progresoAbierto = false;
}

} // namespace

bool EntradaEsTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool ErrorEsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void Aviso(const QString& texto) {
    cerrarProgreso();
    std::fputs(unaLinea(texto).toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void Salida(const QString& texto) {
    std::fputs(texto.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Progreso(const QString& texto) {
    // Only on a terminal: on a file or pipe the carriage returns would pile up as garbage.
    if (!ErrorEsTerminal()) return;
    if (texto.isEmpty()) {
        cerrarProgreso();
        return;
    }
    // Each update overwrites the previous one on the same line, so texts of different lengths
    // leave no tail.
    std::fputs(("\r\033[K" + unaLinea(texto)).toUtf8().constData(), stderr);
    std::fflush(stderr);
    g_progresoAbierto = true;
}

int MensajesCli::mostrar(const store::CajaMensaje& m) {
    const QString linea = lineaDe(m);
    // Nobody is there to free a locked record: a few retries, then the work is given up rather
    // than waited on for ever. Only the outcome is a line of its own.
    if (m.botones == store::Botones::ReintentarCancelar ||
        m.botones == store::Botones::AnularReintentarIgnorar) {
        // The count goes up before the comparison: calls 1, 2 and 3 answer Reintentar, and the 4th
        // gives up and resets the count so the next box starts again.
        if (++reintentos_ <= kReintentos) {
            Progreso(QStringLiteral("%1 Reintento %2 de %3...").arg(linea).arg(reintentos_).arg(kReintentos));
            return store::Reintentar;
        }
        reintentos_ = 0;
        ++abandonos;
        const QString final = linea + QStringLiteral(" Se reintentó %1 veces; se abandona.").arg(kReintentos);
        mostrados << final;
        if (m.icono == store::Icono::Critico) ++criticos;
        Aviso(final);
        // The give-up answer matches the box's buttons: Cancelar for Retry/Cancel, Anular for
        // Abort/Retry/Ignore.
        return m.botones == store::Botones::ReintentarCancelar ? store::Cancelar : store::Anular;
    }
    mostrados << linea;
    if (m.icono == store::Icono::Critico) ++criticos;
    Aviso(linea);
    // Every other box gets the button app::BotonPorDefecto picks for it, so the tool never waits
    // for a key.
    return app::BotonPorDefecto(m);
}

// No file dialogs on the console: no files are chosen.
QStringList MensajesCli::pedirArchivos(const store::PedidoArchivos&) { return {}; }

// No folder is chosen: empty string.
QString MensajesCli::pedirCarpeta(const QString&, const QString&) { return {}; }

// No dialog is run; 0 is returned without showing it.
int MensajesCli::ejecutar(QObject*) { return 0; }

// The prompt goes to standard error so standard output stays free for results. ECHO is cleared and
// TCSAFLUSH discards typed-ahead input before the read.
std::optional<QString> LeerClave(const QString& pregunta) {
    const bool terminal = EntradaEsTerminal();
    termios antes{};
    if (terminal) {
        std::fputs(pregunta.toUtf8().constData(), stderr);
        std::fflush(stderr);
        ::tcgetattr(STDIN_FILENO, &antes);
        termios sinEco = antes;
        sinEco.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &sinEco);
    }
    std::string linea;
    bool alguno = false;
    // Reads byte by byte up to the newline. alguno tells an empty line (an empty string) apart
    // from end of input (nullopt).
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        alguno = true;
        if (c == '\n') break;
        linea.push_back(char(c));
    }
    // The saved settings come back before returning. The newline is printed because the user's
    // Enter was not echoed.
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &antes);
        std::fputc('\n', stderr);
    }
    if (!alguno) return std::nullopt;
    // Drops the trailing "\r" of a CRLF line from a piped file.
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    return QString::fromUtf8(linea.data(), qsizetype(linea.size()));
}

} // namespace cli
