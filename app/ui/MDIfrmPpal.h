#pragma once
// The program's one main window: menus, status bar, painted background, notification-area icon
// and the commands that open every task window.

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>

class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace app {

class FondoPpal;
class frmAyuda;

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
    // Opens the help at a context number (0: the contents).
    void MostrarAyuda(int contexto);
    // Closes the window without the closing sequence (a close asked for by the program itself).
    void Descargar();
    // Opens a task window by name as its menu command does; asked by a task window, it opens
    // once that window has closed.
    void PedirVentana(const QString& nombre);

    // The help context of the main window.
    static constexpr int kContextoAyuda = 1;
    // Tooltip of the notification-area icon: title and version, at most 63 characters.
    static QString TextoBandeja();

    QString TextoMensaje() const;
    FondoPpal* fondo() const { return fondo_; }
    QSystemTrayIcon* bandeja() const { return bandeja_; }
    QMenu* menuPopUp() const { return mnuPopUp_; }
    frmAyuda* ventanaAyuda() const;
    // The regional check run by Cargar (RevisaConfiguracion unless replaced).
    void setRevisionRegional(std::function<bool()> revision) { revision_ = std::move(revision); }

protected:
    void closeEvent(QCloseEvent* evento) override;
    void changeEvent(QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    struct Comando;
    void construirMenus();
    void construirBarraEstado();
    void ejecutar(const Comando& comando, const QString& caption);
    void abrirVentana(const Comando& comando, const QString& caption);
    void abrirPendiente();
    void noDisponible(const QString& caption);
    void importar();
    void compactar();
    void reparar();
    void temasAyuda();
    void irAlSitio();
    void acercaDe();
    void crearBandeja();
    void quitarBandeja();
    void traerAlFrente();
    void actualizarReloj();
    void centrarVentana(QWidget* ventana) const;
    void centrarEnPantalla();

    bool opcionN_ = false;  // "/n": 640 × 480 instead of maximised
    bool opcionX_ = false;  // "/x": right click shows the pop-up menu
    bool descargando_ = false;
    bool centrada_ = false;
    int ventanasAbiertas_ = 0;   // task windows being shown (nested: one, as they are modal)
    QString ventanaPendiente_;   // asked for by the task window being shown
    std::function<bool()> revision_;
    FondoPpal* fondo_ = nullptr;
    QLabel* lblMsg_ = nullptr;
    QLabel* lblFecha_ = nullptr;
    QLabel* lblHora_ = nullptr;
    QTimer* reloj_ = nullptr;
    QMenu* mnuPopUp_ = nullptr;
    QSystemTrayIcon* bandeja_ = nullptr;
    QPointer<frmAyuda> ayuda_;
};

}  // namespace app
