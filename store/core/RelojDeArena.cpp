#include "store/core/RelojDeArena.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace store {

namespace {

int g_trabajos = 0;    // live RelojDeArena(Trabajo)
int g_preguntas = 0;   // live RelojDeArena(Pregunta)
bool g_puesto = false; // the override this file set is in place

// Puts the pointer where the counters say it should be.
void ajustar() {
    const bool hayPantalla = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const bool quiero = hayPantalla && g_trabajos > 0 && g_preguntas == 0;
    if (quiero == g_puesto) return;
    if (quiero)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else if (hayPantalla)
        QGuiApplication::restoreOverrideCursor();
    g_puesto = quiero;
}

} // namespace

RelojDeArena::RelojDeArena(Motivo motivo) : motivo_(motivo) {
    ++(motivo_ == Trabajo ? g_trabajos : g_preguntas);
    ajustar();
}

RelojDeArena::~RelojDeArena() {
    --(motivo_ == Trabajo ? g_trabajos : g_preguntas);
    ajustar();
}

bool RelojDeArenaPuesto() {
    return g_puesto;
}

} // namespace store
