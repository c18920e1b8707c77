#pragma once
// The splash window: shown while the program starts, with a status line, and again as the
// "Acerca de" box with its button.

#include "store/core/RelojDeArena.h"

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class frmSplash;
}

namespace app {

class frmSplash : public QDialog {
    Q_OBJECT
public:
    enum class Modo { Inicio, AcercaDe };
    explicit frmSplash(Modo modo, QWidget* parent = nullptr);
    ~frmSplash() override;

    Modo modo() const { return modo_; }
    // The status line, painted at once.
    void setAccion(const QString& texto);
    QString accion() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* event) override;

private:
    void terminar();
    void subrayarURL(bool si);

    std::unique_ptr<Ui::frmSplash> ui_;
    Modo modo_;
    std::optional<store::RelojDeArena> reloj_; // from the click that closes it until hidden
};

// The splash window of start-up: shown (and painted at once), its status line, closed.
void MostrarSplash();
void AccionSplash(const QString& texto);
void CerrarSplash();
bool SplashCargado();
frmSplash* Splash();

// "&Acerca de...": closes the start-up splash if it is still there and shows the window
// modally, with its button and without the status line.
void MostrarAcercaDe(QWidget* parent);

} // namespace app
