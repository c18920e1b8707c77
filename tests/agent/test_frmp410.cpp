// The retentions window driven as a clerk drives it: keys, focus changes and clicks on the
// offscreen platform, checking the database rows and the messages shown.

#include "test_retenciones_datos.h"

#include "agent/ModeloRetenciones.h"
#include "agent/ui/frmp410.h"
#include "store/core/Servicios.h"
#include "store/db/Aplicacion.h"
#include "store/db/Configuracion.h"
#include "store/print/Informe.h"
#include "store/values/Redondeo.h"
#include "store/ui/AyudaContexto.h"
#include "support/Entorno.h"
#include "support/Guion.h"
#include "support/Par.h"
#include "support/Servidor.h"
#include "support/Ventanas.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace agent;
using namespace retenciones_test;
using store::Icono;
using vkrtest::Entorno;
using vkrtest::Guion;

namespace {

class Ventana410 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(salida.isValid());
        qputenv(store::kVariableImpresoraPdf, QFile::encodeName(salida.path()));
        for (const char* p : {"crppsi2613.rpt", "crppsi2614.rpt"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(VKR_SOURCE_DIR "/reports/") + p,
                                    e.ruta(QString::fromLatin1(p))));
        CrearAgente(e.db());
        CrearProveedor(e.db());
        store::app().Redondeo = std::make_shared<store::clsRound>(1);
        store::FijarHoy(QDate(2004, 3, 15));
    }
    void TearDown() override {
        w.reset();
        qunsetenv(store::kVariableImpresoraPdf);
    }
    frmp410& abrir() {
        w = std::make_unique<frmp410>();
        w->show();
        QApplication::setActiveWindow(w.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return *w;
    }
    template <typename T = QLineEdit>
    T* c(const char* nombre) {
        T* x = w->findChild<T*>(QString::fromLatin1(nombre));
        EXPECT_TRUE(x) << nombre;
        return x;
    }
    // Types into the field as a clerk does: focus, whole text selected, keys.
    void escribir(const char* campo, const QString& texto) {
        QLineEdit* f = c(campo);
        f->setFocus(Qt::TabFocusReason);
        f->selectAll();
        QTest::keyClicks(f, texto);
    }
    void tab() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }
    void enter() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }
    QString foco() const {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }
    bool habilitado(const char* boton) { return c<QPushButton>(boton)->isEnabled(); }
    QString comandos() {
        QString s;
        for (const char* b : {"CmdAgregar", "CmdModificar", "CmdAnular", "cmdVistaPrevia",
                              "cmdImprimir"})
            s += habilitado(b) ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }
    // The branch typed and left, then Enter in the number.
    void comprobante(const QString& sucursal, const QString& numero = {}) {
        escribir("mskSucursal", sucursal);
        tab();
        if (!numero.isEmpty()) escribir("MEComp", numero);
        c("MEComp")->setFocus(Qt::TabFocusReason);
        enter();
    }
    // A new voucher of 1.000,00 to the supplier, its fields filled by Tab as a clerk does.
    void llenar(const QString& monto = QStringLiteral("1000")) {
        escribir("MECuitP", kProveedorTexto);
        tab(); // looks the supplier up
        c("msknOrdenPago")->setFocus(Qt::TabFocusReason);
        tab(); // "00000"
        escribir("MEMonto", monto);
        tab();
    }

    // The PDF files printed from that template ("crppsi2613", "crppsi2614").
    int impresos(const QString& plantilla) const {
        return QDir(salida.path()).entryList({plantilla + "-*.pdf"}).size();
    }
    QVariant columna(const char* nombre, qint64 nRet) {
        return e.db().scalar(QStringLiteral("SELECT %1 FROM \"4613Reten\" WHERE nRet = ?")
                                 .arg(QLatin1String(nombre)),
                             {nRet});
    }
    void tecla(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }

    Entorno e;
    QTemporaryDir salida;
    std::unique_ptr<frmp410> w;
};

const QString kGrabarAntes = QStringLiteral("Los datos en pantalla no son los del comprobante "
                                            "grabado.\n¿Desea grabarlos antes de imprimir?");
const QString kDescarta = QStringLiteral("¿Descarta los cambios sin grabar?");

} // namespace

TEST_F(Ventana410, AlAbrirConUnSoloAgente) {
    Guion g;
    frmp410& v = abrir();
    EXPECT_EQ(v.windowTitle(), "Retenciones");
    EXPECT_EQ(store::ContextoAyuda(&v), 35);
    EXPECT_EQ(c("MECuit")->text(), "20-12345678-6");
    EXPECT_EQ(c("mskDependencia")->text(), "0"); // as the other windows show it
    EXPECT_EQ(c<QLabel>("LblRazon")->text(), kRazonAgente);
    EXPECT_EQ(c("MEComp")->text(), "1"); // branch 0, no UltRet row
    EXPECT_EQ(c("mskSucursal")->text(), "");
    EXPECT_EQ(comandos(), "00000");
    EXPECT_FALSE(c("MECuitP")->isEnabled());
    EXPECT_FALSE(c("METasa")->isEnabled());
    EXPECT_EQ(c<QComboBox>("ComboCpto")->currentData().toInt(), 11);
    EXPECT_EQ(c("METasa")->text(), "3,00");
    EXPECT_EQ(c<QLabel>("lblMonto")->text(), "Monto imponible:");
    EXPECT_FALSE(c<QComboBox>("cboProducto")->isVisibleTo(&v));
    EXPECT_EQ(c("MEFecRet")->text(), "15/mar/2004"); // as the grid writes dates
    EXPECT_EQ(c<QComboBox>("cbonOrdenPago")->count(), 9);
    // Captions with their access keys, none repeated.
    EXPECT_EQ(c<QPushButton>("CmdAnular")->text(), "A&nular");
    EXPECT_EQ(c<QLabel>("lblComp")->text(), "Com&probante N°:");
    EXPECT_TRUE(g.mostrados().empty());
}

TEST_F(Ventana410, AgregarDeUnaPuntaALaOtra) {
    FijarUltimo(e.db(), 1, 22);
    Guion g;
    abrir();
    comprobante("01");
    EXPECT_EQ(c("MEComp")->text(), "23");
    EXPECT_EQ(foco(), "MECuitP");
    EXPECT_EQ(comandos(), "10000");
    llenar();
    EXPECT_EQ(c("TxtRazonP")->text(), kRazonProveedor);
    EXPECT_EQ(c("TxtDom")->text(), kDomicilioProveedor);
    EXPECT_EQ(c("msknOrdenPago")->text(), "00000");
    EXPECT_EQ(c("MEMonto")->text(), "1.000,00");
    EXPECT_EQ(c("MEImpuesto")->text(), "30,00");
    EXPECT_EQ(c("MEAdicional")->text(), "3,00");
    EXPECT_EQ(c("TxtTotalR")->text(), "33,00");

    g.responder(store::No, QStringLiteral("¿Desea continuar con la Impresión?"));
    c<QPushButton>("CmdAgregar")->click();
    ASSERT_EQ(g.mostrados().size(), 1u);
    EXPECT_EQ(g.ultimo().titulo, "Impresión");
    const auto r = CargaRetencion(e.db(), kAgente, 0, NumeroRetencion(1, 23));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->razonSocial, kRazonProveedor);
    EXPECT_DOUBLE_EQ(r->impuesto, 30);
    EXPECT_EQ(r->estado, " ");
    EXPECT_EQ(UltimoCorrelativo(e.db(), kAgente, 0, 1), 23);
    EXPECT_EQ(comandos(), "01111");
    EXPECT_EQ(foco(), "mskSucursal");
    EXPECT_EQ(w->modelo()->rowCount(), 1);

    // Printing it sets "B" or "C" and prints the two copies of the voucher.
    g.olvidar();
    c<QPushButton>("cmdImprimir")->click();
    EXPECT_EQ(e.db().scalar("SELECT cCodComp FROM \"4613Reten\"").toString(), "C");
    EXPECT_FALSE(habilitado("cmdImprimir"));
    EXPECT_EQ(QDir(salida.path()).entryList({"*.pdf"}).size(), 2);
    EXPECT_TRUE(g.mostrados().empty());
}

TEST_F(Ventana410, ConceptoVeintidosPorTonelada) {
    Guion g;
    abrir();
    comprobante("00");
    auto* concepto = c<QComboBox>("ComboCpto");
    concepto->setCurrentIndex(concepto->findData(kConceptoProduccionPrimaria));
    EXPECT_EQ(c<QLabel>("lblTasa")->text(), "Importe por Tn.:");
    EXPECT_EQ(c<QLabel>("lblMonto")->text(), "Cantidad:");
    EXPECT_TRUE(c<QComboBox>("cboProducto")->isVisibleTo(w.get()));
    auto* producto = c<QComboBox>("cboProducto");
    producto->setCurrentIndex(producto->findData(4));
    EXPECT_EQ(c("METasa")->text(), "38,00");
    escribir("MEMonto", "12.5"); // "." is the decimal key
    tab();
    EXPECT_EQ(c("MEImpuesto")->text(), "475,00");
    EXPECT_EQ(c("MEAdicional")->text(), "47,50");
    EXPECT_EQ(c("TxtTotalR")->text(), "522,50");
    concepto->setCurrentIndex(concepto->findData(11));
    EXPECT_FALSE(c<QComboBox>("cboProducto")->isVisibleTo(w.get()));
    EXPECT_EQ(c<QLabel>("lblTasa")->text(), "Tasa %:");
}

TEST_F(Ventana410, MensajesDeLosCampos) {
    FijarUltimo(e.db(), 2, 999999);
    Insertar(e.db(), Ejemplo(), NumeroRetencion(2, 1));
    Insertar(e.db(), Ejemplo(), NumeroRetencion(3, 4), QStringLiteral("A"));
    FijarUltimo(e.db(), 3, 4);
    Guion g;
    abrir();
    c("MEComp")->clear();
    // The wrapped number is still held by a retention of March 2004.
    g.responder(store::Aceptar,
                "Imposible agregar retención.\n\nCierre períodos anteriores (03/2004).");
    escribir("mskSucursal", "02");
    tab();
    EXPECT_EQ(g.ultimo().titulo, "Atención");
    EXPECT_EQ(g.ultimo().icono, Icono::Informacion);
    EXPECT_EQ(c("MEComp")->text(), "");

    // Above the next one, or annulled: not found.
    for (const char* numero : {"7", "4"}) {
        SCOPED_TRACE(numero);
        g.responder(store::Aceptar, "No Existe el Comprobante o se encuentra anulado.");
        comprobante("03", QString::fromLatin1(numero));
        EXPECT_EQ(g.ultimo().titulo, "Retenciones");
        EXPECT_EQ(foco(), "MEComp");
        EXPECT_EQ(comandos(), "00000");
    }

    // The agent cannot retain itself; an invalid CUIT; a CUIT of 0 passes.
    comprobante("03", "5");
    EXPECT_EQ(comandos(), "10000");
    g.responder(store::Aceptar, "Agente de retención no se puede autoretener.");
    escribir("MECuitP", kAgenteTexto);
    tab();
    EXPECT_EQ(foco(), "MECuitP");
    g.responder(store::Aceptar, "C.U.I.T. inválido.");
    escribir("MECuitP", "30700000009");
    tab();
    EXPECT_EQ(g.ultimo().icono, Icono::Critico);
    c("MECuitP")->clear();
    escribir("MECuitP", "0");
    tab();
    EXPECT_EQ(foco(), "TxtRazonP");

    // A date that is not one: the message says how to write it.
    g.responder(store::Aceptar, "Fecha inválida.\nEl formato debe ser dd/mm/aaaa.");
    escribir("MEFecRet", "31022004");
    tab();
    EXPECT_EQ(foco(), "MEFecRet");
}

TEST_F(Ventana410, TotalesYChequeAlAgregar) {
    Guion g;
    abrir();
    comprobante("00");
    llenar(); // total 33,00
    // Nothing typed in the order number yet would be refused: llenar passed by it.
    escribir("MEPagoE", "32.99");
    tab();
    EXPECT_EQ(c("TxtTotalP")->text(), "32,99");
    g.responder(store::Aceptar, "Totales no Coinciden.");
    c<QPushButton>("CmdAgregar")->click();
    EXPECT_EQ(g.ultimo().titulo, "Retenciones");
    EXPECT_EQ(foco(), "MEPagoE");
    EXPECT_EQ(e.db().scalar("SELECT COUNT(*) FROM \"4613Reten\"").toInt(), 0);

    // A cheque asks for its number; its fields open with the cheque date of today.
    escribir("MEPagoE", "20");
    tab();
    EXPECT_FALSE(c("MEChequeGiro")->isEnabled());
    escribir("MEPagoCh", "13");
    tab();
    EXPECT_TRUE(c("MEChequeGiro")->isEnabled());
    EXPECT_EQ(c("MeFecha")->text(), "15/mar/2004");
    EXPECT_EQ(c("TxtTotalP")->text(), "33,00");
    g.responder(store::Aceptar, "Ingrese Nro. de Cheque");
    c<QPushButton>("CmdAgregar")->click();
    EXPECT_EQ(foco(), "MEChequeGiro");
    escribir("MEChequeGiro", "4455");
    escribir("TxtBancoP", "NACION");
    escribir("TxtLocaP", "POSADAS");
    g.responder(store::Si, "¿Desea continuar con la Impresión?");
    c<QPushButton>("CmdAgregar")->click();
    // With a payment: form S.I. 2213, three copies, state "B".
    EXPECT_EQ(e.db().scalar("SELECT cCodComp FROM \"4613Reten\"").toString(), "B");
    EXPECT_EQ(QDir(salida.path()).entryList({"*.pdf"}).size(), 3);
    EXPECT_EQ(e.db().scalar("SELECT nCheque FROM \"4613Reten\"").toString(), "4455");
}

TEST_F(Ventana410, CargarModificarAnularYVistaPrevia) {
    Insertar(e.db(), ConPago(), NumeroRetencion(0, 1), QStringLiteral("B"));
    Insertar(e.db(), Ejemplo(), NumeroRetencion(0, 2));
    FijarUltimo(e.db(), 0, 2);
    Guion g;
    abrir();
    EXPECT_EQ(w->modelo()->rowCount(), 2);
    comprobante("00", "1");
    EXPECT_EQ(comandos(), "01100");
    EXPECT_EQ(c("TxtRazonP")->text(), kRazonProveedor);
    EXPECT_EQ(c("MEPagoCh")->text(), "18,50");
    EXPECT_EQ(c("MEChequeGiro")->text(), "4455");
    EXPECT_EQ(c<QComboBox>("cbonOrdenPago")->currentText(), "OP");
    EXPECT_EQ(c("msknOrdenPago")->text(), "00123");
    EXPECT_EQ(c("TxtTotalR")->text(), "38,50");

    c<QPushButton>("CmdModificar")->click();
    EXPECT_EQ(e.db().scalar("SELECT cCodComp FROM \"4613Reten\" WHERE nRet = 1").toString(), " ");
    EXPECT_EQ(comandos(), "01111");

    // The preview shows one copy and changes nothing.
    g.ventana([](QObject*) { return 0; });
    c<QPushButton>("cmdVistaPrevia")->click();
    EXPECT_EQ(e.db().scalar("SELECT cCodComp FROM \"4613Reten\" WHERE nRet = 1").toString(), " ");
    EXPECT_TRUE(QDir(salida.path()).entryList({"*.pdf"}).isEmpty());

    g.responder(store::Si, "¿Desea Anular el comprobante?");
    c<QPushButton>("CmdAnular")->click();
    EXPECT_EQ(g.ultimo().icono, Icono::Critico);
    EXPECT_EQ(e.db().scalar("SELECT cCodComp FROM \"4613Reten\" WHERE nRet = 1").toString(), "A");
    EXPECT_EQ(w->modelo()->rowCount(), 1);
    EXPECT_EQ(comandos(), "00000");
    // The next number is unchanged.
    escribir("mskSucursal", "00");
    tab();
    EXPECT_EQ(c("MEComp")->text(), "3");
}

// The printed form and the state come from the stored voucher: fields changed after saving are
// saved first (or nothing prints), so a 2214 is never marked "B" nor a 2213 "C".
TEST_F(Ventana410, SeImprimeLoGrabado) {
    Guion g;
    abrir();
    comprobante("00");
    llenar(); // total 33,00, no payment
    g.responder(store::No, "¿Desea continuar con la Impresión?");
    c<QPushButton>("CmdAgregar")->click();
    const qint64 nRet = NumeroRetencion(0, 1);

    // A payment typed after Agregar, then Imprimir without Modificar.
    escribir("MEPagoE", "33");
    tab();
    g.responder(store::No, kGrabarAntes);
    c<QPushButton>("cmdImprimir")->click();
    EXPECT_EQ(g.ultimo().titulo, "Retenciones");
    EXPECT_EQ(g.ultimo().icono, Icono::Pregunta);
    EXPECT_EQ(columna("cCodComp", nRet).toString(), " ");
    EXPECT_DOUBLE_EQ(columna("nImpEvo", nRet).toDouble(), 0);
    EXPECT_TRUE(QDir(salida.path()).entryList({"*.pdf"}).isEmpty());

    g.responder(store::Si, kGrabarAntes);
    c<QPushButton>("cmdImprimir")->click();
    EXPECT_DOUBLE_EQ(columna("nImpEvo", nRet).toDouble(), 33);
    EXPECT_EQ(columna("cCodComp", nRet).toString(), "B");
    EXPECT_EQ(impresos("crppsi2613"), 3);
    EXPECT_EQ(impresos("crppsi2614"), 0);

    // The payment taken away again: the preview asks too, and shows the voucher S.I. 2214.
    escribir("MEPagoE", "0");
    tab();
    g.responder(store::Si, kGrabarAntes);
    QString vista;
    g.ventana([&](QObject* o) {
        vista = static_cast<QWidget*>(o)->windowTitle();
        return 0;
    });
    c<QPushButton>("cmdVistaPrevia")->click();
    EXPECT_EQ(vista, "S.I. 2214");
    EXPECT_EQ(columna("cCodComp", nRet).toString(), " ");
    c<QPushButton>("cmdImprimir")->click(); // nothing differs: no question
    EXPECT_EQ(columna("cCodComp", nRet).toString(), "C");
    EXPECT_EQ(impresos("crppsi2614"), 2);
}

// A computed tax beyond what the forms hold is refused before it is saved, naming the figure.
TEST_F(Ventana410, ImpuestoQueNoCabeSeRechazaAlGrabar) {
    Insertar(e.db(), Ejemplo(), NumeroRetencion(0, 1));
    FijarUltimo(e.db(), 0, 1);
    Guion g;
    abrir();
    const QString mensaje = QStringLiteral(
        "Impuesto inválido (3.799.999.962,00): debe estar entre 0,00 y 999.999.999,99.");
    for (const char* numero : {"2", "1"}) { // a new voucher (Agregar), a stored one (Modificar)
        SCOPED_TRACE(numero);
        comprobante("00", QString::fromLatin1(numero));
        const bool nuevo = QLatin1String(numero) == QLatin1String("2");
        if (nuevo) llenar();
        auto* concepto = c<QComboBox>("ComboCpto");
        concepto->setCurrentIndex(concepto->findData(kConceptoProduccionPrimaria));
        auto* producto = c<QComboBox>("cboProducto");
        producto->setCurrentIndex(producto->findData(4)); // 38,00 per tonne
        escribir("MEMonto", "99999999");
        tab();
        EXPECT_EQ(c("MEImpuesto")->text(), "3.799.999.962,00");
        g.responder(store::Aceptar, mensaje);
        c<QPushButton>(nuevo ? "CmdAgregar" : "CmdModificar")->click();
        EXPECT_EQ(g.ultimo().icono, Icono::Critico);
        EXPECT_EQ(foco(), "MEMonto");
        EXPECT_EQ(e.db().scalar("SELECT COUNT(*) FROM \"4613Reten\"").toInt(), 1);
        EXPECT_DOUBLE_EQ(columna("nValor", 1).toDouble(), 1000);
    }
}

// A voucher imported without payment order is modified as it is: the window shows "no order",
// and what is stored changes only when the clerk saves.
TEST_F(Ventana410, SinOrdenDePagoSeModifica) {
    Insertar(e.db(), Ejemplo(), NumeroRetencion(0, 1));
    Insertar(e.db(), Ejemplo(), NumeroRetencion(0, 2));
    e.db().exec("UPDATE \"4613Reten\" SET nOrdenPago = NULL WHERE nRet = 1");
    e.db().exec("UPDATE \"4613Reten\" SET nOrdenPago = '       ' WHERE nRet = 2");
    FijarUltimo(e.db(), 0, 2);
    Guion g;
    abrir();
    for (const qint64 n : {1, 2}) {
        SCOPED_TRACE(n);
        const QVariant antes = columna("nOrdenPago", n);
        comprobante("00", QString::number(n));
        EXPECT_EQ(c<QComboBox>("cbonOrdenPago")->currentText(), "");
        EXPECT_EQ(c("msknOrdenPago")->text(), "00000");
        EXPECT_FALSE(w->hayCambios());
        EXPECT_EQ(columna("nOrdenPago", n), antes);
        c<QPushButton>("CmdModificar")->click(); // no "Orden de Pago incompleta."
        EXPECT_EQ(columna("nOrdenPago", n).toString(), "  00000");
        EXPECT_EQ(comandos(), "01111");
    }
    EXPECT_TRUE(g.mostrados().empty());
}

// Escape and "Salir" close at once when nothing was typed, and ask before throwing away what
// was typed and not saved.
TEST_F(Ventana410, EscapeConCambiosPregunta) {
    Insertar(e.db(), ConPago(), NumeroRetencion(0, 1), QStringLiteral("B"));
    FijarUltimo(e.db(), 0, 1);
    Guion g;
    abrir();
    tecla(Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());

    // A voucher loaded and left as it was.
    abrir();
    comprobante("00", "1");
    tecla(Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(g.mostrados().empty());

    // Changed: No keeps the window and what was typed; Sí closes and saves nothing.
    abrir();
    comprobante("00", "1");
    escribir("MEMonto", "2000");
    g.responder(store::No, kDescarta);
    tecla(Qt::Key_Escape);
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(g.ultimo().titulo, "Retenciones");
    EXPECT_EQ(g.ultimo().icono, Icono::Pregunta);
    EXPECT_EQ(c("MEMonto")->text(), "2000");
    g.responder(store::Si, kDescarta);
    tecla(Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_DOUBLE_EQ(columna("nValor", 1).toDouble(), 1000);

    // A new voucher typed and not added; "Salir" asks the same.
    abrir();
    comprobante("00");
    llenar();
    g.responder(store::No, kDescarta);
    c<QPushButton>("CmdSalir")->click();
    EXPECT_TRUE(w->isVisible());
    g.responder(store::Si, kDescarta);
    tecla(Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
}

// Another workstation holds the file while a command saves: Cancel leaves the command with
// nothing saved and the window working, however the database answers the re-read that follows.
TEST_F(Ventana410, OtroPuestoConElArchivo) {
    Insertar(e.db(), Ejemplo(), NumeroRetencion(0, 1));
    FijarUltimo(e.db(), 0, 1);
    e.db().setBusyTimeout(50);
    Guion g;
    abrir();
    comprobante("00", "1");
    c<QPushButton>("CmdModificar")->click(); // Imprimir and Vista Previa open
    ASSERT_EQ(comandos(), "01111");

    vkrtest::Par otro(e.archivoBase(), store::ClaveBase());
    ASSERT_EQ(otro.apertura(), "ready");
    // On the file, the whole file: not even the read after the message gets through.
    if (vkrtest::EnServidor()) {
        ASSERT_EQ(otro.enviar("begin"), "ok");
        ASSERT_EQ(otro.enviar("exec UPDATE \"4613Reten\" SET nRecargo = 0 WHERE nRet = 1"), "ok 1");
    } else {
        ASSERT_EQ(otro.enviar("exec BEGIN EXCLUSIVE"), "ok 0");
    }
    const QString bloqueado = QStringLiteral("Imposible grabar en este momento.");
    g.responder(store::Cancelar, bloqueado);
    vkrtest::Clic(*w, "cmdImprimir");
    g.responder(store::Si, "¿Desea Anular el comprobante?");
    g.responder(store::Cancelar, bloqueado);
    vkrtest::Clic(*w, "CmdAnular");
    escribir("MEMonto", "2000");
    tab();
    g.responder(store::Cancelar, bloqueado);
    vkrtest::Clic(*w, "CmdModificar");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(comandos(), "01111");
    EXPECT_TRUE(QDir(salida.path()).entryList({"*.pdf"}).isEmpty());

    ASSERT_EQ(otro.enviar(vkrtest::EnServidor() ? "rollback" : "exec ROLLBACK"),
              vkrtest::EnServidor() ? "ok" : "ok 0");
    EXPECT_DOUBLE_EQ(columna("nValor", 1).toDouble(), 1000);
    EXPECT_EQ(columna("cCodComp", 1).toString(), " ");
    // Once the file is free the same window saves and prints.
    vkrtest::Clic(*w, "CmdModificar");
    EXPECT_DOUBLE_EQ(columna("nValor", 1).toDouble(), 2000);
    vkrtest::Clic(*w, "cmdImprimir");
    EXPECT_EQ(columna("cCodComp", 1).toString(), "C");
    EXPECT_EQ(impresos("crppsi2614"), 2);
}

// Tab out of "Pago en Cheque" lands on the cheque fields it opens; with 0 it goes on past them.
TEST_F(Ventana410, TabDesdeElPagoEnCheque) {
    Guion g;
    abrir();
    comprobante("00");
    llenar();
    escribir("MEPagoCh", "33");
    tab();
    EXPECT_EQ(foco(), "MEChequeGiro");
    EXPECT_EQ(c("MeFecha")->text(), "15/mar/2004");
    escribir("MEPagoCh", "0");
    enter();
    EXPECT_FALSE(c("MEChequeGiro")->isEnabled());
    EXPECT_EQ(foco(), "CmdAgregar");
    escribir("MEPagoCh", "33");
    enter();
    EXPECT_EQ(foco(), "MEChequeGiro");
}

// After Agregar the saved voucher stays on screen with its number, for the commands; a new
// number is proposed only with the fields emptied.
TEST_F(Ventana410, DespuesDeAgregarElNumeroYLosCamposVanJuntos) {
    FijarUltimo(e.db(), 1, 22);
    Guion g;
    abrir();
    comprobante("01");
    llenar();
    g.responder(store::No, "¿Desea continuar con la Impresión?");
    c<QPushButton>("CmdAgregar")->click();
    EXPECT_EQ(foco(), "mskSucursal");
    EXPECT_EQ(c("MEComp")->text(), "23");
    EXPECT_EQ(c("TxtRazonP")->text(), kRazonProveedor);

    // On to the number: the next one, and nothing of voucher 23 beside it.
    tab();
    EXPECT_EQ(c("MEComp")->text(), "24");
    EXPECT_EQ(c("TxtRazonP")->text(), "");
    EXPECT_EQ(c("MEMonto")->text(), "");
    EXPECT_FALSE(c("MECuitP")->isEnabled());
    EXPECT_EQ(comandos(), "00000");
    enter();
    EXPECT_EQ(comandos(), "10000");
    llenar("2000");
    g.responder(store::No, "¿Desea continuar con la Impresión?");
    c<QPushButton>("CmdAgregar")->click();

    // A click on Imprimir from the branch field prints the voucher shown, whose number stays.
    vkrtest::Clic(*w, "cmdImprimir");
    EXPECT_EQ(c("MEComp")->text(), "24");
    EXPECT_EQ(columna("cCodComp", NumeroRetencion(1, 24)).toString(), "C");
    EXPECT_EQ(columna("cCodComp", NumeroRetencion(1, 23)).toString(), " ");
    EXPECT_EQ(impresos("crppsi2614"), 2);
}

// Dates read as in the grid, typed as digits; the product row of concept 22 moves nothing.
TEST_F(Ventana410, FechasComoLaGrillaYNadaSeMueve) {
    Insertar(e.db(), Ejemplo(), NumeroRetencion(0, 1));
    FijarUltimo(e.db(), 0, 1);
    Guion g;
    abrir();
    comprobante("00", "1");
    EXPECT_EQ(c("MEFecRet")->text(), w->modelo()->data(w->modelo()->index(0, 1)).toString());
    EXPECT_EQ(c("MEFecRet")->text(), "15/mar/2004");
    c("MEFecRet")->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(c("MEFecRet")->text(), "15/03/2004");
    EXPECT_EQ(c("MEFecRet")->selectedText(), "15/03/2004");
    QTest::keyClicks(c("MEFecRet"), "16032004");
    tab();
    EXPECT_EQ(c("MEFecRet")->text(), "16/mar/2004");
    EXPECT_EQ(w->RetencionMostrada().fecha, QDate(2004, 3, 16));

    vkrtest::Asentar(*w);
    const QSize tamano = w->size();
    std::vector<std::pair<QString, QRect>> antes;
    for (QWidget* h : w->findChildren<QWidget*>())
        if (h->isVisible())
            antes.emplace_back(h->objectName(), QRect(h->mapTo(w.get(), QPoint()), h->size()));
    auto* concepto = c<QComboBox>("ComboCpto");
    concepto->setCurrentIndex(concepto->findData(kConceptoProduccionPrimaria));
    ASSERT_TRUE(c<QComboBox>("cboProducto")->isVisible());
    vkrtest::Asentar(*w);
    EXPECT_EQ(w->size(), tamano);
    for (const auto& [nombre, caja] : antes) {
        QWidget* h = w->findChild<QWidget*>(nombre);
        if (nombre.isEmpty() || nombre.startsWith("qt_") || !h) continue; // the window's own
        EXPECT_EQ(QRect(h->mapTo(w.get(), QPoint()), h->size()), caja) << nombre.toStdString();
    }
}

// The picture of the README, under a real X server:
//   VKR_CAPTURAS=docs QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24"
//       build/tests/tests_agent --gtest_filter='Ventana410.Captura'
TEST_F(Ventana410, Captura) {
    const QString destino = qEnvironmentVariable("VKR_CAPTURAS");
    if (destino.isEmpty()) GTEST_SKIP() << "VKR_CAPTURAS=<carpeta> genera la captura";
    {
        store::Transaction t(e.db());
        for (int i = 1; i <= 40; ++i) {
            Retencion r = Ejemplo();
            r.fecha = QDate(2004, 3, 1 + i % 28);
            r.valor = 1000 + 37.5 * i;
            r.impuesto = r.valor * 0.035;
            r.adicional = r.impuesto * 0.1;
            Insertar(e.db(), r, NumeroRetencion(0, i));
        }
        FijarUltimo(e.db(), 0, 40);
        t.commit();
    }
    Guion g;
    abrir();
    comprobante("00", "41");
    llenar("2500");
    escribir("MEPagoE", "82.5");
    tab();
    vkrtest::Asentar(*w);
    QDir().mkpath(destino);
    ASSERT_TRUE(w->grab().save(QDir(destino).filePath("frmp410.png")));
}
