#pragma once
// "Detalle de Retenciones": the listing of an agent's retentions of a declared month, printed in
// two copies, all pages or a range.

#include "agent/ui/frmP320.h"

namespace Ui {
class frmP350;
}

namespace agent {

class frmP350 : public VentanaAgente {
    Q_OBJECT
public:
    explicit frmP350(QWidget* parent = nullptr);
    ~frmP350() override;

    // "Im&primir" (store::Impresora) and "&Vista Previa" (store::VentanaPrevia).
    void Imprimir(int destino);

protected:
    void alCambiarPeriodo() override;
    void showEvent(QShowEvent* evento) override;

private:
    void Paginas(bool rango);
    std::unique_ptr<Ui::frmP350> ui;
    QDate vencimiento_;
};

} // namespace agent
