// Screenshots of the import progress and of the fixed-data update for the documentation, and a
// real "Resultados.log" beside them. Skipped unless VKR_CAPTURAS names the folder; run under a
// real X server:
//
//   VKR_CAPTURAS=docs QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24"
//       build/tests/tests_exchange --gtest_filter='Capturas.*'   (one command line)

#include "exchange/Lineas.h"
#include "support/Entorno.h"
#include "support/Guion.h"

#include "exchange/Importacion.h"
#include "exchange/ui/Frmp120.h"
#include "exchange/ui/frmImportacion.h"
#include "store/core/Servicios.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

bool Grabar(QWidget& w, const QString& carpeta, const QString& nombre) {
    QDir().mkpath(carpeta);
    return w.grab().save(QDir(carpeta).filePath(nombre));
}

}  // namespace

TEST(Capturas, ImportacionYDatosFijos) {
    const QString destino = qEnvironmentVariable("VKR_CAPTURAS");
    if (destino.isEmpty()) GTEST_SKIP() << "VKR_CAPTURAS=<carpeta> genera las capturas";
    vkrtest::Entorno entorno;
    vkrtest::Guion guion;

    exchange::frmImportacion progreso;
    progreso.archivo(QStringLiteral("/home/agente/Ret30712345671-01-032024.txt"), 1, 3);
    progreso.avance(412873, 65'237'934, 158'000'000);
    progreso.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&progreso));
    QTest::qWait(200);
    EXPECT_TRUE(Grabar(progreso, destino, QStringLiteral("importacion-progreso.png")));
    progreso.close();

    const QString carpeta = entorno.ruta(QStringLiteral("actualizacion"));
    QDir(carpeta).mkpath(QStringLiteral("2024-03"));
    QDir(carpeta).mkpath(QStringLiteral("2024-04"));
    exchange::Frmp120 w;
    w.FijarCarpeta(carpeta);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(200);
    EXPECT_TRUE(Grabar(w, destino, QStringLiteral("Frmp120.png")));
    w.close();

    // A log of a run with good and bad lines, in both modes' shapes.
    store::FijarHoy(QDate(2024, 6, 30));
    vkrtest::Padron padron;
    padron.cargar(entorno.db());
    vkrtest::LineaRet r;
    r.agente = padron.agente;
    r.sujeto = padron.otro;
    QList<QByteArray> lineas;
    for (int n = 1; n <= 4; ++n) {
        r.numero = n;
        lineas << r.armar();
    }
    lineas[1] = lineas[1].left(157);
    vkrtest::LineaRet mala = r;
    mala.numero = 5;
    mala.sujeto = padron.agente;
    lineas << mala.armar();
    const QString ret = entorno.ruta(QStringLiteral("Ret30712345671-01-032024.txt"));
    QFile f(ret);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const auto& l : lineas) f.write(l + "\r\n");
    f.close();
    exchange::Importacion imp(entorno.db(), entorno.carpeta(), store::clsRound(1), store::Hoy());
    imp.CargarArchivos({ret});
    QFile::remove(QDir(destino).filePath(QStringLiteral("Resultados-ejemplo.log")));
    EXPECT_TRUE(QFile::copy(exchange::RutaResultados(entorno.carpeta()),
                            QDir(destino).filePath(QStringLiteral("Resultados-ejemplo.log"))));
}
