// Screenshots of the main window and the taxpayer picker for the documentation. Skipped unless
// VKR_CAPTURAS names the folder to write them to; run under a real X server:
//
//   VKR_CAPTURAS=docs QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24"
//       build/tests/tests_app --gtest_filter='Capturas.*'   (one command line)

#include "support/Entorno.h"
#include "support/Guion.h"
#include "support/Ventanas.h"

#include "app/ui/MDIfrmPpal.h"
#include "store/db/Aplicacion.h"
#include "store/core/Servicios.h"
#include "store/pickers/ui/frmPContribuyentes.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Three names begin with GONZ, the text typed into the picker later; accents and an apostrophe are
// mixed in with plain names.
const char* kNombres[] = {
    "GONZÁLEZ HNOS. S.R.L.",     "RODRÍGUEZ MARÍA ELENA",   "PÉREZ Y CÍA. S.A.",
    "LÓPEZ CARLOS ALBERTO",      "FERNÁNDEZ NOEMÍ",         "GÓMEZ TRANSPORTES S.A.",
    "DÍAZ JUAN PABLO",           "MARTÍNEZ SOFÍA",          "ÁLVAREZ CONSTRUCCIONES S.R.L.",
    "BENÍTEZ RAÚL",              "O'CONNOR GABRIELA",       "NÚÑEZ YERBATERA S.A.",
    "IBÁÑEZ HÉCTOR",             "SOSA MIGUEL ÁNGEL",       "TORRES LUCÍA",
    "ACOSTA MADERAS S.A.S.",     "SCHMIDT KRAUSE PEDRO",    "VILLALBA JORGE",
    "CÁCERES TÉ Y YERBA S.A.",   "OJEDA MARTINA",           "GONZÁLEZ ANA",
    "GONZALEZ RUIZ JOSÉ",        "ROMERO FARMACIA S.R.L.",  "ZUBIRÍA VALERIA",
};

// Creates the folder if needed; the image format follows the file extension, and the save result
// is returned.
bool Grabar(const QImage& img, const QString& carpeta, const QString& nombre) {
    QDir().mkpath(carpeta);
    return img.save(QDir(carpeta).filePath(nombre));
}

TEST(Capturas, VentanaPrincipalYSelector) {
    const QString destino = qEnvironmentVariable("VKR_CAPTURAS");
    if (destino.isEmpty()) GTEST_SKIP() << "VKR_CAPTURAS=<carpeta> genera las capturas";
    vkrtest::Entorno entorno;
    vkrtest::Guion guion;
    qint64 cuit = 20104567893;
    int i = 0;
    // Braced arguments are evaluated left to right, so the CUIT uses i before the increment: row
    // i=2 gets 20104567893+2000006, and rows 0, 3, 6 and so on get nCodDpcia 1.
    for (const char* n : kNombres)
        entorno.db().exec(QStringLiteral("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, "
                                         "cRazSoc) VALUES (?, ?, 'D', ?)"),
                          {double(cuit + 1000003 * i), i++ % 3 == 0 ? 1 : 0, QString::fromUtf8(n)});

    // A fixed date keeps the status bar the same in every capture.
    store::FijarHoy(QDate(2024, 5, 14));
    app::MDIfrmPpal w({QStringLiteral("/n")});
    w.setRevisionRegional([] { return true; });
    ASSERT_TRUE(w.Cargar());
    // Both modules on, so every menu entry appears enabled.
    w.HabilitarMenues(true, true);
    w.resize(900, 620);
    w.move(40, 40);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.Mensaje(QStringLiteral("Cargando parámetros..."));
    vkrtest::Asentar(w);
    ASSERT_TRUE(Grabar(w.grab().toImage(), destino, QStringLiteral("ventana-principal.png")));

    // The "Sistema" menu open over the window: the screen holds both.
    auto* sistema = w.findChild<QMenu*>(QStringLiteral("mnuSistema"));
    w.menuBar()->setActiveAction(sistema->menuAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return sistema->isVisible(); }));
    vkrtest::Asentar(*sistema);
    auto* utilidades = w.findChild<QMenu*>(QStringLiteral("mnuUtilidades"));
    sistema->setActiveAction(utilidades->menuAction());
    // Opens the submenu at the right edge of Sistema, level with the Utilidades entry.
    utilidades->popup(sistema->geometry().topRight() +
                      QPoint(0, sistema->actionGeometry(utilidades->menuAction()).top()));
    vkrtest::Asentar(*utilidades);
    const QRect zona = w.frameGeometry();
    // Grabs the screen area under the window frame so the menus, which are separate windows,
    // appear in the image.
    ASSERT_TRUE(Grabar(w.screen()->grabWindow(0, zona.x(), zona.y(), zona.width(), zona.height()).toImage(),
                       destino, QStringLiteral("menu-sistema.png")));
    utilidades->close();
    sistema->close();

    store::frmPContribuyentes picker(0, &w);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    auto* buscar = picker.findChild<QLineEdit*>(QStringLiteral("txtBuscar"));
    buscar->setFocus();
    QTest::keyClicks(buscar, QStringLiteral("gonz"));
    vkrtest::Asentar(picker);
    ASSERT_TRUE(Grabar(picker.grab().toImage(), destino, QStringLiteral("selector-contribuyentes.png")));
    picker.close();
    // Closes without the closing sequence.
    w.Descargar();
}

}  // namespace
