#pragma once
// "Exportación de Retenciones y Percepciones": an agent's retentions of one month and
// dependency in the line the import reads, for another installation.

#include "exchange/ui/frmGeneracion.h"

namespace Ui {
class frmP160;
}

namespace exchange {

class frmP160 : public frmGeneracion {
    Q_OBJECT
public:
    explicit frmP160(QWidget* parent = nullptr);
    ~frmP160() override;

protected:
    bool salirCuit() override;
    bool salirAno() override;
    bool verificarDependencia() override;
    std::unique_ptr<Generador> generador(const Seleccion& s) override;
    QString textoSinFilas() const override;

private:
    std::unique_ptr<Ui::frmP160> ui;
};

} // namespace exchange
