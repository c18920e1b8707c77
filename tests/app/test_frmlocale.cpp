// The regional settings check at start-up and its dialog.

#include "app/Regional.h"
#include "app/ui/frmLocale.h"
#include "store/db/Aplicacion.h"
#include "store/values/Regional.h"
#include "support/Guion.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using vkrtest::Guion;

namespace {

const char* const kMensaje =
    "La configuración regional de su PC no es correcta.\n\nPosibles causas:\n\n"
    " -. En número: El Símbolo decimal es igual al Símbolo de separación de miles.\n"
    " -. En Moneda: El Símbolo decimal es igual al Símbolo de separación de miles.\n"
    " -. Símbolo decimal en Número diferente a Símbolo decimal en Moneda.\n"
    " -. Símbolo de separación de miles en Número diferente a Símbolo de separación de miles "
    "en Moneda.";

// Installs a fixed regional setting in which the number decimal is "," and the currency decimal is
// ".", so the check fails unless a test changes it. The app's separators are set to '?' so a test
// can see whether RevisaConfiguracion wrote them; TearDown puts back ',' and '.' and removes the
// installed setting for later tests.
class FrmLocale : public ::testing::Test {
protected:
    // Currency decimal "." with number decimal ",": inconsistent.
    store::RegionalFijo regional{".", ",", ".", "."};
    void SetUp() override {
        store::instalarRegional(&regional);
        store::app().SeparadorDecimal = QChar('?');
        store::app().SeparadorMiles = QChar('?');
    }
    void TearDown() override {
        store::instalarRegional(nullptr);
        store::app().SeparadorDecimal = ',';
        store::app().SeparadorMiles = '.';
    }
    // Looks a button up by its object name; a missing one is recorded as a failure that names it.
    static QPushButton* boton(QObject* d, const char* nombre) {
        auto* b = d->findChild<QPushButton*>(QString::fromLatin1(nombre));
        EXPECT_NE(b, nullptr) << nombre;
        return b;
    }
    // Shows the dialog as exec() would, and clicks a button.
    static int pulsar(QObject* o, const char* nombre) {
        auto* d = qobject_cast<QDialog*>(o);
        d->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        QTest::mouseClick(boton(d, nombre), Qt::LeftButton);
        return d->result();
    }
};

}  // namespace

// No window is scripted, so any dialog would show up as unexpected. A consistent setting passes
// and copies the number separators into the shared state: "," and "." here, then "." and "," with
// the English-style setting.
TEST_F(FrmLocale, ConfiguracionCoherentePasaSinDialogo) {
    regional.decimalMoneda = ",";
    EXPECT_TRUE(app::RevisaConfiguracion());
    EXPECT_EQ(store::app().SeparadorDecimal, QChar(','));
    EXPECT_EQ(store::app().SeparadorMiles, QChar('.'));

    store::RegionalFijo ingles(",", ".", ",", ".");
    store::instalarRegional(&ingles);
    EXPECT_TRUE(app::RevisaConfiguracion());
    EXPECT_EQ(store::app().SeparadorDecimal, QChar('.'));
    EXPECT_EQ(store::app().SeparadorMiles, QChar(','));
}

// The first scripted window checks how the dialog looks and retries with nothing changed, so the
// check runs again and shows a second dialog. The second window fixes the currency decimal before
// retrying, so the next check passes.
TEST_F(FrmLocale, DialogoYReintentar) {
    Guion g;
    g.ventana([&](QObject* o) {
        auto* d = qobject_cast<QDialog*>(o);
        EXPECT_EQ(d->objectName(), "frmLocale");
        EXPECT_EQ(d->windowTitle(), "Atención");
        EXPECT_EQ(d->findChild<QLabel*>("lblMsg")->text(), QString::fromUtf8(kMensaje));
        EXPECT_EQ(boton(d, "cmdRegional")->text(), "Configuración &Regional");
        EXPECT_TRUE(boton(d, "cmdRegional")->isDefault());
        EXPECT_EQ(boton(d, "cmdReintentar")->text(), "Re&intentar");
        EXPECT_EQ(boton(d, "cmdCancelar")->text(), "&Cancelar");
        // Without a close button the dialog can only be left by its buttons or by Escape.
        EXPECT_FALSE(d->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_GE(d->width(), 450);
        EXPECT_GE(d->height(), 176);
        // "Reintentar" while nothing changed: the dialog comes back.
        return pulsar(o, "cmdReintentar");
    });
    g.ventana([&](QObject* o) {
        regional.decimalMoneda = ",";  // the user fixed the setting
        return pulsar(o, "cmdReintentar");
    });
    EXPECT_TRUE(app::RevisaConfiguracion());
    EXPECT_EQ(store::app().SeparadorDecimal, QChar(','));
    EXPECT_EQ(store::app().SeparadorMiles, QChar('.'));
}

// Escape closes the dialog as Reintentar does, not as Cancelar: RevisaConfiguracion runs the check
// again and returns true, where Cancelar would make it return false.
TEST_F(FrmLocale, EscapeEsReintentar) {
    Guion g;
    g.ventana([&](QObject* o) {
        auto* d = qobject_cast<QDialog*>(o);
        d->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        // Both currency symbols must change: "." for thousands and "," for decimal now match the
        // number's "." and ",".
        regional.milesMoneda = ".";
        regional.decimalMoneda = ",";
        QTest::keyClick(d, Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible());
        return d->result();
    });
    EXPECT_TRUE(app::RevisaConfiguracion());
}

// Cancelar makes the check return false and leaves the '?' sentinel in place, so no separators
// were copied.
TEST_F(FrmLocale, CancelarTerminaElPrograma) {
    Guion g;
    g.ventana([&](QObject* o) { return pulsar(o, "cmdCancelar"); });
    EXPECT_FALSE(app::RevisaConfiguracion());
    EXPECT_EQ(store::app().SeparadorDecimal, QChar('?'));
}

// With PATH pointing at an empty folder no panel program can be found. Pressing cmdRegional shows
// the scripted information message and the dialog stays open until Cancelar is pressed.
TEST_F(FrmLocale, ConfiguracionRegionalSinPanelExplicaYSigueAbierto) {
    QTemporaryDir vacia;
    // The real PATH is kept so it can be set back at the end.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(vacia.path()));
    Guion g;
    g.responder(store::Aceptar, app::TextoSinPanelRegional());
    g.ventana([&](QObject* o) {
        auto* d = qobject_cast<QDialog*>(o);
        d->show();
        QTest::mouseClick(boton(d, "cmdRegional"), Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(g.ultimo().titulo, "Atención");
        EXPECT_EQ(g.ultimo().icono, store::Icono::Informacion);
        return pulsar(o, "cmdCancelar");
    });
    EXPECT_FALSE(app::RevisaConfiguracion());
    qputenv("PATH", path);
}

// PanelRegional takes the desktop name and a lookup that finds programs. With nothing installed it
// returns nothing. "ubuntu:GNOME" still matches GNOME, and KDE gets systemsettings; any other
// desktop takes whichever panel the lookup finds.
TEST(PanelRegional, HerramientaDelEscritorio) {
    QStringList instalados;
    // Stands in for a search of PATH: returns "/usr/bin/<name>" for a listed program and a null
    // string otherwise.
    const auto buscar = [&](const QString& nombre) {
        return instalados.contains(nombre) ? QStringLiteral("/usr/bin/") + nombre : QString();
    };
    EXPECT_FALSE(app::PanelRegional("GNOME", buscar));

    instalados = {"gnome-control-center", "systemsettings"};
    auto p = app::PanelRegional("ubuntu:GNOME", buscar);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->programa, "/usr/bin/gnome-control-center");
    EXPECT_EQ(p->argumentos, QStringList{"region"});

    p = app::PanelRegional("KDE", buscar);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->programa, "/usr/bin/systemsettings");
    EXPECT_EQ(p->argumentos, QStringList{"kcm_regionandlang"});

    instalados = {"systemsettings5"};
    p = app::PanelRegional("XFCE", buscar);  // another desktop: any panel that exists
    ASSERT_TRUE(p);
    EXPECT_EQ(p->programa, "/usr/bin/systemsettings5");
}

// Runs only when VKR_CAPTURAS names a folder; the dialog is built directly, without the check.
TEST(FrmLocaleCaptura, Imagen) {
    // VKR_CAPTURAS=<folder> saves the dialog as it looks, for the documentation.
    const QString carpeta = qEnvironmentVariable("VKR_CAPTURAS");
    if (carpeta.isEmpty()) GTEST_SKIP() << "VKR_CAPTURAS no definida";
    app::frmLocale d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_TRUE(d.grab().save(QDir(carpeta).filePath("frmLocale.png")));
}
