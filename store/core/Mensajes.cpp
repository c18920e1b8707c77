/*
 * Routes every dialog through a replaceable service. An installed service wins over the default,
 * and with neither, the first call throws logic_error. mensajes() returns one wrapper that, on
 * each call, looks up the current service and holds a Pregunta hourglass around it.
 */
#include "store/core/Mensajes.h"

#include "store/core/RelojDeArena.h"

#include <stdexcept>

namespace store {

namespace {
ServicioMensajes* g_defecto = nullptr;
ServicioMensajes* g_actual = nullptr;

// Read on each call, so installing another service takes effect at once, even through the wrapper
// already handed out.
ServicioMensajes& instalado() {
    ServicioMensajes* s = g_actual ? g_actual : g_defecto;
    if (!s) throw std::logic_error("No hay servicio de mensajes instalado");
    return *s;
}

// The installed service, with the ordinary pointer while the user is asked.
class SinReloj : public ServicioMensajes {
public:
    int mostrar(const CajaMensaje& mensaje) override {
        RelojDeArena s(RelojDeArena::Pregunta);
        return instalado().mostrar(mensaje);
    }
    QStringList pedirArchivos(const PedidoArchivos& pedido) override {
        RelojDeArena s(RelojDeArena::Pregunta);
        return instalado().pedirArchivos(pedido);
    }
    QString pedirCarpeta(const QString& titulo, const QString& carpeta) override {
        RelojDeArena s(RelojDeArena::Pregunta);
        return instalado().pedirCarpeta(titulo, carpeta);
    }
    int ejecutar(QObject* dialogo) override {
        RelojDeArena s(RelojDeArena::Pregunta);
        return instalado().ejecutar(dialogo);
    }
};

}  // namespace

ServicioMensajes& mensajes() {
    instalado();  // none installed: the caller hears of it here
    // One shared wrapper, created once, since it holds no state of its own.
    static SinReloj servicio;
    return servicio;
}

void instalarMensajes(ServicioMensajes* servicio) { g_actual = servicio; }

void fijarServicioPorDefecto(ServicioMensajes* servicio) { g_defecto = servicio; }

// Works on a copy so the caller's box keeps its empty title.
int Mostrar(const CajaMensaje& caja) {
    CajaMensaje m = caja;
    if (m.titulo.isEmpty()) m.titulo = TituloAplicacion();
    return mensajes().mostrar(m);
}

int MsgBox(const QString& texto, Icono icono, const QString& titulo, Botones botones,
           int porDefecto) {
    CajaMensaje m;
    m.texto = texto;
    m.icono = icono;
    m.titulo = titulo.isEmpty() ? TituloAplicacion() : titulo;
    m.botones = botones;
    m.porDefecto = porDefecto;
    return mensajes().mostrar(m);
}

QString TituloAplicacion() { return QStringLiteral("VKR-Nelca"); }

}  // namespace store
