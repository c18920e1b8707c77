#include "store/core/Mensajes.h"

#include <stdexcept>

namespace store {

namespace {
ServicioMensajes* g_defecto = nullptr;
ServicioMensajes* g_actual = nullptr;
}  // namespace

ServicioMensajes& mensajes() {
    ServicioMensajes* s = g_actual ? g_actual : g_defecto;
    if (!s) throw std::logic_error("No hay servicio de mensajes instalado");
    return *s;
}

void instalarMensajes(ServicioMensajes* servicio) { g_actual = servicio; }

void fijarServicioPorDefecto(ServicioMensajes* servicio) { g_defecto = servicio; }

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
