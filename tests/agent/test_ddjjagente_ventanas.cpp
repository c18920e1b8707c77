// The three agent windows by period, driven by keys and focus changes: the declaration (field
// messages, due date, primary-production payments, print and mark), the listing (refused before
// the declaration, page range) and the closing (confirmation, No, summary). Screenshots for the
// documentation when VKR_CAPTURAS names a folder (under xvfb-run).

#include "test_ddjjagente_datos.h"

#include "agent/Cierre.h"
#include "agent/DeclaracionAgente.h"
#include "agent/Detalle.h"
#include "agent/ui/frmP320.h"
#include "agent/ui/frmP350.h"
#include "agent/ui/frmP450.h"
#include "app/ui/Ventanas.h"
#include "store/core/Mensajes.h"
#include "store/core/Servicios.h"
#include "store/db/Aplicacion.h"
#include "store/print/Informe.h"
#include "store/ui/AyudaContexto.h"
#include "store/ui/Campos.h"
#include "store/values/Redondeo.h"
#include "store/values/Regional.h"
#include "support/Entorno.h"
#include "support/Guion.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace agent_test;
using store::Icono;

namespace {

// Each test gets its own environment database holding the agent for dependencies 0 and 1 and the
// March 2004 due dates for obligations 1 and 8. Both report templates are copied to the paths
// e.ruta gives, and printing goes to the temporary folder salida, so counting the PDF files there
// tells what a test printed.
class VentanasAgente : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(salida.isValid());
        // The PDFs land in salida, which pdfs() lists. TearDown unsets the variable so no later
        // test prints there.
        qputenv(store::kVariableImpresoraPdf, QFile::encodeName(salida.path()));
        for (const QString& t : {agent::kPlantilla611, agent::kPlantilla612})
            ASSERT_TRUE(QFile::copy(VKR_SOURCE_DIR "/reports/" + t, e.ruta(t)));
        store::instalarRegional(&regional);
        store::app().Redondeo = std::make_shared<store::clsRound>(1);
        // Help requests are recorded instead of shown, so a click on Ayuda is checked as the list
        // of context codes, {24} for the declaration.
        store::servicios().mostrarAyuda = [this](int c) { ayuda << c; };
        CrearAgente(e.db());
        // Obligation 1 is the declaration's due date and 8 the listing's. That is why the
        // declaration shows a date starting with 15/ and the listing one starting with 20/.
        Calendario(e.db(), 1, "2004-04-15");
        Calendario(e.db(), 8, "2004-04-20");
    }
    // Undoes the global state SetUp installed. The help hook captures this, so leaving it set
    // would call into a destroyed fixture.
    void TearDown() override {
        qunsetenv(store::kVariableImpresoraPdf);
        store::servicios().mostrarAyuda = nullptr;
        store::instalarRegional(nullptr);
    }
    // Shows and activates the window and waits until it is active, so focus checks through Foco
    // see the window's own focus. A failed wait is reported, but the window is still returned.
    template <typename W> std::unique_ptr<W> Abrir() {
        auto w = std::make_unique<W>();
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }
    // Finds a child by object name; a missing one is reported with its name and the test goes on.
    template <typename T = QLineEdit> static T* H(const QWidget& w, const QString& nombre) {
        T* h = w.findChild<T*>(nombre);
        EXPECT_NE(h, nullptr) << nombre.toStdString();
        return h;
    }
    static QWidget* Foco() { return QApplication::focusWidget(); }
    // In these tests, Return after the keys is what makes the window check the field. So the
    // answer for a message is queued in g before the Escribir that raises it.
    static void Escribir(QLineEdit* campo, const QString& texto) {
        campo->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(campo, texto);
        QTest::keyClick(campo, Qt::Key_Return);
    }
    // Enters the period in the order the windows take it: CUIT, dependency 00, year, month. By the
    // time it returns, the agent lookup and the due date have run.
    static void Periodo(QWidget& w, const QString& ano, const QString& mes,
                        const QString& cuit = kAgenteTexto) {
        Escribir(H(w, "msknCuit"), cuit);
        Escribir(H(w, "mskDependencia"), "00");
        Escribir(H(w, "mskAno"), ano);
        Escribir(H(w, "mskMes"), mes);
    }
    static void Clic(QWidget& w, const QString& boton) {
        QTest::mouseClick(H<QPushButton>(w, boton), Qt::LeftButton);
    }
    QStringList pdfs() const {
        QStringList r;
        for (const QString& n : QDir(salida.path()).entryList({"*.pdf"}, QDir::Files, QDir::Name))
            r << QDir(salida.path()).filePath(n);
        return r;
    }
    // Reads dependency 0's state and period as one number: state 1 with period 32004 (March 2004)
    // gives 1 × 100000 + 32004 = 132004, and 52004 gives 152004.
    int marca() {
        return e.db()
            .scalar("SELECT nCodEstR * 100000 + nPeriRet FROM \"4613ParAgen\" WHERE nCodDpcia = 0")
            .toInt();
    }

    vkrtest::Entorno e;
    // g scripts the answers to the windows' message boxes and records what was shown.
    vkrtest::Guion g;
    QTemporaryDir salida;
    store::RegionalFijo regional{".", ",", ".", ","};
    QList<int> ayuda;
};

} // namespace

TEST_F(VentanasAgente, DeclaracionCamposYMensajes) {
    auto w = Abrir<agent::frmP320>();
    EXPECT_EQ(w->windowTitle(), "DDJJ Agente de Retención");
    EXPECT_EQ(store::ContextoAyuda(w.get()), 24);
    EXPECT_EQ(H(*w, "msknCuit")->inputMask(), "99-99999999-9");
    EXPECT_EQ(H<QPushButton>(*w, "cmdSeleccionar")->toolTip(), "Seleccionar Contribuyente (Ctrl+C)");
    EXPECT_EQ(H<QPushButton>(*w, "cmdSeleccionar")->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(H<QRadioButton>(*w, "optDDJJ_0")->text(), "Original");
    EXPECT_TRUE(H<QRadioButton>(*w, "optDDJJ_0")->isChecked());
    EXPECT_EQ(Foco(), H(*w, "msknCuit"));
    EXPECT_TRUE(app::FabricaDe("frmP320"));

    // A bad CUIT, a short year, a month out of range.
    g.responder(store::Aceptar, "C.U.I.T. inválido.");
    // The agent's digits with a last digit of 0 fail the CUIT check: a critical message titled
    // like the window, with focus kept on the CUIT for retyping.
    Escribir(H(*w, "msknCuit"), "20123456780");
    EXPECT_EQ(g.ultimo().icono, Icono::Critico);
    EXPECT_EQ(g.ultimo().titulo, w->windowTitle());
    EXPECT_EQ(Foco(), H(*w, "msknCuit"));
    H(*w, "msknCuit")->clear();
    g.responder(store::Aceptar, "Contribuyente no encontrado.");
    // This CUIT passes the check but has no agent row; the message titled Atención is expected
    // once the dependency is entered too.
    Escribir(H(*w, "msknCuit"), "27123456780");
    Escribir(H(*w, "mskDependencia"), "00");
    EXPECT_EQ(g.ultimo().titulo, "Atención");
    // Called before each retype of a field the window refused, here after the CUIT was cleared.
    store::CambiaMascara(H(*w, "msknCuit"), QString());
    Escribir(H(*w, "msknCuit"), kAgenteTexto);
    Escribir(H(*w, "mskDependencia"), "00");
    EXPECT_EQ(H<QLabel>(*w, "lblcRazSoc")->text(), kNombreAgente);
    g.responder(store::Aceptar, "Año inválido.");
    // Three digits are refused as a year, titled Error.
    Escribir(H(*w, "mskAno"), "200");
    EXPECT_EQ(g.ultimo().titulo, "Error");
    store::CambiaMascara(H(*w, "mskAno"), QString());
    Escribir(H(*w, "mskAno"), "2004");
    g.responder(store::Aceptar, "Mes inválido.");
    Escribir(H(*w, "mskMes"), "13");
    store::CambiaMascara(H(*w, "mskMes"), QString());
    // A one-digit month is accepted and kept as 03.
    Escribir(H(*w, "mskMes"), "3");
    EXPECT_EQ(store::TextoLimpio(H(*w, "mskMes")), "03");
    // The due date of the calendar; no primary-production folder: nothing paid on account.
    EXPECT_TRUE(H(*w, "fudFechaVenc")->text().startsWith("15/"));
    // No folder is set yet, so the amount reads 0 and the status bar is empty.
    EXPECT_EQ(store::LeerImporte(H(*w, "txtPagoACuenta")->text()), 0.0);
    EXPECT_TRUE(H<QStatusBar>(*w, "sbrMsg")->currentMessage().isEmpty());

    // A folder without the database: 0,00 and the status bar says why.
    QTemporaryDir vacia;
    // Retyping the month makes the window read the folder again: still 0,00, now with a status
    // message starting with No se encontró.
    w->fijarCarpetaProduccionPrimaria(vacia.path());
    store::CambiaMascara(H(*w, "mskMes"), QString());
    Escribir(H(*w, "mskMes"), "03");
    EXPECT_EQ(store::LeerImporte(H(*w, "txtPagoACuenta")->text()), 0.0);
    EXPECT_TRUE(H<QStatusBar>(*w, "sbrMsg")->currentMessage().startsWith("No se encontró"));

    // A cheque date that is not a date.
    g.responder(store::Aceptar, "Fecha inválida.\nel formato debe ser dd/mm/aaaa.");
    // 31/02/2004 is not a calendar date, so the message with the expected format is raised.
    Escribir(H(*w, "fudFecha"), "31022004");

    // The click passes the window's own context, 24, to the help hook.
    Clic(*w, "cmdAyuda");
    EXPECT_EQ(ayuda, QList<int>{24});
}

TEST_F(VentanasAgente, DeclaracionImpresaYMarcada) {
    RetencionesMarzo2004(e.db());
    auto w = Abrir<agent::frmP320>();
    // Without a period nothing is printed.
    g.responder(store::Aceptar, "C.U.I.T. Inválido.");
    Clic(*w, "cmdImprimir");
    Periodo(*w, "2004", "03");
    H(*w, "txtPagoACuenta")->setText("10,00");
    // With the period and a payment on account, printing writes two PDFs and marks dependency 0 as
    // declared for 03/2004.
    Clic(*w, "cmdImprimir");
    ASSERT_EQ(pdfs().size(), 2);
    EXPECT_EQ(marca(), 132004);
    // The CUIT message is the only one shown, so a March with retentions prints without asking.
    EXPECT_TRUE(g.mostrados().size() == 1) << g.textos().join("|").toStdString();

    // A month without retentions: the message, then the nil declaration, marked.
    store::CambiaMascara(H(*w, "mskMes"), QString());
    // Adds a calendar row for May 2004, in the column order of Calendario, so that month has a due
    // date.
    e.db().exec("INSERT INTO \"4613CalFis\" VALUES (1, 1, 200405, 6, '2004-06-15')");
    Escribir(H(*w, "mskMes"), "05");
    g.responder(store::Aceptar, "El contribuyente (" + kNombreAgente +
                                    ")\nno emitió retenciones en el período: 05/2004");
    // With no May retentions, the message naming the agent comes first; then the nil declaration
    // prints two more files and the mark moves to 52004.
    Clic(*w, "cmdImprimir");
    EXPECT_EQ(pdfs().size(), 4);
    EXPECT_EQ(marca(), 152004);
}

TEST_F(VentanasAgente, DetalleRechazadoYLuegoImpreso) {
    RetencionesMarzo2004(e.db());
    auto w = Abrir<agent::frmP350>();
    EXPECT_EQ(w->windowTitle(), "Detalle de Retenciones");
    EXPECT_EQ(store::ContextoAyuda(w.get()), 13);
    EXPECT_TRUE(H<QRadioButton>(*w, "optTodas")->isChecked());
    EXPECT_FALSE(H(*w, "mskDesde")->isEnabled());
    EXPECT_TRUE(app::FabricaDe("frmP350"));
    Periodo(*w, "2004", "03");
    EXPECT_TRUE(H(*w, "fudFechaVencimiento")->text().startsWith("20/"));
    // Until March is marked as declared, the listing is refused with a critical message and
    // nothing is written.
    g.responder(store::Aceptar, " Primero debe emitir la DDJJ de Retenciones.");
    Clic(*w, "cmdImprimir");
    EXPECT_EQ(g.ultimo().icono, Icono::Critico);
    EXPECT_TRUE(pdfs().isEmpty());

    // Marks March as declared the way printing the declaration does: state 1 and period 32004.
    e.db().exec("UPDATE \"4613ParAgen\" SET nCodEstR = 1, nPeriRet = 32004");
    // 5..2 is refused once, nothing printed.
    H<QRadioButton>(*w, "optPaginas")->click();
    EXPECT_TRUE(H(*w, "mskDesde")->isEnabled());
    Escribir(H(*w, "mskDesde"), "5");
    // A From above To is refused once, titled Error, with nothing printed.
    Escribir(H(*w, "mskHasta"), "2");
    g.responder(store::Aceptar, "Error de impresión 25000\nIntervalo de páginas inválido.");
    Clic(*w, "cmdImprimir");
    EXPECT_EQ(g.ultimo().titulo, "Error");
    EXPECT_TRUE(pdfs().isEmpty());
    // A range after the last page: said, nothing printed.
    Escribir(H(*w, "mskDesde"), "7");
    Escribir(H(*w, "mskHasta"), "9");
    g.responder(store::Aceptar, "No hay páginas en ese intervalo.");
    Clic(*w, "cmdImprimir");
    EXPECT_EQ(g.ultimo().titulo, "Detalle de Retenciones");
    EXPECT_TRUE(pdfs().isEmpty());
    H<QRadioButton>(*w, "optTodas")->click();
    // Going back to all pages empties the From field, and the whole listing prints as two files.
    EXPECT_TRUE(store::TextoLimpio(H(*w, "mskDesde")).isEmpty());
    Clic(*w, "cmdImprimir");
    EXPECT_EQ(pdfs().size(), 2);
}

TEST_F(VentanasAgente, CierreConfirmadoONo) {
    RetencionesMarzo2004(e.db());
    auto w = Abrir<agent::frmP450>();
    EXPECT_EQ(w->windowTitle(), "Cierre de Períodos");
    EXPECT_EQ(store::ContextoAyuda(w.get()), 11);
    EXPECT_EQ(H<QCheckBox>(*w, "chkRetenciones")->text(), "&Retenciones");
    EXPECT_TRUE(app::FabricaDe("frmP450"));
    Periodo(*w, "2004", "03");
    g.responder(store::Aceptar, "Tipo de cierre inválido.");
    Clic(*w, "cmdAceptar");
    H<QCheckBox>(*w, "chkRetenciones")->setChecked(true);
    const QString pregunta = agent::TextoConfirmacionCierre("03", "2004");
    // Answering No to the confirmation, which is titled Confirmación with No as default, deletes
    // nothing: seven rows remain.
    g.responder(store::No, pregunta);
    Clic(*w, "cmdAceptar");
    EXPECT_EQ(g.ultimo().titulo, "Confirmación");
    EXPECT_EQ(g.ultimo().icono, Icono::Pregunta);
    EXPECT_EQ(g.ultimo().porDefecto, store::No);
    EXPECT_EQ(e.db().scalar("SELECT COUNT(*) FROM \"4613Reten\"").toInt(), 7);
    g.responder(store::Si, pregunta);
    // Answering Sí shows the summary for four retentions, and four rows are gone, seven down to
    // three.
    g.responder(store::Aceptar, agent::TextoResumenCierre(4));
    Clic(*w, "cmdAceptar");
    EXPECT_EQ(g.ultimo().icono, Icono::Informacion);
    EXPECT_EQ(e.db().scalar("SELECT COUNT(*) FROM \"4613Reten\"").toInt(), 3);
}

TEST_F(VentanasAgente, Capturas) {
    const QString destino = qEnvironmentVariable("VKR_CAPTURAS");
    // Runs only when VKR_CAPTURAS names a folder, so regular runs write no pictures.
    if (destino.isEmpty()) GTEST_SKIP() << "VKR_CAPTURAS=<carpeta> genera las capturas";
    QDir().mkpath(destino);
    RetencionesMarzo2004(e.db());
    // Keeps the current default locale so it can be restored after the window grabs, which are
    // taken with the Spanish (Argentina) locale.
    const QLocale anterior;
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Argentina));
    {
        auto w = Abrir<agent::frmP320>();
        Periodo(*w, "2004", "03");
        H(*w, "txtPagoACuenta")->setText("10,00");
        QTest::qWait(200);
        EXPECT_TRUE(w->grab().save(QDir(destino).filePath("frmP320.png")));
        // Printing the declaration marks March, which lets the listing below print instead of
        // being refused. It also leaves PDFs to turn into pictures at the end.
        Clic(*w, "cmdImprimir");
    }
    {
        auto w = Abrir<agent::frmP350>();
        Periodo(*w, "2004", "03");
        QTest::qWait(200);
        EXPECT_TRUE(w->grab().save(QDir(destino).filePath("frmP350.png")));
        Clic(*w, "cmdImprimir");
    }
    {
        auto w = Abrir<agent::frmP450>();
        Periodo(*w, "2004", "03");
        H<QCheckBox>(*w, "chkRetenciones")->setChecked(true);
        QTest::qWait(200);
        EXPECT_TRUE(w->grab().save(QDir(destino).filePath("frmP450.png")));
    }
    QLocale::setDefault(anterior);
    // The first page of each form, as rendered from the printed PDF.
    for (const QString& pdf : pdfs()) {
        const QString base = QFileInfo(pdf).completeBaseName();
        // The first copy of each form gets a picture name, matched without regard to case; any
        // other PDF is skipped.
        const QString png = base.startsWith("crppsi2611-1", Qt::CaseInsensitive)
                                ? "formulario611.png"
                                : base.startsWith("crppSI2612-1", Qt::CaseInsensitive)
                                      ? "detalle-retenciones.png"
                                      : QString();
        if (png.isEmpty()) continue;
        // Renders page 1 at 80 dpi. With -singlefile, pdftoppm appends .png to the given root
        // itself, hence the name without its suffix.
        QProcess::execute("pdftoppm", {"-r", "80", "-png", "-f", "1", "-l", "1", "-singlefile", pdf,
                                       QDir(destino).filePath(QFileInfo(png).completeBaseName())});
    }
}
