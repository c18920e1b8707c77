#pragma once
// The program's one main window.

#include <QMainWindow>
#include <QStringList>

namespace app {

class MDIfrmPpal : public QMainWindow {
    Q_OBJECT
public:
    // `argumentos`: the command line ("/n", "/x").
    explicit MDIfrmPpal(const QStringList& argumentos, QWidget* parent = nullptr);
    ~MDIfrmPpal() override;

    // The load steps: background, tray icon, size, centring, regional settings check, clipboard.
    // false when the regional check ended the program.
    bool Cargar();
    // Status-bar panel "Msg".
    void Mensaje(const QString& texto);
    void HabilitarMenues(bool lBoleta2044, bool lRetYPer);
};

}  // namespace app
