#pragma once
// "Parámetros": the surcharge percentage and administrative charge, the program's modules and
// the rounding mode, saved in the preferences row and applied at once.

#include "settings/Parametros.h"

#include <QDialog>

#include <memory>

namespace Ui {
class frmp130;
}

namespace settings {

class frmp130 : public QDialog {
    Q_OBJECT
public:
    // Loads the preferences; without a row it has said so and cargada() is false.
    // Engine errors of the load go to the caller.
    explicit frmp130(QWidget* parent = nullptr);
    ~frmp130() override;

    // The window as the main window opens it: nullptr when it closed on load (no preferences).
    static QDialog* Crear(QWidget* parent);

    bool cargada() const { return cargada_; }

    // "Actualizar": confirms, saves the row and applies modules and rounding mode.
    void Actualizar();

private:
    void SeteoValores();

    std::unique_ptr<Ui::frmp130> ui;
    std::unique_ptr<FilaPreferencias> fila_;
    Preferencias cargadas_; // as last loaded or saved
    QString mostradoRec_;   // the texts the amount fields were given
    QString mostradoGtoAdm_;
    bool cargada_ = false;
};

} // namespace settings
