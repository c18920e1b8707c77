// The start-of-activities window driven by its controls: lookup, the field rules, the checks
// with their tabs, a save that enables printing, the saved form loaded back, and its pictures.

#include "registry/ui/PanelActividades.h"
#include "registry/ui/frmp110a.h"

#include "store/db/Aplicacion.h"
#include "store/pickers/ui/frmPSelector.h"
#include "store/ui/AyudaContexto.h"
#include "store/ui/Campos.h"
#include "support/Entorno.h"
#include "support/Guion.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace store;
using registry::frmp110a;

namespace {

// Drives the start-of-activities window end to end through its widgets, the way a user would. Each
// test opens a fresh window over a database that holds one seeded taxpayer, finds widgets by
// object name and changes them with real focus changes, keystrokes and clicks, so the checks that
// run on leaving a field and on saving fire as they would in use. Message boxes and pickers do not
// block: before each action that raises one, the Guion is given the answer or the callback to use,
// and its last record is then checked. Llenar builds one form that saves without complaint, which
// most tests start from.
const QString kCuit = QStringLiteral("20123456786");

class Frmp110a : public ::testing::Test {
protected:
    vkrtest::Entorno entorno;
    vkrtest::Guion guion;
    Database& db = entorno.db();
    std::unique_ptr<frmp110a> w;

    void SetUp() override {
        // The taxpayer that entering kCuit and dependency 0 finds; its name is what
        // lblContribuyente must then show.
        db.exec("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, nCodCalle, "
                "CNomCalle, nNroDom, nCodLoc) VALUES (?, 0, 'D', 'PEÑA HNOS. S.R.L.', 10, "
                "'Av. Mitre', 1234, 101)",
                {kCuit.toDouble()});
    }
    void Abrir() {
        w = std::make_unique<frmp110a>();
        w->show();
        w->activateWindow();
        // Waits until the window is active, because the leave checks and the focusWidget
        // assertions depend on real keyboard focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        QCoreApplication::processEvents();
    }
    template <class T = QLineEdit> T* C(const QString& n) const {
        T* c = w->findChild<T*>(n);
        // A missing name is reported with the name itself and yields null, rather than aborting
        // inside the helper.
        EXPECT_NE(c, nullptr) << n.toStdString();
        return c;
    }
    void EscribirYSalir(QLineEdit* campo, const QString& texto) {
        campo->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(campo, texto);
        // Tab goes to whichever widget holds focus, not to campo, so leaving runs the field's own
        // check exactly as a user's Tab would, including one that refuses and keeps focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Indices follow the tab titles checked in FormaYReglasDeCampos: 0 address, 1 legal form and
    // taxes, 2 activities, 3 partners.
    void Tab(int i) { C<QTabWidget>("tbs110a")->setCurrentIndex(i); }
    // Matches items by the tax code stored in Qt::UserRole, not by row; a code that is absent
    // changes nothing, and a repeated code is set on every match.
    void Marcar(int codigo, bool si = true) {
        auto* l = C<QListWidget>("lstImpuesto");
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->data(Qt::UserRole).toInt() == codigo)
                l->item(i)->setCheckState(si ? Qt::Checked : Qt::Unchecked);
    }
    // The taxpayer looked up and a form that passes every check.
    void Llenar() {
        EscribirYSalir(C("mskCuit"), kCuit);
        EscribirYSalir(C("mskDependencia"), "0");
        EXPECT_EQ(C<QLabel>("lblContribuyente")->text(), QString::fromUtf8("PEÑA HNOS. S.R.L."));
        EscribirYSalir(C("fudfInicioAct"), "01032024");
        C<QComboBox>("cbonForJuridica")->setCurrentIndex(1);
        EscribirYSalir(C("txtnCtaCte"), "1234567");
        // The account mask puts a slash before the last digit: 1234567 shows as 123456/7.
        EXPECT_EQ(C("txtnCtaCte")->text(), "123456/7");
        Tab(0);
        EscribirYSalir(C("msknCodCalleR"), "20");
        EXPECT_EQ(C("txtcNomCalleR")->text(), "Av. Corrientes");
        EscribirYSalir(C("msknCodLocR"), "102");
        EXPECT_EQ(C<QLabel>("lblcNomLocR")->text(), QString::fromUtf8("Garupá"));
        Tab(1);
        EscribirYSalir(C("msknQLocales"), "2");
        EscribirYSalir(C("fudcCierreEjer"), "0501");
        Marcar(1);
        Tab(2);
        // Activities are added through the panel's own method rather than by typing.
        w->actividades()->AgregarActividad("652110", 0);
        Tab(3);
        C("txtcAyNSoc_0")->setText("GÓMEZ JUAN");
        EscribirYSalir(C("msknCuitSoc_0"), "20111111112");
        C("txtcFuncSoc_0")->setText("SOCIO");
        C("txtcDomiSoc_0")->setText("SAN LORENZO 100");
    }
};

TEST_F(Frmp110a, FormaYReglasDeCampos) {
    Abrir();
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Iniciación de Actividades"));
    EXPECT_EQ(ContextoAyuda(w.get()), frmp110a::kContextoAyuda);
    auto* tabs = C<QTabWidget>("tbs110a");
    EXPECT_EQ(tabs->tabText(0), "Domicilio");
    EXPECT_EQ(tabs->tabText(1), QString::fromUtf8("Forma Jurídica e Impuestos"));
    EXPECT_EQ(tabs->tabText(2), "Actividades de la Empresa");
    EXPECT_EQ(tabs->tabText(3), "Componentes de la Sociedad");
    EXPECT_FALSE(C<QPushButton>("cmdImprimir")->isEnabled());
    EXPECT_FALSE(C("msknQEmpl")->isEnabled());
    EXPECT_EQ(C<QComboBox>("cbonTipoDocum")->itemText(0), "1 - DNI");
    EXPECT_EQ(C<QComboBox>("cbonTipoIVA")->count(), 4);
    // The list has seven entries, and tax 8 is not among them.
    EXPECT_EQ(C<QListWidget>("lstImpuesto")->count(), 7); // tax 8 is never offered

    // Tax 2 asks for employees; unticking empties the count.
    Marcar(2);
    EXPECT_TRUE(C("msknQEmpl")->isEnabled());
    QTest::keyClicks(C("msknQEmpl"), "5");
    Marcar(2, false);
    EXPECT_FALSE(C("msknQEmpl")->isEnabled());
    EXPECT_EQ(TextoLimpio(C("msknQEmpl")), "");

    // One-person business: no contract, no register, no partners.
    C<QComboBox>("cbonForJuridica")->setCurrentIndex(1);
    C("txtcAyNSoc_0")->setText("X");
    C<QComboBox>("cbonForJuridica")->setCurrentIndex(0);
    EXPECT_FALSE(C("fudfContSocial")->isEnabled());
    EXPECT_FALSE(C("msknLocaRegCom")->isEnabled());
    EXPECT_EQ(C("txtcAyNSoc_0")->text(), "");

    // Books: typing the place ticks the box.
    C("txtcLugConta")->setEnabled(true);
    C("txtcLugConta")->setFocus();
    QTest::keyClicks(C("txtcLugConta"), "SEDE");
    EXPECT_TRUE(C<QCheckBox>("chkLContab")->isChecked());

    // A date that is not one, and a CUIT that is not found.
    guion.responder(Aceptar, QString::fromUtf8("Fecha no válida."));
    EscribirYSalir(C("fudfInicioAct"), "31022024");
    EXPECT_EQ(QApplication::focusWidget(), C("fudfInicioAct"));
    // Emptying the date without a check lets focus leave the refused field for the steps that
    // follow.
    CambiaMascara(C("fudfInicioAct"), QString());
    guion.responder(Aceptar, "Contribuyente no encontrado.");
    EscribirYSalir(C("mskCuit"), "30712345671");
    // The not-found message comes only after the dependency is entered, since the lookup needs
    // both fields.
    EscribirYSalir(C("mskDependencia"), "0");
}

TEST_F(Frmp110a, GrabarEImprimirYVolverACargar) {
    Abrir();
    Llenar();
    // A one-person business needs a document.
    C<QComboBox>("cbonForJuridica")->setCurrentIndex(0);
    guion.responder(Aceptar, QString::fromUtf8("Falta número de documento."));
    QTest::mouseClick(C<QPushButton>("cmdActualizar"), Qt::LeftButton);
    // A refused save shows its message under the title Error and leaves printing disabled.
    EXPECT_EQ(guion.ultimo().titulo, "Error");
    EXPECT_FALSE(C<QPushButton>("cmdImprimir")->isEnabled());

    // Back at index 1, the partner row emptied by the switch to index 0 is typed again, along with
    // the fiscal year close.
    C<QComboBox>("cbonForJuridica")->setCurrentIndex(1);
    EscribirYSalir(C("fudcCierreEjer"), "0501");
    C("txtcAyNSoc_0")->setText("GÓMEZ JUAN");
    EscribirYSalir(C("msknCuitSoc_0"), "20111111112");
    C("txtcFuncSoc_0")->setText("SOCIO");
    C("txtcDomiSoc_0")->setText("SAN LORENZO 100");
    QTest::mouseClick(C<QPushButton>("cmdActualizar"), Qt::LeftButton);
    EXPECT_TRUE(C<QPushButton>("cmdImprimir")->isEnabled());
    // What is stored is the bare value, not what the mask shows: 0501 is saved as 501, and
    // 123456/7 as 1234567.
    EXPECT_EQ(db.scalar("SELECT cCierreEjer FROM InicioActiv").toString(), "501");
    EXPECT_EQ(db.scalar("SELECT nCtaCte FROM InicioActiv").toInt(), 1234567);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM ContSocio").toInt(), 1);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM \"4613Det\"").toInt(), 1);

    // Loaded again through the field names.
    w.reset();
    Abrir();
    EscribirYSalir(C("mskCuit"), kCuit);
    EscribirYSalir(C("mskDependencia"), "0");
    EXPECT_EQ(C("fudfInicioAct")->text(), "01/03/2024");
    EXPECT_EQ(C("fudcCierreEjer")->text(), "05/01");
    EXPECT_EQ(C("txtnCtaCte")->text(), "123456/7");
    EXPECT_EQ(C("txtcNomCalleR")->text(), "Av. Corrientes");
    EXPECT_EQ(C<QComboBox>("cbonForJuridica")->currentIndex(), 1);
    EXPECT_EQ(TextoLimpio(C("msknQLocales")), "2");
    EXPECT_EQ(C("txtcAyNSoc_0")->text(), QString::fromUtf8("GÓMEZ JUAN"));
    EXPECT_EQ(TextoLimpio(w->actividades()->codigo(0)), "652110");
}

// Ctrl+A selects a partner's CUIT; a picker cancelled changes nothing, on any tab.
TEST_F(Frmp110a, SelectoresCanceladosYCtrlA) {
    Abrir();
    Llenar();
    QLineEdit* socio = C("msknCuitSoc_0");
    socio->setFocus(Qt::TabFocusReason);
    socio->deselect();
    QTest::keyClick(socio, Qt::Key_A, Qt::ControlModifier); // no picker is scripted
    // In the partner's CUIT field, Ctrl+A selects the whole text, which the mask shows with
    // dashes.
    EXPECT_EQ(socio->selectedText(), "20-11111111-2");

    // Rejecting the dialog stands for a user who cancels the picker.
    auto cancelar = [](QObject* o) {
        qobject_cast<QDialog*>(o)->reject();
        return 0;
    };
    Tab(0);
    for (const char* boton : {"cmdSeleccionarCalle", "cmdSeleccionarLocalidad", "cmdSeleccionar"}) {
        guion.ventana(cancelar);
        QTest::mouseClick(C<QPushButton>(QString::fromLatin1(boton)), Qt::LeftButton);
    }
    Tab(1);
    guion.ventana(cancelar);
    // Ctrl+R opens a picker from the legal-form tab, and it is cancelled as well.
    QTest::keyClick(C("msknQLocales"), Qt::Key_R, Qt::ControlModifier);
    // None of the cancelled pickers touched a value or moved the form off tab 1.
    EXPECT_EQ(TextoLimpio(C("msknCodCalleR")), "20");
    EXPECT_EQ(C("txtcNomCalleR")->text(), "Av. Corrientes");
    EXPECT_EQ(TextoLimpio(C("msknCodLocR")), "102");
    EXPECT_EQ(C<QLabel>("lblcNomLocR")->text(), QString::fromUtf8("Garupá"));
    EXPECT_EQ(TextoLimpio(C("mskCuit")), kCuit);
    EXPECT_EQ(C<QLabel>("lblContribuyente")->text(), QString::fromUtf8("PEÑA HNOS. S.R.L."));
    EXPECT_EQ(C("txtcAyNSoc_0")->text(), QString::fromUtf8("GÓMEZ JUAN"));
    EXPECT_EQ(C("fudfInicioAct")->text(), "01/03/2024");
    EXPECT_EQ(C<QTabWidget>("tbs110a")->currentIndex(), 1);

    // Chosen, the street replaces the one there; Ctrl+A in the street's name is its picker.
    guion.ventana([](QObject* o) {
        auto* p = qobject_cast<store::frmPSelector*>(o);
        p->irAFila(p->filas().buscar("Av. Mitre"));
        p->Elegir();
        return 1;
    });
    Tab(0);
    C("txtcNomCalleR")->setFocus(Qt::TabFocusReason);
    // In the street-name field, Ctrl+A opens the street picker instead of selecting text, and the
    // choice replaces street 20 with code 10.
    QTest::keyClick(C("txtcNomCalleR"), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(TextoLimpio(C("msknCodCalleR")), "10");
    EXPECT_EQ(C("txtcNomCalleR")->text(), "Av. Mitre");
}

// What was checked when a field was left is checked again when saving: a partner's CUIT refused
// and left anyway, a street code the form cannot hold.
TEST_F(Frmp110a, LaGrabacionVuelveARevisar) {
    Abrir();
    Llenar();
    // CambiaMascara sets the refused CUIT without the leave check, the way a refused value left in
    // place reaches the save.
    CambiaMascara(C("msknCuitSoc_0"), "20111111113");
    C("fudfInicioAct")->setFocus(Qt::TabFocusReason);
    // Focus and tab are moved off the partner so the save has to bring both back: tab 3, with
    // focus on msknCuitSoc_0.
    Tab(0);
    guion.responder(Aceptar, QString::fromUtf8("Cuit inválido."));
    QTest::mouseClick(C<QPushButton>("cmdActualizar"), Qt::LeftButton);
    EXPECT_EQ(guion.ultimo().titulo, "Error");
    EXPECT_EQ(C<QTabWidget>("tbs110a")->currentIndex(), 3);
    EXPECT_EQ(QApplication::focusWidget(), C("msknCuitSoc_0"));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM InicioActiv").toInt(), 0);
    EXPECT_FALSE(C<QPushButton>("cmdImprimir")->isEnabled());

    // Five digits are refused where they are typed, with the field named.
    CambiaMascara(C("msknCuitSoc_0"), "20111111112");
    Tab(0);
    guion.responder(Aceptar,
                    QString::fromUtf8("El código de calle no puede tener más de 4 dígitos."));
    // A five-digit street code is refused on leaving; the message uses the window title, not
    // Error, and focus stays in the field.
    EscribirYSalir(C("msknCodCalleR"), "12345");
    EXPECT_EQ(QApplication::focusWidget(), C("msknCodCalleR"));
    EXPECT_EQ(guion.ultimo().titulo, w->windowTitle());
    EscribirYSalir(C("msknCodCalleR"), "20");
    QTest::mouseClick(C<QPushButton>("cmdActualizar"), Qt::LeftButton);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM InicioActiv").toInt(), 1);
}

// Escape does not throw away what was typed and not saved.
TEST_F(Frmp110a, EscapePreguntaAntesDeDescartar) {
    Abrir();
    Llenar();
    // Answering No keeps the window open with its edits; the prompt is a Yes/No question.
    guion.responder(No, QString::fromUtf8("¿Descarta los cambios sin grabar?"));
    QTest::keyClick(C("txtcDomiSoc_0"), Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(guion.ultimo().icono, Icono::Pregunta);
    EXPECT_EQ(guion.ultimo().botones, Botones::SiNo);
    QTest::mouseClick(C<QPushButton>("cmdActualizar"), Qt::LeftButton);
    ASSERT_TRUE(C<QPushButton>("cmdImprimir")->isEnabled());
    // Saved (or only looked at), it closes without a word.
    QTest::keyClick(C("txtcDomiSoc_0"), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    Abrir();
    EscribirYSalir(C("mskCuit"), kCuit);
    EscribirYSalir(C("mskDependencia"), "0");
    C("fudfInicioAct")->setFocus(Qt::TabFocusReason);
    Tab(2);
    // Loaded values and a focused rate field that was not edited do not count as changes, so
    // Escape closes at once.
    w->actividades()->alicuota(0)->setFocus(Qt::TabFocusReason); // shown bare: no change
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    // Sí throws the edits away.
    Abrir();
    EscribirYSalir(C("mskCuit"), kCuit);
    EscribirYSalir(C("mskDependencia"), "0");
    // A single typed phone number counts as a change, so Escape asks again, and Sí closes the
    // window.
    EscribirYSalir(C("txtcTelR"), "4401234");
    guion.responder(Si, QString::fromUtf8("¿Descarta los cambios sin grabar?"));
    QTest::keyClick(C("txtcTelR"), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Frmp110a, Capturas) {
    const QString destino = qEnvironmentVariable("VKR_CAPTURAS");
    // Screenshots are written only when the variable names a folder; otherwise the test is
    // skipped.
    if (destino.isEmpty()) GTEST_SKIP() << "VKR_CAPTURAS=<carpeta> genera las capturas";
    Abrir();
    Llenar();
    w->actividades()->AgregarActividad("751100", 1);
    QDir().mkpath(destino);
    const char* nombres[] = {"frmp110a-domicilio", "frmp110a-forma-juridica",
                             "frmp110a-actividades", "frmp110a-socios"};
    for (int i = 0; i < 4; ++i) {
        Tab(i);
        // Lets the newly selected tab paint before grab() copies the window.
        QCoreApplication::processEvents();
        ASSERT_TRUE(w->grab().toImage().save(
            QDir(destino).filePath(QString::fromLatin1(nombres[i]) + ".png")));
    }
}

} // namespace
