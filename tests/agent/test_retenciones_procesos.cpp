// Several workstations at once, as real processes on one database: four adding retentions
// for the same agent and branch as fast as they can (eight on a server), and two printing payment forms for two
// agents. With VKR_RETENCIONES_LARGO=1 the long form runs (1,000 retentions per workstation,
// 200 forms per workstation); the figures go to the test's output.

#include "support/LecturaCodigos.h"
#include "test_retenciones_datos.h"

#include "agent/ImpresionRetenciones.h"
#include "store/db/Aplicacion.h"
#include "store/db/Configuracion.h"
#include "store/values/Windows1252.h"
#include "support/Entorno.h"
#include "support/Servidor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace agent;
using namespace retenciones_test;

namespace {

// Any non-empty value of the variable selects the long form, not only "1".
bool Largo() {
    return !qEnvironmentVariableIsEmpty("VKR_RETENCIONES_LARGO");
}

// One worker process per workstation. The constructor launches it and hands over the password,
// esperar collects its whole stdout once it ends, and lineas picks out the lines of one kind.
class Puesto {
public:
    Puesto(const QString& programa, const QString& base, const QStringList& argumentos,
           const QString& carpetaPdf = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Only printing workstations get a PDF folder, and each gets its own, so the forms of each
        // agent can be counted and read apart.
        if (!carpetaPdf.isEmpty()) env.insert(QStringLiteral("VKR_IMPRESORA_PDF"), carpetaPdf);
        proceso_.setProcessEnvironment(env);
        // The worker's stderr goes straight to the test's stderr, so stdout carries only the lines
        // that lineas parses.
        proceso_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proceso_.start(QStringLiteral(VKR_TRABAJADOR_RETENCIONES),
                       QStringList{programa, base} + argumentos);
        proceso_.waitForStarted(10000);
        // Delivered now: a buffered password would start the workstations one after another.
        proceso_.write(store::ClaveBase().toUtf8() + '\n');
        proceso_.waitForBytesWritten(10000);
    }
    // Waits for the end; false when it did not end well.
    bool esperar() {
        // The thirty-minute limit leaves room for the long form. On timeout it returns false
        // without reading, so lineas then finds nothing.
        if (!proceso_.waitForFinished(30 * 60 * 1000)) return false;
        // Output is read only after the process ends, all at once. SkipEmptyParts drops the empty
        // piece after the final newline.
        lineas_ = QString::fromUtf8(proceso_.readAllStandardOutput()).split(QLatin1Char('\n'),
                                                                            Qt::SkipEmptyParts);
        // A crash fails the first test. Exit codes 2 (bad arguments) and 3 (database not opened)
        // fail the second.
        return proceso_.exitStatus() == QProcess::NormalExit && proceso_.exitCode() == 0;
    }
    // Returns what follows "clase ", so "alta 42" with clase "alta" gives "42". The space in the
    // prefix keeps a line such as "altas ..." from matching.
    QStringList lineas(const QString& clase) const {
        QStringList r;
        for (const QString& l : lineas_)
            if (l.startsWith(clase + QLatin1Char(' '))) r << l.mid(clase.size() + 1);
        return r;
    }

private:
    QProcess proceso_;
    QStringList lineas_;
};

// Must match the worker's "msg" line exactly: title and text joined by "|", with line breaks
// written as a literal backslash-n, hence the "\\n" here.
const QString kDuplicada = QStringLiteral("Atención|La información ya existe o fue dada de alta "
                                          "por otro usuario.\\nImposible terminar transacción.");
// The busy-database message; the worker answers it with Retry, so each one is a retry, not a
// refusal.
const QString kBloqueada = QStringLiteral("Atención|Imposible grabar en este momento.");

} // namespace

// Each clerk takes up to 20 ms between the proposal and the save, so that proposals do go stale.
// A server is meant for more stations than a shared file: eight there.
TEST(ProcesosRetenciones, VariosPuestosNumeranSinRepetirNiSaltear) {
    vkrtest::Entorno e;
    CrearAgente(e.db());
    const int n = Largo() ? 1000 : 100;
    const int sucursal = 3;
    const int cuantos = vkrtest::EnServidor() ? 8 : 4;

    QElapsedTimer reloj;
    reloj.start();
    std::vector<std::unique_ptr<Puesto>> puestos;
    // Every process is started before any is awaited, so they contend at once; the clock includes
    // their start-up.
    for (int i = 0; i < cuantos; ++i)
        puestos.push_back(std::make_unique<Puesto>(
            e.carpeta(), e.archivoBase(),
            QStringList{QStringLiteral("agregar"), kAgenteTexto, QStringLiteral("0"),
                        QString::number(sucursal), QString::number(n), QStringLiteral("20")}));
    for (auto& p : puestos) ASSERT_TRUE(p->esperar());
    const double segundos = reloj.elapsed() / 1000.0;

    QSet<qint64> informados;
    int rechazos = 0, bloqueos = 0, duplicados = 0;
    for (auto& p : puestos) {
        for (const QString& a : p->lineas(QStringLiteral("alta"))) {
            // A number reported by two workstations, or twice by one, would mean two saves took
            // the same number.
            EXPECT_FALSE(informados.contains(a.toLongLong())) << "número repetido " << a.toStdString();
            informados.insert(a.toLongLong());
        }
        // The "fin" line is "<done> <refused> <seconds>". A missing line gives an empty string,
        // which splits into one element and fails the size check.
        const QStringList fin = p->lineas(QStringLiteral("fin")).value(0).split(QLatin1Char(' '));
        ASSERT_EQ(fin.size(), 3);
        // The worker loops until it has saved n, so each must report exactly n whatever it
        // refused.
        EXPECT_EQ(fin[0].toInt(), n);
        rechazos += fin[1].toInt();
        int duplicadosDelPuesto = 0;
        for (const QString& m : p->lineas(QStringLiteral("msg"))) {
            if (m == kDuplicada)
                ++duplicadosDelPuesto;
            else if (m == kBloqueada)
                ++bloqueos;
            else
                ADD_FAILURE() << "mensaje inesperado: " << m.toStdString();
        }
        // Every refusal was told, with the duplicate-key message.
        EXPECT_EQ(duplicadosDelPuesto, fin[1].toInt());
        duplicados += duplicadosDelPuesto;
    }

    // Every stored number is unique, the ones reported, with no gap: 1 to cuantos * n.
    store::Database& db = e.db();
    store::Statement st = db.query(QStringLiteral(
        "SELECT nRet FROM \"4613Reten\" WHERE nCuit = ? AND nCodDpcia = 0 ORDER BY nRet"),
                                   {kAgente});
    // Numbers are checked as consecutive from the first one of the branch; each row must equal the
    // previous plus one.
    qint64 esperado = NumeroRetencion(sucursal, 1);
    int filas = 0;
    while (st.next()) {
        EXPECT_EQ(st.toInt(0), esperado);
        EXPECT_TRUE(informados.contains(st.toInt(0)));
        ++esperado;
        ++filas;
    }
    EXPECT_EQ(filas, cuantos * n);
    EXPECT_EQ(informados.size(), cuantos * n);
    // The stored last number of the branch must have moved to the total saved, not stayed behind
    // by a lost update.
    EXPECT_EQ(UltimoCorrelativo(db, kAgente, 0, sucursal), cuantos * n);

    std::cout << "[ cifras   ] " << cuantos * n << " altas en " << segundos << " s ("
              << cuantos * n / segundos << " altas/s), " << rechazos << " rechazadas por número tomado ("
              << duplicados << " mensajes), " << bloqueos << " reintentos tras bloqueo"
              << std::endl;
}

TEST(ProcesosRetenciones, DosPuestosImprimenCadaUnoSuAgente) {
    vkrtest::Entorno e;
    // Both report templates are copied from the source tree into the test's folder before the
    // workers start.
    for (const QString& p : {kPlantillaSI2213, kPlantillaSI2214})
        ASSERT_TRUE(QFile::copy(QStringLiteral(VKR_SOURCE_DIR "/reports/") + p, e.ruta(p)));
    CrearAgente(e.db());
    CrearAgente(e.db(), kOtroAgente, 1, kRazonOtroAgente);
    CrearProveedor(e.db());
    // One paid retention per agent, each under a different branch and number, so a worker printing
    // the wrong agent's form is caught by the barcode contents.
    Insertar(e.db(), ConPago(), NumeroRetencion(1, 23));
    Retencion otra = ConPago(kOtroAgente, 1);
    otra.razonSocial = QStringLiteral("OTRO RETENIDO S.A.");
    otra.valor = 2000;
    otra.impuesto = 70;
    otra.adicional = 7;
    otra.pagoEfectivo = 77;
    otra.pagoCheque = 0;
    Insertar(e.db(), otra, NumeroRetencion(2, 5));

    const int n = Largo() ? 200 : 3;
    QTemporaryDir carpetas[2];
    struct Agente {
        double cuit;
        int dependencia;
        qint64 nRet;
    };
    const Agente agentes[2] = {{kAgente, 0, NumeroRetencion(1, 23)},
                               {kOtroAgente, 1, NumeroRetencion(2, 5)}};
    QElapsedTimer reloj;
    reloj.start();
    std::vector<std::unique_ptr<Puesto>> puestos;
    for (int i = 0; i < 2; ++i)
        puestos.push_back(std::make_unique<Puesto>(
            e.carpeta(), e.archivoBase(),
            QStringList{QStringLiteral("imprimir"),
                        QString::number(qint64(agentes[i].cuit)),
                        QString::number(agentes[i].dependencia),
                        QString::number(agentes[i].nRet), QString::number(n)},
            carpetas[i].path()));
    for (auto& p : puestos) ASSERT_TRUE(p->esperar());
    const double segundos = reloj.elapsed() / 1000.0;

    // Rounding 1, the same the worker installs, so the expected barcodes are computed as the
    // worker computed them.
    const store::clsRound redondeo(1);
    int leidos = 0;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(puestos[size_t(i)]->lineas(QStringLiteral("impreso")).size(), n);
        // The only message a printer may see is the busy one; any other fails here.
        for (const QString& m : puestos[size_t(i)]->lineas(QStringLiteral("msg")))
            EXPECT_EQ(m, kBloqueada) << m.toStdString();
        const auto d = LeerComprobante(e.db(), agentes[i].cuit, agentes[i].dependencia,
                                       agentes[i].nRet);
        ASSERT_TRUE(d);
        // The expected PDF417 contents are built from the voucher read back from the database and
        // compared as Windows-1252 bytes.
        const QByteArray contenido = store::AWindows1252(GenerarCodigoPDFBoleta(*d, redondeo));
        const QByteArray digitos = (DigitosBarCode(*d, redondeo) + QLatin1Char('0')).toLatin1();
        const QStringList pdfs =
            QDir(carpetas[i].path()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        // Three PDF files per form printed, one per copy; 200 forms with the long form give 600
        // files per folder.
        EXPECT_EQ(pdfs.size(), 3 * n);
        for (const QString& nombre : pdfs) {
            const QString ruta = QDir(carpetas[i].path()).filePath(nombre);
            // Only the first page of each PDF is rasterized and read.
            const QImage pagina = vkrtest::Rasterizar(ruta, 1, 150);
            ASSERT_FALSE(pagina.isNull()) << nombre.toStdString();
            EXPECT_EQ(vkrtest::Leer(pagina, ZXing::BarcodeFormat::PDF417), contenido)
                << nombre.toStdString();
            EXPECT_EQ(vkrtest::Leer(pagina, ZXing::BarcodeFormat::Code128), digitos)
                << nombre.toStdString();
            ++leidos;
        }
    }
    // 2 * n forms printed in total, each in three copies.
    std::cout << "[ cifras   ] " << 2 * n << " formularios (" << 6 * n << " ejemplares) en "
              << segundos << " s; " << leidos << " PDF leídos" << std::endl;
}
