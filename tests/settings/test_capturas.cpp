// Screenshots of the parameters and calendar windows for the documentation. Skipped unless
// VKR_CAPTURAS names the folder to write them to; run under a real X server:
//
//   VKR_CAPTURAS=docs QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24"
//       build/tests/tests_settings --gtest_filter='Capturas.*'   (one command line)

#include "support/Entorno.h"
#include "support/Guion.h"
#include "support/Ventanas.h"

#include "settings/ui/frmP140.h"
#include "settings/ui/frmp130.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

bool Grabar(QWidget& w, const QString& carpeta, const QString& nombre) {
    QDir().mkpath(carpeta);
    return w.grab().save(QDir(carpeta).filePath(nombre));
}

} // namespace

TEST(Capturas, ParametrosYCalendario) {
    const QString destino = qEnvironmentVariable("VKR_CAPTURAS");
    if (destino.isEmpty()) GTEST_SKIP() << "VKR_CAPTURAS=<carpeta> genera las capturas";
    vkrtest::Entorno entorno;
    vkrtest::Guion guion;
    // The month names of a Spanish-speaking user's regional settings.
    const QLocale anterior;
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Argentina));

    settings::frmp130 parametros;
    parametros.show();
    vkrtest::Asentar(parametros);
    EXPECT_TRUE(Grabar(parametros, destino, QStringLiteral("frmp130.png")));
    parametros.close();

    settings::frmP140 calendario;
    calendario.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&calendario));
    calendario.findChild<QLineEdit*>(QStringLiteral("mskAno"))->setText(QStringLiteral("2024"));
    vkrtest::Asentar(calendario);
    EXPECT_TRUE(Grabar(calendario, destino, QStringLiteral("frmP140.png")));
    calendario.close();
    QLocale::setDefault(anterior);
}
