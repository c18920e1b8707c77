// The export window: its shape and field messages, an export in each rounding mode compared
// with the golden files, and the runs that end without a file.

#include "test_archivoagencia_datos.h"

#include "app/ui/Ventanas.h"
#include "exchange/ui/frmP160.h"
#include "store/core/Archivos.h"
#include "store/db/Aplicacion.h"
#include "store/ui/AyudaContexto.h"
#include "store/ui/Campos.h"
#include "store/values/Redondeo.h"
#include "support/Entorno.h"
#include "support/Guion.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace archivos_test;
using exchange::frmP160;
using store::Icono;

namespace {

// Also the title of the success and error boxes that Generar shows.
const QString kCaption = QStringLiteral("Exportación de Retenciones y Percepciones");
const QString kExito = QStringLiteral("Diskette generado con éxito.");
// The same name the export tests expect from GenerarArchivo for this agent and dependency 01.
const QString kArchivo = QStringLiteral("RetExp20-12345678-601.txt");

// The environment holds CrearRetenciones's March 2024 retentions. Files go to a temporary folder,
// and rounding mode 1 is the application default until a test sets another.
class Ventana160 : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(destino.isValid());
        CrearRetenciones(entorno.db());
        store::app().Redondeo = std::make_shared<store::clsRound>(1);
    }

    // Waits until the window is active, because QApplication::focusWidget reports focus only in
    // the active window and the typed keys must reach it.
    std::unique_ptr<frmP160> Abrir() {
        auto w = std::make_unique<frmP160>();
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }
    // Finds a child by object name, as a QLineEdit unless another type is given. A missing one
    // records a failure naming it and yields null.
    template <typename T = QLineEdit> static T* H(const QWidget& w, const QString& nombre) {
        T* h = w.findChild<T*>(nombre);
        EXPECT_NE(h, nullptr) << nombre.toStdString();
        return h;
    }
    static QWidget* Foco() { return QApplication::focusWidget(); }
    // Return after typing makes the field run its leave checks, as when the user moves on.
    static void Escribir(QLineEdit* campo, const QString& texto) {
        campo->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(campo, texto);
        QTest::keyClick(campo, Qt::Key_Return);
    }
    // The folder is set directly. This window has no folder dialog step, unlike the 510 window's
    // Clave.
    void Clave(frmP160& w, const QString& dependencia = "01") {
        Escribir(H(w, "msknCuit"), kAgenteTexto);
        Escribir(H(w, "mskDependencia"), dependencia);
        Escribir(H(w, "mskAno"), "2024");
        Escribir(H(w, "mskMes"), "03");
        w.setCarpetaDestino(destino.path());
    }
    static void Generar(frmP160& w) {
        QTest::mouseClick(H<QPushButton>(w, "cmdGenerar"), Qt::LeftButton);
    }
    QStringList Archivos() const {
        return QDir(destino.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // The ASSERT stops before reading the last message of an empty list.
    void EsperarMensaje(const QString& texto, Icono icono, const QString& titulo) {
        ASSERT_FALSE(guion.mostrados().empty());
        const store::CajaMensaje& m = guion.ultimo();
        EXPECT_EQ(m.texto, texto);
        EXPECT_EQ(m.icono, icono);
        EXPECT_EQ(m.titulo, titulo);
    }

    vkrtest::Entorno entorno;
    vkrtest::Guion guion;
    QTemporaryDir destino;
};

} // namespace

// Checks help context 63 with its page present, Retenciones chosen and Percepciones disabled, the
// copy frame hidden, and the window registered for the menu as "frmP160".
TEST_F(Ventana160, FormaYMensajesDeLosCampos) {
    auto w = Abrir();
    EXPECT_EQ(w->windowTitle(), kCaption);
    EXPECT_EQ(store::ContextoAyuda(w.get()), 63);
    EXPECT_TRUE(QFile::exists(VKR_PROGRAM_DIR "/ayuda/0063-exportacion-retenciones.html"));
    EXPECT_EQ(H<QLabel>(*w, "lblTipo")->text(), "Tipo:");
    EXPECT_EQ(H<QRadioButton>(*w, "optTipo_0")->text(), "Retenciones");
    EXPECT_TRUE(H<QRadioButton>(*w, "optTipo_0")->isChecked());
    EXPECT_EQ(H<QRadioButton>(*w, "optTipo_1")->text(), "Percepciones");
    EXPECT_FALSE(H<QRadioButton>(*w, "optTipo_1")->isEnabled());
    EXPECT_EQ(H<QPushButton>(*w, "cmdSeleccionar")->toolTip(), "Seleccionar Contribuyente (Ctrl+C)");
    EXPECT_FALSE(H<QFrame>(*w, "fraCopiando")->isVisible());
    EXPECT_EQ(app::FabricaDe("frmP160") != nullptr, true);

    // A CUIT whose check digit is wrong is refused on leaving.
    guion.responder(store::Aceptar, "C.U.I.T. inválido.");
    // The answer is queued before typing, since the box appears when Return leaves the field.
    // Focus then stays on the CUIT.
    Escribir(H(*w, "msknCuit"), "20123456787");
    EsperarMensaje("C.U.I.T. inválido.", Icono::Critico, kCaption);
    EXPECT_EQ(Foco(), H(*w, "msknCuit"));
    H(*w, "msknCuit")->clear();
    Escribir(H(*w, "msknCuit"), kAgenteTexto);
    // A dependency without a taxpayer leaves the name empty, without a word.
    Escribir(H(*w, "mskDependencia"), "05");
    // No message here, unlike the 510 window, which says "Contribuyente no encontrado." for the
    // same dependency.
    EXPECT_TRUE(H<QLabel>(*w, "lblcRazSoc")->text().isEmpty());
    H(*w, "mskDependencia")->clear();
    Escribir(H(*w, "mskDependencia"), "01");
    // Dependency 01 brings the agent's name recorded in 4613Con.
    EXPECT_EQ(H<QLabel>(*w, "lblcRazSoc")->text(), kRazonAgente);
    // A year of fewer than four digits.
    guion.responder(store::Aceptar, "Año inválido.");
    // "24" is refused on leaving with a box titled "Error", not with the caption.
    Escribir(H(*w, "mskAno"), "24");
    EsperarMensaje("Año inválido.", Icono::Critico, "Error");
    EXPECT_EQ(Foco(), H(*w, "mskAno"));
    // Two boxes in all, the CUIT's and the year's. Dependency 05 added none.
    EXPECT_EQ(guion.mostrados().size(), 2u);
}

// In each rounding mode, the window's file equals the golden file the Exportacion tests compare
// GenerarArchivo with. The window stays open and the copy frame is hidden again.
TEST_F(Ventana160, ExportaEnCadaModoDeRedondeo) {
    struct Caso {
        int modo;
        const char* dorado;
    };
    for (const Caso& c : {Caso{1, "dorado-exportacion-modo1.txt"}, Caso{2, "dorado-exportacion-modo2.txt"}}) {
        SCOPED_TRACE(c.modo);
        // Set per case before the window opens.
        store::app().Redondeo = std::make_shared<store::clsRound>(c.modo);
        auto w = Abrir();
        Clave(*w);
        guion.responder(store::Aceptar, kExito);
        Generar(*w);
        EsperarMensaje(kExito, Icono::Informacion, kCaption);
        EXPECT_EQ(Archivos(), QStringList{kArchivo});
        CompararConDorado(Leer(QDir(destino.path()).filePath(kArchivo)), c.dorado);
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(H<QFrame>(*w, "fraCopiando")->isVisible());
    }
}

TEST_F(Ventana160, CorridasQueTerminanSinArchivo) {
    // No declaration is needed, but a dependency is.
    {
        auto w = Abrir();
        Clave(*w);
        H(*w, "mskDependencia")->clear(); // never left, so never made "0"
        guion.responder(store::Aceptar, "Dependencia inválida.");
        // Generar refuses the empty dependency and puts focus back on it.
        Generar(*w);
        EsperarMensaje("Dependencia inválida.", Icono::Critico, kCaption);
        EXPECT_EQ(Foco(), H(*w, "mskDependencia"));
    }
    // A retention without a name ends the run through the error message.
    entorno.db().exec("UPDATE \"4613Reten\" SET cRazSoc = NULL WHERE nRet = 1000004");
    {
        auto w = Abrir();
        Clave(*w);
        // Clears the messages recorded so far, so EsperarMensaje looks only at this run's box.
        guion.olvidar();
        // Queued with no expected text; the whole text is checked afterwards.
        guion.responder(store::Aceptar);
        Generar(*w);
        // Error number 94, the description ExportacionDatos gives for the null name, then the
        // failing routine «Generar».
        EsperarMensaje("Error Nº: 94\nUso no válido de Null: la razón social está vacía "
                       "(retención 01000004)\n«Generar»",
                       Icono::Critico, kCaption);
        EXPECT_FALSE(H<QFrame>(*w, "fraCopiando")->isVisible());
        EXPECT_TRUE(w->isVisible());
    }
    // Nothing in that month and dependency: said, and the window closes.
    {
        auto w = Abrir();
        // Dependency 03 has no March 2024 retentions. An information box titled "Atención"
        // appears, the window closes and no current taxpayer remains.
        Clave(*w, "03");
        guion.olvidar();
        guion.responder(store::Aceptar, "No hay registros para exportar.");
        Generar(*w);
        EsperarMensaje("No hay registros para exportar.", Icono::Informacion, "Atención");
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(store::app().ContribuyenteActual.has_value());
    }
    // None of the three runs left a file, final or temporary.
    EXPECT_TRUE(Archivos().isEmpty());
}

// Screenshot for the documentation (see the note in test_frmp510.cpp).
TEST_F(Ventana160, CapturasDeLaVentana) {
    const QString carpeta = qEnvironmentVariable("VKR_CAPTURAS");
    if (carpeta.isEmpty()) GTEST_SKIP() << "VKR_CAPTURAS=<carpeta> genera las capturas";
    QDir().mkpath(carpeta);
    auto w = Abrir();
    Clave(*w);
    // A readable path replaces the temporary folder in the picture.
    w->setCarpetaDestino(QStringLiteral("/home/agente/exportaciones"));
    // The wait lets the window repaint before it is grabbed.
    H(*w, "msknCuit")->setFocus();
    QTest::qWait(200);
    EXPECT_TRUE(w->grab().save(QDir(carpeta).filePath("frmP160.png")));
}
