// The window of the retention file for the agency, driven by keys, clicks and scripted answers:
// its shape, the checks before generating, the run and its messages, and what a full,
// read-only or failing destination leaves behind (nothing).

#include "test_archivoagencia_datos.h"

#include "app/ui/Ventanas.h"
#include "exchange/SalidaAtomica.h"
#include "exchange/ui/frmP510.h"
#include "store/core/Archivos.h"
#include "store/core/Servicios.h"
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
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

using namespace archivos_test;
using exchange::frmP510;
using exchange::SalidaAtomica;
using store::Icono;

namespace {

// Also the title of the critical boxes raised by Generar.
const QString kCaption = QStringLiteral("Generación diskette Retenciones");
const QString kExito = QStringLiteral("Diskette generado con éxito.");
// Agent 20-12345678-6, dependency 01, period 032024.
const QString kArchivo = QStringLiteral("Ret20-12345678-601032024.txt");

// Like the export window's fixture. Help requests are also caught: they land in ayuda through the
// mostrarAyuda service instead of opening help.
class Ventana510 : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(destino.isValid());
        CrearRetenciones(entorno.db());
        store::app().Redondeo = std::make_shared<store::clsRound>(1);
        store::servicios().mostrarAyuda = [this](int contexto) { ayuda << contexto; };
    }
    // InyectarFalla is called on the class rather than on a window, so an injected failure would
    // outlive a test that stopped midway unless it is cleared here.
    void TearDown() override {
        SalidaAtomica::InyectarFalla(std::nullopt);
        store::servicios().mostrarAyuda = nullptr;
    }

    std::unique_ptr<frmP510> Abrir() {
        auto w = std::make_unique<frmP510>();
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }
    template <typename T = QLineEdit> static T* H(const QWidget& w, const QString& nombre) {
        T* h = w.findChild<T*>(nombre);
        EXPECT_NE(h, nullptr) << nombre.toStdString();
        return h;
    }
    static QWidget* Foco() { return QApplication::focusWidget(); }
    static void Escribir(QLineEdit* campo, const QString& texto) {
        campo->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(campo, texto);
        QTest::keyClick(campo, Qt::Key_Return);
    }
    // The agent, month and folder typed as the user does.
    void Clave(frmP510& w, const QString& ano = "2024", const QString& mes = "3",
               const QString& cuit = kAgenteTexto, const QString& dependencia = "01") {
        // Each field is typed and left with Return, so its leave checks run in the order the user
        // meets them.
        Escribir(H(w, "msknCuit"), cuit);
        Escribir(H(w, "mskDependencia"), dependencia);
        Escribir(H(w, "mskAno"), ano);
        Escribir(H(w, "mskMes"), mes);
        // Queues the folder that the folder dialog opened by cmdDestino will answer with.
        guion.carpeta(destino.path());
        QTest::mouseClick(H<QPushButton>(w, "cmdDestino"), Qt::LeftButton);
    }
    static void Generar(frmP510& w) {
        QTest::mouseClick(H<QPushButton>(w, "cmdGenerar"), Qt::LeftButton);
    }
    QStringList Archivos() const {
        return QDir(destino.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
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
    // Help contexts asked for, in order.
    QList<int> ayuda;
};

} // namespace

// Checks the input masks, the button mnemonics, both picker buttons out of the focus chain, the
// environment's folder as the default destination and focus starting on the CUIT.
TEST_F(Ventana510, FormaDeLaVentana) {
    auto w = Abrir();
    EXPECT_EQ(w->windowTitle(), kCaption);
    EXPECT_EQ(store::ContextoAyuda(w.get()), 62);
    EXPECT_TRUE(QFile::exists(VKR_PROGRAM_DIR "/ayuda/0062-diskette-retenciones.html"));
    EXPECT_EQ(H(*w, "msknCuit")->inputMask(), "99-99999999-9");
    EXPECT_EQ(H(*w, "mskDependencia")->inputMask(), "99");
    EXPECT_EQ(H(*w, "mskAno")->inputMask(), "9999");
    EXPECT_EQ(H(*w, "mskMes")->inputMask(), "99");
    EXPECT_EQ(H<QPushButton>(*w, "cmdGenerar")->text(), "&Generar");
    EXPECT_EQ(H<QPushButton>(*w, "cmdAyuda")->text(), "A&yuda");
    EXPECT_EQ(H<QPushButton>(*w, "cmdSalir")->text(), "&Salir");
    auto* picker = H<QPushButton>(*w, "cmdSeleccionar");
    EXPECT_EQ(picker->text(), "...");
    EXPECT_EQ(picker->toolTip(), "Seleccionar Contribuyente (Ctrl+C)");
    EXPECT_EQ(picker->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(H<QPushButton>(*w, "cmdDestino")->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(H<QFrame>(*w, "fraCopiando")->isVisible());
    EXPECT_NE(H<QProgressBar>(*w, "prgCopiando"), nullptr);
    EXPECT_NE(H<QLabel>(*w, "lblCopiando"), nullptr);
    EXPECT_TRUE(store::MismaCarpeta(w->carpetaDestino(), entorno.carpeta()));
    EXPECT_EQ(Foco(), H(*w, "msknCuit"));

    // Enter moves on as Tab; the name comes with the dependency; a one-digit month gets its 0.
    QTest::keyClicks(Foco(), kAgenteTexto);
    QTest::keyClick(Foco(), Qt::Key_Return);
    EXPECT_EQ(Foco(), H(*w, "mskDependencia"));
    QTest::keyClicks(Foco(), "01");
    QTest::keyClick(Foco(), Qt::Key_Return);
    EXPECT_EQ(H<QLabel>(*w, "lblcRazSoc")->text(), kRazonAgente);
    EXPECT_EQ(Foco(), H(*w, "mskAno"));
    QTest::keyClicks(Foco(), "2024");
    QTest::keyClick(Foco(), Qt::Key_Return);
    QTest::keyClicks(Foco(), "3");
    QTest::keyClick(Foco(), Qt::Key_Return);
    EXPECT_EQ(H(*w, "mskMes")->text(), "03");
    // After the month, focus reaches the destination folder field.
    EXPECT_EQ(Foco(), H(*w, "dirDestino"));

    // A changed dependency drops the name; a changed CUIT drops name and dependency.
    H(*w, "mskDependencia")->setFocus();
    QTest::keyClick(Foco(), Qt::Key_Home);
    // One keystroke in the dependency clears the name at once, and Return looks it up again.
    QTest::keyClicks(Foco(), "0");
    EXPECT_TRUE(H<QLabel>(*w, "lblcRazSoc")->text().isEmpty());
    QTest::keyClick(Foco(), Qt::Key_Return);
    EXPECT_EQ(H<QLabel>(*w, "lblcRazSoc")->text(), kRazonAgente);
    H(*w, "msknCuit")->setFocus();
    QTest::keyClick(Foco(), Qt::Key_End);
    // Removing the CUIT's last digit clears both the name and the dependency.
    QTest::keyClick(Foco(), Qt::Key_Backspace);
    EXPECT_TRUE(H<QLabel>(*w, "lblcRazSoc")->text().isEmpty());
    EXPECT_TRUE(store::TextoLimpio(H(*w, "mskDependencia")).isEmpty());

    // The help button calls the injected service with context 62.
    QTest::mouseClick(H<QPushButton>(*w, "cmdAyuda"), Qt::LeftButton);
    EXPECT_EQ(ayuda, QList<int>{62});
    // Escape closes the window with no box shown.
    QTest::keyClick(H(*w, "msknCuit"), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(guion.mostrados().empty());
}

// A full run writes the golden file's bytes under the expected name.
TEST_F(Ventana510, GeneraElArchivoYLoAnuncia) {
    auto w = Abrir();
    Clave(*w);
    EXPECT_TRUE(store::MismaCarpeta(w->carpetaDestino(), destino.path()));
    guion.responder(store::Aceptar, kExito);
    Generar(*w);
    EsperarMensaje(kExito, Icono::Informacion, kCaption);
    EXPECT_EQ(Archivos(), QStringList{kArchivo});
    CompararConDorado(Leer(QDir(destino.path()).filePath(kArchivo)), "dorado-agencia-032024.txt");
    // The window stays open, the frame hidden again; the database is as it was.
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(H<QFrame>(*w, "fraCopiando")->isVisible());
    // Seven rows, as CrearRetenciones inserted them: generating changes nothing in the table.
    EXPECT_EQ(entorno.db().scalar("SELECT COUNT(*) FROM \"4613Reten\"").toInt(), 7);

    // A second run replaces the first.
    guion.responder(store::Aceptar, kExito);
    // Still one file: the first is replaced, with no copy or temporary file left beside it.
    Generar(*w);
    EXPECT_EQ(Archivos(), QStringList{kArchivo});
}

// Each case opens a fresh window. A wrong check digit, an empty year, an empty month and April,
// which the agent has not declared, are all refused on Generar with capitalised "Inválido" texts.
TEST_F(Ventana510, LoQueSeVerificaAntesDeGenerar) {
    struct Caso {
        const char* ano;
        const char* mes;
        QString cuit;
        QString texto;
        const char* marcado; // the field that blinks, "" for none
    };
    const Caso casos[] = {
        {"2024", "3", "20123456787", "C.U.I.T. Inválido.", "msknCuit"},
        {"", "3", kAgenteTexto, "Año Inválido.", "mskAno"},
        {"2024", "", kAgenteTexto, "Mes Inválido.", "mskMes"},
        {"2024", "4", kAgenteTexto, " Primero debe emitir la DDJJ de Retenciones.", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        auto w = Abrir();
        if (c.cuit != kAgenteTexto) {
            // The CUIT is not checked on leaving, and its dependency finds no taxpayer.
            guion.responder(store::Aceptar, "Contribuyente no encontrado.");
        }
        Clave(*w, c.ano, c.mes, c.cuit);
        // Drops the boxes from typing, so the last box is Generar's.
        guion.olvidar();
        guion.responder(store::Aceptar, c.texto);
        Generar(*w);
        EsperarMensaje(c.texto, Icono::Critico, kCaption);
        // Only the field cases get focus put back; the declaration case names no field.
        if (*c.marcado) {
            EXPECT_EQ(Foco(), H(*w, c.marcado));
        }
        // Every refusal leaves no file and keeps the window open.
        EXPECT_TRUE(Archivos().isEmpty());
        EXPECT_TRUE(w->isVisible());
    }
}

// For dependency 05 an information box titled "Atención" says no taxpayer was found, and focus
// goes back to the CUIT.
TEST_F(Ventana510, MensajesDeLosCampos) {
    auto w = Abrir();
    // A dependency with no taxpayer: the CUIT is the field to look at.
    guion.responder(store::Aceptar, "Contribuyente no encontrado.");
    Escribir(H(*w, "msknCuit"), kAgenteTexto);
    Escribir(H(*w, "mskDependencia"), "05");
    EsperarMensaje("Contribuyente no encontrado.", Icono::Informacion, "Atención");
    EXPECT_EQ(Foco(), H(*w, "msknCuit"));
    // A dependency that is not a number becomes 0.
    guion.responder(store::Aceptar, "Contribuyente no encontrado.");
    // setText alone runs no leave check. Return does, and the resulting 0 finds no taxpayer
    // either, hence the answer queued above.
    H(*w, "mskDependencia")->setText(" ");
    H(*w, "mskDependencia")->setFocus();
    QTest::keyClick(Foco(), Qt::Key_Return);
    EXPECT_EQ(store::TextoLimpio(H(*w, "mskDependencia")), "0");

    guion.responder(store::Aceptar, "Mes inválido.");
    // Month 13 is refused on leaving with a box titled "Error", and focus stays on the month.
    Escribir(H(*w, "mskMes"), "13");
    EsperarMensaje("Mes inválido.", Icono::Critico, "Error");
    EXPECT_EQ(Foco(), H(*w, "mskMes"));
}

TEST_F(Ventana510, SinRetencionesLaVentanaSeCierra) {
    auto w = Abrir();
    // The month is declared (the mark takes no dependency), but dependency 3 has no rows.
    guion.responder(store::Aceptar, "Contribuyente no encontrado.");
    // Typing dependency 03 finds no taxpayer, which the first queued answer handles.
    Clave(*w, "2024", "3", kAgenteTexto, "03");
    guion.responder(store::Aceptar, "No hay registros para generar.");
    Generar(*w);
    EsperarMensaje("No hay registros para generar.", Icono::Informacion, "Atención");
    // With nothing to write, the window closes and no file is made.
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(Archivos().isEmpty());
}

TEST_F(Ventana510, FaltaDeEspacioReintentarOCancelar) {
    auto w = Abrir();
    Clave(*w);
    qint64 libre = 0;
    // The free-space measure is replaced by one reading libre by reference, so the test can change
    // it between tries.
    w->setEspacioLibre([&](const QString&) { return libre; });
    // Cancel: nothing is written.
    guion.responder(store::Cancelar, "No hay espacio suficiente en disco.");
    guion.responder(store::Aceptar, "El proceso no terminó con éxito");
    Generar(*w);
    // The first box carries an information icon with Retry and Cancel. Cancel leads to a critical
    // "did not finish" box and no file.
    EXPECT_EQ(guion.mostrados()[0].mensaje.icono, Icono::Informacion);
    EXPECT_EQ(guion.mostrados()[0].mensaje.botones, store::Botones::ReintentarCancelar);
    EsperarMensaje("El proceso no terminó con éxito", Icono::Critico, kCaption);
    EXPECT_TRUE(Archivos().isEmpty());
    EXPECT_FALSE(H<QFrame>(*w, "fraCopiando")->isVisible());

    // Retry after making room: measured again, generated. Four lines of 108 bytes need more
    // than 432 free bytes.
    guion.olvidar();
    // 432 equals exactly what the four lines take (4 × 108), which the check still counts as too
    // little.
    libre = 432;
    guion.responder([&](const store::CajaMensaje&) {
        // Raises free space to 433, one byte more than needed, so the measurement repeated after
        // Retry passes.
        libre = 433;
        return int(store::Reintentar);
    });
    guion.responder(store::Aceptar, kExito);
    Generar(*w);
    // Only the space question and the success appear, with no failure box between them.
    EXPECT_EQ(guion.textos(), (QStringList{"No hay espacio suficiente en disco.", kExito}));
    EXPECT_EQ(Archivos(), QStringList{kArchivo});
}

TEST_F(Ventana510, DiscoLlenoAlEscribirNoDejaNada) {
    auto w = Abrir();
    Clave(*w);
    // The disk fills after 200 bytes: the question, then No; nothing at the destination, not
    // even the temporary file.
    SalidaAtomica::InyectarFalla(SalidaAtomica::Falla{SalidaAtomica::Paso::Escribir, ENOSPC, 200});
    // No ends the run with no further box.
    guion.responder(store::No, "Disco está lleno.\n¿Continua?");
    Generar(*w);
    EsperarMensaje("Disco está lleno.\n¿Continua?", Icono::Advertencia, "Error de Disco");
    EXPECT_EQ(guion.mostrados().size(), 1u);
    // Neither the final file nor a temporary one is left.
    EXPECT_TRUE(Archivos().isEmpty());
    EXPECT_FALSE(H<QFrame>(*w, "fraCopiando")->isVisible());

    // Yes after room was made writes the whole file again, from its first line.
    guion.olvidar();
    guion.responder([](const store::CajaMensaje&) {
        // Clearing the failure stands for freed room before Yes. A byte-for-byte match with the
        // golden file below shows nothing from the stopped try survives.
        SalidaAtomica::InyectarFalla(std::nullopt);
        return int(store::Si);
    });
    // Injected after the handler is queued, so the retried write fails at 200 bytes only until the
    // handler lifts it.
    SalidaAtomica::InyectarFalla(SalidaAtomica::Falla{SalidaAtomica::Paso::Escribir, ENOSPC, 200});
    guion.responder(store::Aceptar, kExito);
    Generar(*w);
    EXPECT_EQ(Archivos(), QStringList{kArchivo});
    CompararConDorado(Leer(QDir(destino.path()).filePath(kArchivo)), "dorado-agencia-032024.txt");
}

TEST_F(Ventana510, DestinoDeSoloLecturaOQueFallaDejaTodoComoEstaba) {
    auto w = Abrir();
    Clave(*w);
    // A file from an earlier run stays as it was through every failure.
    QFile previo(QDir(destino.path()).filePath(kArchivo));
    ASSERT_TRUE(previo.open(QIODevice::WriteOnly));
    previo.write("anterior\r\n");
    previo.close();

    // Each case injects one errno at one step of SalidaAtomica's write. Refused creation gives
    // error 75 for EACCES and 70 for EROFS, shown critical with «Generar». EIO at sync or rename
    // asks under "Error de Disco", answered with Cancel.
    struct Caso {
        SalidaAtomica::Paso paso;
        int codigo;
        int respuesta;
        QString texto;
    };
    const Caso casos[] = {
        {SalidaAtomica::Paso::Crear, EACCES, store::Aceptar, "Error Nº: 75\nError de acceso a la ruta o archivo"},
        {SalidaAtomica::Paso::Crear, EROFS, store::Aceptar, "Error Nº: 70\nPermiso denegado"},
        {SalidaAtomica::Paso::Sincronizar, EIO, store::Cancelar, "Error E/S del dispositivo."},
        {SalidaAtomica::Paso::Renombrar, EIO, store::Cancelar, "Error E/S del dispositivo."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        guion.olvidar();
        // The third value, 0, lets no bytes through before the failure.
        SalidaAtomica::InyectarFalla(SalidaAtomica::Falla{c.paso, c.codigo, 0});
        guion.responder(c.respuesta);
        Generar(*w);
        ASSERT_EQ(guion.mostrados().size(), 1u);
        const store::CajaMensaje& m = guion.ultimo();
        EXPECT_TRUE(m.texto.startsWith(c.texto)) << m.texto.toStdString();
        if (c.respuesta == store::Aceptar) {
            EXPECT_TRUE(m.texto.endsWith("\n«Generar»"));
            EXPECT_EQ(m.titulo, kCaption);
            EXPECT_EQ(m.icono, Icono::Critico);
        } else {
            EXPECT_EQ(m.titulo, "Error de Disco");
        }
        // After each failure the earlier file keeps its content, and nothing else is in the
        // folder.
        EXPECT_EQ(Archivos(), QStringList{kArchivo});
        EXPECT_EQ(Leer(QDir(destino.path()).filePath(kArchivo)), "anterior\r\n");
        EXPECT_FALSE(H<QFrame>(*w, "fraCopiando")->isVisible());
    }
    SalidaAtomica::InyectarFalla(std::nullopt);

    // A folder the user may not write to, for real (root writes anywhere: then only the above).
    if (::geteuid() != 0) {
        guion.olvidar();
        // Owner read and execute only, so creating a file in the folder is refused for real.
        ASSERT_TRUE(QFile::setPermissions(destino.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        guion.responder(store::Aceptar);
        Generar(*w);
        // Write permission comes back before any ASSERT, because a failing ASSERT returns early
        // and QTemporaryDir could not then delete the folder's contents.
        QFile::setPermissions(destino.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
        ASSERT_EQ(guion.mostrados().size(), 1u);
        // The real refusal gives the same error 75 as the injected EACCES.
        EXPECT_TRUE(guion.ultimo().texto.startsWith("Error Nº: 75\n")) << guion.ultimo().texto.toStdString();
        EXPECT_EQ(Leer(QDir(destino.path()).filePath(kArchivo)), "anterior\r\n");
    }
}

TEST_F(Ventana510, UnArchivoQueNoPasaLaVerificacionNoSeCopia) {
    entorno.db().exec("UPDATE \"4613Reten\" SET nImpuesto = -3.5 WHERE nRet = 1000004 AND "
                      "nCodDpcia = 1");
    auto w = Abrir();
    Clave(*w);
    guion.responder(store::Aceptar);
    Generar(*w);
    ASSERT_EQ(guion.mostrados().size(), 1u);
    EXPECT_EQ(guion.ultimo().titulo, kCaption);
    EXPECT_EQ(guion.ultimo().icono, Icono::Critico);
    EXPECT_TRUE(guion.ultimo().texto.startsWith(
        "El archivo generado no pasó la verificación: línea 3 (retención 01000004): tiene 108 "
        "caracteres en lugar de 106"))
        << guion.ultimo().texto.toStdString();
    EXPECT_TRUE(Archivos().isEmpty());
}

TEST_F(Ventana510, ElMenuAbreEstaVentana) {
    // The menu looks up the factory by the form's name and builds a window with no parent. The
    // unique_ptr owns it.
    const app::FabricaVentana f = app::FabricaDe("frmP510");
    ASSERT_TRUE(f);
    std::unique_ptr<QWidget> w(f(nullptr));
    EXPECT_NE(qobject_cast<frmP510*>(w.get()), nullptr);
}

// Screenshots for the documentation. Skipped unless VKR_CAPTURAS names the folder; run under
// a real X server:
//   VKR_CAPTURAS=docs QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24"
//       build/tests/tests_exchange --gtest_filter='Capturas*'   (one command line)
TEST_F(Ventana510, CapturasDeLasVentanas) {
    const QString carpeta = qEnvironmentVariable("VKR_CAPTURAS");
    if (carpeta.isEmpty()) GTEST_SKIP() << "VKR_CAPTURAS=<carpeta> genera las capturas";
    QDir().mkpath(carpeta);
    auto w = Abrir();
    Clave(*w);
    // A readable path replaces the temporary folder in the first picture.
    w->setCarpetaDestino(QStringLiteral("/home/agente/diskettes"));
    H(*w, "msknCuit")->setFocus();
    QTest::qWait(200);
    EXPECT_TRUE(w->grab().save(QDir(carpeta).filePath("frmP510.png")));

    // The progress frame as the run shows it (caught while the run waits on a question).
    w->setCarpetaDestino(destino.path());
    // ENOSPC after 0 bytes stops the run at the disk-full question, where the handler grabs the
    // window with its progress frame showing.
    SalidaAtomica::InyectarFalla(SalidaAtomica::Falla{SalidaAtomica::Paso::Escribir, ENOSPC, 0});
    guion.responder([&](const store::CajaMensaje&) {
        auto* barra = H<QProgressBar>(*w, "prgCopiando");
        // The bar is set by hand to 6 of 10 for the picture.
        barra->setRange(0, 10);
        barra->setValue(6);
        w->setCarpetaDestino(QStringLiteral("/home/agente/diskettes")); // the run has read it
        QTest::qWait(200);
        EXPECT_TRUE(w->grab().save(QDir(carpeta).filePath("frmP510-generando.png")));
        // No ends the run without a file, as in DiscoLlenoAlEscribirNoDejaNada.
        return int(store::No);
    });
    Generar(*w);
}
