// The retention listing: refused until the month's declaration was issued, the saved query with
// annulled rows blanked, the nil listing, the page range and the two printed copies.

#include "test_ddjjagente_datos.h"

#include "support/LecturaCodigos.h"

#include "agent/DeclaracionAgente.h"
#include "agent/Detalle.h"
#include "store/db/Aplicacion.h"
#include "store/print/Informe.h"
#include "store/values/Redondeo.h"
#include "support/Entorno.h"
#include "support/Guion.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace agent_test;
using agent::DatosDetalle;
using agent::ResultadoDetalle;

namespace {

// The caption passed to each print call and expected as the title of the notices it returns.
const QString kCaption = QStringLiteral("Detalle de Retenciones");

// Takes the page count from the Pages: line of pdfinfo's output, waiting up to 30 seconds. Returns
// -1 when no such line is read.
int paginasPdf(const QString& pdf) {
    QProcess p;
    p.start("pdfinfo", {pdf});
    p.waitForFinished(30000);
    for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (l.startsWith("Pages:")) return l.mid(6).trimmed().toInt();
    return -1;
}

// Each test has the agent, the listing template and printing sent to salida, but no calendar rows:
// the due date comes in through datos().
class Detalle : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(salida.isValid());
        qputenv(store::kVariableImpresoraPdf, QFile::encodeName(salida.path()));
        ASSERT_TRUE(QFile::copy(VKR_SOURCE_DIR "/reports/crppSI2612.rpt",
                                e.ruta(agent::kPlantilla612)));
        store::app().Redondeo = std::make_shared<store::clsRound>(1);
        CrearAgente(e.db());
    }
    void TearDown() override { qunsetenv(store::kVariableImpresoraPdf); }

    // The listing data for the agent. The due date 20/04/2004 is what every row of the saved query
    // shows as miFechaVenc.
    DatosDetalle datos(int ano = 2004, int mes = 3) const {
        DatosDetalle d;
        d.cuit = kAgente;
        d.ano = ano;
        d.mes = mes;
        d.razonSocial = kNombreAgente;
        d.vencimiento = QDate(2004, 4, 20);
        return d;
    }
    // Marks a declaration as issued: state 1, with the period written as month then year, e.g.
    // 32004 for 03/2004 and 22004 for 02/2004.
    void declarar(int periodo, int dependencia = 0) {
        e.db().exec("UPDATE \"4613ParAgen\" SET nCodEstR = 1, nPeriRet = ? WHERE nCuit = ? "
                    "AND nCodDpcia = ?",
                    {periodo, kAgente, dependencia});
    }
    vkrtest::Entorno e;
    QTemporaryDir salida;
};

} // namespace

TEST_F(Detalle, RechazadoSinLaDDJJDelMes) {
    RetencionesMarzo2004(e.db());
    const QDate v(2004, 4, 20);
    // Re-runs the check on each use, so every call sees the marks set just before it.
    auto falla = [&] { return agent::ValidaDetalle(e.db(), kAgenteTexto, "2004", "03", v); };
    ASSERT_TRUE(falla());
    // With nothing declared yet, the message (leading space included) points at no field.
    EXPECT_EQ(falla()->mensaje, " Primero debe emitir la DDJJ de Retenciones.");
    EXPECT_EQ(falla()->campo, agent::CampoPeriodo::Ninguno);
    // A declaration of February does not count for March, and the message changes to
    // kNoEmitioDDJJ.
    declarar(22004); // another month
    ASSERT_TRUE(falla());
    EXPECT_EQ(falla()->mensaje, agent::kNoEmitioDDJJ);
    declarar(32004, 1); // the dependency does not matter
    EXPECT_FALSE(falla());
    // The field checks come first.
    EXPECT_EQ(agent::ValidaDetalle(e.db(), kAgenteTexto, "2004", "03", QDate())->mensaje,
              "Fecha Inválida.");
    // Like the empty due date above, a wrong last CUIT digit is refused even though March is
    // declared. An empty year or month points at its own field.
    EXPECT_EQ(agent::ValidaDetalle(e.db(), "20123456787", "2004", "03", v)->mensaje,
              "C.U.I.T. Inválido.");
    EXPECT_EQ(agent::ValidaDetalle(e.db(), kAgenteTexto, "", "03", v)->campo, agent::CampoPeriodo::Ano);
    EXPECT_EQ(agent::ValidaDetalle(e.db(), kAgenteTexto, "2004", "", v)->campo, agent::CampoPeriodo::Mes);
}

TEST_F(Detalle, ConsultaConAnuladasYDepositadas) {
    RetencionesMarzo2004(e.db());
    // Four rows are saved: numbers 1 to 4 of March for dependency 0. The dependency 1 row, the
    // April row and the February row stay out.
    ASSERT_EQ(agent::GuardarConsultaDetalle(e.db(), datos()), 4);
    store::Statement st = e.db().query(
        "SELECT nRet, BcRazSoc, FecRet, nCuit3, nImpuesto, nAdicional, nValor, cNomConcepto, RI, "
        "TotalImpuestos, Adicional, Retenciones, Total, miFechaVenc, minPeriRet, nOrdenPago "
        "FROM \"Q350\"");
    QList<QVariantList> f;
    while (st.next())
        f << st.row();
    ASSERT_EQ(f.size(), 4);
    EXPECT_EQ(f[0][0].toString(), "00-000001");
    EXPECT_EQ(f[0][1].toString(), "PROVEEDOR S.R.L.");
    EXPECT_EQ(f[0][2].toString(), "05/03/2004");
    EXPECT_EQ(f[0][3].toDouble(), 30500010912.0);
    // RI is blank for the row in state C and set for the row in state B.
    EXPECT_EQ(f[0][8].toString(), "");
    EXPECT_EQ(f[1][8].toString(), "RI"); // deposited on form S.I. 2213
    EXPECT_EQ(f[2][7].toString(), "Producción primaria - Hoja verde de yerba mate");
    // The annulled one keeps its number and loses the rest.
    EXPECT_EQ(f[3][0].toString(), "00-000004");
    // Row 4, in state A, keeps its number, while the provider, date, amounts and concept are
    // blanked or zeroed.
    EXPECT_EQ(f[3][1].toString(), " Anulado  ");
    EXPECT_EQ(f[3][2].toString(), "");
    EXPECT_TRUE(f[3][3].isNull());
    EXPECT_EQ(f[3][4].toDouble(), 0.0);
    EXPECT_EQ(f[3][5].toDouble(), 0.0);
    EXPECT_TRUE(f[3][6].isNull());
    EXPECT_EQ(f[3][7].toString(), "");
    EXPECT_EQ(f[3][8].toString(), "");
    // The totals on every row leave out the annulled 300,00: taxes 30 + 45 + 50 = 125,00 and
    // additional 3 + 4,5 + 5 = 12,50. 49,50 is the tax plus additional of the state B row (45 +
    // 4,5), and 88,00 is 137,50 less 49,50.
    for (const QVariantList& r : f) {
        EXPECT_EQ(r[9].toString(), "125,00");
        EXPECT_EQ(r[10].toString(), "12,50");
        EXPECT_EQ(r[11].toString(), "49,50");
        EXPECT_EQ(r[12].toString(), "88,00");
        EXPECT_EQ(r[13].toString(), "20/04/2004");
        // The first day of the listed month.
        EXPECT_EQ(r[14].toString(), "2004-03-01");
        EXPECT_EQ(r[15].toString(), "OP00012");
    }
    // In the file the rows come in number order from the key, not from a sort held in memory:
    // a month of tens of thousands of retentions must not need memory in proportion.
    if (e.db().esServidor()) return;
    // EXPLAIN QUERY PLAN is SQLite's, hence the early return on a server. A USE TEMP B-TREE step
    // in its detail column would mean the rows are sorted in memory.
    store::Statement plan = e.db().query("EXPLAIN QUERY PLAN SELECT * FROM \"Q350\"");
    while (plan.next())
        EXPECT_FALSE(plan.value(3).toString().contains("TEMP B-TREE"))
            << plan.value(3).toString().toStdString();
}

TEST_F(Detalle, ImpresoDespuesDeLaDDJJ) {
    RetencionesMarzo2004(e.db());
    declarar(32004);
    vkrtest::Guion g;
    const ResultadoDetalle r = agent::ImprimirDetalle(e.db(), datos(), store::Impresora, kCaption);
    // On failure, the report text is printed to show why.
    ASSERT_EQ(r.estado, ResultadoDetalle::Impreso) << r.informe.texto.toStdString();
    EXPECT_FALSE(r.nulo);
    // Two files: the first copy holds the listing, and the second is the copy marked P/ Agente
    // Retención.
    ASSERT_EQ(r.archivos.size(), 2);
    const QString uno = vkrtest::TextoPdf(r.archivos[0]), dos = vkrtest::TextoPdf(r.archivos[1]);
    for (const char* t : {"DETALLE DE RETENCIONES", "20-12345678-6", "YERBATERA OBERÁ S.A.",
                          "03/2004", "00-000001", "00-000004", "Anulado", "30-50001091-2",
                          "Hoja verde de yerba mate", "RI", "125,00", "12,50", "49,50", "88,00",
                          "P/ VKR", "Página 1 de 1"})
        EXPECT_TRUE(uno.contains(QString::fromUtf8(t))) << t;
    EXPECT_FALSE(uno.contains("00-000005")); // April
    EXPECT_FALSE(uno.contains("999,00"));    // another dependency
    EXPECT_TRUE(dos.contains("P/ Agente Retención"));
    // Printing leaves no transaction open on the database.
    EXPECT_FALSE(e.db().inTransaction());
    // Printing changes nothing but the query.
    EXPECT_EQ(e.db().scalar("SELECT COUNT(*) FROM \"4613Reten\"").toInt(), 7);
}

TEST_F(Detalle, DetalleSinMovimiento) {
    // May is declared but has no retentions: the listing still prints, flagged nulo.
    declarar(52004);
    vkrtest::Guion g;
    const ResultadoDetalle r =
        agent::ImprimirDetalle(e.db(), datos(2004, 5), store::Impresora, kCaption);
    ASSERT_EQ(r.estado, ResultadoDetalle::Impreso) << r.informe.texto.toStdString();
    EXPECT_TRUE(r.nulo);
    store::Statement st =
        e.db().query("SELECT cNomConcepto, nOrdenPago, Total, nRet FROM \"Q350\"");
    ASSERT_TRUE(st.next());
    // The single row of the nil query holds placeholders: --- for the concept, an order number of
    // two spaces and five zeros, and 0,00 as total.
    EXPECT_EQ(st.toText(0), "---");
    EXPECT_EQ(st.toText(1), "  00000");
    EXPECT_EQ(st.toText(2), "0,00"); // as the full listing and the row's amounts write it
    EXPECT_FALSE(st.next());
    // One way of writing amounts on the page, and no CUIT mask without a CUIT.
    const QString texto = vkrtest::TextoPdf(r.archivos.value(0));
    EXPECT_TRUE(texto.contains("---"));
    EXPECT_TRUE(texto.contains("0,00"));
    EXPECT_FALSE(texto.contains("0.00")) << texto.toStdString();
    EXPECT_FALSE(texto.contains(QRegularExpression("(^|\\s)--(\\s|$)"))) << texto.toStdString();
}

TEST_F(Detalle, IntervaloDePaginas) {
    // Two hundred retentions, each with 30,00 tax and 3,00 additional, fill several pages.
    for (int i = 1; i <= 200; ++i)
        Agregar(e.db(), {i, "2004-03-10", 11, 1000, 3, 30, 3, "C"});
    declarar(32004);
    // An empty From means page 1, an empty To means 999, and a leading space is ignored.
    EXPECT_EQ(agent::PaginaInicial("3"), 3);
    EXPECT_EQ(agent::PaginaInicial(""), 1);
    EXPECT_EQ(agent::PaginaFinal(""), 999);
    EXPECT_EQ(agent::PaginaFinal(" 12"), 12);
    vkrtest::Guion g;
    DatosDetalle d = datos();
    // Pages 3 to the end.
    d.paginaInicial = agent::PaginaInicial("3");
    d.paginaFinal = agent::PaginaFinal("");
    const ResultadoDetalle r = agent::ImprimirDetalle(e.db(), d, store::Impresora, kCaption);
    ASSERT_EQ(r.estado, ResultadoDetalle::Impreso) << r.informe.texto.toStdString();
    ASSERT_GE(r.paginas, 5);
    ASSERT_EQ(r.archivos.size(), 2);
    // The file holds every page but the first two, while the page footers keep the full count,
    // e.g. Página 3 de N.
    EXPECT_EQ(paginasPdf(r.archivos[0]), r.paginas - 2);
    const QString texto = vkrtest::TextoPdf(r.archivos[0]);
    EXPECT_TRUE(texto.contains(QStringLiteral("Página 3 de %1").arg(r.paginas)));
    EXPECT_TRUE(texto.contains(QStringLiteral("Página %1 de %1").arg(r.paginas)));
    EXPECT_FALSE(texto.contains(QStringLiteral("Página 2 de %1").arg(r.paginas)));
    // 200 × (30,00 + 3,00) = 6.600,00, shown on the last page, which was printed.
    EXPECT_TRUE(texto.contains("6.600,00")); // the totals on the last page

    d.paginaInicial = agent::PaginaInicial("5");
    d.paginaFinal = agent::PaginaFinal("2");
    // Counts the files first, to show that an invalid range writes nothing.
    const int antes = int(QDir(salida.path()).entryList(QDir::Files).size());
    EXPECT_EQ(agent::ImprimirDetalle(e.db(), d, store::Impresora, kCaption).estado,
              ResultadoDetalle::IntervaloInvalido);
    EXPECT_EQ(QDir(salida.path()).entryList(QDir::Files).size(), antes);

    // A range that begins after the last page is said, not printed silently as nothing.
    d.paginaInicial = r.paginas + 1;
    d.paginaFinal = agent::PaginaFinal("");
    // A start past the last page gives SinPaginas for both the printer and the preview, with one
    // notice titled with the caption and no file written.
    for (const int destino : {store::Impresora, store::VentanaPrevia}) {
        const ResultadoDetalle fuera = agent::ImprimirDetalle(e.db(), d, destino, kCaption);
        EXPECT_EQ(fuera.estado, ResultadoDetalle::SinPaginas);
        const auto avisos = agent::AvisosDetalle(fuera, kCaption);
        ASSERT_EQ(avisos.size(), 1u);
        EXPECT_EQ(avisos[0].texto, "No hay páginas en ese intervalo.");
        EXPECT_EQ(avisos[0].titulo, kCaption);
    }
    EXPECT_EQ(QDir(salida.path()).entryList(QDir::Files).size(), antes);
    // Its last page alone is printed.
    d.paginaInicial = r.paginas;
    EXPECT_EQ(agent::ImprimirDetalle(e.db(), d, store::Impresora, kCaption).estado,
              ResultadoDetalle::Impreso);
}
