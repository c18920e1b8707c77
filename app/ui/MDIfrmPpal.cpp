#include "app/ui/MDIfrmPpal.h"

#include <QStatusBar>

// A bare main window until the menus land.

namespace app {

MDIfrmPpal::MDIfrmPpal(const QStringList& argumentos, QWidget* parent) : QMainWindow(parent) {
    Q_UNUSED(argumentos);
    setObjectName(QStringLiteral("MDIfrmPpal"));
    setWindowTitle(QStringLiteral("VKR-Nelca"));
}

MDIfrmPpal::~MDIfrmPpal() = default;

bool MDIfrmPpal::Cargar() {
    resize(640, 480);
    return true;
}

void MDIfrmPpal::Mensaje(const QString& texto) { statusBar()->showMessage(texto); }

void MDIfrmPpal::HabilitarMenues(bool, bool) {}

}  // namespace app
