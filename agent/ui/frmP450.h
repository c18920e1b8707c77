#pragma once
// "Cierre de Períodos": deletes an agent's retentions of one month after a confirmation.

#include "agent/ui/frmP320.h"

namespace Ui {
class frmP450;
}

namespace agent {

class frmP450 : public VentanaAgente {
    Q_OBJECT
public:
    explicit frmP450(QWidget* parent = nullptr);
    ~frmP450() override;

    // "&Aceptar": the checks, the question, the deletion and its summary.
    void Aceptar();

private:
    std::unique_ptr<Ui::frmP450> ui;
};

} // namespace agent
