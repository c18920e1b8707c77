// The agent's forms from the tool: the 611 whose symbols decode and whose print marks the month,
// the listing refused before that mark and printed after it, the page range; and a record held
// by another station: three retries, then one line.

#include "agent/test_ddjjagente_datos.h"
#include "cli/Vkr.h"
#include "support/LecturaCodigos.h"
#include "support/Par.h"

#include "agent/DeclaracionAgente.h"
#include "agent/Detalle.h"
#include "exchange/DatosFijos.h"
#include "store/db/Configuracion.h"
#include "store/values/Windows1252.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <csignal>

using namespace vkrcli;

namespace {

class VkrAgente : public Vkr_ {
protected:
    void SetUp() override {
        for (const QString& p : {agent::kPlantilla611, agent::kPlantilla612})
            ASSERT_TRUE(QFile::copy(QStringLiteral(VKR_SOURCE_DIR "/reports/") + p, e.ruta(p)));
        agent_test::CrearAgente(e.db());
        agent_test::RetencionesMarzo2004(e.db());
        agent_test::Calendario(e.db(), 1);                // the declaration's due date
        agent_test::Calendario(e.db(), 8, "2004-04-20");  // the listing's
    }
    Corrida imprimir(const QString& formulario, const QString& pdf, const QStringList& mas = {}) {
        return Vkr(programa(), QStringList{"imprimir", formulario, "--cuit", "20-12345678-6",
                                           "--dependencia", "0", "--periodo", "03/2004", "--pdf",
                                           pdf, "--base", base()} +
                                   mas);
    }
    std::pair<int, int> marca() {
        store::Statement st = e.db().query(
            "SELECT nCodEstR, nPeriRet FROM \"4613ParAgen\" WHERE nCuit = ? AND nCodDpcia = 0",
            {agent_test::kAgente});
        EXPECT_TRUE(st.next());
        return {int(st.toInt(0)), int(st.toInt(1))};
    }
    QTemporaryDir salida;
};

} // namespace

// The listing is refused until the 611 is printed; the 611's symbols decode to what the rules
// compute; afterwards the listing prints both copies.
TEST_F(VkrAgente, ListadoRechazadoHastaImprimirLa611) {
    const QString listado = salida.filePath("listado.pdf");
    const Corrida antes = imprimir("listado", listado);
    EXPECT_EQ(antes.estado, 1);
    EXPECT_EQ(antes.lineasDeError(), QStringList{"Primero debe emitir la DDJJ de Retenciones."})
        << antes.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(listado));

    const QString f611 = salida.filePath("f611.pdf");
    const Corrida c = imprimir("611", f611, {"--pago-a-cuenta", "10,00", "--json"});
    ASSERT_EQ(c.estado, 0) << c.error.toStdString();
    const QJsonObject o = c.json();
    const QJsonArray archivos = o.value("archivos").toArray();
    ASSERT_EQ(archivos.size(), 2);
    EXPECT_EQ(archivos.at(0).toString(), f611);
    EXPECT_EQ(archivos.at(1).toString(), salida.filePath("f611-2.pdf"));
    EXPECT_TRUE(o.value("marcada").toBool());
    EXPECT_FALSE(o.value("nula").toBool());
    EXPECT_EQ(marca(), std::make_pair(1, 32004));

    // The content the rules build from the query the tool left behind.
    agent::DatosDDJJ d;
    d.cuit = agent_test::kAgente;
    d.ano = 2004;
    d.mes = 3;
    d.razonSocial = agent_test::kNombreAgente;
    d.vencimiento = QDate(2004, 4, 15);
    d.pagoACuenta = 10;
    const QString contenido = agent::GenerarCodigoPDFDDJJ(e.db(), d);
    ASSERT_EQ(contenido.size(), 298);
    EXPECT_EQ(contenido.mid(241, 44), "00000012500" "00000001250" "00000004950" "00000007800");
    const QByteArray pago = "611" "20123456786" "200403" "00000007800" "20040415" "00";
    ASSERT_EQ(pago.size(), 41);
    for (const auto& a : archivos) {
        SCOPED_TRACE(a.toString().toStdString());
        const QImage pagina = vkrtest::Rasterizar(a.toString());
        ASSERT_FALSE(pagina.isNull());
        EXPECT_EQ(vkrtest::Leer(pagina, ZXing::BarcodeFormat::PDF417), store::AWindows1252(contenido));
        EXPECT_EQ(vkrtest::Leer(pagina, ZXing::BarcodeFormat::Code128), pago + "0");
    }
    EXPECT_TRUE(vkrtest::TextoPdf(archivos.at(0).toString()).contains("P/ VKR"));
    EXPECT_TRUE(vkrtest::TextoPdf(archivos.at(1).toString()).contains("P/ Agente Retención"));

    const Corrida despues = imprimir("listado", listado, {"--json"});
    ASSERT_EQ(despues.estado, 0) << despues.error.toStdString();
    const QJsonArray hojas = despues.json().value("archivos").toArray();
    ASSERT_EQ(hojas.size(), 2);
    const QString uno = vkrtest::TextoPdf(listado);
    for (const char* t : {"DETALLE DE RETENCIONES", "YERBATERA OBERÁ S.A.", "00-000004", "Anulado",
                          "88,00", "P/ VKR"})
        EXPECT_TRUE(uno.contains(QString::fromUtf8(t))) << t;
    EXPECT_TRUE(vkrtest::TextoPdf(hojas.at(1).toString()).contains("P/ Agente Retención"));
}

// What the tool refuses and how it says so: an inverted page range (1, the rules' message on
// one line, nothing written), a page that is not a number (2), a month the calendar has no due
// date for (1), an unknown agent (1), the 601 (not yet).
TEST_F(VkrAgente, RechazosDeLaDeclaracionYDelListado) {
    e.db().exec("UPDATE \"4613ParAgen\" SET nCodEstR = 1, nPeriRet = 32004");
    const QString pdf = salida.filePath("x.pdf");
    const Corrida rango = imprimir("listado", pdf, {"--desde", "5", "--hasta", "2"});
    EXPECT_EQ(rango.estado, 1);
    EXPECT_EQ(rango.lineasDeError(),
              QStringList{"Error de impresión 25000: Intervalo de páginas inválido."})
        << rango.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pdf));
    // A range that begins after the last page prints nothing, and says so.
    const Corrida despues = imprimir("listado", pdf, {"--desde", "50"});
    EXPECT_EQ(despues.estado, 1);
    EXPECT_EQ(despues.lineasDeError(),
              QStringList{"vkr imprimir: No hay páginas en ese intervalo."})
        << despues.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_EQ(imprimir("listado", pdf, {"--desde", "tres"}).estado, 2);
    EXPECT_EQ(imprimir("611", pdf, {"--pago-a-cuenta", "-1"}).estado, 2);

    const Corrida sinVencimiento =
        Vkr(programa(), {"imprimir", "611", "--cuit", "20123456786", "--dependencia", "0",
                         "--periodo", "05/2004", "--pdf", pdf, "--base", base()});
    EXPECT_EQ(sinVencimiento.estado, 1);
    EXPECT_EQ(sinVencimiento.lineasDeError(),
              QStringList{"Fecha Inválida. El calendario no tiene vencimiento para 05/2004."})
        << sinVencimiento.error.toStdString();
    const Corrida otro =
        Vkr(programa(), {"imprimir", "611", "--cuit", "20123456786", "--dependencia", "7",
                         "--periodo", "03/2004", "--pdf", pdf, "--base", base()});
    EXPECT_EQ(otro.estado, 1);
    EXPECT_TRUE(otro.error.contains("Contribuyente no encontrado")) << otro.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_EQ(marca(), std::make_pair(1, 32004));
}

// A table another station holds: the tool retries three times, then gives the table up with one
// line on standard error and the database status; the table keeps its rows.
TEST_F(Vkr_, TablaBloqueadaTresReintentosYUnaLinea) {
    QTemporaryDir d;
    const QString transf = d.filePath("TRANSF.MDB");
    ASSERT_GT(exchange::CrearArchivoTransferencia(transf, QStringLiteral(VKR_DATA_DIR)), 0);
    {
        auto t = store::Database::open(transf, QString());
        for (const exchange::TablaFija& f : exchange::TablasFijas())
            if (f.origen != QLatin1String("3852Loca") && exchange::HayTabla(*t, f.origen))
                t->exec(QStringLiteral("DROP TABLE %1").arg(store::Database::quoteId(f.origen)));
    }
    const qint64 localidades = Filas(e.db(), "4613Loca");
    vkrtest::Par otro(base(), store::ClaveBase());
    ASSERT_EQ(otro.apertura(), "ready");
    ASSERT_TRUE(otro.enviar("begin").startsWith("ok"));
    ASSERT_TRUE(otro.enviar("exec UPDATE \"4613Loca\" SET cNomLoc = cNomLoc").startsWith("ok"));

    const Corrida c = Vkr(programa(), {"datos-fijos", d.path(), "--base", base(), "--json"});
    EXPECT_EQ(c.estado, 3);
    EXPECT_EQ(c.lineasDeError(), QStringList{"Atención: Imposible grabar en este momento. Se "
                                           "reintentó 3 veces; se abandona."})
        << c.error.toStdString();
    const QJsonArray tablas = c.json().value("tablas").toArray();
    ASSERT_EQ(tablas.size(), 1);
    EXPECT_TRUE(tablas.at(0).toObject().value("abandonada").toBool());

    ASSERT_TRUE(otro.enviar("rollback").startsWith("ok"));
    EXPECT_EQ(Filas(e.db(), "4613Loca"), localidades);
    // Once the station lets go, the same update goes through.
    const Corrida luego = Vkr(programa(), {"datos-fijos", d.path(), "--base", base()});
    EXPECT_EQ(luego.estado, 0) << luego.error.toStdString();
    EXPECT_TRUE(luego.salida.startsWith("4613Loca: "));
}

// A print killed once its PDFs are made leaves their folder, with the taxpayer's data, in the
// temporary folder: the next print removes it; SIGTERM takes it away at once. A 611 killed before
// its copies reach the clerk leaves the month undeclared. The copies get the mode of any file the
// user makes; a copy replaced keeps its own.
TEST_F(VkrAgente, ImpresionDetenidaNoDejaNadaNiDeclaraElMes) {
    QTemporaryDir temporal; // the tool's temporary folder
    auto deImpresion = [&] {
        return QDir(temporal.path()).entryList({"vkr-imprimir-*"}, QDir::Dirs | QDir::Hidden);
    };
    const Umask u(027);
    auto correr = [&](const QString& formulario, const QString& pdf, const QStringList& mas,
                      const char* parada, int senal) {
        QProcess p;
        Preparar(p, programa(),
                 QStringList{"imprimir", formulario, "--cuit", "20123456786", "--dependencia", "0",
                             "--periodo", "03/2004", "--pdf", pdf, "--base", base()} +
                     mas);
        Entorno(p, QStringLiteral("TMPDIR"), temporal.path());
        if (!parada) {
            p.start();
            p.closeWriteChannel();
            return Terminar(p);
        }
        EXPECT_TRUE(HastaLaParada(p, parada)) << p.readAllStandardError().toStdString();
        const QStringList carpetas = deImpresion();
        EXPECT_EQ(carpetas.size(), 1);
        EXPECT_TRUE(
            carpetas.value(0).startsWith(QStringLiteral("vkr-imprimir-%1-").arg(p.processId())));
        EXPECT_EQ(QDir(temporal.filePath(carpetas.value(0))).entryList(QDir::Files).size(), 2);
        ::kill(pid_t(p.processId()), senal);
        ::kill(pid_t(p.processId()), SIGCONT);
        return Terminar(p);
    };

    const QString f611 = salida.filePath("f611.pdf");
    const Corrida matada = correr("611", f611, {"--pago-a-cuenta", "10,00"}, "impreso", SIGKILL);
    EXPECT_EQ(matada.estado, -1);
    EXPECT_EQ(marca(), std::make_pair(0, 0));
    EXPECT_EQ(Contenido(salida.path()), QStringList());
    EXPECT_EQ(deImpresion().size(), 1); // SIGKILL cannot be caught

    const Corrida c = correr("611", f611, {"--pago-a-cuenta", "10,00"}, nullptr, 0);
    ASSERT_EQ(c.estado, 0) << c.error.toStdString();
    EXPECT_EQ(marca(), std::make_pair(1, 32004));
    EXPECT_EQ(deImpresion(), QStringList());
    EXPECT_EQ(Contenido(salida.path()), (QStringList{"f611-2.pdf", "f611.pdf"}));
    EXPECT_EQ(Modo(f611), 0640u);

    const QString listado = salida.filePath("listado.pdf");
    const Corrida terminada = correr("listado", listado, {}, "impreso", SIGTERM);
    EXPECT_EQ(terminada.estado, -1);
    EXPECT_EQ(deImpresion(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(listado));

    ASSERT_TRUE(QFile::copy(f611, listado));
    ASSERT_EQ(::chmod(QFile::encodeName(listado).constData(), 0604), 0);
    ASSERT_EQ(correr("listado", listado, {}, nullptr, 0).estado, 0);
    EXPECT_EQ(Modo(listado), 0604u);
    EXPECT_EQ(Modo(salida.filePath("listado-2.pdf")), 0640u);
    EXPECT_TRUE(vkrtest::TextoPdf(listado).contains("DETALLE DE RETENCIONES"));
}
