#pragma once
// The regional settings check and its dialog.

#include <QDialog>

#include <memory>

namespace Ui {
class frmLocale;
}

namespace app {

// Holds start-up until the number and currency separators are consistent, then records them in
// the shared state. false when the user chose "&Cancelar" (the program ends).
bool RevisaConfiguracion();

// Shown while the separators are inconsistent. Its result: store::Reintentar ("Reintentar",
// Escape: check again) or store::Cancelar ("&Cancelar": end the program).
// "Configuración &Regional" opens the desktop's settings and leaves the dialog open.
class frmLocale : public QDialog {
    Q_OBJECT
public:
    explicit frmLocale(QWidget* parent = nullptr);
    ~frmLocale() override;

    void reject() override;

protected:
    void showEvent(QShowEvent* evento) override;

private:
    std::unique_ptr<Ui::frmLocale> ui;
};

} // namespace app
