/*
 * Taxpayer picker that loads either kind through Selector::Contribuyentes and reloads when the
 * kind changes. On choosing, it stores the row's taxpayer in app().ContribuyenteActual, and
 * ElegirContribuyente runs the picker modally and collects that value.
 */
#include "store/pickers/ui/frmPContribuyentes.h"

#include "store/ui/Campos.h"

#include "store/core/Mensajes.h"

namespace store {

frmPContribuyentes::frmPContribuyentes(int tipoContribuyente, QWidget* parent)
    : frmPSelector(QStringLiteral("Contribuyentes"), QStringLiteral("frmPContribuyentes"), 50,
                   parent),
      tipo_(tipoContribuyente == 1 ? 1 : 0) {
    leer();
}

void frmPContribuyentes::setTipoContribuyente(int tipo) {
    const int nuevo = tipo == 1 ? 1 : 0;
    if (nuevo == tipo_) return;
    tipo_ = nuevo;
    leer();
}

void frmPContribuyentes::leer() {
    cargar([this] { return Selector::Contribuyentes(BaseDatos(), tipo_); },
           QStringLiteral("No hay contribuyentes cargados."));
}

void frmPContribuyentes::alElegir(int fila) {
    app().ContribuyenteActual = filas().contribuyente(fila);
}

// Cancelling never calls alElegir, so the value reset here stays empty and the result is nothing.
// The picker lives in its own scope, so it is destroyed before the choice is copied.
std::optional<clsContribuyente> ElegirContribuyente(QWidget* padre, int tipoContribuyente) {
    auto& actual = app().ContribuyenteActual;
    actual.reset();
    {
        frmPContribuyentes picker(tipoContribuyente, padre);
        mensajes().ejecutar(&picker);
    }
    std::optional<clsContribuyente> elegido = actual;
    actual.reset();
    return elegido;
}

void PonerContribuyente(const clsContribuyente& elegido, QLineEdit* cuit, QLineEdit* dependencia,
                        bool dependenciaConCeros) {
    // Padded with zeros to 11 digits for the mask, so 301234567 becomes "00301234567".
    CambiaMascara(cuit, QStringLiteral("%1").arg(qint64(elegido.Cuit), 11, 10, QLatin1Char('0')));
    CambiaMascara(dependencia,
                  dependenciaConCeros
                      ? QStringLiteral("%1").arg(elegido.Dependencia, 2, 10, QLatin1Char('0'))
                      : QString::number(elegido.Dependencia));
}

} // namespace store
