#pragma once
// Taxpayer picker: own taxpayers or the clients and suppliers of an agent. The choice goes to
// app().ContribuyenteActual and, as a "[4613Con]" block, to the clipboard.

#include "store/ui/frmPSelector.h"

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

}  // namespace store
