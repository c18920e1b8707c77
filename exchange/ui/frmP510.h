#pragma once
// "Generación diskette Retenciones": the monthly file of an agent's retentions for the agency,
// for a month whose retention declaration was issued.

#include "exchange/ui/frmGeneracion.h"

namespace Ui {
class frmP510;
}

namespace exchange {

class frmP510 : public frmGeneracion {
    Q_OBJECT
public:
    explicit frmP510(QWidget* parent = nullptr);
    ~frmP510() override;

protected:
    void contribuyenteNoEncontrado() override;
    bool verificarDeclaracion(const Seleccion& s) override;
    std::unique_ptr<Generador> generador(const Seleccion& s) override;
    QString textoSinFilas() const override;

private:
    std::unique_ptr<Ui::frmP510> ui;
};

} // namespace exchange
