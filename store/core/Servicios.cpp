/*
 * Forwards calls to hooks the main window installs, each a no-op while unset, and keeps a fixable
 * date for today.
 */
#include "store/core/Servicios.h"

namespace store {

namespace {
QDate g_hoyFijo;
}

Servicios& servicios() {
    static Servicios s;
    return s;
}

void Mensaje(const QString& texto) {
    if (servicios().mensaje) servicios().mensaje(texto);
}

void HabilitarMenues(bool lBoleta2044, bool lRetYPer) {
    if (servicios().habilitarMenues) servicios().habilitarMenues(lBoleta2044, lRetYPer);
}

void MostrarAyuda(int contexto) {
    if (servicios().mostrarAyuda) servicios().mostrarAyuda(contexto);
}

void AbrirVentana(const QString& nombre) {
    if (servicios().abrirVentana) servicios().abrirVentana(nombre);
}

QDate Hoy() { return g_hoyFijo.isValid() ? g_hoyFijo : QDate::currentDate(); }

QDateTime Ahora() {
    if (!g_hoyFijo.isValid()) return QDateTime::currentDateTime();
    // A fixed day still takes the real time of day.
    return QDateTime(g_hoyFijo, QTime::currentTime());
}

void FijarHoy(const QDate& fecha) { g_hoyFijo = fecha; }

}  // namespace store
