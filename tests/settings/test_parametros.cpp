// "Parámetros": loading the preferences row, saving it with the module flags and rounding mode
// applied at once, a surcharge that is not a number, the hidden modules, another user's change.

#include "support/Entorno.h"
#include "support/Guion.h"
#include "support/Ventanas.h"
#include "support/Par.h"

#include "app/ui/MDIfrmPpal.h"
#include "settings/Parametros.h"
#include "settings/ui/frmp130.h"
#include "store/db/Aplicacion.h"
#include "store/db/Configuracion.h"
#include "store/values/Redondeo.h"
#include "store/core/Servicios.h"
#include "store/ui/AyudaContexto.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using settings::frmp130;
using vkrtest::Guion;

namespace {

// The confirmation text that the scripted Yes answer is matched against before each save.
constexpr const char* kConfirma = "Confirma la actualización.";
// The type-mismatch text that is shown when an amount field does not parse.
constexpr const char* kTipos = "Error Nº: 13\nNo coinciden los tipos.";

template <typename T> T* Control(QWidget* w, const char* nombre) {
    return vkrtest::Hijo<T>(*w, QLatin1String(nombre));
}

// Used wherever a test checks focus or types keys into the window.
void Mostrar(QWidget* w) {
    vkrtest::MostrarActiva(*w);
}

class Parametros : public ::testing::Test {
protected:
    vkrtest::Entorno entorno;
    Guion guion;
    // The same clsRound object is installed as the application's rounding object, so a test can
    // read through this pointer the mode a save applied.
    std::shared_ptr<store::clsRound> redondeo = std::make_shared<store::clsRound>(1);
    std::vector<std::pair<bool, bool>> menues; // every HabilitarMenues call

    void SetUp() override {
        store::app().Redondeo = redondeo;
        // Records every habilitarMenues call as an (a, b) pair.
        store::servicios().habilitarMenues = [this](bool a, bool b) { menues.push_back({a, b}); };
    }
    void TearDown() override {
        // The hook captures this, so it is reset before the fixture and its vector are destroyed.
        store::servicios().habilitarMenues = nullptr;
        for (QWidget* v : QApplication::topLevelWidgets())
            v->close();
    }

    // nPorcRec, nGastoAdm, lBoleta2044, lRetYPer, lPagCta, lSellos, nRedondeo
    QVariantList Fila() {
        // Reads the first preferences row in the column order listed above; returns an empty list
        // when the table has no row.
        store::Statement st = entorno.db().query(QStringLiteral(
            "SELECT nPorcRec, nGastoAdm, lBoleta2044, lRetYPer, lPagCta, lSellos, nRedondeo "
            "FROM \"4613Pref\""));
        return st.next() ? st.row() : QVariantList();
    }
    // The assignments are appended to an UPDATE with no WHERE, so they apply to every row.
    void Pref(const QString& asignaciones) {
        entorno.db().exec(QStringLiteral("UPDATE \"4613Pref\" SET ") + asignaciones);
    }
    // Saves through the button, where other tests call w.Actualizar() directly.
    void Actualizar(frmp130& w) {
        QTest::mouseClick(Control<QPushButton>(&w, "CmdAct"), Qt::LeftButton);
    }
};

} // namespace

TEST_F(Parametros, CargaLaFilaDePreferencias) {
    Pref(QStringLiteral("nPorcRec = 1234.5, nGastoAdm = 10, lBoleta2044 = 1, lRetYPer = 0, "
                        "lPagCta = 1, lSellos = 0, nRedondeo = 2"));
    frmp130 w;
    ASSERT_TRUE(w.cargada());
    EXPECT_EQ(w.windowTitle(), "Parámetros");
    EXPECT_EQ(store::ContextoAyuda(&w), 3);
    EXPECT_GE(w.width(), 300);
    EXPECT_GE(w.height(), 207);
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "fixed border";

    auto* tab = Control<QTabWidget>(&w, "tabParametros");
    ASSERT_EQ(tab->count(), 3);
    EXPECT_EQ(tab->tabText(0), "&Generales");
    EXPECT_EQ(tab->tabText(1), "&Módulos");
    EXPECT_EQ(tab->tabText(2), "&Redondeo");
    EXPECT_EQ(tab->currentIndex(), 0);

    // In this environment amounts show with '.' grouping, a ',' decimal mark and two decimals, so
    // 1234.5 appears as "1.234,50".
    EXPECT_EQ(Control<QLineEdit>(&w, "TxtRec")->text(), "1.234,50");
    EXPECT_EQ(Control<QLineEdit>(&w, "TxtGtoAdm")->text(), "10,00");
    EXPECT_TRUE(Control<QCheckBox>(&w, "chkIB")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(&w, "chkAGEN")->isChecked());
    // Modules the window does not offer: hidden, holding the stored values.
    EXPECT_TRUE(Control<QCheckBox>(&w, "chkPCTA")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(&w, "chkSellos")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(&w, "chkPCTA")->isHidden());
    EXPECT_TRUE(Control<QCheckBox>(&w, "chkSellos")->isHidden());

    auto* cbo = Control<QComboBox>(&w, "cboRedondeo");
    ASSERT_EQ(cbo->count(), 2);
    EXPECT_EQ(cbo->itemText(0), "Bancos");
    EXPECT_EQ(cbo->itemText(1), "Jurisdicciones");
    // nRedondeo = 2 selects index 1, "Jurisdicciones".
    EXPECT_EQ(cbo->currentIndex(), 1);
}

TEST_F(Parametros, FormaDeRedondeoMostradaComoRedondeaElPrograma) {
    // Any stored value other than 1 rounds by the jurisdiction rule, and shows so.
    const std::pair<const char*, int> casos[] = {{"1", 0}, {"2", 1}, {"0", 1}, {"NULL", 1}};
    for (const auto& [valor, item] : casos) {
        SCOPED_TRACE(valor);
        Pref(QStringLiteral("nRedondeo = ") + QLatin1String(valor));
        // A new window is built for each case, so each one reads the row just updated.
        frmp130 w;
        EXPECT_EQ(Control<QComboBox>(&w, "cboRedondeo")->currentIndex(), item);
    }
}

TEST_F(Parametros, SinPreferenciasAvisaYNoAbre) {
    entorno.db().exec(QStringLiteral("DELETE FROM \"4613Pref\""));
    guion.responder(store::Aceptar, QStringLiteral("No se encontraron preferencias"));
    // With no preferences row, Crear shows the scripted critical box and returns null.
    EXPECT_EQ(frmp130::Crear(nullptr), nullptr);
    EXPECT_EQ(guion.ultimo().icono, store::Icono::Critico);
    EXPECT_EQ(guion.ultimo().titulo, "Parámetros");
}

TEST_F(Parametros, ActualizarGrabaYAplicaAlInstante) {
    frmp130 w;
    Mostrar(&w);
    auto* rec = Control<QLineEdit>(&w, "TxtRec");
    rec->setFocus();
    rec->selectAll();
    QTest::keyClicks(rec, "4.75"); // "." is the regional decimal key: "4,75"
    // Each tab is brought to the front before its controls are touched, as a user would do.
    Control<QTabWidget>(&w, "tabParametros")->setCurrentIndex(1);
    Control<QCheckBox>(&w, "chkIB")->setChecked(false);
    Control<QTabWidget>(&w, "tabParametros")->setCurrentIndex(2);
    Control<QComboBox>(&w, "cboRedondeo")->setCurrentIndex(1);

    guion.responder(store::Si, QString::fromUtf8(kConfirma));
    Actualizar(w);

    // The first box shown is the Yes/No confirmation question.
    EXPECT_EQ(guion.mostrados().front().mensaje.icono, store::Icono::Pregunta);
    EXPECT_EQ(guion.mostrados().front().mensaje.titulo, "Parámetros");
    EXPECT_EQ(guion.mostrados().front().mensaje.botones, store::Botones::SiNo);
    // Expected row: surcharge 4.75, the untouched 10, lBoleta2044 0 from chkIB, lRetYPer 1, the
    // stored 0 and 0 for the hidden modules, and rounding index 1 stored as 2.
    EXPECT_EQ(Fila(), (QVariantList{4.75, 10.0, 0, 1, 0, 0, 2}));
    // One call: the first flag follows chkIB, now off, and the second follows chkAGEN, still on.
    EXPECT_EQ(menues, (std::vector<std::pair<bool, bool>>{{false, true}}));
    EXPECT_EQ(redondeo->Modo(), 2);
    // The running program rounds at once in mode 2, so 12.31 becomes 12.40; mode 1 leaves it at
    // 12.31, as shown below.
    EXPECT_DOUBLE_EQ(store::app().Redondeo->Redondear(12.31), 12.40);
    // After a save the focus moves to the exit button.
    EXPECT_EQ(QApplication::focusWidget(), Control<QPushButton>(&w, "cmdSalir"));

    // Saving again from the same window: the row read back is the starting point.
    Control<QComboBox>(&w, "cboRedondeo")->setCurrentIndex(0);
    guion.responder(store::Si, QString::fromUtf8(kConfirma));
    w.Actualizar();
    // The second save changes only nRedondeo, back to 1.
    EXPECT_EQ(Fila(), (QVariantList{4.75, 10.0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(redondeo->Modo(), 1);
    EXPECT_DOUBLE_EQ(store::app().Redondeo->Redondear(12.31), 12.31);
}

TEST_F(Parametros, RespuestaNoNoGrabaNada) {
    frmp130 w;
    Control<QCheckBox>(&w, "chkAGEN")->setChecked(false);
    Control<QComboBox>(&w, "cboRedondeo")->setCurrentIndex(1);
    // Read after the edits: nothing reaches the table until a save is confirmed.
    const QVariantList antes = Fila();
    guion.responder(store::No, QString::fromUtf8(kConfirma));
    w.Actualizar();
    EXPECT_EQ(Fila(), antes);
    // Answering No writes nothing, makes no menu call and leaves the rounding mode unchanged.
    EXPECT_TRUE(menues.empty());
    EXPECT_EQ(redondeo->Modo(), 1);
}

TEST_F(Parametros, RecargoQueNoEsNumeroDetieneLaGrabacion) {
    struct Caso {
        const char* campo;
        const char* texto;
    };
    const Caso casos[] = {
        {"TxtRec", "abc"}, {"TxtRec", ""}, {"TxtRec", "1,2,3"}, {"TxtGtoAdm", "10x"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.campo) + " = '" + c.texto + "'");
        frmp130 w;
        Mostrar(&w);
        const QVariantList antes = Fila();
        // Pasted: the key filter never saw it.
        auto* campo = Control<QLineEdit>(&w, c.campo);
        campo->setText(QString::fromUtf8(c.texto));
        auto* tab = Control<QTabWidget>(&w, "tabParametros");
        tab->setCurrentIndex(1);
        Control<QCheckBox>(&w, "chkAGEN")->setChecked(false);
        tab->setCurrentIndex(2);
        Control<QComboBox>(&w, "cboRedondeo")->setCurrentIndex(1);

        guion.olvidar();
        // Yes confirms the save; the Aceptar that follows answers the type-mismatch box.
        guion.responder(store::Si, QString::fromUtf8(kConfirma));
        guion.responder(store::Aceptar, QString::fromUtf8(kTipos));
        w.Actualizar();

        EXPECT_EQ(guion.ultimo().icono, store::Icono::Critico);
        EXPECT_EQ(guion.ultimo().titulo, "Parámetros (Actualizar)");
        // Validation happens before anything is written, so the row, the menus and the rounding
        // mode all stay as they were.
        EXPECT_EQ(Fila(), antes) << "nothing written";
        EXPECT_TRUE(menues.empty()) << "menus untouched";
        EXPECT_EQ(redondeo->Modo(), 1) << "rounding untouched";
        // The field in error is in front and has the focus.
        EXPECT_EQ(tab->currentIndex(), 0);
        EXPECT_EQ(QApplication::focusWidget(), campo);
        // Closes this case's window before the next case creates another.
        w.close();
    }
}

TEST_F(Parametros, ModulosOcultosEImportesNoTocadosConservanSuValor) {
    Pref(QStringLiteral("nPorcRec = 3.125, lPagCta = 1, lSellos = 1"));
    frmp130 w;
    Mostrar(&w);
    // The stored 3.125 is displayed rounded, as "3,13".
    EXPECT_EQ(Control<QLineEdit>(&w, "TxtRec")->text(), "3,13");
    auto* gasto = Control<QLineEdit>(&w, "TxtGtoAdm");
    gasto->setFocus();
    gasto->selectAll();
    QTest::keyClicks(gasto, "12.5");
    Control<QCheckBox>(&w, "chkIB")->setChecked(false);

    guion.responder(store::Si, QString::fromUtf8(kConfirma));
    Actualizar(w);
    // The typed 12.5 is shown back formatted after the save. The expected row keeps 3.125, because
    // the untouched text still equals the display, and writes the hidden modules' stored 1s back
    // unchanged.
    EXPECT_EQ(gasto->text(), "12,50");
    // The surcharge shown rounded was not edited: its stored value stays.
    EXPECT_EQ(Fila(), (QVariantList{3.125, 12.5, 0, 1, 1, 1, 1}));
}

TEST_F(Parametros, CancelarSalirYEscapeCierranSinGrabar) {
    const char* comoCerrar[] = {"cmdCancelar", "cmdSalir", "Escape"};
    for (const char* como : comoCerrar) {
        SCOPED_TRACE(como);
        frmp130 w;
        Mostrar(&w);
        // The surcharge field holds the focus when the window opens.
        EXPECT_EQ(QApplication::focusWidget(), Control<QLineEdit>(&w, "TxtRec"));
        const QVariantList antes = Fila();
        Control<QCheckBox>(&w, "chkIB")->setChecked(false);
        Control<QLineEdit>(&w, "TxtRec")->setText("9");
        if (QLatin1String(como) == QLatin1String("Escape"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(Control<QPushButton>(&w, como), Qt::LeftButton);
        EXPECT_FALSE(w.isVisible());
        // Cancel, exit and Escape all reject the dialog and leave the row as it was.
        EXPECT_EQ(w.result(), QDialog::Rejected);
        EXPECT_EQ(Fila(), antes);
    }
    // None of the three ways of closing asks a question.
    EXPECT_TRUE(guion.mostrados().empty());
}

TEST_F(Parametros, CambioDeOtroUsuarioReintentarOCancelar) {
    struct Caso {
        int respuesta;
        QVariantList fila; // after the save
        int modo;
    };
    // Retry writes what this window shows over the other user's change; Cancel leaves theirs,
    // and the running program keeps the stored settings.
    const Caso casos[] = {{store::Reintentar, {4.0, 10.0, 1, 1, 0, 0, 2}, 2},
                          {store::Cancelar, {3.0, 99.0, 1, 1, 0, 0, 1}, 1}};
    // Retry rewrites this window's values over the other user's 99, sets mode 2 and makes one menu
    // call; Cancel keeps 3 and 99 and leaves mode 1 with no menu call.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.respuesta);
        // Each case resets the row, the rounding mode and the recorded menu calls.
        Pref(QStringLiteral("nPorcRec = 3, nGastoAdm = 10, nRedondeo = 1"));
        redondeo->setModo(1);
        menues.clear();
        frmp130 w;
        Control<QLineEdit>(&w, "TxtRec")->setText("4");
        Control<QComboBox>(&w, "cboRedondeo")->setCurrentIndex(1);
        {
            // A second connection to the same database file changes nGastoAdm after the window has
            // loaded; "ok 1" reports one row changed, and the block ends that connection's
            // lifetime before the save.
            vkrtest::Par otro(entorno.archivoBase(), store::ClaveBase());
            EXPECT_EQ(otro.enviar("exec UPDATE \"4613Pref\" SET nGastoAdm = 99"), "ok 1");
        }
        guion.olvidar();
        guion.responder(store::Si, QString::fromUtf8(kConfirma));
        // This answer goes to the box reporting that another user changed the data.
        guion.responder(c.respuesta,
                        QStringLiteral("La información ha sido cambiada por otro usuario."));
        w.Actualizar();
        EXPECT_EQ(Fila(), c.fila);
        EXPECT_EQ(redondeo->Modo(), c.modo);
        EXPECT_EQ(menues.size(), c.respuesta == store::Reintentar ? 1u : 0u);
    }
}

TEST_F(Parametros, PreferenciasBorradasPorOtroUsuario) {
    frmp130 w;
    // The row is deleted after the window has loaded it.
    entorno.db().exec(QStringLiteral("DELETE FROM \"4613Pref\""));
    guion.responder(store::Si, QString::fromUtf8(kConfirma));
    guion.responder([](const store::CajaMensaje& m) {
        // The error text begins "Error Nº: 3167\n", and the save does not recreate the row (the
        // count stays 0).
        EXPECT_TRUE(m.texto.startsWith("Error Nº: 3167\n")) << m.texto.toStdString();
        EXPECT_EQ(m.titulo, "Parámetros (Actualizar)");
        return int(store::Aceptar);
    });
    w.Actualizar();
    EXPECT_EQ(entorno.db().scalar(QStringLiteral("SELECT COUNT(*) FROM \"4613Pref\"")).toInt(), 0);
    EXPECT_TRUE(menues.empty());
}

// The whole road from the menu: the agent module off disables every agent command at once.
TEST_F(Parametros, DesdeElMenuElModuloAgenteApagadoDeshabilitaSusComandos) {
    app::MDIfrmPpal ppal({QStringLiteral("/n")}); // takes over the menus service
    // Stubbed to return true for this test.
    ppal.setRevisionRegional([] { return true; });
    // All menus start enabled, so any disabled command must come from the save.
    ppal.HabilitarMenues(true, true);
    const char* agente[] = {
        "mnuUtilidadesImportar",     "mnuUtilidadesExportar", "mnuDDJJRetencion",
        "mnuDatosCliProv",           "mnuDatosRetenciones",   "mnuDatosCierrePeriodos",
        "mnuImpDDJJAgenteRetencion", "mnuImpDetRetenciones",  "mnuGenRetenciones"};
    // Finds a menu action by object name; a name that is missing yields null.
    auto accion = [&](const char* n) { return ppal.findChild<QAction*>(QLatin1String(n)); };

    bool abierta = false;
    // The callback receives the window the menu opens. Inside it the test saves with the agent
    // module off and checks that the agent commands are disabled while the window is still open;
    // it returns the window's result.
    guion.ventana([&](QObject* o) {
        auto* w = qobject_cast<frmp130*>(o);
        EXPECT_NE(w, nullptr);
        if (!w) return 0;
        abierta = true;
        Mostrar(w);
        Control<QCheckBox>(w, "chkAGEN")->setChecked(false);
        guion.responder(store::Si, QString::fromUtf8(kConfirma));
        QTest::mouseClick(Control<QPushButton>(w, "CmdAct"), Qt::LeftButton);
        for (const char* n : agente)
            EXPECT_FALSE(accion(n)->isEnabled()) << n;
        QTest::mouseClick(Control<QPushButton>(w, "cmdSalir"), Qt::LeftButton);
        return w->result();
    });
    accion("mnuParametros")->trigger();
    ASSERT_TRUE(abierta);
    // Column 3 is lRetYPer, which is now 0.
    EXPECT_EQ(Fila()[3].toInt(), 0);
    for (const char* n : agente)
        EXPECT_FALSE(accion(n)->isEnabled()) << n;
    // The direct-taxpayer module stays on, and with it the shared commands.
    for (const char* n :
         {"mnuDDJJContribuyenteDirecto", "mnuCalendarioFiscal", "mnuSistemaContRes"})
        EXPECT_TRUE(accion(n)->isEnabled()) << n;
}

TEST(ImporteDelCampo, TextoMostradoConservaElValorCargado) {
    struct Caso {
        const char* texto;
        const char* mostrado;
        double cargado;
        std::optional<double> esperado;
    };
    // When the text still equals what was displayed, the loaded value is returned unrounded;
    // otherwise the text is parsed. Blank or unparsable text gives nullopt, even when it matches
    // the display.
    const Caso casos[] = {
        {"3,13", "3,13", 3.125, 3.125},                            // untouched: the stored value
        {"3,13", "3,12", 3.125, 3.13},                             // edited
        {"1.234,5", "", 0, 1234.5},     {"", "", 0, std::nullopt}, // blank is not a number
        {"  ", "  ", 7, std::nullopt},  {"abc", "3,00", 3, std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(settings::ImporteDelCampo(QString::fromUtf8(c.texto),
                                            QString::fromUtf8(c.mostrado), c.cargado),
                  c.esperado);
    }
}
