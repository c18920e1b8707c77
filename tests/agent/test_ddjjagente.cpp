// The agent's retention declaration: the month's amounts, the saved queries, the PDF417 content
// and payment code, the payments of the primary-production system, and the print with its mark
// (two copies read back from their PDF files, symbols decoded).

#include "test_ddjjagente_datos.h"

#include "support/LecturaCodigos.h"

#include "agent/DeclaracionAgente.h"
#include "store/db/Aplicacion.h"
#include "store/db/Database.h"
#include "store/print/Barras.h"
#include "store/print/Informe.h"
#include "store/values/Redondeo.h"
#include "store/values/Windows1252.h"
#include "support/Entorno.h"
#include "support/Guion.h"

#include <QDir>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace agent_test;
using agent::DatosDDJJ;
using agent::ResultadoDDJJ;

namespace {

// Passed as the window caption to ImprimirDDJJ and AvisosDDJJ.
const QString kCaption = QStringLiteral("DDJJ Agente de Retención");

// Positions as the agency numbers them: from 1, both ends included.
QString pos(const QString& s, int desde, int hasta) {
    // pos(s, 4, 14) is s.mid(3, 11): eleven characters, the CUIT in both the payment code and the
    // barcode content.
    return s.mid(desde - 1, hasta - desde + 1);
}

class DDJJAgente : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(salida.isValid());
        // Printing goes to PDF files in this temporary folder, which pdfs() then lists; TearDown
        // removes the variable again.
        qputenv(store::kVariableImpresoraPdf, QFile::encodeName(salida.path()));
        ASSERT_TRUE(QFile::copy(VKR_SOURCE_DIR "/reports/crppsi2611.rpt",
                                e.ruta(agent::kPlantilla611)));
        // The rounding in app() is the one the code under test reads, as RedondeoActual does
        // further down.
        store::app().Redondeo = std::make_shared<store::clsRound>(1);
        CrearAgente(e.db());
        Calendario(e.db(), 1);
    }
    void TearDown() override { qunsetenv(store::kVariableImpresoraPdf); }

    // March 2004, due 15 April 2004, 10 paid on account: the expected codes and totals below are
    // built from these values.
    DatosDDJJ datos(int ano = 2004, int mes = 3) const {
        DatosDDJJ d;
        d.cuit = kAgente;
        d.ano = ano;
        d.mes = mes;
        d.razonSocial = kNombreAgente;
        d.vencimiento = QDate(2004, 4, 15);
        d.pagoACuenta = 10;
        return d;
    }
    // Column values of the saved query, row by row.
    QList<QVariantList> filas(const QString& consulta, const QString& columnas) {
        QList<QVariantList> r;
        store::Statement st = e.db().query(QStringLiteral("SELECT %1 FROM \"%2\"").arg(columnas, consulta));
        while (st.next())
            r << st.row();
        return r;
    }
    // The mark of one dependency in 4613ParAgen: (0, 0) unmarked, and a marked month is month *
    // 10000 + year, so March 2004 is 32004.
    std::pair<int, int> marca(int dependencia = 0) {
        store::Statement st = e.db().query(
            "SELECT nCodEstR, nPeriRet FROM \"4613ParAgen\" WHERE nCuit = ? AND nCodDpcia = ?",
            {kAgente, dependencia});
        EXPECT_TRUE(st.next());
        return {int(st.toInt(0)), int(st.toInt(1))};
    }
    // Sorted by name, so the list can be compared with r.archivos in order.
    QStringList pdfs() const {
        QStringList r;
        for (const QString& n : QDir(salida.path()).entryList({"*.pdf"}, QDir::Files, QDir::Name))
            r << QDir(salida.path()).filePath(n);
        return r;
    }

    vkrtest::Entorno e;
    QTemporaryDir salida;
};

} // namespace

TEST_F(DDJJAgente, EjemploDeMarzo2004) {
    RetencionesMarzo2004(e.db());
    const agent::Montos m = agent::SumaRetenciones(e.db(), kAgente, 0, 2004, 3);
    EXPECT_DOUBLE_EQ(m.impuesto, 125.0);
    EXPECT_DOUBLE_EQ(m.adicional, 12.5);
    const double depositadas = agent::SumaDepositadas(e.db(), kAgente, 0, 2004, 3);
    EXPECT_DOUBLE_EQ(depositadas, 49.5);
    // 125 + 12.5 − 49.5 deposited − 10 on account = 78.
    EXPECT_DOUBLE_EQ(agent::TotalDDJJ(m, depositadas, 10, store::clsRound(1)), 78.0);
    EXPECT_EQ(agent::GruposDDJJ(e.db(), datos()), 2);

    ASSERT_EQ(agent::GuardarConsultaDDJJ(e.db(), datos(), store::clsRound(1)), 2);
    // Indexes below follow this list: f[5] is TotalImpuestos, f[17] cCodigoPago.
    const auto q = filas("Q320Prev", "nCodConcepto, nCantUnit, Impuesto, nValor, cNomConcepto, "
                                     "TotalImpuestos, Adicional, Retenciones, Total, TotalLetras, "
                                     "PagoACuenta, PeriodoFiscal, FechaVencimiento, Original, "
                                     "cRazSoc, nPeriRet, cNomLoc, cCodigoPago");
    ASSERT_EQ(q.size(), 2);
    EXPECT_EQ(q[0][0].toInt(), 11);
    EXPECT_DOUBLE_EQ(q[0][1].toDouble(), 3.0);
    EXPECT_DOUBLE_EQ(q[0][2].toDouble(), 75.0);
    EXPECT_DOUBLE_EQ(q[0][3].toDouble(), 2500.0);
    EXPECT_EQ(q[1][0].toInt(), 22);
    EXPECT_DOUBLE_EQ(q[1][1].toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(q[1][2].toDouble(), 50.0);
    EXPECT_DOUBLE_EQ(q[1][3].toDouble(), 12.5);
    EXPECT_EQ(q[1][4].toString(), "Producción primaria");
    // The totals and header values repeat on every row of the query, formatted with a decimal
    // comma and two places.
    for (const QVariantList& f : q) {
        EXPECT_EQ(f[5].toString(), "125,00");
        EXPECT_EQ(f[6].toString(), "12,50");
        EXPECT_EQ(f[7].toString(), "49,50");
        EXPECT_EQ(f[8].toString(), "78,00");
        EXPECT_EQ(f[9].toString(), store::ImporteEnLetras(78));
        EXPECT_EQ(f[10].toString(), "10,00");
        EXPECT_EQ(f[11].toString(), "03/2004");
        EXPECT_EQ(f[12].toString(), "15/04/2004");
        EXPECT_EQ(f[13].toString(), "Original");
        EXPECT_EQ(f[14].toString(), kNombreAgente);
        EXPECT_EQ(f[15].toInt(), 0);
        EXPECT_EQ(f[16].toString(), "Posadas");
        // The payment code: "611", the CUIT, YYYYMM, the amount in cents on 11 digits (78.00 gives
        // 00000007800), the due date as YYYYMMDD and the dependency on two digits.
        EXPECT_EQ(f[17].toString(), "611" + kAgenteTexto + "200403" + "00000007800" + "20040415" + "00");
    }
    // Q320 joins the picture row of the agent.
    e.db().exec("INSERT INTO \"PDF\" VALUES (?, ?)", {kAgente, QByteArray(1, '\0')});
    EXPECT_EQ(filas("Q320", "nCodConcepto, PDFCode").size(), 2);

    // Another dependency has its own month.
    DatosDDJJ otra = datos();
    otra.dependencia = 1;
    // Dependency 1's rows are summed apart: 999 of tax, against 125 for dependency 0.
    EXPECT_DOUBLE_EQ(agent::SumaRetenciones(e.db(), kAgente, 1, 2004, 3).impuesto, 999.0);
    EXPECT_EQ(agent::GruposDDJJ(e.db(), otra), 1);
}

TEST_F(DDJJAgente, TotalNegativoEsCero) {
    const store::clsRound r(1);
    // The total never goes below zero: 110 − 110 − 0.01 and 110 − 500 both give 0; with
    // clsRound(2) the sum 110.105 comes back as 110.1.
    EXPECT_DOUBLE_EQ(agent::TotalDDJJ({100, 10}, 110, 0.01, r), 0.0);
    EXPECT_DOUBLE_EQ(agent::TotalDDJJ({100, 10}, 0, 500, r), 0.0);
    EXPECT_DOUBLE_EQ(agent::TotalDDJJ({100, 10}, 0, 0, r), 110.0);
    EXPECT_DOUBLE_EQ(agent::TotalDDJJ({100.004, 10.001}, 0, 0, store::clsRound(2)), 110.1);
    // The form of a month paid in full says zero.
    Agregar(e.db(), {1, "2004-03-05", 11, 1000, 3, 30, 3, "B"});
    DatosDDJJ d = datos();
    d.pagoACuenta = 50;
    agent::GuardarConsultaDDJJ(e.db(), d, r);
    EXPECT_EQ(filas("Q320Prev", "Total")[0][0].toString(), "0,00");
    EXPECT_TRUE(pos(filas("Q320Prev", "cCodigoPago")[0][0].toString(), 21, 31) == "00000000000");
}

TEST_F(DDJJAgente, CodigoDePagoYContenidoPDF) {
    DatosDDJJ d = datos();
    d.dependencia = 7;
    d.original = false;
    // 1234.56 becomes 00000123456 in cents and dependency 7 becomes "07"; original does not enter
    // the payment code.
    const QString pago = agent::CodigoPagoDDJJ(d, 1234.56);
    ASSERT_EQ(pago.size(), 41);
    EXPECT_EQ(pago, "611" + kAgenteTexto + "2004" + "03" + "00000123456" + "20040415" + "07");
    // 1e10 is 10^12 cents, thirteen digits, so no code is made.
    EXPECT_TRUE(agent::CodigoPagoDDJJ(d, 1e10).isEmpty()); // eleven digits are not enough

    const agent::TotalesDDJJ t{125, 12.5, 49.5, 78};
    // The content is 298 characters, one byte each in Windows-1252: header to 61, ten blocks of 18
    // (concept 3 digits, tax in cents 11, rate in hundredths 4, so 3 gives 0300), four totals in
    // cents, paid on account in cents, and the dependency.
    const QString s = agent::ContenidoPDFDDJJ(d, {{11, 75, 3}, {22, 50, 0}}, t);
    ASSERT_EQ(s.size(), 298);
    EXPECT_EQ(store::AWindows1252(s).size(), 298);
    EXPECT_EQ(pos(s, 1, 3), "611");
    EXPECT_EQ(pos(s, 4, 14), kAgenteTexto);
    EXPECT_EQ(pos(s, 15, 18), "2004");
    EXPECT_EQ(pos(s, 19, 22), "0003"); // the month with four digits here, two in the payment code
    EXPECT_EQ(pos(s, 23, 30), "20040415");
    EXPECT_EQ(pos(s, 31, 60), kNombreAgente.leftJustified(30));
    EXPECT_EQ(pos(s, 61, 61), "1");
    EXPECT_EQ(pos(s, 62, 79), "011" "00000007500" "0300");
    EXPECT_EQ(pos(s, 80, 97), "022" "00000005000" "0000");
    // The eight unused concept blocks are zeros: 8 × 18 = 144.
    EXPECT_EQ(pos(s, 98, 241), QString(144, '0'));
    EXPECT_EQ(pos(s, 242, 285), "00000012500" "00000001250" "00000004950" "00000007800");
    EXPECT_EQ(pos(s, 286, 296), "00000001000");
    EXPECT_EQ(pos(s, 297, 298), "07");
    // A longer name is cut to its 30 places; a rate of 100 % does not fit.
    d.razonSocial = QString(40, 'X');
    EXPECT_EQ(agent::ContenidoPDFDDJJ(d, {}, t).size(), 298);
    QString motivo;
    EXPECT_TRUE(agent::ContenidoPDFDDJJ(d, {{11, 75, 100}}, t, &motivo).isEmpty());
    EXPECT_EQ(motivo, "Desbordamiento: Alícuota del concepto 011 100,00 no cabe en el formulario "
                      "(máximo 99,99).");
}

// A month whose tax does not fit the declaration's content: the message names the figure.
TEST_F(DDJJAgente, ImpuestoQueNoCabeSeNombra) {
    // Two rows of 600000000 tax make 1,200,000,000.00, more than the eleven digits of cents allow.
    for (int i = 1; i <= 2; ++i)
        Agregar(e.db(), {i, "2004-03-10", 11, 20000000000.0, 3, 600000000, 60000000, " "});
    vkrtest::Guion g;
    const ResultadoDDJJ r = agent::ImprimirDDJJ(e.db(), datos(), store::Impresora, kCaption);
    // Without a barcode nothing is printed or marked, and a single notice is shown.
    EXPECT_EQ(r.estado, ResultadoDDJJ::SinCodigoPDF);
    EXPECT_FALSE(r.marcada);
    const auto avisos = agent::AvisosDDJJ(r, kCaption);
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0].texto, "No se pudo generar Código PDF.\nDesbordamiento: Impuesto del "
                               "concepto 011 1.200.000.000,00 no cabe en el formulario (máximo "
                               "999.999.999,99).");
    EXPECT_TRUE(pdfs().isEmpty());
}

TEST_F(DDJJAgente, ValidaDDJJYCheque) {
    struct Caso {
        QString cuit, ano, mes;
        QDate vence;
        double pago;
        agent::CampoPeriodo campo;
        QString mensaje;
    };
    const QDate v(2004, 4, 15);
    // One wrong field per case; the amount check refuses −0.01 while 0 passes.
    const Caso casos[] = {
        {"20123456780", "2004", "03", v, 0, agent::CampoPeriodo::Cuit, "C.U.I.T. Inválido."},
        {kAgenteTexto, "", "03", v, 0, agent::CampoPeriodo::Ano, "Año Inválido."},
        {kAgenteTexto, "2004", "", v, 0, agent::CampoPeriodo::Mes, "Mes Inválido."},
        {kAgenteTexto, "2004", "03", QDate(), 0, agent::CampoPeriodo::Vencimiento, "Fecha Inválida."},
        {kAgenteTexto, "2004", "03", v, -0.01, agent::CampoPeriodo::Importe, "Importe incorrecto."},
        {kAgenteTexto, "2004", "03", v, 0, agent::CampoPeriodo::Ninguno, {}},
    };
    for (const Caso& c : casos) {
        const auto f = agent::ValidaDDJJ(c.cuit, c.ano, c.mes, c.vence, c.pago);
        ASSERT_EQ(bool(f), c.campo != agent::CampoPeriodo::Ninguno) << c.mensaje.toStdString();
        if (!f) continue;
        EXPECT_EQ(f->campo, c.campo);
        EXPECT_EQ(f->mensaje, c.mensaje);
    }
    // With no cheque number, LimpiaCheque empties bank, locality and cheque date; once a number is
    // set they are kept.
    DatosDDJJ d = datos();
    d.banco = "NACION";
    d.localidad = "POSADAS";
    d.fechaCheque = v;
    agent::LimpiaCheque(d);
    EXPECT_TRUE(d.banco.isEmpty() && d.localidad.isEmpty() && !d.fechaCheque.isValid());
    d.cheque = "123";
    d.banco = "NACION";
    agent::LimpiaCheque(d);
    EXPECT_EQ(d.banco, "NACION");
}

TEST_F(DDJJAgente, PagosProduccionPrimaria) {
    QTemporaryDir carpeta;
    // The other system's database, written in another case than the program asks for it.
    {
        // The file is created as produccionprimaria.MDB while the error texts name
        // ProduccionPrimaria.mdb, so it is found regardless of case.
        auto pp = store::Database::create(carpeta.filePath("produccionprimaria.MDB"), "qomtu");
        pp->exec("CREATE TABLE CUERPOP (MESPF TEXT, \"AÑOPF\" TEXT, IDCONTREM TEXT, "
                 "SBTCOSMEC DOUBLE PRECISION, SBTINGBRUT DOUBLE PRECISION)");
        const char* ins = "INSERT INTO CUERPOP VALUES (?, ?, ?, ?, 0)";
        // Each payment is raised by a tenth and rounded to cents: 45.45 gives 50.00 and 10 gives
        // 11.00, 61 in all.
        pp->exec(ins, {"3", "2004", kAgenteTexto, 45.45}); // 49.995 -> 50.00
        pp->exec(ins, {"3", "2004", kAgenteTexto, 10.0});  // 11.00
        // "03" is not the text "3", so this row is not counted, nor the April one nor the other
        // CUIT's.
        pp->exec(ins, {"03", "2004", kAgenteTexto, 1000.0});
        pp->exec(ins, {"4", "2004", kAgenteTexto, 1000.0});
        pp->exec(ins, {"3", "2004", "20999999997", 1000.0});
    }
    const agent::PagosPP r = agent::PagosProduccionPrimaria(carpeta.path(), kAgente, 3, 2004, "qomtu");
    EXPECT_DOUBLE_EQ(r.importe, 61.0);
    EXPECT_TRUE(r.estado.isEmpty());
    EXPECT_DOUBLE_EQ(agent::PagosProduccionPrimaria(carpeta.path(), kAgente, 5, 2004, "qomtu").importe, 0.0);
    EXPECT_EQ(agent::ClaveProduccionPrimaria(), "qomtu");

    // No folder: 0 and nothing to say; a missing or unreadable database: 0 and why.
    const agent::PagosPP sinCarpeta = agent::PagosProduccionPrimaria("", kAgente, 3, 2004, "qomtu");
    EXPECT_DOUBLE_EQ(sinCarpeta.importe, 0.0);
    EXPECT_TRUE(sinCarpeta.estado.isEmpty());
    QTemporaryDir vacia;
    const agent::PagosPP falta = agent::PagosProduccionPrimaria(vacia.path(), kAgente, 3, 2004, "qomtu");
    EXPECT_DOUBLE_EQ(falta.importe, 0.0);
    EXPECT_TRUE(falta.estado.startsWith("No se encontró ProduccionPrimaria.mdb")) << falta.estado.toStdString();
    // The wrong password makes the database unreadable rather than absent.
    const agent::PagosPP clave = agent::PagosProduccionPrimaria(carpeta.path(), kAgente, 3, 2004, "otra");
    EXPECT_DOUBLE_EQ(clave.importe, 0.0);
    EXPECT_TRUE(clave.estado.startsWith("No se pudo leer ProduccionPrimaria.mdb")) << clave.estado.toStdString();
    // A file with the right name but 4096 bytes of "x" is not a database, so it cannot be read.
    QFile basura(vacia.filePath("ProduccionPrimaria.mdb"));
    ASSERT_TRUE(basura.open(QIODevice::WriteOnly));
    basura.write(QByteArray(4096, 'x'));
    basura.close();
    EXPECT_TRUE(agent::PagosProduccionPrimaria(vacia.path(), kAgente, 3, 2004, "qomtu")
                    .estado.startsWith("No se pudo leer"));
}

// Printed on the printer: two copies, the PDF417 and the Code 128 read back by another
// decoder, and the month marked.
TEST_F(DDJJAgente, ImpresoEnLaImpresoraYLeidoDeVuelta) {
    RetencionesMarzo2004(e.db());
    vkrtest::Guion g;
    const ResultadoDDJJ r = agent::ImprimirDDJJ(e.db(), datos(), store::Impresora, kCaption);
    ASSERT_EQ(r.estado, ResultadoDDJJ::Impreso) << r.informe.texto.toStdString();
    EXPECT_FALSE(r.nula);
    EXPECT_TRUE(r.marcada);
    // Only dependency 0 is marked, with March 2004.
    EXPECT_EQ(marca(), std::make_pair(1, 32004));
    EXPECT_EQ(marca(1), std::make_pair(0, 0));
    ASSERT_EQ(r.archivos.size(), 2);
    EXPECT_EQ(pdfs(), r.archivos);

    // The barcode on the first page, read back by a separate decoder, must be exactly the
    // regenerated content in Windows-1252 bytes.
    const QString contenido = agent::GenerarCodigoPDFDDJJ(e.db(), datos());
    ASSERT_EQ(contenido.size(), 298);
    EXPECT_EQ(pos(contenido, 242, 285), "00000012500" "00000001250" "00000004950" "00000007800");
    const QImage pagina = vkrtest::Rasterizar(r.archivos[0]);
    ASSERT_FALSE(pagina.isNull());
    EXPECT_EQ(vkrtest::Leer(pagina, ZXing::BarcodeFormat::PDF417), store::AWindows1252(contenido));
    const QString pago = "611" + kAgenteTexto + "200403" + "00000007800" + "20040415" + "00";
    // The Code 128 holds the payment code followed by a "0".
    EXPECT_EQ(vkrtest::Leer(pagina, ZXing::BarcodeFormat::Code128), (pago + "0").toLatin1());

    // The two copies differ only by the mark at the foot: one for VKR, one for the agent.
    const QString uno = vkrtest::TextoPdf(r.archivos[0]), dos = vkrtest::TextoPdf(r.archivos[1]);
    for (const char* t : {"611", "20-12345678-6", "YERBATERA OBERÁ S.A.", "03/2004", "15/04/2004",
                          "Producción primaria", "125,00", "12,50", "49,50", "10,00", "78,00",
                          "Original", "setenta y ocho"})
        EXPECT_TRUE(uno.contains(QString::fromUtf8(t), Qt::CaseInsensitive)) << t;
    EXPECT_TRUE(uno.contains("P/ VKR"));
    EXPECT_TRUE(dos.contains("P/ Agente Retención"));
    // The picture row is the agent's, the transaction is over.
    EXPECT_EQ(e.db().scalar("SELECT nCuit FROM \"PDF\"").toDouble(), kAgente);
    EXPECT_FALSE(e.db().inTransaction());
}

TEST_F(DDJJAgente, LaVistaPreviaNuncaMarca) {
    RetencionesMarzo2004(e.db());
    vkrtest::Guion g;
    bool vista = false;
    // Intercepts the preview window; while it is open no transaction may be held, and returning 0
    // closes it.
    g.ventana([&](QObject* o) {
        vista = qobject_cast<QPrintPreviewDialog*>(o) != nullptr;
        EXPECT_FALSE(e.db().inTransaction()); // nothing held while the user looks
        return 0;
    });
    const ResultadoDDJJ r = agent::ImprimirDDJJ(e.db(), datos(), store::VentanaPrevia, kCaption);
    EXPECT_EQ(r.estado, ResultadoDDJJ::Impreso);
    EXPECT_TRUE(vista);
    // A preview neither marks the month nor writes PDF files.
    EXPECT_FALSE(r.marcada);
    EXPECT_EQ(marca(), std::make_pair(0, 0));
    EXPECT_TRUE(pdfs().isEmpty());
}

TEST_F(DDJJAgente, DeclaracionSinMovimientoMarcada) {
    vkrtest::Guion g;
    // No retentions in March: the declaration is nil but still printed and marked.
    const ResultadoDDJJ r = agent::ImprimirDDJJ(e.db(), datos(2004, 3), store::Impresora, kCaption);
    ASSERT_EQ(r.estado, ResultadoDDJJ::Impreso) << r.informe.texto.toStdString();
    EXPECT_TRUE(r.nula);
    EXPECT_TRUE(r.marcada);
    EXPECT_EQ(marca(), std::make_pair(1, 32004));
    const auto q = filas("Q320Prev", "nCodConcepto, cNomConcepto, TotalImpuestos, Total, "
                                     "TotalLetras, FechaVencimiento, PagoACuenta, cCodigoPago");
    ASSERT_EQ(q.size(), 1);
    // The nil declaration has a single row, concept 0 named "---".
    EXPECT_EQ(q[0][0].toInt(), 0);
    EXPECT_EQ(q[0][1].toString(), "---");
    // The amounts and the due date as on any other declaration, as the rows of the page show them.
    EXPECT_EQ(q[0][2].toString(), "0,00");
    EXPECT_EQ(q[0][3].toString(), "0,00");
    EXPECT_EQ(q[0][4].toString(), "Cero con cero centavos.");
    EXPECT_EQ(q[0][5].toString(), "15/04/2004");
    EXPECT_EQ(q[0][6].toString(), "0,00");
    const QString pagina = vkrtest::TextoPdf(r.archivos.value(0));
    EXPECT_TRUE(pagina.contains("15/04/2004"));
    // The page shows amounts with a decimal comma and the date with slashes.
    EXPECT_FALSE(pagina.contains("0.00"));
    EXPECT_FALSE(pagina.contains("15-04-2004"));
    // Paid on account does not enter a nil declaration.
    const QString contenido = agent::GenerarCodigoPDFDDJJ(e.db(), datos());
    // From position 62 on, 237 characters: 235 zeros for the blocks, totals and the 10 on account,
    // then dependency "00".
    EXPECT_EQ(pos(contenido, 62, 298), QString(235, '0') + "00");
    EXPECT_EQ(vkrtest::Leer(vkrtest::Rasterizar(r.archivos.value(0)), ZXing::BarcodeFormat::PDF417),
              store::AWindows1252(contenido));
    // Declaring another month moves the mark.
    ASSERT_EQ(agent::ImprimirDDJJ(e.db(), datos(2004, 4), store::Impresora, kCaption).estado,
              ResultadoDDJJ::Impreso);
    EXPECT_EQ(marca(), std::make_pair(1, 42004));
}

// The note under the table's title does not come between the column headings and the rows.
TEST_F(DDJJAgente, LaNotaNoSeparaLosTitulosDeLasFilas) {
    RetencionesMarzo2004(e.db());
    vkrtest::Guion g;
    // The report is built here step by step: saved query, barcode content, picture, then
    // ArmarInforme on template 611 and query 320, and page 0's text boxes are compared.
    agent::GuardarConsultaDDJJ(e.db(), datos(), store::RedondeoActual());
    ASSERT_FALSE(agent::GenerarCodigoPDFDDJJ(e.db(), datos()).isEmpty());
    ASSERT_TRUE(store::GuardarImagenPDF(e.db(), kAgente));
    store::PedidoInforme p;
    p.plantilla = agent::kPlantilla611;
    p.consulta = agent::kConsulta320;
    store::Documento doc;
    ASSERT_TRUE(store::ArmarInforme(p, doc).ok());
    const store::PaginaInforme pagina = doc.pagina(0);
    auto caja = [&](const QString& comienzo) {
        for (const store::Trazo& t : pagina.trazos)
            if (t.tipo == store::Trazo::Texto && t.texto.startsWith(comienzo)) return t.caja;
        ADD_FAILURE() << comienzo.toStdString();
        return QRectF();
    };
    const QRectF titulo = caja("Alícuota %"), nota = caja("Hasta diez conceptos");
    const QRectF fila = caja("Prestaciones de servicios"); // the first row, concept 11
    // The note sits above the column titles, and the first row starts where the titles end, within
    // 0.01.
    EXPECT_LE(nota.bottom(), titulo.top());
    EXPECT_NEAR(fila.top(), titulo.bottom(), 0.01);
}

TEST_F(DDJJAgente, OnceGruposNoSeImprimen) {
    // Eleven rows that form eleven groups, one more than the form takes.
    for (int i = 0; i < 11; ++i)
        Agregar(e.db(), {i + 1, "2004-03-10", 11, 100, 1.0 + i, 1.0 + i, 0.1, "C"});
    vkrtest::Guion g;
    EXPECT_EQ(agent::GruposDDJJ(e.db(), datos()), 11);
    const ResultadoDDJJ r = agent::ImprimirDDJJ(e.db(), datos(), store::Impresora, kCaption);
    // Too many concepts: nothing printed or marked, and Q320Prev is gone with the rolled-back
    // work.
    EXPECT_EQ(r.estado, ResultadoDDJJ::DemasiadosConceptos);
    EXPECT_FALSE(r.marcada);
    EXPECT_EQ(marca(), std::make_pair(0, 0));
    EXPECT_TRUE(pdfs().isEmpty());
    EXPECT_FALSE(e.db().existeQuery("Q320Prev")); // rolled back with the rest
    // Ten are printed.
    e.db().exec("DELETE FROM \"4613Reten\" WHERE nRet = 11");
    EXPECT_EQ(agent::ImprimirDDJJ(e.db(), datos(), store::Impresora, kCaption).estado,
              ResultadoDDJJ::Impreso);
}

TEST_F(DDJJAgente, ErrorDelInformeNoMarca) {
    RetencionesMarzo2004(e.db());
    // Without the template the report fails, so the declaration is reported as a print error and
    // the month stays unmarked.
    QFile::remove(e.ruta(agent::kPlantilla611));
    vkrtest::Guion g;
    const ResultadoDDJJ r = agent::ImprimirDDJJ(e.db(), datos(), store::Impresora, kCaption);
    EXPECT_EQ(r.estado, ResultadoDDJJ::ErrorImpresion);
    EXPECT_EQ(r.informe.numero, store::errinf::PlantillaNoEncontrada);
    EXPECT_FALSE(r.marcada);
    EXPECT_EQ(marca(), std::make_pair(0, 0));
}
