/*
 * Builds the program's main window: a menu bar from a table of commands, a status bar with a
 * message area and a clock, a painted FondoPpal as the central widget, and an icon in the
 * notification area. The constructor publishes hooks in store::servicios, so other code can show
 * status text, enable menus, open help or ask for a task window. Each menu action calls ejecutar,
 * which either opens a dialog through FabricaDe or runs one of the window's own commands, several
 * of them via the comandos() hooks. A counter of open dialogs decides when a window requested
 * through PedirVentana is opened. Cargar must run after construction.
 */
#include "app/ui/MDIfrmPpal.h"

#include "app/ui/Comandos.h"
#include "app/ui/FondoPpal.h"
#include "app/ui/Ventanas.h"
#include "app/ui/frmAyuda.h"
#include "app/ui/frmLocale.h"
#include "store/db/Aplicacion.h"
#include "store/db/Carpetas.h"
#include "store/db/Servidor.h"
#include "store/core/Mensajes.h"
#include "store/core/RelojDeArena.h"
#include "store/values/Redondeo.h"
#include "store/db/Reintentos.h"
#include "store/core/Servicios.h"
#include "store/ui/AyudaContexto.h"
#include "store/pickers/ui/LecturaBloques.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>

#include <optional>
#include <utility>

#ifndef VKR_VERSION
#define VKR_VERSION "1.0.0"
#endif

namespace app {

namespace {

// Records which main window installed the service hooks, so a destructor only clears hooks that
// are still its own.
MDIfrmPpal* g_principal = nullptr;

enum class Tipo { Ventana, Importar, Compactar, Reparar, Salir, Temas, Web, AcercaDe };

// Turns a caption into plain text for messages: "&Compactar..." becomes "Compactar", and
// "Formulario de &Inicio de Actividades" loses only its ampersand.
QString SinAcceso(QString caption) {
    caption.remove(QLatin1Char('&'));
    if (caption.endsWith(QLatin1String("..."))) caption.chop(3);
    return caption.trimmed();
}

}  // namespace

// What a menu command does: open a task window (by name, with its loading text) or run one of
// the main window's own commands.
struct MDIfrmPpal::Comando {
    Tipo tipo = Tipo::Ventana;
    QString ventana;
    QString estado;               // shown in "Msg" while the window loads
    bool estadoHastaCerrar = false;  // kept until the window closes
    QString tag;                  // the window's "Tag" property
};

// The options "/n" and "/x" are matched without regard to case. Any other argument is ignored.
MDIfrmPpal::MDIfrmPpal(const QStringList& argumentos, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MDIfrmPpal"));
    setWindowTitle(QStringLiteral("VKR-Nelca"));
    for (const QString& a : argumentos) {
        if (a.compare(QLatin1String("/n"), Qt::CaseInsensitive) == 0) opcionN_ = true;
        if (a.compare(QLatin1String("/x"), Qt::CaseInsensitive) == 0) opcionX_ = true;
    }
    const QIcon icono(QPixmap::fromImage(FondoPpal::DibujarIcono()));
    setWindowIcon(icono);
    // The application icon is set only when none was set before, so an icon chosen elsewhere is
    // kept.
    if (qApp && qApp->windowIcon().isNull()) qApp->setWindowIcon(icono);

    fondo_ = new FondoPpal(this, SitioWeb());
    setCentralWidget(fondo_);
    connect(fondo_, &FondoPpal::clicEnlace, this, &MDIfrmPpal::irAlSitio);
    connect(fondo_, &FondoPpal::clicDerecho, this, [this](QPoint global) {
        // Without "/x" a right click on the background does nothing.
        if (opcionX_) mnuPopUp_->popup(global);
    });

    construirMenus();
    construirBarraEstado();

    store::FijarContextoAyuda(this, kContextoAyuda);
    store::InstalarTeclaAyuda();

    // These hooks replace any installed earlier, and they point at this window until its
    // destructor clears them.
    g_principal = this;
    auto& s = store::servicios();
    s.mensaje = [this](const QString& t) { Mensaje(t); };
    s.habilitarMenues = [this](bool a, bool b) { HabilitarMenues(a, b); };
    s.mostrarAyuda = [this](int c) { MostrarAyuda(c); };
    s.abrirVentana = [this](const QString& n) { PedirVentana(n); };
}

// ayuda_ may be parented to a modal dialog rather than to this window, so it is deleted here
// explicitly. The guarded pointer skips the delete when the help window is already gone.
MDIfrmPpal::~MDIfrmPpal() {
    if (g_principal == this) {
        g_principal = nullptr;
        auto& s = store::servicios();
        s.mensaje = nullptr;
        s.habilitarMenues = nullptr;
        s.mostrarAyuda = nullptr;
        s.abrirVentana = nullptr;
    }
    if (ayuda_) delete ayuda_.data();
    quitarBandeja();
}

void MDIfrmPpal::construirMenus() {
    QMenuBar* barra = menuBar();
    // Every entry: object name, caption, what it does.
    auto menu = [](QWidget* padre, const QString& nombre, const QString& caption) {
        auto* m = new QMenu(caption, padre);
        m->setObjectName(nombre);
        // The submenu's own action gets the same object name, so HabilitarMenues can find a whole
        // submenu such as "mnuSistemaContRes" with findChild<QAction*>.
        m->menuAction()->setObjectName(nombre);
        return m;
    };
    auto entrada = [this](QMenu* m, const QString& nombre, const QString& caption,
                          Comando c) {
        QAction* a = m->addAction(caption);
        a->setObjectName(nombre);
        // Storing the window name in the action's data lets abrirPendiente find the action by that
        // name later.
        if (c.tipo == Tipo::Ventana) a->setData(c.ventana);
        // The command and caption are captured by value, so each action keeps its own copy after
        // construirMenus returns.
        connect(a, &QAction::triggered, this, [this, c, caption] { ejecutar(c, caption); });
        return a;
    };
    auto ventana = [](const char* nombre, const QString& estado, bool hastaCerrar = false,
                      const QString& tag = {}) {
        return Comando{Tipo::Ventana, QString::fromLatin1(nombre), estado, hastaCerrar, tag};
    };
    auto propio = [](Tipo t) { return Comando{t, {}, {}, false, {}}; };

    QMenu* sistema = menu(barra, QStringLiteral("mnuSistema"), QStringLiteral("&Sistema"));
    QMenu* contRes = menu(sistema, QStringLiteral("mnuSistemaContRes"),
                          QStringLiteral("&Contribuyentes y/o Responsables"));
    entrada(contRes, QStringLiteral("mnuContRes"), QStringLiteral("&Actualización"),
            ventana("frmp110", QStringLiteral("Cargando actualización de contribuyentes..."),
                    true));
    entrada(contRes, QStringLiteral("mnuForm2263"),
            QStringLiteral("Formulario de &Inicio de Actividades"),
            ventana("frmp110a", QStringLiteral("Cargando Inicio de Actividades...")));
    sistema->addMenu(contRes);
    entrada(sistema, QStringLiteral("mnuActualizarDatosFijos"),
            QStringLiteral("&Actualizar Datos Fijos"),
            ventana("Frmp120", QStringLiteral("Cargando actualización de datos fijos...")));
    entrada(sistema, QStringLiteral("mnuParametros"), QStringLiteral("&Parámetros"),
            ventana("frmp130", QStringLiteral("Cargando parámetros...")));
    entrada(sistema, QStringLiteral("mnuCalendarioFiscal"), QStringLiteral("Calendario &Fiscal"),
            ventana("frmP140", QStringLiteral("Cargando Calendario Fiscal...")));
    sistema->addSeparator();
    QMenu* utilidades =
        menu(sistema, QStringLiteral("mnuUtilidades"), QStringLiteral("&Utilidades"));
    entrada(utilidades, QStringLiteral("mnuUtilidadesImportar"),
            QStringLiteral("Importar Retenciones"), propio(Tipo::Importar));
    // An empty loading text means no status message is shown while this window loads.
    entrada(utilidades, QStringLiteral("mnuUtilidadesExportar"),
            QStringLiteral("Exportar Retenciones"), ventana("frmP160", {}));
    utilidades->addSeparator();
    QMenu* base = menu(utilidades, QStringLiteral("mnuUtilidadesBD"),
                       QStringLiteral("Utilidades de la &Base de Datos"));
    entrada(base, QStringLiteral("mnuCompactar"), QStringLiteral("&Compactar..."),
            propio(Tipo::Compactar));
    entrada(base, QStringLiteral("mnuReparar"), QStringLiteral("&Reparar..."),
            propio(Tipo::Reparar));
    utilidades->addMenu(base);
    sistema->addMenu(utilidades);
    sistema->addSeparator();
    entrada(sistema, QStringLiteral("mnuSalir"), QStringLiteral("&Salir"), propio(Tipo::Salir));
    barra->addMenu(sistema);

    QMenu* ddjj = menu(barra, QStringLiteral("mnuDDJJ"), QStringLiteral("&Declaraciones Juradas"));
    entrada(ddjj, QStringLiteral("mnuDDJJContribuyenteDirecto"),
            QStringLiteral("DDJJ &Contribuyente Directo"),
            ventana("frmp210", QStringLiteral("Cargando DDJJ de Contribuyente directo...")));
    // frmP320 is reached from two entries. For a request by name, abrirPendiente triggers
    // whichever of the two findChildren returns first.
    entrada(ddjj, QStringLiteral("mnuDDJJRetencion"), QStringLiteral("DDJJ Agente de &Retención"),
            ventana("frmP320", QStringLiteral("Cargando DDJJ retenciones...")));
    barra->addMenu(ddjj);

    QMenu* datos = menu(barra, QStringLiteral("mnuDatos"), QStringLiteral("Da&tos"));
    entrada(datos, QStringLiteral("mnuDatosCliProv"), QStringLiteral("&Clientes/Proveedores"),
            ventana("frmp301", QStringLiteral("Cargando Datos..."), false,
                    QStringLiteral("CP")));
    entrada(datos, QStringLiteral("mnuDatosRetenciones"), QStringLiteral("&Retenciones"),
            ventana("frmp410", QStringLiteral("Cargando Retenciones...")));
    datos->addSeparator();
    entrada(datos, QStringLiteral("mnuDatosCierrePeriodos"), QStringLiteral("Cierre de &Períodos"),
            ventana("frmP450", QStringLiteral("Cargando Cierre de Períodos...")));
    barra->addMenu(datos);

    QMenu* impresiones =
        menu(barra, QStringLiteral("mnuImpresiones"), QStringLiteral("&Impresiones"));
    entrada(impresiones, QStringLiteral("mnuImpDDJJContribuyenteDirecto"),
            QStringLiteral("&DDJJ Contribuyente Directo "),
            ventana("frmp310", QStringLiteral("Cargando DDJJ de Contribuyente directo...")));
    entrada(impresiones, QStringLiteral("mnuImpDDJJAgenteRetencion"),
            QStringLiteral("DDJJ Agente &Retención"),
            ventana("frmP320", QStringLiteral("Cargando DDJJ Agente de retención...")));
    entrada(impresiones, QStringLiteral("mnuImpDetRetenciones"),
            QStringLiteral("Detalle de Re&tenciones"),
            ventana("frmP350", QStringLiteral("Cargando detalle de retenciones...")));
    barra->addMenu(impresiones);

    QMenu* generacion =
        menu(barra, QStringLiteral("mnuGeneracion"), QStringLiteral("&Generación de Datos"));
    entrada(generacion, QStringLiteral("mnuGenRetenciones"),
            QStringLiteral("Detalle de &Retenciones"),
            ventana("frmP510", QStringLiteral("Cargando Generación de retenciones...")));
    barra->addMenu(generacion);

    QMenu* ayuda = menu(barra, QStringLiteral("mnuAyuda"), QStringLiteral("&A&yuda"));
    entrada(ayuda, QStringLiteral("mnuTemasAyuda"), QStringLiteral("&Temas de Ayuda"),
            propio(Tipo::Temas));
    ayuda->addSeparator();
    entrada(ayuda, QStringLiteral("mnuWeb"), QStringLiteral("VKR-Nelca en la Web..."),
            propio(Tipo::Web));
    ayuda->addSeparator();
    entrada(ayuda, QStringLiteral("mnuAcercaDe"), QStringLiteral("&Acerca de..."),
            propio(Tipo::AcercaDe));
    barra->addMenu(ayuda);

    // Never in the menu bar: shown by a right click with "/x".
    mnuPopUp_ = menu(this, QStringLiteral("PopUp"), QStringLiteral("PopUp"));
    // The popup menu's only entry closes the window, like "Salir" in the Sistema menu.
    entrada(mnuPopUp_, QStringLiteral("mnuPopUpSalir"), QStringLiteral("Salir"),
            propio(Tipo::Salir));
}

void MDIfrmPpal::construirBarraEstado() {
    QStatusBar* barra = statusBar();
    barra->setObjectName(QStringLiteral("sbrPpal"));
    barra->setSizeGripEnabled(false);
    lblMsg_ = new QLabel(barra);
    lblMsg_->setObjectName(QStringLiteral("Msg"));
    lblMsg_->setMinimumWidth(60);
    lblFecha_ = new QLabel(barra);
    lblFecha_->setObjectName(QStringLiteral("sbrFecha"));
    lblFecha_->setAlignment(Qt::AlignCenter);
    lblHora_ = new QLabel(barra);
    lblHora_->setObjectName(QStringLiteral("sbrHora"));
    lblHora_->setAlignment(Qt::AlignCenter);
    for (QLabel* l : {lblMsg_, lblFecha_, lblHora_}) l->setContentsMargins(4, 0, 4, 0);
    // The message label takes all the free width (stretch 1); the date and time labels stay at the
    // right as permanent widgets.
    barra->addWidget(lblMsg_, 1);
    barra->addPermanentWidget(lblFecha_);
    barra->addPermanentWidget(lblHora_);
    // Ticks once a second although only minutes are shown, so the clock lags behind the minute by
    // less than a second.
    reloj_ = new QTimer(this);
    reloj_->setInterval(1000);
    connect(reloj_, &QTimer::timeout, this, &MDIfrmPpal::actualizarReloj);
    reloj_->start();
    // An immediate update keeps the date and time from showing empty until the first tick.
    actualizarReloj();
}

void MDIfrmPpal::actualizarReloj() {
    const QDateTime ahora = store::Ahora();
    // Uses the C locale so the date and time formats do not depend on the system's regional
    // settings.
    lblFecha_->setText(QLocale::c().toString(ahora.date(), QStringLiteral("dd/MM/yyyy")));
    lblHora_->setText(QLocale::c().toString(ahora.time(), QStringLiteral("HH:mm")));
}

// Joins the application title with the version in parentheses and keeps only the first 63
// characters.
QString MDIfrmPpal::TextoBandeja() {
    return (store::TituloAplicacion() + QStringLiteral(" (") + QStringLiteral(VKR_VERSION) +
            QLatin1Char(')'))
        .left(63);
}

// Returns false when the configuration check declines to continue; the tray icon is removed in
// that case. When revision_ is set, it runs instead of RevisaConfiguracion.
bool MDIfrmPpal::Cargar() {
    crearBandeja();
    if (opcionN_) {
        setWindowState(windowState() & ~Qt::WindowMaximized);
        // With "/n" the window opens restored at 640×480, centred on its screen.
        resize(640, 480);
        centrarEnPantalla();
    } else {
        // Maximised fills the screen: there is nothing to centre (moving would restore it).
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    const bool seguir = revision_ ? revision_() : RevisaConfiguracion();
    if (!seguir) {
        quitarBandeja();
        return false;
    }
    store::LimpiarBloquesDelPortapapeles();
    return true;
}

// The frame, title bar included, in the middle of the screen; again once shown, when the
// window system has told the size of the frame.
void MDIfrmPpal::centrarEnPantalla() {
    // The centring uses the screen's available area, so panels and taskbars are left out of it.
    const QScreen* pantalla = screen();
    if (!pantalla) return;
    const QRect area = pantalla->availableGeometry();
    const QSize marco = frameGeometry().size();
    move(area.x() + (area.width() - marco.width()) / 2,
         area.y() + (area.height() - marco.height()) / 2);
}

void MDIfrmPpal::showEvent(QShowEvent* evento) {
    QMainWindow::showEvent(evento);
    // centrada_ limits this second centring to the first show, so later shows keep any position
    // the user chose.
    if (opcionN_ && !centrada_) {
        centrada_ = true;
        centrarEnPantalla();
    }
}

void MDIfrmPpal::crearBandeja() {
    // Creating the tray icon is idempotent; a second Cargar does not add another one.
    if (bandeja_) return;
    bandeja_ = new QSystemTrayIcon(windowIcon(), this);
    bandeja_->setObjectName(QStringLiteral("picIcono"));
    bandeja_->setToolTip(TextoBandeja());
    connect(bandeja_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
                // Only a plain activation (Trigger) brings the program forward; other activation
                // reasons are ignored.
                if (r == QSystemTrayIcon::Trigger) traerAlFrente();
            });
    // Offscreen and on desktops without a notification area there is nowhere to show it.
    if (QSystemTrayIcon::isSystemTrayAvailable()) bandeja_->show();
}

void MDIfrmPpal::quitarBandeja() {
    if (!bandeja_) return;
    bandeja_->hide();
    delete bandeja_;
    bandeja_ = nullptr;
}

void MDIfrmPpal::traerAlFrente() {
    // When a modal dialog is open it is raised instead of the main window, since the main window
    // cannot take input while that dialog is shown.
    QWidget* ventana = QApplication::activeModalWidget();
    if (!ventana) ventana = this;
    if (isMinimized()) showNormal();
    ventana->raise();
    ventana->activateWindow();
}

frmAyuda* MDIfrmPpal::ventanaAyuda() const { return ayuda_; }

QString MDIfrmPpal::TextoMensaje() const { return lblMsg_->text(); }

void MDIfrmPpal::Mensaje(const QString& texto) {
    lblMsg_->setText(texto);
    // Commands show their text and then work without returning to the event loop.
    if (lblMsg_->isVisible()) lblMsg_->repaint();
}

// For example, (true, false) enables the three shared Sistema entries and both contributor DDJJ
// entries, and disables every retention entry. With (false, false) all three groups are disabled.
// Names that are not found are skipped.
void MDIfrmPpal::HabilitarMenues(bool lBoleta2044, bool lRetYPer) {
    auto habilitar = [this](const char* nombre, bool si) {
        if (QAction* a = findChild<QAction*>(QLatin1String(nombre))) a->setEnabled(si);
    };
    const bool alguno = lBoleta2044 || lRetYPer;
    for (const char* n : {"mnuSistemaContRes", "mnuActualizarDatosFijos", "mnuCalendarioFiscal"})
        habilitar(n, alguno);
    for (const char* n : {"mnuDDJJContribuyenteDirecto", "mnuImpDDJJContribuyenteDirecto"})
        habilitar(n, lBoleta2044);
    for (const char* n :
         {"mnuUtilidadesImportar", "mnuUtilidadesExportar", "mnuDDJJRetencion", "mnuDatosCliProv",
          "mnuDatosRetenciones", "mnuDatosCierrePeriodos", "mnuImpDDJJAgenteRetencion",
          "mnuImpDetRetenciones", "mnuGenRetenciones"})
        habilitar(n, lRetYPer);
}

void MDIfrmPpal::ejecutar(const Comando& c, const QString& caption) {
    switch (c.tipo) {
    case Tipo::Ventana: abrirVentana(c, caption); break;
    case Tipo::Importar: importar(); break;
    case Tipo::Compactar: compactar(); break;
    case Tipo::Reparar: reparar(); break;
    case Tipo::Salir: close(); break;
    case Tipo::Temas: temasAyuda(); break;
    case Tipo::Web: irAlSitio(); break;
    case Tipo::AcercaDe: acercaDe(); break;
    }
}

// Reports an unavailable command in the status bar rather than in a message box.
void MDIfrmPpal::noDisponible(const QString& caption) {
    Mensaje(QStringLiteral("«%1» todavía no está disponible.").arg(SinAcceso(caption)));
}

void MDIfrmPpal::centrarVentana(QWidget* ventana) const {
    // Only a dialog that was never resized explicitly is fitted to its contents before being
    // centred on the main window.
    if (!ventana->testAttribute(Qt::WA_Resized)) ventana->adjustSize();
    const QRect g = geometry();
    ventana->move(g.x() + (g.width() - ventana->width()) / 2,
                  g.y() + (g.height() - ventana->height()) / 2);
}

// Opens a task dialog by name. An unknown name only produces the "not available" text. While the
// dialog runs, ventanasAbiertas_ is raised by one. A store::ErrorNumerado thrown while building or
// running the dialog is reported with the main window's title and the command's caption. The
// dialog is then deleted and the loading text cleared either way.
void MDIfrmPpal::abrirVentana(const Comando& c, const QString& caption) {
    const FabricaVentana fabrica = FabricaDe(c.ventana);
    if (!fabrica) {
        noDisponible(caption);
        return;
    }
    if (!c.estado.isEmpty()) Mensaje(c.estado);
    QPointer<QDialog> dialogo;
    struct Abierta {
        int& n;
        explicit Abierta(int& contador) : n(contador) { ++n; }
        ~Abierta() { --n; }
    };
    // The counter guard sits in an optional so it can be released before the count is checked
    // below, rather than only at the end of the method.
    std::optional<Abierta> abierta(std::in_place, ventanasAbiertas_);
    try {
        // The dialog is held in a QPointer, so if it deletes itself while running, the pointer
        // becomes null and the delete below is skipped.
        dialogo = fabrica(this);
        if (dialogo) {
            if (!c.tag.isEmpty()) dialogo->setProperty("Tag", c.tag);
            centrarVentana(dialogo);
            if (!c.estado.isEmpty() && !c.estadoHastaCerrar) Mensaje(QString());
            // A window that loads after it is shown keeps the text only while it loads.
            if (!c.estado.isEmpty() && c.estadoHastaCerrar)
                QTimer::singleShot(0, dialogo, [this] { Mensaje(QString()); });
            // The dialog is deleted right after this call returns.
            store::mensajes().ejecutar(dialogo);
        }
    } catch (const store::ErrorNumerado& e) {
        store::MostrarErrorDesconocido({windowTitle(), SinAcceso(caption)}, e.number(),
                                       e.description());
    }
    if (dialogo) delete dialogo.data();
    if (!c.estado.isEmpty()) Mensaje(QString());
    abierta.reset();
    // When the last open dialog has closed, a window requested meanwhile through PedirVentana is
    // opened now.
    if (ventanasAbiertas_ == 0) abrirPendiente();
}

// Only the latest request is kept, since a new name overwrites the old. With dialogs open, the
// request waits until the count drops to zero. Otherwise it is opened from the event loop rather
// than from inside the caller.
void MDIfrmPpal::PedirVentana(const QString& nombre) {
    ventanaPendiente_ = nombre;
    if (ventanasAbiertas_ == 0) QTimer::singleShot(0, this, [this] { abrirPendiente(); });
}

void MDIfrmPpal::abrirPendiente() {
    // The request is cleared before triggering, so an action that opens a dialog does not find the
    // same request again.
    const QString nombre = std::exchange(ventanaPendiente_, QString());
    if (nombre.isEmpty()) return;
    // Through its menu command: the same loading text, and nothing while the module is off.
    for (QAction* a : findChildren<QAction*>()) {
        if (a->data().toString().compare(nombre, Qt::CaseInsensitive) == 0) {
            a->trigger();
            return;
        }
    }
}

void MDIfrmPpal::importar() {
    // A rounding mode of 1 titles the dialog "(Banco)". Any other mode, including having no
    // rounding object (0 here), titles it "(Jurisdicciones)".
    const int modo = store::app().Redondeo ? store::app().Redondeo->Modo() : 0;
    store::PedidoArchivos pedido;
    pedido.titulo = QStringLiteral("Importación de Retenciones y Percepciones ") +
                    (modo == 1 ? QStringLiteral("(Banco)") : QStringLiteral("(Jurisdicciones)"));
    pedido.carpeta =
        store::Instalado() ? QDir::homePath() : QDir::cleanPath(store::app().RutaAplicacion);
    // Three filters, written as pairs of description and pattern separated by "|"; the last pair
    // accepts both prefixes.
    pedido.filtro = QStringLiteral("Retenciones (Ret*.txt)|Ret*.txt|Percepciones (Per*.txt)|"
                                   "Per*.txt|Retenciones Y Percepciones|Per*.txt;Ret*.txt");
    pedido.varios = true;
    pedido.contextoAyuda = 42;
    // Cancelling, or a failure before the import starts, ends the command without a word.
    QStringList rutas;
    try {
        rutas = store::mensajes().pedirArchivos(pedido);
    } catch (const std::exception&) {
        return;
    }
    if (rutas.isEmpty()) return;
    // The hook is checked only after files were chosen, so without it the user still sees the file
    // dialog and then gets the "not available" text.
    if (!comandos().importarArchivos) {
        noDisponible(QStringLiteral("Importar Retenciones"));
        return;
    }
    comandos().importarArchivos(rutas);
}

namespace {

// Returns the button that was pressed; callers go on only when it equals store::Si.
int PreguntaConAyuda(const QString& texto) {
    store::CajaMensaje m;
    m.texto = texto;
    m.titulo = store::TituloAplicacion();
    m.icono = store::Icono::Pregunta;
    m.botones = store::Botones::SiNo;
    m.ayuda = true;
    return store::mensajes().mostrar(m);
}

}  // namespace

void MDIfrmPpal::compactar() {
    if (!comandos().compactarBase) {
        noDisponible(QStringLiteral("Compactar"));
        return;
    }
    if (PreguntaConAyuda(QStringLiteral("¿Desea Compactar la base de datos?")) != store::Si)
        return;
    Mensaje(QStringLiteral("Compactando..."));
    bool hecho = false;
    {
        // The hourglass lives only inside this block, so it is gone before the result message box
        // appears.
        store::RelojDeArena reloj;
        hecho = comandos().compactarBase();
        Mensaje(QString());
    }
    // A compaction that failed has shown its own message: no "done" after it.
    if (hecho) store::MsgBox(QStringLiteral("Bases de Datos Compactada"), store::Icono::Informacion);
}

void MDIfrmPpal::reparar() {
    if (!comandos().repararBase) {
        noDisponible(QStringLiteral("Reparar"));
        return;
    }
    if (PreguntaConAyuda(QStringLiteral("¿Desea reparar la base de datos?")) != store::Si) return;
    Mensaje(QStringLiteral("Reparando..."));
    bool hecho = false;
    {
        store::RelojDeArena reloj;
        hecho = comandos().repararBase();
    }
    // Repairing can leave the application with no open database. In that case the database is
    // reopened here, through the hook if one is set or else directly from the saved settings.
    bool abierta = true;
    if (!store::app().BaseDatos) {
        try {
            if (comandos().abrirBaseDatos) {
                comandos().abrirBaseDatos();
            } else {
                auto& a = store::app();
                // The file, or the server when the settings choose it.
                a.BaseDatos = store::AbrirBaseConfigurada(a.ArchivoBase,
                                                          store::ClaveDeConexion(a.ConexionBase));
            }
        } catch (const store::DbError& e) {
            // A failed reopen shows its own error and suppresses the "repaired" message, even if
            // the repair itself succeeded.
            abierta = false;
            store::MostrarErrorDesconocido({store::TituloAplicacion(), QStringLiteral("Reparar")},
                                           e.number(), e.description());
        }
    }
    Mensaje(QString());
    if (hecho && abierta)
        store::MsgBox(QStringLiteral("Base de datos reparada"), store::Icono::Informacion);
}

void MDIfrmPpal::temasAyuda() { MostrarAyuda(0); }

void MDIfrmPpal::MostrarAyuda(int contexto) {
    if (!HayAyuda()) {
        store::MsgBox(QStringLiteral("Imposible mostrar los contenidos de la Ayuda"),
                      store::Icono::Informacion);
        return;
    }
    // Over the modal window that asked for it, so that the help can be read and scrolled while
    // that window stays open.
    QWidget* duenio = QApplication::activeModalWidget();
    if (!duenio) duenio = this;
    // A help window owned by a different window is closed before the help is shown again.
    if (ayuda_ && ayuda_->parentWidget() != duenio) ayuda_->close();
    if (!ayuda_) {
        ayuda_ = new frmAyuda(duenio);
        const QRect g = duenio->geometry();
        // A newly made help window is centred on its owner; an existing one keeps its position.
        ayuda_->move(g.center() - QPoint(ayuda_->width() / 2, ayuda_->height() / 2));
    }
    ayuda_->MostrarTema(contexto);
    ayuda_->show();
    ayuda_->raise();
    ayuda_->activateWindow();
}

void MDIfrmPpal::irAlSitio() {
    // Does nothing when no URL-opening hook is installed.
    if (comandos().abrirUrl) comandos().abrirUrl(QUrl(SitioWeb()));
}

void MDIfrmPpal::acercaDe() {
    if (!comandos().acercaDe) {
        noDisponible(QStringLiteral("Acerca de"));
        return;
    }
    comandos().acercaDe(this);
}

void MDIfrmPpal::Descargar() {
    // Setting descargando_ first makes closeEvent skip its cleanup and accept the close straight
    // away.
    descargando_ = true;
    close();
}

void MDIfrmPpal::closeEvent(QCloseEvent* evento) {
    // Cleanup runs only on the first close: the tray icon goes, the help window closes, and every
    // other visible top-level window is asked to close. The event is accepted every time.
    if (!descargando_) {
        descargando_ = true;
        Mensaje(QStringLiteral("Cerrando..."));
        quitarBandeja();
        if (ayuda_) ayuda_->close();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != this && w->isVisible()) w->close();
    }
    evento->accept();
}

void MDIfrmPpal::changeEvent(QEvent* evento) {
    // Runs each time the window becomes active, not only the first time. It closes the splash
    // through its hook if one is set, and clears the blocks from the clipboard.
    if (evento->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (comandos().cerrarSplash) comandos().cerrarSplash();
        store::LimpiarBloquesDelPortapapeles();
    }
    QMainWindow::changeEvent(evento);
}

}  // namespace app
