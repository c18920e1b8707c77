// Printing a retention: the payment code and the PDF417 content of form S.I. 2213, both forms
// printed to PDF and read back (PDF417 and Code 128 decoded, the copies' addressees), the
// preview, and the prints that must not go out.

#include "support/LecturaCodigos.h"
#include "test_retenciones_datos.h"

#include "agent/ImpresionRetenciones.h"
#include "agent/ui/ImpresionComprobante.h"
#include "store/core/Servicios.h"
#include "store/db/Aplicacion.h"
#include "store/print/Barras.h"
#include "store/print/Informe.h"
#include "store/values/Windows1252.h"
#include "support/Entorno.h"
#include "support/Guion.h"

#include <QDir>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace agent;
using namespace retenciones_test;
using vkrtest::Entorno;
using vkrtest::Guion;

namespace {

// The title passed in every request; the missing-template case checks the error box carries it.
const QString kCaption = QStringLiteral("Retenciones");

// Positions as the agency numbers them: from 1, both ends included.
QString pos(const QString& s, int desde, int hasta) {
    // Example: pos(s, 4, 14) is s.mid(3, 11), the 11 characters of the agent's CUIT.
    return s.mid(desde - 1, hasta - desde + 1);
}

// Voucher 23 of branch 1, printed as "01-000023", built from Ejemplo, so its total is 38.50.
DatosComprobante comprobante() {
    DatosComprobante d;
    d.retencion = Ejemplo();
    d.retencion.nRet = NumeroRetencion(1, 23);
    d.razonSocialAgente = kRazonAgente;
    d.nombreConcepto = QStringLiteral("Prestaciones de servicios en general");
    return d;
}

} // namespace

TEST(BarCode, DigitosDelEjemplo) {
    // Dependency 0, voucher 01-000023 of 15/03/2004, total 38.50.
    const QString digitos = DigitosBarCode(comprobante(), store::clsRound(1));
    // Prefix 613, agent CUIT, year and month, the 38.50 total in cents over 11 digits, the due
    // date ten days after 15/03/2004, the voucher number over six digits, and the dependency over
    // two.
    EXPECT_EQ(digitos, "613"
                       "20123456786"
                       "2004"
                       "03"
                       "00000003850"
                       "20040325"
                       "000023"
                       "00");
    // 3 + 11 + 4 + 2 + 11 + 8 + 6 + 2 = 47 digits.
    EXPECT_EQ(digitos.size(), 47);
    // Odd: the Code 128 step pads it to 48.
    const auto valores = store::ValoresCodigo128(
        store::SinApostrofesDobles(BarCode(comprobante(), store::clsRound(1))));
    ASSERT_TRUE(valores);
    // 48 digits pair into 24 Code C values, and three more values surround them.
    EXPECT_EQ(valores->size(), 1u + 24u + 2u);
}

TEST(CodigoPDFBoleta, CadaCampoEnSuPosicion) {
    DatosComprobante d = comprobante();
    d.retencion.dependencia = 7;
    const QString s = GenerarCodigoPDFBoleta(d, store::clsRound(1));
    // The content has a fixed width of 212, and, all of its characters fitting in Windows-1252,
    // the same number of bytes.
    ASSERT_EQ(s.size(), 212);
    EXPECT_EQ(store::AWindows1252(s).size(), 212);
    EXPECT_EQ(pos(s, 1, 3), "613");
    EXPECT_EQ(pos(s, 4, 14), "20123456786");
    EXPECT_EQ(pos(s, 15, 18), "2004");
    EXPECT_EQ(pos(s, 19, 20), "03");
    EXPECT_EQ(pos(s, 21, 28), "20040315");
    EXPECT_EQ(pos(s, 29, 36), "00000023");
    EXPECT_EQ(pos(s, 37, 66), kRazonAgente.leftJustified(30));
    EXPECT_EQ(pos(s, 67, 77), kProveedorTexto);
    EXPECT_EQ(pos(s, 78, 107), kRazonProveedor.leftJustified(30));
    EXPECT_EQ(pos(s, 108, 157), kDomicilioProveedor.leftJustified(50));
    // The concept at three digits, then the 3.50 rate as 000350 over six, and the value, tax,
    // additional and total in cents over 11 each.
    EXPECT_EQ(pos(s, 158, 160), "011");
    EXPECT_EQ(pos(s, 161, 166), "000350");
    EXPECT_EQ(pos(s, 167, 177), "00000100000");
    EXPECT_EQ(pos(s, 178, 188), "00000003500");
    EXPECT_EQ(pos(s, 189, 199), "00000000350");
    EXPECT_EQ(pos(s, 200, 210), "00000003850");
    // The dependency set to 7 above, over two digits.
    EXPECT_EQ(pos(s, 211, 212), "07");

    // A party without CUIT keeps the width; long names are cut to theirs.
    d.retencion.cuit3 = 0;
    d.retencion.razonSocial = QStringLiteral("COOPERATIVA AGRÍCOLA ÑANDÚ DE LA ZONA CENTRO");
    d.retencion.domicilio = QString(60, QLatin1Char('X'));
    const QString t = GenerarCodigoPDFBoleta(d, store::clsRound(1));
    ASSERT_EQ(t.size(), 212);
    EXPECT_EQ(pos(t, 67, 77), "00000000000");
    // The name is cut to 30 characters, trailing space included; the accented letters count as one
    // position each.
    EXPECT_EQ(pos(t, 78, 107), "COOPERATIVA AGRÍCOLA ÑANDÚ DE ");
    EXPECT_EQ(pos(t, 158, 160), "011");

    // An amount per tonne of 10,000.00 does not fit its six digits: the field and the value are
    // named.
    d.retencion.concepto = kConceptoProduccionPrimaria;
    d.retencion.cantUnit = 10000;
    try {
        GenerarCodigoPDFBoleta(d, store::clsRound(1));
        // Reached only if no exception was thrown.
        ADD_FAILURE() << "se esperaba un desborde";
    } catch (const Desborde& x) {
        EXPECT_EQ(x.texto, "Desbordamiento: Importe por Tn. 10.000,00 no cabe en el formulario "
                           "(máximo 9.999,99).");
    }
}

TEST(ProductoImpreso, CodigoDeCuatroCifrasYNombre) {
    DatosComprobante d = comprobante();
    // Concept 11 with no product gives an empty text.
    EXPECT_EQ(TextoProductoDe(d), "");
    d.retencion.concepto = kConceptoProduccionPrimaria;
    d.retencion.producto = 4;
    d.descripcionProducto = QStringLiteral("Té elaborado");
    // The product code is padded to four digits and joined to its description with " - ".
    EXPECT_EQ(TextoProductoDe(d), "0004 - Té elaborado");
}

namespace {

// Each test prints through the PDF printer into its own temporary folder, with both form templates
// copied into the environment and the agent and supplier already stored.
class ImpresionRetencion : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(salida.isValid());
        // The variable sends printer output to the temporary folder, so copies can be counted and
        // read back.
        qputenv(store::kVariableImpresoraPdf, QFile::encodeName(salida.path()));
        // A template that cannot be copied stops the test here.
        for (const QString& p : {kPlantillaSI2213, kPlantillaSI2214})
            ASSERT_TRUE(QFile::copy(QStringLiteral(VKR_SOURCE_DIR "/reports/") + p, e.ruta(p)));
        CrearAgente(e.db());
        CrearProveedor(e.db());
    }
    // Unset so that later tests do not print into a folder that no longer exists.
    void TearDown() override { qunsetenv(store::kVariableImpresoraPdf); }

    // Sorted by name; the tests take the i-th file as the i-th copy and match it to the i-th
    // addressee.
    QStringList pdfs() const {
        QStringList r;
        for (const QString& n : QDir(salida.path()).entryList({"*.pdf"}, QDir::Files, QDir::Name))
            r << QDir(salida.path()).filePath(n);
        return r;
    }
    // Always agent kAgente at dependency 0, to the printer unless another destination is given.
    PedidoComprobante pedido(qint64 nRet, int destino = store::Impresora) {
        return {kAgente, 0, nRet, destino, kCaption};
    }

    Entorno e;
    QTemporaryDir salida;
    const store::clsRound redondeo{1};
};

} // namespace

TEST_F(ImpresionRetencion, FormularioSI2213TresEjemplaresQueSeLeen) {
    store::Database& db = e.db();
    // The voucher with a payment, stored as 01-000023 in state " ".
    Insertar(db, ConPago(), NumeroRetencion(1, 23));
    // A script with no answers: any message box would show up in mostrados().
    Guion g;
    const ResultadoComprobante r = ImprimirComprobante(db, pedido(NumeroRetencion(1, 23)), redondeo);
    ASSERT_TRUE(r.impreso);
    EXPECT_EQ(r.formulario, Formulario::SI2213);
    EXPECT_EQ(r.copias, 3);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_TRUE(g.mostrados().empty());

    // The expected codes are rebuilt from the stored voucher, so they reflect what was read from
    // the database, not the in-memory Retencion.
    const auto d = LeerComprobante(db, kAgente, 0, NumeroRetencion(1, 23));
    ASSERT_TRUE(d);
    const QByteArray contenido = store::AWindows1252(GenerarCodigoPDFBoleta(*d, redondeo));
    ASSERT_EQ(contenido.size(), 212);
    const QString digitos = DigitosBarCode(*d, redondeo);

    const QStringList archivos = pdfs();
    ASSERT_EQ(archivos.size(), 3);
    const QStringList destinatarios = DestinatariosSI2213();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(archivos[i].toStdString());
        const QImage pagina = vkrtest::Rasterizar(archivos[i]);
        ASSERT_FALSE(pagina.isNull());
        EXPECT_EQ(vkrtest::Leer(pagina, ZXing::BarcodeFormat::PDF417), contenido);
        // The decoded Code 128 ends in an extra "0", the pad that brings the 47 digits to 48.
        EXPECT_EQ(vkrtest::Leer(pagina, ZXing::BarcodeFormat::Code128), (digitos + "0").toLatin1());
        const QString texto = vkrtest::TextoPdf(archivos[i]);
        EXPECT_TRUE(texto.contains(destinatarios[i]));
        EXPECT_TRUE(texto.contains("01-000023"));
        EXPECT_TRUE(texto.contains("20-12345678-6"));
        EXPECT_TRUE(texto.contains(kRazonProveedor));
        EXPECT_TRUE(texto.contains("38,50"));
        EXPECT_TRUE(texto.contains("25/03/2004")); // due date
        EXPECT_TRUE(texto.contains(digitos));
        // The tax of the agent's regime, as its declaration 611 and listing 2612 head it.
        EXPECT_TRUE(texto.contains("Impuesto sobre los Ingresos Brutos - S.I. 2213"));
        // No other tax's heading may appear on these forms.
        EXPECT_FALSE(texto.contains("Salud"));
    }
    // The voucher's state is the window's business, not the print's.
    EXPECT_EQ(db.scalar("SELECT cCodComp FROM \"4613Reten\"").toString(), " ");
    // After printing, the "PDF" table holds the agent's CUIT.
    EXPECT_EQ(db.scalar("SELECT nCuit FROM \"PDF\"").toDouble(), kAgente);
    EXPECT_TRUE(db.existeQuery(kConsultaSI2213));
}

TEST_F(ImpresionRetencion, ComprobanteSI2214DosEjemplaresYProducto) {
    store::Database& db = e.db();
    Retencion r = Ejemplo();
    r.concepto = kConceptoProduccionPrimaria;
    r.producto = 4;
    // Tax 50.00 plus additional 5.00 make the 55.00 checked below in figures and in words.
    r.valor = 12.5;
    r.cantUnit = 4;
    r.impuesto = 50;
    r.adicional = 5;
    Insertar(db, r, NumeroRetencion(0, 7));
    Guion g;
    // The request passes 7 directly, so with branch 0 NumeroRetencion(0, 7) has to equal 7.
    const ResultadoComprobante res = ImprimirComprobante(db, pedido(7), redondeo);
    ASSERT_TRUE(res.impreso);
    EXPECT_EQ(res.formulario, Formulario::SI2214);
    const QStringList archivos = pdfs();
    ASSERT_EQ(archivos.size(), 2);
    const QStringList destinatarios = DestinatariosSI2214();
    for (int i = 0; i < 2; ++i) {
        const QString texto = vkrtest::TextoPdf(archivos[i]);
        EXPECT_TRUE(texto.contains(destinatarios[i])) << texto.toStdString();
        EXPECT_TRUE(texto.contains("00-000007"));
        EXPECT_TRUE(texto.contains("0004 - Té elaborado"));
        EXPECT_TRUE(texto.contains("55,00"));
        EXPECT_TRUE(texto.contains(store::ImporteEnLetras(55).left(20)));
        EXPECT_TRUE(texto.contains("Impuesto sobre los Ingresos Brutos - S.I. 2214"));
        EXPECT_FALSE(texto.contains("Salud"));
    }
    EXPECT_TRUE(db.existeQuery(kConsultaSI2214));
}

TEST_F(ImpresionRetencion, VistaPreviaUnEjemplarSinCambiarNada) {
    store::Database& db = e.db();
    // State "B", which the preview must leave untouched.
    Insertar(db, ConPago(), NumeroRetencion(1, 23), QStringLiteral("B"));
    Guion g;
    int paginas = -1;
    // Called instead of showing the preview; returning at once is what lets ImprimirComprobante
    // finish.
    g.ventana([&](QObject* o) {
        auto* dialogo = qobject_cast<QPrintPreviewDialog*>(o);
        EXPECT_TRUE(dialogo);
        if (dialogo) {
            EXPECT_EQ(dialogo->windowTitle(), kTituloSI2213);
        }
        // The transaction ended before the preview waits for the user.
        EXPECT_FALSE(db.inTransaction());
        // Only marks that the callback ran.
        paginas = 1;
        return 0;
    });
    const ResultadoComprobante r =
        ImprimirComprobante(db, pedido(NumeroRetencion(1, 23), store::VentanaPrevia), redondeo);
    EXPECT_TRUE(r.impreso);
    EXPECT_EQ(r.copias, 1);
    EXPECT_EQ(paginas, 1);
    // A preview writes no file.
    EXPECT_TRUE(pdfs().isEmpty());
    EXPECT_EQ(db.scalar("SELECT cCodComp FROM \"4613Reten\"").toString(), "B");
}

TEST_F(ImpresionRetencion, LoQueNoDebeSalir) {
    store::Database& db = e.db();
    // Annulled: not printed.
    Insertar(db, ConPago(), 5, QStringLiteral("A"));
    Guion g;
    g.responder(store::Aceptar, QStringLiteral("No Existe el Comprobante o se encuentra anulado."));
    EXPECT_FALSE(ImprimirComprobante(db, pedido(5), redondeo).impreso);

    // A value the PDF417 content cannot hold: the message of the content, naming the field and
    // the value, nothing printed, nothing of the print kept.
    Retencion r = ConPago();
    r.concepto = kConceptoProduccionPrimaria;
    r.producto = 4;
    r.cantUnit = 10000;
    // The request later in this case asks for voucher 6, so this row is found and fails only when
    // the PDF417 content is built.
    Insertar(db, r, 6);
    g.responder(store::Aceptar,
                QStringLiteral("Error 6\nDesbordamiento: Importe por Tn. 10.000,00 no cabe en el "
                               "formulario (máximo 9.999,99).\n=> GenerarCodigoPDFBoleta"));
    EXPECT_FALSE(ImprimirComprobante(db, pedido(6), redondeo).impreso);
    // The form's query is not left in the database after the failed print.
    EXPECT_FALSE(db.existeQuery(kConsultaSI2213));

    // A total the payment code cannot hold (an imported voucher): the voucher prints without it,
    // and the message names the total.
    r = Ejemplo();
    // 11,999,999,880 + 1,199,999,988 = 13,199,999,868, above the 999,999,999.99 the payment code
    // can hold, yet the content, which has 11 digits for the total, still accepts it.
    r.impuesto = 11999999880;
    r.adicional = 1199999988;
    Insertar(db, r, 7);
    g.responder(store::Aceptar,
                QStringLiteral("Error No. 6\nDesbordamiento: Total 13.199.999.868,00 no cabe en el "
                               "formulario (máximo 999.999.999,99).\n«BarCode»"));
    EXPECT_TRUE(ImprimirComprobante(db, pedido(7), redondeo).impreso);
    // Cleared so the missing-template case below can expect no files at all.
    for (const QString& f : pdfs())
        QFile::remove(f);

    // Another agent's voucher number is not this agent's.
    CrearAgente(db, kOtroAgente, 0, kRazonOtroAgente);
    // Stored under the other agent; the request is for kAgente, so number 8 is not found.
    Insertar(db, ConPago(kOtroAgente), 8);
    g.responder(store::Aceptar, QStringLiteral("No Existe el Comprobante o se encuentra anulado."));
    EXPECT_FALSE(ImprimirComprobante(db, pedido(8), redondeo).impreso);

    // A missing template: the engine's message, no further copy.
    Insertar(db, ConPago(), 9);
    // Removing the SI 2213 template makes the print engine fail on the first copy.
    QFile::remove(e.ruta(kPlantillaSI2213));
    g.responder([](const store::CajaMensaje& m) {
        EXPECT_TRUE(m.texto.startsWith("Error de impresión.\nError Número: 20001\n"));
        EXPECT_EQ(m.titulo, kCaption);
        EXPECT_EQ(m.icono, store::Icono::Critico);
        return int(store::Aceptar);
    });
    EXPECT_FALSE(ImprimirComprobante(db, pedido(9), redondeo).impreso);
    // The failure leaves no copy behind, and no transaction stays open.
    EXPECT_TRUE(pdfs().isEmpty());
    EXPECT_FALSE(db.inTransaction());
}

// The pictures of the README: the first copy of each form.
//   VKR_CAPTURAS=docs build/tests/tests_agent --gtest_filter='CapturasRetenciones.*'
TEST(CapturasRetenciones, Formularios) {
    const QString destino = qEnvironmentVariable("VKR_CAPTURAS");
    // Without the variable the test is skipped, so normal runs write no pictures.
    if (destino.isEmpty()) GTEST_SKIP() << "VKR_CAPTURAS=<carpeta> genera las capturas";
    // A subclass of the fixture run by hand, to reuse its SetUp and TearDown outside gtest's own
    // runner.
    struct Captura : ImpresionRetencion {
        void TestBody() override {
            Retencion r = ConPago();
            Insertar(e.db(), r, NumeroRetencion(1, 23));
            r = Ejemplo();
            r.concepto = kConceptoProduccionPrimaria;
            r.producto = 4;
            r.valor = 12.5;
            r.cantUnit = 4;
            r.impuesto = 50;
            r.adicional = 5;
            r.tipoOrden = QStringLiteral("OC");
            r.numeroOrden = QStringLiteral("00042");
            Insertar(e.db(), r, NumeroRetencion(1, 24));
            // The target folder is created if it does not exist.
            QDir().mkpath(destino_);
            struct Caso {
                qint64 nRet;
                const char* nombre;
            };
            for (const Caso& c : {Caso{NumeroRetencion(1, 23), "formulario-si2213"},
                                  Caso{NumeroRetencion(1, 24), "comprobante-si2214"}}) {
                // Earlier output is removed so the first file is this form's first copy.
                for (const QString& f : pdfs()) QFile::remove(f);
                Guion g;
                ASSERT_TRUE(ImprimirComprobante(e.db(), pedido(c.nRet), redondeo).impreso);
                const QImage pagina = vkrtest::Rasterizar(pdfs().value(0), 1, 100);
                ASSERT_FALSE(pagina.isNull());
                ASSERT_TRUE(pagina.save(QDir(destino_).filePath(QString::fromLatin1(c.nombre) +
                                                                ".png")));
            }
        }
        QString destino_;
        // SetUp and TearDown are protected; these wrappers let the code below call them.
        void preparar() { SetUp(); }
        void terminar() { TearDown(); }
    } c;
    c.destino_ = destino;
    c.preparar();
    // Setup, body and teardown in that order, as gtest would run them.
    c.TestBody();
    c.terminar();
}
