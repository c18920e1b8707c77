// The main window: menus, the commands and their status texts, module flags, the command-line
// switches, the closing sequence, maintenance commands, import dialog, help and background.

#include "support/Entorno.h"
#include "support/Guion.h"

#include "app/ui/Comandos.h"
#include "app/ui/FondoPpal.h"
#include "app/ui/MDIfrmPpal.h"
#include "app/ui/Ventanas.h"
#include "app/ui/frmAyuda.h"
#include "store/db/Aplicacion.h"
#include "store/db/Servidor.h"
#include "store/core/Archivos.h"
#include "store/values/Redondeo.h"
#include "store/core/Servicios.h"
#include "store/ui/AyudaContexto.h"
#include "store/pickers/ui/frmPCalles.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

using app::MDIfrmPpal;

namespace {

// Flattens a menu into one string per action, "objectName|text" or "-" for a separator, so a whole
// layout is checked with a single comparison; a submenu shows up through its menu action, listed
// under the same name the test later uses to find the submenu itself.
QStringList Entradas(const QMenu* m) {
    QStringList out;
    for (const QAction* a : m->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + QLatin1Char('|') + a->text());
    return out;
}

// Searches the whole window tree by object name; a missing action records a non-fatal failure that
// names it, and null is returned.
QAction* Accion(const MDIfrmPpal& w, const char* nombre) {
    QAction* a = w.findChild<QAction*>(QLatin1String(nombre));
    EXPECT_NE(a, nullptr) << nombre;
    return a;
}

// Members are built in declaration order and destroyed in reverse, so the environment and the
// script outlive the window; guardados snapshots the command hooks before any test replaces them.
class Ppal : public ::testing::Test {
protected:
    vkrtest::Entorno entorno;
    vkrtest::Guion guion;
    app::Comandos guardados = app::comandos();
    std::unique_ptr<MDIfrmPpal> w;

    // Assigning a new window destroys the previous one first; the regional check is stubbed to
    // pass so Cargar can succeed.
    void Crear(const QStringList& argumentos = {}) {
        w = std::make_unique<MDIfrmPpal>(argumentos);
        w->setRevisionRegional([] { return true; });
    }
    void SetUp() override { Crear(); }
    // The window goes first, then the hooks are restored, then any dialog, help window or extra
    // widget still open is closed so nothing leaks into the next test.
    void TearDown() override {
        w.reset();
        app::comandos() = guardados;
        for (QWidget* v : QApplication::topLevelWidgets()) v->close();
    }
    QString Msg() const { return w->TextoMensaje(); }
};

// Captions are compared verbatim, so a trailing space or a doubled '&' in a caption is part of
// what is expected.
TEST_F(Ppal, MenusConSusEntradasYSeparadores) {
    EXPECT_EQ(w->windowTitle(), "VKR-Nelca");
    QStringList barra;
    for (QAction* a : w->menuBar()->actions()) barra << a->objectName() + '|' + a->text();
    EXPECT_EQ(barra, (QStringList{"mnuSistema|&Sistema", "mnuDDJJ|&Declaraciones Juradas",
                                  "mnuDatos|Da&tos", "mnuImpresiones|&Impresiones",
                                  "mnuGeneracion|&Generación de Datos", "mnuAyuda|&A&yuda"}));
    // Finds a submenu by object name anywhere under the window, not only in the menu bar.
    auto menu = [&](const char* n) { return w->findChild<QMenu*>(QLatin1String(n)); };
    EXPECT_EQ(Entradas(menu("mnuSistema")),
              (QStringList{"mnuSistemaContRes|&Contribuyentes y/o Responsables",
                           "mnuActualizarDatosFijos|&Actualizar Datos Fijos",
                           "mnuParametros|&Parámetros", "mnuCalendarioFiscal|Calendario &Fiscal",
                           "-", "mnuUtilidades|&Utilidades", "-", "mnuSalir|&Salir"}));
    EXPECT_EQ(Entradas(menu("mnuSistemaContRes")),
              (QStringList{"mnuContRes|&Actualización",
                           "mnuForm2263|Formulario de &Inicio de Actividades"}));
    EXPECT_EQ(Entradas(menu("mnuUtilidades")),
              (QStringList{"mnuUtilidadesImportar|Importar Retenciones",
                           "mnuUtilidadesExportar|Exportar Retenciones", "-",
                           "mnuUtilidadesBD|Utilidades de la &Base de Datos"}));
    EXPECT_EQ(Entradas(menu("mnuUtilidadesBD")),
              (QStringList{"mnuCompactar|&Compactar...", "mnuReparar|&Reparar..."}));
    EXPECT_EQ(Entradas(menu("mnuDDJJ")),
              (QStringList{"mnuDDJJContribuyenteDirecto|DDJJ &Contribuyente Directo",
                           "mnuDDJJRetencion|DDJJ Agente de &Retención"}));
    EXPECT_EQ(Entradas(menu("mnuDatos")),
              (QStringList{"mnuDatosCliProv|&Clientes/Proveedores",
                           "mnuDatosRetenciones|&Retenciones", "-",
                           "mnuDatosCierrePeriodos|Cierre de &Períodos"}));
    EXPECT_EQ(Entradas(menu("mnuImpresiones")),
              (QStringList{"mnuImpDDJJContribuyenteDirecto|&DDJJ Contribuyente Directo ",
                           "mnuImpDDJJAgenteRetencion|DDJJ Agente &Retención",
                           "mnuImpDetRetenciones|Detalle de Re&tenciones"}));
    EXPECT_EQ(Entradas(menu("mnuGeneracion")),
              (QStringList{"mnuGenRetenciones|Detalle de &Retenciones"}));
    EXPECT_EQ(Entradas(menu("mnuAyuda")),
              (QStringList{"mnuTemasAyuda|&Temas de Ayuda", "-", "mnuWeb|VKR-Nelca en la Web...",
                           "-", "mnuAcercaDe|&Acerca de..."}));
    // The pop-up menu exists but never shows in the menu bar.
    ASSERT_NE(w->menuPopUp(), nullptr);
    EXPECT_EQ(Entradas(w->menuPopUp()), (QStringList{"mnuPopUpSalir|Salir"}));
    EXPECT_FALSE(w->menuBar()->actions().contains(w->menuPopUp()->menuAction()));
}

// One row per command that opens a task window: the action's name, the name its window factory is
// registered under, and the status text expected while it loads; hastaCerrar marks the one whose
// text stays up while its window is open.
struct ComandoVentana {
    const char* accion;
    const char* ventana;
    const char* estado;  // "" for none
    bool hastaCerrar;
};

// frmP320 is reached from two commands, each with its own loading text, and the export command
// shows no loading text at all.
const ComandoVentana kComandos[] = {
    {"mnuContRes", "frmp110", "Cargando actualización de contribuyentes...", true},
    {"mnuForm2263", "frmp110a", "Cargando Inicio de Actividades...", false},
    {"mnuActualizarDatosFijos", "Frmp120", "Cargando actualización de datos fijos...", false},
    {"mnuParametros", "frmp130", "Cargando parámetros...", false},
    {"mnuCalendarioFiscal", "frmP140", "Cargando Calendario Fiscal...", false},
    {"mnuUtilidadesExportar", "frmP160", "", false},
    {"mnuDDJJContribuyenteDirecto", "frmp210", "Cargando DDJJ de Contribuyente directo...", false},
    {"mnuDDJJRetencion", "frmP320", "Cargando DDJJ retenciones...", false},
    {"mnuDatosCliProv", "frmp301", "Cargando Datos...", false},
    {"mnuDatosRetenciones", "frmp410", "Cargando Retenciones...", false},
    {"mnuDatosCierrePeriodos", "frmP450", "Cargando Cierre de Períodos...", false},
    {"mnuImpDDJJContribuyenteDirecto", "frmp310", "Cargando DDJJ de Contribuyente directo...", false},
    {"mnuImpDDJJAgenteRetencion", "frmP320", "Cargando DDJJ Agente de retención...", false},
    {"mnuImpDetRetenciones", "frmP350", "Cargando detalle de retenciones...", false},
    {"mnuGenRetenciones", "frmP510", "Cargando Generación de retenciones...", false},
};

// Registers a stand-in for a task window for the length of a test, restoring what was there.
class VentanaDePrueba {
public:
    VentanaDePrueba(const QString& nombre, app::FabricaVentana fabrica)
        : nombre_(nombre), anterior_(app::FabricaDe(nombre)) {
        app::RegistrarVentana(nombre, std::move(fabrica));
    }
    // With no earlier factory the name is unregistered, leaving the registry as the test found it.
    ~VentanaDePrueba() {
        if (anterior_) app::RegistrarVentana(nombre_, anterior_);
        else app::QuitarVentana(nombre_);
    }

private:
    QString nombre_;
    app::FabricaVentana anterior_;
};

// The window gets a known geometry so the dialog's centring can be checked with exact numbers.
TEST_F(Ppal, CadaComandoMuestraSuTextoAbreSuVentanaModalYLoBorra) {
    w->setGeometry(50, 40, 900, 700);
    w->show();
    for (const ComandoVentana& c : kComandos) {
        SCOPED_TRACE(c.accion);
        const QString estado = QString::fromUtf8(c.estado);
        // Starts as "?" so a factory that is never called fails the comparison even when the
        // expected text is empty.
        QString alCargar = QStringLiteral("?");
        // Becomes null once the dialog is deleted, which the last check in the loop relies on.
        QPointer<QDialog> creada;
        VentanaDePrueba v(QString::fromLatin1(c.ventana), [&](QWidget* padre) {
            // Records the status text at the moment the window is built, that is, while the
            // command is loading it.
            alCargar = Msg();
            auto* d = new QDialog(padre);
            d->setObjectName(QString::fromLatin1(c.ventana));
            d->resize(300, 200);
            creada = d;
            return d;
        });
        bool abierta = false;
        // Runs while the dialog is up, checking its parent, position, status text and Tag, and
        // noting that it ran.
        guion.ventana([&](QObject* o) {
            auto* d = qobject_cast<QDialog*>(o);
            EXPECT_EQ(d, creada.data());
            EXPECT_EQ(d->parentWidget(), w.get());
            // Centred over the main window.
            EXPECT_EQ(d->geometry().center(), w->geometry().center());
            // The loading text is gone once the window is loaded, except for the taxpayers.
            EXPECT_EQ(Msg(), c.hastaCerrar ? estado : QString());
            EXPECT_EQ(d->property("Tag").toString(),
                      QString::fromLatin1(c.ventana) == "frmp301" ? "CP" : "");
            abierta = true;
            return 1;
        });
        // The trigger returns only after the modal dialog has closed, so every check below sees
        // the state after closing.
        Accion(*w, c.accion)->trigger();
        EXPECT_TRUE(abierta);
        EXPECT_EQ(alCargar, estado);
        // Even the taxpayers command clears its text once its window closes.
        EXPECT_EQ(Msg(), "");
        EXPECT_TRUE(creada.isNull()) << "the window is released when it closes";
    }
}

TEST_F(Ppal, UnComandoSinVentanaLoDiceEnLaBarraDeEstado) {
    // Nothing registered: the strict messages service fails the test if a window were shown.
    // (A start-up test run before this one leaves the program's own commands installed.)
    const app::Comandos antes = app::comandos();
    // All hooks are emptied; the Restaurar guard puts back the set that was installed at entry
    // whenever the test leaves this scope.
    app::comandos() = app::Comandos{};
    struct Restaurar {
        const app::Comandos& c;
        ~Restaurar() { app::comandos() = c; }
    } restaurar{antes};
    for (const ComandoVentana& c : kComandos) {
        // Unregistering each window forces every command down its not-available path.
        app::QuitarVentana(QString::fromLatin1(c.ventana));
        Accion(*w, c.accion)->trigger();
        // The expected name drops mnemonics and surrounding spaces: "&DDJJ Contribuyente Directo "
        // becomes "DDJJ Contribuyente Directo".
        QString caption = Accion(*w, c.accion)->text().remove('&').trimmed();
        EXPECT_EQ(Msg(), QStringLiteral("«%1» todavía no está disponible.").arg(caption)) << c.accion;
    }
    // Captions ending in "..." lose the dots as well: "&Acerca de..." is reported as «Acerca de».
    Accion(*w, "mnuAcercaDe")->trigger();
    EXPECT_EQ(Msg(), "«Acerca de» todavía no está disponible.");
    Accion(*w, "mnuCompactar")->trigger();
    EXPECT_EQ(Msg(), "«Compactar» todavía no está disponible.");
}

// Runs all four combinations of the two module flags and checks which menus each one enables.
TEST_F(Ppal, HabilitarMenuesSegunLosModulos) {
    const char* ambos[] = {"mnuSistemaContRes", "mnuActualizarDatosFijos", "mnuCalendarioFiscal"};
    const char* boleta[] = {"mnuDDJJContribuyenteDirecto", "mnuImpDDJJContribuyenteDirecto"};
    const char* agente[] = {"mnuUtilidadesImportar", "mnuUtilidadesExportar", "mnuDDJJRetencion",
                            "mnuDatosCliProv", "mnuDatosRetenciones", "mnuDatosCierrePeriodos",
                            "mnuImpDDJJAgenteRetencion", "mnuImpDetRetenciones",
                            "mnuGenRetenciones"};
    const char* siempre[] = {"mnuParametros", "mnuSalir", "mnuCompactar", "mnuTemasAyuda",
                             "mnuContRes", "mnuAcercaDe"};
    for (bool lBoleta : {false, true}) {
        for (bool lRet : {false, true}) {
            SCOPED_TRACE(testing::Message() << "lBoleta2044=" << lBoleta << " lRetYPer=" << lRet);
            // Through the hook, as the parameters window calls it.
            store::HabilitarMenues(lBoleta, lRet);
            // Shared entries need at least one module: with both flags false they are disabled,
            // otherwise enabled.
            for (const char* n : ambos) EXPECT_EQ(Accion(*w, n)->isEnabled(), lBoleta || lRet) << n;
            for (const char* n : boleta) EXPECT_EQ(Accion(*w, n)->isEnabled(), lBoleta) << n;
            for (const char* n : agente) EXPECT_EQ(Accion(*w, n)->isEnabled(), lRet) << n;
            for (const char* n : siempre) EXPECT_TRUE(Accion(*w, n)->isEnabled()) << n;
        }
    }
}

// The program name comes first, as in a real command line, followed by the /n switch.
TEST_F(Ppal, ConBarraNSeAbreEn640x480Centrada) {
    Crear({QStringLiteral("VKR-Nelca"), QStringLiteral("/n")});
    ASSERT_TRUE(w->Cargar());
    w->show();
    EXPECT_FALSE(w->isMaximized());
    EXPECT_EQ(w->size(), QSize(640, 480));
    const QRect pantalla = w->screen()->availableGeometry();
    // Allows one pixel of rounding between the frame's centre and the centre of the available
    // screen area.
    EXPECT_LE((w->frameGeometry().center() - pantalla.center()).manhattanLength(), 1);
}

TEST_F(Ppal, SinBarraNSeAbreMaximizada) {
    ASSERT_TRUE(w->Cargar());
    w->show();
    EXPECT_TRUE(w->isMaximized());
}

// The same click is tried first on a window built without /x, then on one built with it.
TEST_F(Ppal, ConBarraXElClicDerechoMuestraSalir) {
    w->resize(640, 480);
    w->show();
    QTest::mouseClick(w->fondo(), Qt::RightButton, {}, QPoint(200, 200));
    EXPECT_FALSE(w->menuPopUp()->isVisible()) << "without /x the right click does nothing";

    Crear({QStringLiteral("/x")});
    w->resize(640, 480);
    w->show();
    QTest::mouseClick(w->fondo(), Qt::RightButton, {}, QPoint(200, 200));
    EXPECT_TRUE(w->menuPopUp()->isVisible());
    // Salir in the pop-up runs the same closing sequence as the main menu: the status text, then
    // hiding.
    w->menuPopUp()->actions().first()->trigger();
    EXPECT_EQ(Msg(), "Cerrando...");
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Ppal, SecuenciaDeCierre) {
    enum class Como { Salir, Cruz };
    for (Como como : {Como::Salir, Como::Cruz}) {
        SCOPED_TRACE(int(como));
        // A fresh window for each way of closing, since the first pass closes it.
        Crear();
        ASSERT_TRUE(w->Cargar());
        w->show();
        ASSERT_NE(w->bandeja(), nullptr);
        // A separate top-level widget, used to prove the closing sequence closes windows other
        // than the main one.
        QWidget otra;
        otra.show();
        if (como == Como::Salir) Accion(*w, "mnuSalir")->trigger();
        else w->close();
        EXPECT_EQ(Msg(), "Cerrando...");
        EXPECT_EQ(w->bandeja(), nullptr) << "the tray icon is removed";
        EXPECT_FALSE(otra.isVisible()) << "every window is closed";
        EXPECT_FALSE(w->isVisible());
    }
    // A close asked for by the program itself skips the sequence.
    Crear();
    ASSERT_TRUE(w->Cargar());
    w->show();
    // Descargar closes without the sequence, so no "Cerrando..." is shown.
    w->Descargar();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(Msg(), "");
}

TEST_F(Ppal, LaRevisionRegionalPuedeTerminarElPrograma) {
    // A failing regional check makes Cargar return false before any tray icon is created.
    w->setRevisionRegional([] { return false; });
    EXPECT_FALSE(w->Cargar());
    EXPECT_EQ(w->bandeja(), nullptr);
}

TEST_F(Ppal, IconoDeBandejaYBarraDeEstado) {
    EXPECT_EQ(MDIfrmPpal::TextoBandeja(), "VKR-Nelca (1.0.0)");
    ASSERT_TRUE(w->Cargar());
    EXPECT_EQ(w->bandeja()->toolTip(), "VKR-Nelca (1.0.0)");
    EXPECT_FALSE(w->bandeja()->icon().isNull());

    store::FijarHoy(QDate(2024, 3, 9));
    // The clock's next tick shows the date.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w->findChild<QLabel*>("sbrFecha")->text() == "09/03/2024"; }, 3000));
    // Only the HH:MM shape is checked, since the hour comes from the real clock.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$"))
                    .match(w->findChild<QLabel*>("sbrHora")->text())
                    .hasMatch());
    // The free function reaches the window's "Msg" label.
    store::Mensaje(QStringLiteral("Buscando..."));
    EXPECT_EQ(w->findChild<QLabel*>("Msg")->text(), "Buscando...");
    store::Mensaje(QString());
    EXPECT_EQ(Msg(), "");
}

TEST_F(Ppal, AlCargarYAlActivarseSoloSeBorranLosBloquesDeLosSelectores) {
    QClipboard* p = QGuiApplication::clipboard();
    // Text starting with a bracketed "[4613...]" header is cleared by Cargar; any other clipboard
    // text is kept.
    p->setText(QStringLiteral("[4613Calles]\r7\rCOLON"));
    ASSERT_TRUE(w->Cargar());
    EXPECT_EQ(p->text(), "");
    p->setText(QStringLiteral("texto del usuario"));
    w->show();
    QApplication::setActiveWindow(w.get());
    EXPECT_EQ(p->text(), "texto del usuario");
    // Deactivating first makes the next setActiveWindow a new activation, which clears the second
    // block.
    QApplication::setActiveWindow(nullptr);
    p->setText(QStringLiteral("[4613Proveedor]\r20111111112\rX\r"));
    QApplication::setActiveWindow(w.get());
    EXPECT_EQ(p->text(), "");
}

TEST_F(Ppal, CompactarPreguntaYAvisaSoloSiSeHizo) {
    QStringList llamadas;
    // Records the status text at each call; the second call reports failure.
    app::comandos().compactarBase = [&] {
        llamadas << Msg();
        return llamadas.size() != 2;  // the second one fails
    };
    // Queues an answer to the confirmation box, checking its text, title, icon, buttons and help
    // flag.
    auto pregunta = [&](int boton) {
        guion.responder([&, boton](const store::CajaMensaje& m) {
            EXPECT_EQ(m.texto, "¿Desea Compactar la base de datos?");
            EXPECT_EQ(m.titulo, "VKR-Nelca");
            EXPECT_EQ(m.icono, store::Icono::Pregunta);
            EXPECT_EQ(m.botones, store::Botones::SiNo);
            EXPECT_TRUE(m.ayuda);
            return boton;
        });
    };
    // Answering No means the compaction hook is never called.
    pregunta(store::No);
    Accion(*w, "mnuCompactar")->trigger();
    EXPECT_TRUE(llamadas.isEmpty());

    pregunta(store::Si);
    // A second queued answer takes the "done" box shown after a successful compaction.
    guion.responder(store::Aceptar, QStringLiteral("Bases de Datos Compactada"));
    Accion(*w, "mnuCompactar")->trigger();
    EXPECT_EQ(llamadas, QStringList{"Compactando..."});
    EXPECT_EQ(guion.ultimo().icono, store::Icono::Informacion);
    EXPECT_EQ(Msg(), "");
    // The busy cursor set for the compaction has been restored.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A failed compaction has shown its own message: no "done".
    pregunta(store::Si);
    Accion(*w, "mnuCompactar")->trigger();
    EXPECT_EQ(llamadas.size(), 2);
    // Four boxes in all: one question in the first run, question and "done" in the second, one
    // question in the third.
    EXPECT_EQ(guion.mostrados().size(), 4u);
}

TEST_F(Ppal, RepararReabreLaConexion) {
    // The stub empties the connection, and the command must reopen it afterwards.
    app::comandos().repararBase = [&] {
        EXPECT_EQ(Msg(), "Reparando...");
        store::app().BaseDatos.reset();  // as a failed repair leaves it
        return true;
    };
    guion.responder(store::Si, QStringLiteral("¿Desea reparar la base de datos?"));
    guion.responder(store::Aceptar, QStringLiteral("Base de datos reparada"));
    Accion(*w, "mnuReparar")->trigger();
    ASSERT_TRUE(store::app().BaseDatos);
    // The reopened connection can reach the taxpayers table.
    EXPECT_TRUE(store::BaseDatos().existeTabla(QStringLiteral("4613Con")));
    EXPECT_TRUE(guion.mostrados().front().mensaje.ayuda);
    EXPECT_EQ(Msg(), "");

    // Through the start-up's own open when it is there.
    bool abierta = false;
    // When this hook is set the repair reopens through it instead of its own open.
    app::comandos().abrirBaseDatos = [&] {
        abierta = true;
        store::app().BaseDatos = store::AbrirBaseConfigurada(
            entorno.archivoBase(), store::ClaveDeConexion(store::app().ConexionBase));
    };
    guion.responder(store::Si, QStringLiteral("¿Desea reparar la base de datos?"));
    guion.responder(store::Aceptar, QStringLiteral("Base de datos reparada"));
    Accion(*w, "mnuReparar")->trigger();
    EXPECT_TRUE(abierta);
}

TEST_F(Ppal, ImportarPideLosArchivosYLosEntregaALaImportacion) {
    QList<QStringList> entregados;
    app::comandos().importarArchivos = [&](const QStringList& r) { entregados << r; };
    // Pairs a rounding setting with the dialog title it must produce.
    struct Caso {
        std::shared_ptr<store::clsRound> redondeo;
        const char* titulo;
    };
    // No rounding object or clsRound(2) gives the Jurisdicciones title; clsRound(1) gives the
    // Banco one.
    const Caso casos[] = {
        {nullptr, "Importación de Retenciones y Percepciones (Jurisdicciones)"},
        {std::make_shared<store::clsRound>(1), "Importación de Retenciones y Percepciones (Banco)"},
        {std::make_shared<store::clsRound>(2),
         "Importación de Retenciones y Percepciones (Jurisdicciones)"},
    };
    const QStringList rutas{entorno.ruta("RET01.TXT"), entorno.ruta("Per02.txt")};
    for (const Caso& c : casos) {
        store::app().Redondeo = c.redondeo;
        // Queues the files the file dialog will return for the next request.
        guion.archivos(rutas);
        Accion(*w, "mnuUtilidadesImportar")->trigger();
        const store::PedidoArchivos& p = guion.pedidosArchivos.back();
        EXPECT_EQ(p.titulo, QString::fromUtf8(c.titulo));
        // The filter alternates description and pattern separated by '|'; the last pair accepts
        // both patterns.
        EXPECT_EQ(p.filtro, "Retenciones (Ret*.txt)|Ret*.txt|Percepciones (Per*.txt)|Per*.txt|"
                            "Retenciones Y Percepciones|Per*.txt;Ret*.txt");
        EXPECT_TRUE(p.varios);
        EXPECT_FALSE(p.guardar);
        // Context 42 is the one whose help topic is 0042-importacion.html.
        EXPECT_EQ(p.contextoAyuda, 42);
        EXPECT_TRUE(store::MismaCarpeta(p.carpeta, entorno.carpeta()));
    }
    // Each of the three runs hands over both paths exactly as chosen.
    EXPECT_EQ(entregados, (QList<QStringList>{rutas, rutas, rutas}));
    // Cancelled: nothing is imported, nothing is said.
    guion.archivos({});
    Accion(*w, "mnuUtilidadesImportar")->trigger();
    EXPECT_EQ(entregados.size(), 3);
    EXPECT_TRUE(guion.mostrados().empty());
}

TEST_F(Ppal, AcercaDeYLaWeb) {
    QWidget* recibido = nullptr;
    // The About hook receives the main window as its parent.
    app::comandos().acercaDe = [&](QWidget* p) { recibido = p; };
    Accion(*w, "mnuAcercaDe")->trigger();
    EXPECT_EQ(recibido, w.get());

    QList<QUrl> abiertas;
    app::comandos().abrirUrl = [&](const QUrl& u) {
        abiertas << u;
        return true;
    };
    Accion(*w, "mnuWeb")->trigger();
    ASSERT_EQ(abiertas.size(), 1);
    EXPECT_EQ(abiertas[0].toString(), app::SitioWeb());
}

TEST_F(Ppal, FondoPintadoYEnlaceDelLogo) {
    w->resize(800, 600);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    app::FondoPpal* f = w->fondo();
    const QSize W = w->size();
    // Computes the layout from the window size, the tile size and the bottom-right logo size.
    const auto d = app::FondoPpal::Disponer(W, f->mosaico().size(), f->logoBR().size());
    EXPECT_EQ(d.tl, QPoint(10, 10));
    // The bottom-right logo sits 15 px from the right edge and 70 px from the bottom.
    EXPECT_EQ(d.br, QPoint(800 - f->logoBR().width() - 15, 600 - f->logoBR().height() - 70));
    // Tiles cover the area plus one more 64 px tile: 800/64=12 gives 13*64=832 wide, 600/64=9
    // gives 640 high.
    EXPECT_EQ(d.mosaicos, QRect(0, 0, (800 / 64 + 1) * 64, (600 / 64 + 1) * 64));

    const QImage img = f->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint centroTL = d.tl + QPoint(f->logoTL().width() / 2, f->logoTL().height() / 2);
    EXPECT_EQ(img.pixel(centroTL), f->logoTL().pixel(centroTL - d.tl));
    // A point 6 px inside the logo's left edge, halfway down.
    const QPoint enBR = d.br + QPoint(6, f->logoBR().height() / 2);
    EXPECT_EQ(img.pixel(enBR), f->logoBR().pixel(enBR - d.br));
    // Points away from both logos must show the tile pixel at the same position modulo 64.
    for (QPoint p : {QPoint(400, 150), QPoint(123, 321), QPoint(700, 200)})
        EXPECT_EQ(img.pixel(p), f->mosaico().pixel(p.x() % 64, p.y() % 64)) << p.x() << "," << p.y();

    // The link corner: x >= W - 185, H - 85 <= y <= H - 77.
    QList<QUrl> abiertas;
    app::comandos().abrirUrl = [&](const QUrl& u) {
        abiertas << u;
        return true;
    };
    // (W-100, H-80) lies inside the corner; (W-100, H-90) lies above it and (W-190, H-80) left of
    // it.
    const QPoint enlace(W.width() - 100, W.height() - 80);
    QTest::mouseMove(f, enlace);
    EXPECT_EQ(f->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(f, QPoint(W.width() - 100, W.height() - 90));
    EXPECT_EQ(f->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(f, Qt::LeftButton, {}, QPoint(W.width() - 190, W.height() - 80));
    EXPECT_TRUE(abiertas.isEmpty());
    QTest::mouseClick(f, Qt::LeftButton, {}, enlace);
    EXPECT_EQ(abiertas.size(), 1);
    // For 800x480 the corner is x >= 615 and 395 <= y <= 403, so x 614 and y 404 fall just
    // outside.
    EXPECT_TRUE(app::FondoPpal::EnEnlace(QPoint(615, 395), QSize(800, 480)));
    EXPECT_FALSE(app::FondoPpal::EnEnlace(QPoint(614, 395), QSize(800, 480)));
    EXPECT_FALSE(app::FondoPpal::EnEnlace(QPoint(700, 404), QSize(800, 480)));
}

// Help: the topics travel with the program in build/bin/ayuda.
class Ayuda : public Ppal {
protected:
    void SetUp() override {
        Ppal::SetUp();
        // Points help lookups at the program folder, with a trailing separator added.
        store::app().RutaAplicacion = store::ConSeparador(QStringLiteral(VKR_PROGRAM_DIR));
    }
    // Only the file name of the current topic, or empty when no help window exists.
    QString Tema() const {
        return w->ventanaAyuda() ? QFileInfo(w->ventanaAyuda()->temaActual().toLocalFile()).fileName()
                                 : QString();
    }
};

TEST_F(Ayuda, TemasPorContextoF1YContenido) {
    w->show();
    QTest::keyClick(w.get(), Qt::Key_F1);
    EXPECT_EQ(Tema(), "0001-ventana-principal.html");
    EXPECT_TRUE(w->ventanaAyuda()->isVisible());
    EXPECT_TRUE(w->ventanaAyuda()->windowTitle().endsWith("La ventana principal"));

    struct Caso {
        int contexto;
        const char* archivo;
    };
    // Context 0 and an unknown context both fall back to the contents page.
    for (const Caso& c : {Caso{2, "0002-contribuyentes.html"}, Caso{5, "0005-ddjj-contribuyente-directo.html"},
                          Caso{42, "0042-importacion.html"}, Caso{0, "index.html"},
                          Caso{999, "index.html"}}) {
        store::MostrarAyuda(c.contexto);
        EXPECT_EQ(Tema(), c.archivo) << c.contexto;
    }
    Accion(*w, "mnuTemasAyuda")->trigger();
    EXPECT_EQ(Tema(), "index.html");

    // F1 inside a picker opens the picker's topic.
    store::frmPCalles picker(w.get());
    picker.show();
    // F1 pressed on a child of the picker opens the picker's topic, not the main window's.
    QTest::keyClick(picker.findChild<QWidget*>("txtBuscar"), Qt::Key_F1);
    EXPECT_EQ(Tema(), "0051-selector-calles.html");
    // An "Ayuda" button does the same as F1.
    store::EnviarF1(picker.findChild<QWidget*>("cmdCancelar"));
    EXPECT_EQ(Tema(), "0051-selector-calles.html");
}

TEST_F(Ayuda, CadaVentanaTieneSuTemaYElContenidoLosEnlazaTodos) {
    const QDir carpeta(app::CarpetaAyuda());
    // Each listed context must resolve to its own topic file rather than the contents fallback.
    for (int contexto : {1, 2, 3, 4, 5, 42, 50, 51, 52, 53}) {
        const QString archivo = app::ArchivoDeTema(contexto);
        EXPECT_FALSE(archivo.endsWith("index.html")) << "no topic for context " << contexto;
    }
    QFile f(carpeta.filePath("index.html"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString indice = QString::fromUtf8(f.readAll());
    const QStringList temas = carpeta.entryList({"*.html"}, QDir::Files);
    for (const QString& t : temas) {
        if (t == "index.html") continue;
        EXPECT_TRUE(indice.contains("href=\"" + t + "\"")) << t.toStdString() << " is missing from the contents";
        QFile tema(carpeta.filePath(t));
        ASSERT_TRUE(tema.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(tema.readAll());
        // Every link between topics leads to a page that exists.
        static const QRegularExpression href(QStringLiteral("href=\"([^\"#:]+)\""));
        for (auto it = href.globalMatch(html); it.hasNext();) {
            const QString destino = it.next().captured(1);
            EXPECT_TRUE(carpeta.exists(destino)) << t.toStdString() << " -> " << destino.toStdString();
        }
    }
}

// The plain fixture sets no program folder, so no help folder is found: a message is shown and no
// help window is created.
TEST_F(Ppal, SinCarpetaDeAyudaLoDice) {
    guion.responder(store::Aceptar, QStringLiteral("Imposible mostrar los contenidos de la Ayuda"));
    Accion(*w, "mnuTemasAyuda")->trigger();
    EXPECT_EQ(w->ventanaAyuda(), nullptr);
}

}  // namespace
