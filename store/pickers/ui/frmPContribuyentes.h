#pragma once
// Taxpayer picker: own taxpayers or the clients and suppliers of an agent. The choice goes to
// app().ContribuyenteActual and, as a "[4613Con]" block, to the clipboard.

#include "store/db/Aplicacion.h"
#include "store/pickers/ui/frmPSelector.h"

#include <optional>

class QLineEdit;

namespace store {

class frmPContribuyentes : public frmPSelector {
    Q_OBJECT
public:
    // `tipoContribuyente` as in setTipoContribuyente.
    explicit frmPContribuyentes(int tipoContribuyente = 0, QWidget* parent = nullptr);

    int TipoContribuyente() const { return tipo_; }
    // 0 own taxpayers, 1 clients and suppliers; any other value is taken as 0. The rows are
    // loaded again when the kind changes.
    void setTipoContribuyente(int tipo);

protected:
    void alElegir(int fila) override;

private:
    void leer();
    int tipo_ = 0;
};

// Shows the picker modally over `padre` and hands back the taxpayer chosen, nothing when the
// user cancelled. ContribuyenteActual is empty before and after.
std::optional<clsContribuyente> ElegirContribuyente(QWidget* padre, int tipoContribuyente = 0);

// Puts a chosen taxpayer's CUIT (11 digits) and dependency ("04", or "4") into masked fields.
void PonerContribuyente(const clsContribuyente& elegido, QLineEdit* cuit, QLineEdit* dependencia,
                        bool dependenciaConCeros = true);

} // namespace store
