/*
 * Routes every message box, file dialog, folder dialog and modal window of the code under test to
 * queued answers that a test scripted beforehand. A Guion installs itself as the messages service
 * while it lives: each request takes the front of its own queue, so answers are consumed in the
 * order they were scripted, and each shown box is recorded with the button it got. Anything with
 * an empty queue adds a test failure and gets a cancelling answer. Outside any Guion, the strict
 * service installed once by the test main fails every request the same way.
 */
#include "support/Guion.h"

#include <gtest/gtest.h>

namespace vkrtest {

namespace {

// Gives failure messages a readable icon name; Ninguno and any value not listed fall through to
// "ninguno".
const char* nombreIcono(store::Icono i) {
    switch (i) {
    case store::Icono::Critico: return "crítico";
    case store::Icono::Pregunta: return "pregunta";
    case store::Icono::Advertencia: return "advertencia";
    case store::Icono::Informacion: return "información";
    case store::Icono::Ninguno: break;
    }
    return "ninguno";
}

// Default service for code running outside a Guion: it never answers, only adds a failure and
// returns the cancelling or empty result.
class Estricto : public store::ServicioMensajes {
public:
    int mostrar(const store::CajaMensaje& m) override {
        ADD_FAILURE() << "Mensaje no guionado [" << nombreIcono(m.icono) << "] "
                      << m.titulo.toStdString() << ": " << m.texto.toStdString();
        return store::Cancelar;
    }
    QStringList pedirArchivos(const store::PedidoArchivos& p) override {
        ADD_FAILURE() << "Diálogo de archivos no guionado: " << p.titulo.toStdString();
        return {};
    }
    QString pedirCarpeta(const QString& titulo, const QString&) override {
        ADD_FAILURE() << "Diálogo de carpeta no guionado: " << titulo.toStdString();
        return {};
    }
    int ejecutar(QObject* dialogo) override {
        ADD_FAILURE() << "Ventana modal no guionada: "
                      << (dialogo ? dialogo->objectName().toStdString() : std::string("(nula)"));
        return 0;
    }
};

}  // namespace

Guion::Guion() { store::instalarMensajes(this); }

Guion::~Guion() {
    // Uninstalled before the leftover checks so nothing shown after this point reaches a dying
    // object.
    store::instalarMensajes(nullptr);
    if (!respuestas_.empty())
        ADD_FAILURE() << respuestas_.size() << " respuesta(s) guionada(s) sin usar; la primera: "
                      << respuestas_.front().texto.toStdString();
    if (!archivos_.empty()) ADD_FAILURE() << "Diálogo de archivos guionado sin usar";
    if (!ventanas_.empty()) ADD_FAILURE() << "Ventana guionada sin usar";
}

Guion& Guion::responder(int respuesta, const QString& texto) {
    // A default-constructed `texto` is null, which later tells mostrar to skip the text check.
    respuestas_.push_back({respuesta, texto, {}});
    return *this;
}

Guion& Guion::responder(std::function<int(const store::CajaMensaje&)> accion) {
    respuestas_.push_back({0, {}, std::move(accion)});
    return *this;
}

Guion& Guion::archivos(const QStringList& rutas) {
    archivos_.push_back(rutas);
    return *this;
}

Guion& Guion::carpeta(const QString& ruta) {
    carpetas_.push_back(ruta);
    return *this;
}

Guion& Guion::ventana(std::function<int(QObject*)> accion) {
    ventanas_.push_back(std::move(accion));
    return *this;
}

store::CajaMensaje Guion::unMensaje(const QString& texto, const std::function<void()>& accion) {
    // Cleared first so the count below sees only the boxes `accion` shows, and cleared again after
    // so the record is left empty.
    olvidar();
    responder(store::Aceptar, texto);
    accion();
    EXPECT_EQ(mostrados_.size(), 1u);
    // With no box shown the expectation above has already failed; a default box is returned so the
    // caller can go on.
    const store::CajaMensaje m = mostrados_.empty() ? store::CajaMensaje{} : mostrados_.back().mensaje;
    olvidar();
    return m;
}

QStringList Guion::textos() const {
    QStringList out;
    for (const Mostrado& m : mostrados_) out << m.mensaje.texto;
    return out;
}

const store::CajaMensaje& Guion::ultimo() const {
    // A static empty box lets the method keep returning a reference when nothing was shown.
    static const store::CajaMensaje vacio;
    if (mostrados_.empty()) {
        ADD_FAILURE() << "No se mostró ningún mensaje";
        return vacio;
    }
    return mostrados_.back().mensaje;
}

int Guion::mostrar(const store::CajaMensaje& m) {
    if (respuestas_.empty()) {
        ADD_FAILURE() << "Mensaje no guionado [" << nombreIcono(m.icono) << "] "
                      << m.titulo.toStdString() << ": " << m.texto.toStdString();
        // Recorded even when unscripted, so mostrados() and textos() still list the box.
        mostrados_.push_back({m, store::Cancelar});
        return store::Cancelar;
    }
    const Respuesta r = respuestas_.front();
    respuestas_.pop_front();
    if (!r.texto.isNull()) {
        EXPECT_EQ(m.texto.toStdString(), r.texto.toStdString()) << "título: "
                                                                 << m.titulo.toStdString();
    }
    // A scripted function takes precedence over the fixed button; its result is what gets recorded
    // and returned.
    const int boton = r.accion ? r.accion(m) : r.boton;
    mostrados_.push_back({m, boton});
    return boton;
}

QStringList Guion::pedirArchivos(const store::PedidoArchivos& pedido) {
    // Every request is kept, scripted or not, so tests can check the dialog's title and filters.
    pedidosArchivos.push_back(pedido);
    if (archivos_.empty()) {
        ADD_FAILURE() << "Diálogo de archivos no guionado: " << pedido.titulo.toStdString();
        return {};
    }
    QStringList r = archivos_.front();
    archivos_.pop_front();
    return r;
}

QString Guion::pedirCarpeta(const QString& titulo, const QString&) {
    if (carpetas_.empty()) {
        ADD_FAILURE() << "Diálogo de carpeta no guionado: " << titulo.toStdString();
        return {};
    }
    QString r = carpetas_.front();
    carpetas_.pop_front();
    return r;
}

int Guion::ejecutar(QObject* dialogo) {
    if (ventanas_.empty()) {
        ADD_FAILURE() << "Ventana modal no guionada: "
                      << (dialogo ? dialogo->objectName().toStdString() : std::string("(nula)"));
        return 0;
    }
    // Moved out before the pop so the queued function outlives its slot while it runs.
    auto accion = std::move(ventanas_.front());
    ventanas_.pop_front();
    return accion(dialogo);
}

void InstalarServicioEstricto() {
    // Static so the service stays valid for the whole program after the test main installs it.
    static Estricto estricto;
    store::fijarServicioPorDefecto(&estricto);
}

}  // namespace vkrtest
