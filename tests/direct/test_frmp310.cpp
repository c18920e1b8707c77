// The reprint window of form 601, driven by keys and focus changes, and form 601 printed end to
// end from it and from the declaration window: PDF files read back, symbol decoded.

#include "Datos.h"

#include "support/LecturaCodigos.h"

#include "app/ui/Ventanas.h"
#include "direct/Formulario601.h"
#include "direct/ui/frmp210.h"
#include "direct/ui/frmp310.h"
#include "store/db/Aplicacion.h"
#include "store/print/Informe.h"
#include "store/core/Mensajes.h"
#include "store/values/Redondeo.h"
#include "store/values/Regional.h"
#include "store/core/Servicios.h"
#include "store/values/Windows1252.h"
#include "store/ui/AyudaContexto.h"
#include "store/ui/Campos.h"
#include "store/pickers/ui/frmPContribuyentes.h"
#include "support/Entorno.h"
#include "support/Guion.h"
#include "support/Ventanas.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace direct_test;
using direct::frmp310;
using store::Icono;
using namespace vkrtest;

namespace {

const QString kCaption = QStringLiteral("Impresión Formulario  601");
const QString kNoEncontrado = QStringLiteral("Contribuyente no encontrado.");

// Positions as the agency numbers them: from 1, both ends included.
QByteArray pos(const QByteArray& s, int desde, int hasta) {
    return s.mid(desde - 1, hasta - desde + 1);
}

class Ventana310 : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::copy(VKR_SOURCE_DIR "/reports/crppsi2601.rpt",
                                entorno.ruta(direct::kPlantilla601)));
        store::app().Redondeo = std::make_shared<store::clsRound>(1);
        store::FijarHoy(QDate(2024, 4, 10));
        store::servicios().mostrarAyuda = [this](int contexto) { ayuda << contexto; };
        Declarar();
    }
    void TearDown() override {
        store::servicios().mostrarAyuda = nullptr;
        store::FijarHoy(QDate());
    }

    // The taxpayer of Datos.h with its declaration of March 2024 saved: base 213.050,00
    // (fund 2.130,50), payments on account 100,00, previous balance 120,00: total 1.910,50.
    // Activities 751100 150.000,00 at 1 %, 401300 48.750,50 at 4 %, 652110 12.000,00 at 5 %.
    void Declarar() {
        store::Database& db = entorno.db();
        CrearContribuyente(db);
        const char* fila = "UPDATE \"4613Det\" SET nMontoImp = ?, nAlicuota = ?, nImpuesto = ? "
                           "WHERE nCodRubro = ?";
        db.exec(QString::fromLatin1(fila), {150000.0, 1.0, 1500.0, 751100});
        db.exec(QString::fromLatin1(fila), {48750.5, 4.0, 1950.02, 401300});
        db.exec(QString::fromLatin1(fila), {12000.0, 5.0, 600.0, 652110});
        db.exec(QStringLiteral(
                    "INSERT INTO \"4613Bol\" (nCuit, nCodDpcia, nAnoDec, nMesDec, nTipoDDJJ, "
                    "FecVenc, FecPago, nRetenc, nPagCta, nSaldoAntFavor, nFSP, nMontoFSP) "
                    "VALUES (?, 0, 2024, 3, 1, '2024-04-23', '2024-04-20', 100, 100, 120, "
                    "2130.5, 213050)"),
                {kCuit});
    }

    static std::unique_ptr<frmp310> Abrir() { return vkrtest::AbrirVentana<frmp310>(); }

    static QString Limpio(const QWidget& w, const QString& nombre) {
        return store::TextoLimpio(Hijo(w, nombre));
    }
    static QString Razon(const frmp310& w) { return Hijo<QLabel>(w, "lblRazon")->text(); }

    static void Clave(frmp310& w, const QString& ano, const QString& mes,
                      const QString& cuit = kCuitTexto, const QString& dependencia = "00") {
        Escribir(Hijo(w, "MECuit"), cuit);
        Escribir(Hijo(w, "mskDependencia"), dependencia);
        Escribir(Hijo(w, "mskAno"), ano);
        Escribir(Hijo(w, "mskMes"), mes);
    }
    // The first activity code of the declaration loaded ("" when none is).
    static QString Cargado(const frmp310& w) {
        return w.cargada() ? w.cargada()->declaracion.formulario.filas[0].codigo : QString();
    }

    // The declaration window, shown, with the saved declaration of March 2024 loaded.
    static void Declaracion(direct::frmp210& w) {
        MostrarActiva(w);
        Escribir(Hijo(w, "mskCuit"), kCuitTexto);
        Escribir(Hijo(w, "mskDependencia"), "00");
        Escribir(Hijo(w, "mskAno"), "2024");
        Escribir(Hijo(w, "mskMes"), "03");
    }

    // These fields of the key empty, no name, nothing loaded.
    static void Vacia(const frmp310& w, std::initializer_list<const char*> campos) {
        for (const char* campo : campos)
            EXPECT_EQ(Limpio(w, campo), "") << campo;
        EXPECT_EQ(Razon(w), "");
        EXPECT_EQ(Cargado(w), "");
    }

    QStringList pdfs() const { return impresora.pdfs(); }

    vkrtest::Entorno entorno;
    vkrtest::Guion guion;
    vkrtest::FormatoRegional formato;
    vkrtest::ImpresoraPdf impresora;
    QList<int> ayuda;
};

} // namespace

TEST_F(Ventana310, FormaDeLaVentana) {
    auto w = Abrir();
    EXPECT_EQ(w->windowTitle(), kCaption);
    EXPECT_EQ(store::ContextoAyuda(w.get()), 6);
    EXPECT_TRUE(QFile::exists(VKR_PROGRAM_DIR "/ayuda/0006-impresion-formulario-601.html"));
    EXPECT_EQ(Hijo<QLabel>(*w, "lblCuit")->text(), "C.U.I.T.");
    EXPECT_EQ(Hijo<QLabel>(*w, "lblAno")->text(), "Año:");
    EXPECT_EQ(Hijo<QLabel>(*w, "lblMes")->text(), "Mes:");
    EXPECT_EQ(Hijo(*w, "MECuit")->inputMask(), "99-99999999-9");
    EXPECT_EQ(Hijo(*w, "mskDependencia")->inputMask(), "99");
    EXPECT_EQ(Hijo(*w, "mskAno")->inputMask(), "9999");
    EXPECT_EQ(Hijo(*w, "mskMes")->inputMask(), "99");
    EXPECT_EQ(Hijo<QPushButton>(*w, "cmdImprimir")->text(), "Im&primir");
    EXPECT_EQ(Hijo<QPushButton>(*w, "cmdVistaPrevia")->text(), "&Vista Previa");
    EXPECT_EQ(Hijo<QPushButton>(*w, "cmdAyuda")->text(), "&Ayuda");
    EXPECT_EQ(Hijo<QPushButton>(*w, "cmdSalir")->text(), "&Salir");
    auto* picker = Hijo<QPushButton>(*w, "cmdContribuyente");
    EXPECT_EQ(picker->text(), "...");
    EXPECT_EQ(picker->toolTip(), "Seleccionar Contribuyente (Ctrl+C)");
    EXPECT_EQ(picker->focusPolicy(), Qt::NoFocus);
    EXPECT_NE(Hijo<QStatusBar>(*w, "stbEstado"), nullptr);
    EXPECT_EQ(Foco(), Hijo(*w, "MECuit"));
    EXPECT_FALSE(Hijo<QPushButton>(*w, "cmdImprimir")->autoDefault()); // Enter in a field moves on
    EXPECT_FALSE(w->cargada().has_value());

    // Enter moves on as Tab, in reading order, to the first command.
    QTest::keyClicks(Hijo(*w, "MECuit"), kCuitTexto);
    QTest::keyClick(Foco(), Qt::Key_Return);
    EXPECT_EQ(Foco(), Hijo(*w, "mskDependencia"));
    QTest::keyClicks(Foco(), "00");
    QTest::keyClick(Foco(), Qt::Key_Return);
    EXPECT_EQ(Foco(), Hijo(*w, "mskAno"));
    EXPECT_EQ(Razon(*w), kRazonSocial);

    // Ayuda: the window's topic, then back to the CUIT.
    Clic(*w, "cmdAyuda");
    EXPECT_EQ(ayuda, QList<int>{6});
    EXPECT_EQ(Foco(), Hijo(*w, "MECuit"));

    // Escape closes the window (dropping what it loaded), checking nothing.
    QTest::keyClick(Hijo(*w, "MECuit"), Qt::Key_Backspace);
    QTest::keyClick(Hijo(*w, "MECuit"), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Rejected);
    EXPECT_FALSE(w->cargada().has_value());
}

TEST_F(Ventana310, CentradaSobreLaVentanaPrincipal) {
    QWidget principal;
    principal.setGeometry(50, 40, 900, 700);
    principal.show();
    frmp310 w(&principal);
    w.show();
    EXPECT_LE((w.geometry().center() - principal.geometry().center()).manhattanLength(), 1);
}

TEST_F(Ventana310, MensajesDeLosCampos) {
    // A supplier of an agent, found by its name only.
    entorno.db().exec(QStringLiteral("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, "
                                     "cRazSoc) VALUES (30712345671, 2, 'I', 'PROVEEDOR SA')"));
    struct Caso {
        const char* nombre;
        std::function<void(frmp310&)> accion;
        QString texto;
        Icono icono;
        QString titulo;
        const char* campo; // where the focus is given back
    };
    const Caso casos[] = {
        {"cuit", [](frmp310& w) { Escribir(Hijo(w, "MECuit"), "20123456787"); }, "C.U.I.T. Inválido.",
         Icono::Critico, "Error", "MECuit"},
        {"cuit incompleta", [](frmp310& w) { Escribir(Hijo(w, "MECuit"), "2012"); },
         "C.U.I.T. Inválido.", Icono::Critico, "Error", "MECuit"},
        {"no encontrado",
         [](frmp310& w) {
             Escribir(Hijo(w, "MECuit"), kCuitTexto);
             Escribir(Hijo(w, "mskDependencia"), "07");
         },
         kNoEncontrado, Icono::Informacion, "Atención", "MECuit"},
        {"año",
         [](frmp310& w) {
             Escribir(Hijo(w, "MECuit"), kCuitTexto);
             Escribir(Hijo(w, "mskDependencia"), "00");
             Escribir(Hijo(w, "mskAno"), "202");
         },
         "Año inválido.", Icono::Critico, "Error", "mskAno"},
        {"mes 13", [](frmp310& w) { Clave(w, "2024", "13"); }, "Mes inválido.", Icono::Critico,
         "Error", "mskMes"},
        {"mes 0", [](frmp310& w) { Clave(w, "2024", "00"); }, "Mes inválido.", Icono::Critico,
         "Error", "mskMes"},
        {"mes vacío", [](frmp310& w) { Clave(w, "2024", ""); }, "Mes inválido.", Icono::Critico,
         "Error", "mskMes"},
        // Found by the name (any kind), but the declaration is only of own taxpayers.
        {"proveedor",
         [](frmp310& w) {
             Escribir(Hijo(w, "MECuit"), "30712345671");
             Escribir(Hijo(w, "mskDependencia"), "02");
             EXPECT_EQ(Razon(w), "PROVEEDOR SA");
             Escribir(Hijo(w, "mskAno"), "2024");
             Escribir(Hijo(w, "mskMes"), "03");
         },
         kNoEncontrado, Icono::Informacion, "Atención", "MECuit"},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nombre);
        auto w = Abrir();
        const store::CajaMensaje m = guion.unMensaje(k.texto, [&] { k.accion(*w); });
        EXPECT_EQ(m.icono, k.icono);
        EXPECT_EQ(m.titulo, k.titulo);
        EXPECT_EQ(Foco(), Hijo<QWidget>(*w, k.campo));
        if (k.campo == std::string("MECuit")) { // marked with its text selected
            EXPECT_EQ(Hijo(*w, "MECuit")->selectedText(), Hijo(*w, "MECuit")->displayText());
        }
    }

    // Leaving a wrong CUIT for Salir or Ayuda says nothing.
    for (const char* boton : {"cmdAyuda", "cmdSalir"}) {
        SCOPED_TRACE(boton);
        auto w = Abrir();
        Escribir(Hijo(*w, "MECuit"), "20123456787", false);
        Clic(*w, boton);
        EXPECT_TRUE(guion.mostrados().empty());
        EXPECT_EQ(w->isVisible(), boton == std::string("cmdAyuda"));
    }

    // A dependency that is not a number becomes 0; with no CUIT there is nothing to look up.
    auto w = Abrir();
    Escribir(Hijo(*w, "mskDependencia"), "");
    EXPECT_EQ(Limpio(*w, "mskDependencia"), "0");
    EXPECT_EQ(Foco(), Hijo(*w, "mskAno"));
    EXPECT_TRUE(guion.mostrados().empty());
}

TEST_F(Ventana310, CambiarCuitODependenciaLimpia) {
    auto w = Abrir();
    QSignalSpy estado(Hijo<QStatusBar>(*w, "stbEstado"), &QStatusBar::messageChanged);
    Clave(*w, "2024", "03");
    EXPECT_EQ(Razon(*w), kRazonSocial);
    EXPECT_EQ(Cargado(*w), "751100");
    ASSERT_GE(estado.count(), 2);
    EXPECT_EQ(estado.at(estado.count() - 2).at(0).toString(), "Cargando datos...");
    EXPECT_EQ(estado.last().at(0).toString(), "");

    // Another dependency: year, month and name go; the CUIT stays.
    Hijo(*w, "mskDependencia")->setFocus();
    QTest::keyClick(Hijo(*w, "mskDependencia"), Qt::Key_Backspace);
    EXPECT_EQ(Limpio(*w, "MECuit"), kCuitTexto);
    EXPECT_EQ(Limpio(*w, "mskAno"), "");
    EXPECT_EQ(Limpio(*w, "mskMes"), "");
    EXPECT_EQ(Razon(*w), "");
    EXPECT_EQ(Cargado(*w), "");

    Clave(*w, "2024", "03");
    ASSERT_EQ(Cargado(*w), "751100");
    // Another CUIT: dependency too.
    Hijo(*w, "MECuit")->setFocus();
    QTest::keyClick(Hijo(*w, "MECuit"), Qt::Key_Backspace);
    Vacia(*w, {"mskDependencia", "mskAno", "mskMes"});
    EXPECT_TRUE(guion.mostrados().empty());
}

TEST_F(Ventana310, ElSelector) {
    auto w = Abrir();
    auto elegir = [this](bool aceptar) {
        guion.ventana([aceptar](QObject* d) {
            auto* p = qobject_cast<store::frmPContribuyentes*>(d);
            EXPECT_NE(p, nullptr);
            if (!p) return 0;
            EXPECT_EQ(p->TipoContribuyente(), 0); // own taxpayers
            p->show();
            QTest::mouseClick(p->findChild<QPushButton*>(aceptar ? "cmdAceptar" : "cmdCancelar"),
                              Qt::LeftButton);
            return p->result();
        });
    };
    elegir(true);
    Clic(*w, "cmdContribuyente");
    EXPECT_EQ(Limpio(*w, "MECuit"), kCuitTexto);
    EXPECT_EQ(Limpio(*w, "mskDependencia"), "00");
    EXPECT_EQ(Razon(*w), kRazonSocial);
    EXPECT_FALSE(store::app().ContribuyenteActual.has_value());
    EXPECT_EQ(Foco(), Hijo(*w, "mskAno"));
    Escribir(Hijo(*w, "mskAno"), "2024");
    Escribir(Hijo(*w, "mskMes"), "03");
    EXPECT_EQ(Cargado(*w), "751100");

    // Ctrl+C from a field; cancelling leaves the fields empty, and nothing loaded.
    elegir(false);
    QTest::keyClick(Hijo(*w, "mskMes"), Qt::Key_C, Qt::ControlModifier);
    Vacia(*w, {"MECuit", "mskDependencia", "mskAno", "mskMes"});
    EXPECT_TRUE(guion.mostrados().empty());
}

TEST_F(Ventana310, ImprimirDosEjemplaresDeLoGrabado) {
    auto w = Abrir();
    QSignalSpy estado(Hijo<QStatusBar>(*w, "stbEstado"), &QStatusBar::messageChanged);
    Clave(*w, "2024", "03");
    ASSERT_EQ(Foco(), Hijo<QPushButton>(*w, "cmdImprimir"));
    QTest::keyClick(Foco(), Qt::Key_Return); // Enter on a command presses it
    EXPECT_TRUE(guion.mostrados().empty());
    ASSERT_GE(estado.count(), 2);
    EXPECT_EQ(estado.at(estado.count() - 2).at(0).toString(), "Generando impresion...");
    EXPECT_EQ(estado.last().at(0).toString(), "");

    const QStringList archivos = pdfs();
    ASSERT_EQ(archivos.size(), 2);
    EXPECT_TRUE(vkrtest::TextoPdf(archivos[0]).contains("Para VKR"));
    EXPECT_FALSE(vkrtest::TextoPdf(archivos[0]).contains("P/Contribuyente"));
    EXPECT_TRUE(vkrtest::TextoPdf(archivos[1]).contains("P/Contribuyente"));
    EXPECT_TRUE(vkrtest::TextoPdf(archivos[0]).contains(kRazonSocial));

    // The symbol of the agency's copy carries the saved declaration.
    const QByteArray s =
        vkrtest::Leer(vkrtest::Rasterizar(archivos[0], 1, 200), ZXing::BarcodeFormat::PDF417);
    ASSERT_EQ(s.size(), 491);
    EXPECT_EQ(pos(s, 1, 3), "601");
    EXPECT_EQ(pos(s, 4, 14), "20123456786");
    EXPECT_EQ(pos(s, 15, 20), "202403");
    EXPECT_EQ(pos(s, 21, 21), "0");        // original
    EXPECT_EQ(pos(s, 22, 29), "20240423"); // due date of the calendar
    EXPECT_EQ(pos(s, 30, 59), kRazonSocial.leftJustified(30).toLatin1());
    EXPECT_EQ(pos(s, 60, 91), "751100"
                              "00015000000"
                              "0100"
                              "00000150000");
    EXPECT_EQ(pos(s, 92, 123), "401300"
                               "00004875050"
                               "0400"
                               "00000195002");
    EXPECT_EQ(pos(s, 124, 155), "652110"
                                "00001200000"
                                "0500"
                                "00000060000");
    EXPECT_EQ(pos(s, 156, 187), QByteArray(6, ' ') + QByteArray(26, '0'));
    EXPECT_EQ(pos(s, 380, 390), "00021305000"); // base
    EXPECT_EQ(pos(s, 435, 445), "00000010000"); // payments on account
    EXPECT_EQ(pos(s, 446, 456), "00000213050"); // fund
    EXPECT_EQ(pos(s, 457, 467), "00000012000"); // previous balance
    EXPECT_EQ(pos(s, 479, 480), "00");
    EXPECT_EQ(pos(s, 481, 491), "00000191050"); // total to deposit
    // Exactly what the declaration window shows for the same key, as it would print it.
    direct::frmp210 declaracion;
    Declaracion(declaracion);
    EXPECT_EQ(s, store::AWindows1252(
                     direct::ContenidoPDF601(declaracion.DeclaracionMostrada().formulario)));
    // Printing changed nothing of the declaration.
    EXPECT_EQ(entorno.db().scalar(QStringLiteral("SELECT nMontoFSP FROM \"4613Bol\"")).toDouble(),
              213050.0);
}

TEST_F(Ventana310, VistaPreviaSinArchivos) {
    auto w = Abrir();
    Escribir(Hijo(*w, "MECuit"), kCuitTexto);
    Escribir(Hijo(*w, "mskDependencia"), "00");
    Escribir(Hijo(*w, "mskAno"), "2024");
    // The month typed, then help (which checks nothing and puts the focus on the CUIT): the
    // period was never checked nor loaded when the preview is asked for by its access key.
    Escribir(Hijo(*w, "mskMes"), "03", false);
    Clic(*w, "cmdAyuda");
    ASSERT_EQ(Foco(), Hijo(*w, "MECuit"));
    ASSERT_EQ(Cargado(*w), "");
    int vistas = 0;
    QString enEstado;
    guion.ventana([&](QObject* o) {
        if (qobject_cast<QPrintPreviewDialog*>(o)) ++vistas;
        enEstado = Hijo<QStatusBar>(*w, "stbEstado")->currentMessage();
        return 0;
    });
    QTest::keyClick(w.get(), Qt::Key_V, Qt::AltModifier);
    // An access key clicks after a short delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return vistas == 1; }, 2000));
    EXPECT_EQ(enEstado, "Generando vista previa...");
    EXPECT_EQ(Cargado(*w), "751100");
    EXPECT_EQ(Hijo<QStatusBar>(*w, "stbEstado")->currentMessage(), "");
    EXPECT_TRUE(pdfs().isEmpty());
    EXPECT_TRUE(guion.mostrados().empty());

    // Without a whole period the commands do nothing.
    Hijo(*w, "mskDependencia")->setFocus();
    QTest::keyClick(Hijo(*w, "mskDependencia"), Qt::Key_0); // clears year and month
    Clic(*w, "cmdVistaPrevia");
    Clic(*w, "cmdImprimir");
    EXPECT_TRUE(pdfs().isEmpty());
    EXPECT_TRUE(guion.mostrados().empty());
}

TEST_F(Ventana310, LoQueNoSeImprime) {
    // A period other than the saved one: its figures would print under the saved heading.
    {
        auto w = Abrir();
        Clave(*w, "2024", "04");
        EXPECT_EQ(Cargado(*w), "751100"); // loaded, as the declaration window loads it
        guion.responder(store::Aceptar, "No hay una declaración grabada del período 04/2024.");
        Clic(*w, "cmdImprimir");
        EXPECT_EQ(guion.ultimo().icono, Icono::Informacion);
        EXPECT_EQ(guion.ultimo().titulo, "Atención");
        EXPECT_EQ(Foco(), Hijo(*w, "mskMes"));
        EXPECT_TRUE(pdfs().isEmpty());
        guion.olvidar();
    }
    // A taxpayer without activities: the declaration window's message; this window stays.
    entorno.db().exec(QStringLiteral("DELETE FROM \"4613Det\" WHERE nCodRubro <> 0"));
    auto w = Abrir();
    guion.responder(store::Aceptar,
                    "Debe informar las actividades que tributa el contribuyente en\n"
                    "'Sistema | Contribuyentes y/o Responsables | Actualización.'");
    Clave(*w, "2024", "03");
    EXPECT_EQ(guion.ultimo().icono, Icono::Informacion);
    Clic(*w, "cmdImprimir"); // the same key is not loaded again: nothing more to say
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(guion.mostrados().size(), 1u);
    EXPECT_TRUE(pdfs().isEmpty());
}

// The declaration window prints what it shows once saved: an amount changed on screen.
TEST_F(Ventana310, LaDeclaracionImprimeLoQueSeGrabo) {
    direct::frmp210 w;
    Declaracion(w);
    Hijo<QTabWidget>(w, "tabDeclaracion")->setCurrentIndex(1);
    Escribir(Hijo(w, "txtMonto_1"), "50000");
    QTest::mouseClick(Hijo<QPushButton>(w, "cmdActualizar"), Qt::LeftButton);
    ASSERT_TRUE(Hijo<QPushButton>(w, "cmdImprimir")->isEnabled());
    QTest::mouseClick(Hijo<QPushButton>(w, "cmdImprimir"), Qt::LeftButton);
    EXPECT_TRUE(guion.mostrados().empty());
    EXPECT_EQ(entorno.db()
                  .scalar(QStringLiteral("SELECT nMontoImp FROM \"4613Det\" WHERE nCodRubro = "
                                         "401300"))
                  .toDouble(),
              50000.0);

    const QStringList archivos = pdfs();
    ASSERT_EQ(archivos.size(), 2);
    const QByteArray s =
        vkrtest::Leer(vkrtest::Rasterizar(archivos[0], 1, 200), ZXing::BarcodeFormat::PDF417);
    ASSERT_EQ(s.size(), 491);
    EXPECT_EQ(pos(s, 92, 123), "401300"
                               "00005000000"
                               "0400"
                               "00000200000");
    EXPECT_EQ(pos(s, 481, 491), "00000191050");
    EXPECT_TRUE(vkrtest::TextoPdf(archivos[0]).contains("50.000,00"));
}

TEST_F(Ventana310, ElMenuLaAbrePorSuNombre) {
    const app::FabricaVentana fabrica = app::FabricaDe(QStringLiteral("frmp310"));
    ASSERT_TRUE(fabrica);
    std::unique_ptr<QDialog> d(fabrica(nullptr));
    EXPECT_NE(qobject_cast<frmp310*>(d.get()), nullptr);
}

// The screenshot for the documentation. Skipped unless VKR_CAPTURAS names the folder:
//   VKR_CAPTURAS=docs QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24"
//       build/tests/tests_direct --gtest_filter='Ventana310.Captura'   (one command line)
TEST_F(Ventana310, Captura) {
    const QString destino = qEnvironmentVariable("VKR_CAPTURAS");
    if (destino.isEmpty()) GTEST_SKIP() << "VKR_CAPTURAS=<carpeta> genera las capturas";
    QDir().mkpath(destino);
    auto w = Abrir();
    Clave(*w, "2024", "03");
    Hijo(*w, "mskMes")->setFocus();
    vkrtest::Asentar(*w);
    ASSERT_TRUE(w->grab().toImage().save(QDir(destino).filePath("frmp310.png")));
}
