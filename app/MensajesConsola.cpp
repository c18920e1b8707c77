/*
 * Writes each request of the messages service as one line on standard output and answers it with
 * no user involved: message boxes with their default button, file and folder requests with an
 * empty result, windows with 0. Every line starts with a tag (MENSAJE, ARCHIVOS, CARPETA, VENTANA)
 * followed by "|"-separated fields. The service is installed only when the environment variable
 * asks for it.
 */
#include "app/MensajesConsola.h"

#include <QObject>

#include <cstdio>

namespace app {

namespace {

const char* icono(store::Icono i) {
    switch (i) {
    case store::Icono::Critico:
        return "critico";
    case store::Icono::Pregunta:
        return "pregunta";
    case store::Icono::Advertencia:
        return "advertencia";
    case store::Icono::Informacion:
        return "informacion";
    case store::Icono::Ninguno:
        break;
    }
    return "ninguno";
}

// Line breaks in the text become the two characters "\n", so each message stays on one output
// line. Flushing after every line lets a process reading the output see it at once.
void escribir(const QString& linea) {
    QString l = linea;
    l.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    std::fputs(l.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

// A nonzero porDefecto wins. Otherwise the first button of the set is used, e.g. SiNoCancelar
// answers Si.
int BotonPorDefecto(const store::CajaMensaje& m) {
    if (m.porDefecto != 0) return m.porDefecto;
    switch (m.botones) {
    case store::Botones::Aceptar:
    case store::Botones::AceptarCancelar:
        return store::Aceptar;
    case store::Botones::AnularReintentarIgnorar:
        return store::Anular;
    case store::Botones::SiNoCancelar:
    case store::Botones::SiNo:
        return store::Si;
    case store::Botones::ReintentarCancelar:
        return store::Reintentar;
    }
    return store::Aceptar;
}

// The fields are not escaped, so a "|" inside the title or text shows up unchanged. A critical box
// titled "T" with text "X" prints "MENSAJE|critico|T|X|" followed by the button's number.
int MensajesConsola::mostrar(const store::CajaMensaje& m) {
    const int boton = BotonPorDefecto(m);
    escribir(QStringLiteral("MENSAJE|%1|%2|%3|%4")
                 .arg(QLatin1String(icono(m.icono)), m.titulo, m.texto)
                 .arg(boton));
    return boton;
}

QStringList MensajesConsola::pedirArchivos(const store::PedidoArchivos& p) {
    escribir(QStringLiteral("ARCHIVOS|%1").arg(p.titulo));
    return {};
}

QString MensajesConsola::pedirCarpeta(const QString& titulo, const QString&) {
    escribir(QStringLiteral("CARPETA|%1").arg(titulo));
    return {};
}

int MensajesConsola::ejecutar(QObject* dialogo) {
    escribir(QStringLiteral("VENTANA|%1").arg(dialogo ? dialogo->objectName() : QString()));
    return 0;
}

void InstalarMensajesConsolaSiSePide() {
    if (qgetenv(kVariableMensajes) != "consola") return;
    // The object is static so the pointer handed to store stays valid for the whole run.
    static MensajesConsola servicio;
    store::fijarServicioPorDefecto(&servicio);
}

} // namespace app
