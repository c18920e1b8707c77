/*
 * Taxpayer picker built on frmPSelector: the constructor and setTipoContribuyente reduce the kind
 * to 0 or 1 and reload the rows through leer, and choosing a row stores that row's taxpayer in
 * app().ContribuyenteActual.
 */
#include "store/ui/frmPContribuyentes.h"

namespace store {

frmPContribuyentes::frmPContribuyentes(int tipoContribuyente, QWidget* parent)
    : frmPSelector(QStringLiteral("Contribuyentes"), QStringLiteral("frmPContribuyentes"), 50,
                   parent),
      tipo_(tipoContribuyente == 1 ? 1 : 0) {
    leer();
}

void frmPContribuyentes::setTipoContribuyente(int tipo) {
    const int nuevo = tipo == 1 ? 1 : 0;
    // Skips the reload when the reduced kind is unchanged, so going from 0 to 5 loads nothing.
    if (nuevo == tipo_) return;
    tipo_ = nuevo;
    leer();
}

void frmPContribuyentes::leer() {
    cargar([this] { return Selector::Contribuyentes(BaseDatos(), tipo_); },
           QStringLiteral("No hay contribuyentes cargados."));
}

void frmPContribuyentes::alElegir(int fila) { app().ContribuyenteActual = filas().contribuyente(fila); }

}  // namespace store
