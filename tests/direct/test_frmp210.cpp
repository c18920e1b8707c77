// The declaration window, driven by keys and focus changes as a clerk drives it.

#include "Datos.h"

#include "app/ui/Ventanas.h"
#include "direct/ui/frmp210.h"
#include "store/db/Aplicacion.h"
#include "store/core/Mensajes.h"
#include "store/values/Redondeo.h"
#include "store/values/Regional.h"
#include "store/core/Servicios.h"
#include "store/ui/AyudaContexto.h"
#include "store/ui/Campos.h"
#include "store/pickers/ui/frmPContribuyentes.h"
#include "support/Entorno.h"
#include "support/Guion.h"
#include "support/Ventanas.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace direct_test;
using direct::frmp210;
using store::Icono;
using vkrtest::Clic;
using vkrtest::Escribir;
using vkrtest::Hijo;

namespace {

// Drives the frmp210 declaration window as a user would, with typed text, key presses, clicks and
// tab changes. After each step it checks what the window shows, which commands are enabled, which
// messages the Guion script answered, and the header row that was saved. The Ventana210 fixture
// fixes today as 10/04/2024, uses rounding mode 1 and creates the sample taxpayer, so due dates
// and the on-time checks are the same on every run. The helpers type the header key, change tabs,
// read a label's or a field's text and read back the saved header row. Several tests save, close
// and reopen the window to check that values round-trip.
const QString kCaption = QStringLiteral("Formulario SI2601");

class Ventana210 : public testing::Test {
protected:
    void SetUp() override {
        // Mode 1 is the base rounding. A single test later switches this shared object to mode 2.
        store::app().Redondeo = std::make_shared<store::clsRound>(1);
        // A fixed today makes the late-payment estimate and the due dates predictable.
        store::FijarHoy(QDate(2024, 4, 10));
        CrearContribuyente(entorno.db());
    }

    static std::unique_ptr<frmp210> Abrir() { return vkrtest::AbrirVentana<frmp210>(); }

    static QString Texto(const frmp210& w, const QString& nombre) {
        // Labels are tried first, and anything else is read as a line edit.
        if (auto* l = w.findChild<QLabel*>(nombre)) return l->text();
        return Hijo(w, nombre)->text();
    }
    static QString Panel(const frmp210& w) { return Texto(w, QStringLiteral("pnlEstado_0")); }
    static bool Habilitado(const frmp210& w, const QString& nombre) {
        return Hijo<QWidget>(w, nombre)->isEnabled();
    }

    static void Solapa(frmp210& w, int indice) {
        Hijo<QTabWidget>(w, "tabDeclaracion")->setCurrentIndex(indice);
    }
    // CUIT, dependency, year and month typed in the header.
    static void Clave(frmp210& w, const QString& ano, const QString& mes,
                      const QString& cuit = kCuitTexto, const QString& dependencia = "00") {
        Escribir(Hijo(w, "mskCuit"), cuit);
        Escribir(Hijo(w, "mskDependencia"), dependencia);
        Escribir(Hijo(w, "mskAno"), ano);
        if (!mes.isEmpty()) Escribir(Hijo(w, "mskMes"), mes);
    }
    static bool Rojo(const frmp210& w, const QString& nombre) {
        // A negative balance is shown by the label's text colour.
        return Hijo<QLabel>(w, nombre)->palette().color(QPalette::WindowText) == QColor(Qt::red);
    }

    QVariantList Boleta() {
        // The column order matters: the tests read the year at 0, the month at 1, the cheque at
        // 2-4, the due date at 6, the payment date at 7, the fund at 8, the base at 9, the
        // withholdings at 10, the payments at 11, the balance at 12 and the return type at 13.
        store::Statement st = entorno.db().query(QStringLiteral(
            "SELECT nAnoDec, nMesDec, nCheque, FecChq, cBanco, cLocaBco, FecVenc, FecPago, nFSP, "
            "nMontoFSP, nRetenc, nPagCta, nSaldoAntFavor, nTipoDDJJ, nCodDpcia FROM \"4613Bol\""));
        // With no header row this returns an empty list, and value(i) on it gives a null QVariant.
        return st.next() ? st.row() : QVariantList();
    }

    vkrtest::Entorno entorno;
    vkrtest::Guion guion;
    // Keeps the comma as the decimal separator for the test's displayed amounts.
    vkrtest::FormatoRegional formato;
};

} // namespace

TEST_F(Ventana210, FormaDeLaVentana) {
    auto w = Abrir();
    EXPECT_EQ(w->windowTitle(), kCaption);
    // 5 is the help context the window registers.
    EXPECT_EQ(store::ContextoAyuda(w.get()), 5);
    auto* tabs = Hijo<QTabWidget>(*w, "tabDeclaracion");
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Datos");
    EXPECT_EQ(tabs->tabText(1), "Actividades o Rubros");
    EXPECT_EQ(tabs->tabText(2), "Totales");
    EXPECT_EQ(Hijo<QPushButton>(*w, "cmdActualizar")->text(), "Actuali&zar");
    EXPECT_EQ(Hijo<QPushButton>(*w, "cmdVistaPrevia")->text(), "&Vista Previa");
    EXPECT_EQ(Hijo<QPushButton>(*w, "cmdImprimir")->text(), "Im&primir");
    EXPECT_EQ(Hijo<QPushButton>(*w, "cmdAyuda")->text(), "&Ayuda");
    EXPECT_EQ(Hijo<QPushButton>(*w, "cmdSalir")->text(), "&Salir");
    EXPECT_EQ(Hijo<QPushButton>(*w, "cmdAnterior")->text(), "< A&nterior");
    EXPECT_EQ(Hijo<QPushButton>(*w, "cmdSiguiente")->text(), "Si&guiente >");
    auto* picker = Hijo<QPushButton>(*w, "cmdContribuyente");
    EXPECT_EQ(picker->toolTip(), "Seleccionar Contribuyente (Ctrl+C)");
    EXPECT_EQ(picker->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(Hijo(*w, "mskCuit")->inputMask(), "99-99999999-9");
    EXPECT_EQ(Texto(*w, "lbl_23"), "Saldo a favor de la V.K.R.:");
    for (int i = 0; i < 10; ++i) {
        EXPECT_NE(w->findChild<QLineEdit*>(QStringLiteral("txtMonto_%1").arg(i)), nullptr);
        EXPECT_NE(w->findChild<QLabel*>(QStringLiteral("lblImpuesto_%1").arg(i)), nullptr);
    }
    // Empty state: zeros in the totals' inputs, commands off.
    EXPECT_EQ(Texto(*w, "txtFSP"), "0,00");
    EXPECT_EQ(Texto(*w, "txtPagoACuenta"), "0,00");
    for (const char* b : {"cmdAnterior", "cmdActualizar", "cmdVistaPrevia", "cmdImprimir"})
        EXPECT_FALSE(Habilitado(*w, b)) << b;
    EXPECT_FALSE(Habilitado(*w, "scrActividades"));
    EXPECT_EQ(QApplication::focusWidget(), Hijo(*w, "mskCuit"));
    // Escape does not drop what was typed: the window has no cancel button.
    QTest::keyClick(Hijo(*w, "mskCuit"), Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(Ventana210, NuevoPeriodoDesdeLosValoresPorDefectoYGrabarSobrescribe) {
    // The saved header holds February; March has payments on account of 150,00.
    entorno.db().exec(
        QStringLiteral(
            "INSERT INTO \"4613Bol\" (nCuit, nCodDpcia, nAnoDec, nMesDec, nTipoDDJJ, FecVenc, "
            "FecPago, "
            "nRetenc, nPagCta, nSaldoAntFavor, nFSP, nMontoFSP, nCheque, cBanco, cLocaBco, FecChq) "
            "VALUES (?, 0, 2024, 2, 0, '2024-03-21', '2024-03-20', 9, 9, 7, 50, 5000, 4321, "
            "'MACRO', "
            "'OBERA', '2024-03-19')"),
        {kCuit});
    // The month's payments add up to the 150,00 shown: 100 + 10 + 40, with the null second amount
    // adding nothing.
    AgregarPagoACuenta(entorno.db(), "2024-03-05", 100.0, 10.0);
    AgregarPagoACuenta(entorno.db(), "2024-03-31", 40.0, QVariant());
    entorno.db().exec(
        QStringLiteral("INSERT INTO \"4613Rep\" (nCuit, nPeriodo) VALUES (?, 202402)"), {kCuit});

    auto w = Abrir();
    Clave(*w, "2024", "03");
    EXPECT_EQ(Texto(*w, "lblContribuyente"), kRazonSocial);
    EXPECT_EQ(Texto(*w, "lblCNomCalle"), "AV. MITRE");
    EXPECT_EQ(Texto(*w, "lblcNomLoc"), "Posadas");
    EXPECT_EQ(Texto(*w, "lblnCodPost"), "3300");
    // Defaults, not February's data; payments on account of the month.
    EXPECT_EQ(Texto(*w, "txtPagoACuenta"), "150,00");
    EXPECT_EQ(Texto(*w, "txtFSP"), "0,00");
    EXPECT_EQ(Texto(*w, "txtSaldoAnterior"), "0,00");
    EXPECT_EQ(Hijo(*w, "mskNroCheque")->text(), "");
    EXPECT_EQ(Texto(*w, "txtBanco"), "");
    EXPECT_TRUE(Hijo<QRadioButton>(*w, "optDDJJ_0")->isChecked());
    // An empty date shows only its separators.
    EXPECT_EQ(Texto(*w, "fudPago"), "//");
    // The due date of the calendar (tax 3, concept 3, March 2024, digit 6).
    EXPECT_EQ(Texto(*w, "fudVencimiento"), "23/04/2024");
    // Period locked, grid open, nothing to save yet.
    EXPECT_FALSE(Habilitado(*w, "mskAno"));
    EXPECT_FALSE(Habilitado(*w, "mskMes"));
    EXPECT_FALSE(Habilitado(*w, "lblMes"));
    EXPECT_TRUE(Habilitado(*w, "scrActividades"));
    EXPECT_FALSE(Habilitado(*w, "cmdActualizar"));
    // A balance in the taxpayer's favour: red, with its caption, nothing to deposit.
    EXPECT_EQ(Texto(*w, "lblSaldo"), "-150,00");
    EXPECT_TRUE(Rojo(*w, "lblSaldo"));
    EXPECT_EQ(Texto(*w, "lbl_23"), "Saldo a favor del Contribuyente:");
    EXPECT_EQ(Texto(*w, "lblTotal"), "0,00");

    Solapa(*w, 2);
    // On the other tabs the header fields and the picker are disabled.
    EXPECT_FALSE(Habilitado(*w, "mskCuit")); // the header only on "Datos"
    EXPECT_FALSE(Habilitado(*w, "cmdContribuyente"));
    EXPECT_TRUE(Habilitado(*w, "cmdAnterior"));
    EXPECT_FALSE(Habilitado(*w, "cmdSiguiente"));
    Escribir(Hijo(*w, "txtFSP"), "12345.67"); // the keypad's "." is the decimal separator
    EXPECT_EQ(Texto(*w, "txtFSP"), "12.345,67");
    // The fund is 1 % of the base: 123,4567 rounded to 123,46.
    EXPECT_EQ(Texto(*w, "lblFondoSP"), "123,46");
    EXPECT_TRUE(Habilitado(*w, "cmdActualizar"));
    EXPECT_FALSE(Habilitado(*w, "cmdImprimir"));
    Escribir(Hijo(*w, "txtPagoACuenta"), "20");
    // 123,46 minus the 20,00 paid on account gives 103,46 owed, no longer in red.
    EXPECT_EQ(Texto(*w, "lblSaldo"), "103,46");
    EXPECT_FALSE(Rojo(*w, "lblSaldo"));
    EXPECT_EQ(Texto(*w, "lbl_23"), "Saldo a favor de la V.K.R.:");
    EXPECT_EQ(Texto(*w, "lblTotal"), "103,46");
    EXPECT_EQ(Panel(*w), ""); // due 23/04, today 10/04: on time

    // Paying ten days late: the estimate with 3 % a month (bank rule).
    Solapa(*w, 0);
    Escribir(Hijo(*w, "fudPago"), "03052024");
    EXPECT_EQ(Panel(*w), "Al (03/05/2024), el monto aproximado a abonar es de $104,49");

    Clic(*w, "cmdActualizar");
    EXPECT_TRUE(guion.mostrados().empty());
    EXPECT_FALSE(Habilitado(*w, "cmdActualizar"));
    EXPECT_TRUE(Habilitado(*w, "cmdImprimir"));
    EXPECT_TRUE(Habilitado(*w, "cmdVistaPrevia"));

    // Saving March replaced February's row, so one header row remains.
    EXPECT_EQ(entorno.db().scalar(QStringLiteral("SELECT COUNT(*) FROM \"4613Bol\"")).toInt(), 1);
    const QVariantList b = Boleta();
    EXPECT_EQ(b[0].toInt(), 2024);
    EXPECT_EQ(b[1].toInt(), 3);
    EXPECT_TRUE(b[2].isNull()); // no cheque
    EXPECT_TRUE(b[3].isNull());
    EXPECT_TRUE(b[4].isNull());
    EXPECT_EQ(b[6].toString(), "2024-04-23");
    EXPECT_EQ(b[7].toString(), "2024-05-03");
    // Index 8 holds the fund and index 9 the base, both in cents here.
    EXPECT_EQ(store::Centavos(b[8].toDouble()), 12346);
    EXPECT_EQ(store::Centavos(b[9].toDouble()), 1234567);
    // Withholdings and payments on account both store the 20,00 typed.
    EXPECT_EQ(store::Centavos(b[10].toDouble()), 2000);
    EXPECT_EQ(store::Centavos(b[11].toDouble()), 2000);
    EXPECT_EQ(store::Centavos(b[12].toDouble()), 0);
    // The first option button ("optDDJJ_0") is saved as type 1.
    EXPECT_EQ(b[13].toInt(), 1);
    // No row remains in the reprint table after the save.
    EXPECT_EQ(entorno.db().scalar(QStringLiteral("SELECT COUNT(*) FROM \"4613Rep\"")).toInt(), 0);

    // Typing again asks for a new save before printing.
    Escribir(Hijo(*w, "txtBanco"), "N");
    // Any edit after a save disables printing until the next save.
    EXPECT_TRUE(Habilitado(*w, "cmdActualizar"));
    EXPECT_FALSE(Habilitado(*w, "cmdImprimir"));
    EXPECT_FALSE(Habilitado(*w, "cmdVistaPrevia"));
}

TEST_F(Ventana210, FilasYCabeceraGrabadasSeLeenIgual) {
    {
        auto w = Abrir();
        Clave(*w, "2024", "04");
        // Enter on a command presses it.
        Hijo<QPushButton>(*w, "cmdSiguiente")->setFocus();
        QTest::keyClick(Hijo<QPushButton>(*w, "cmdSiguiente"), Qt::Key_Return);
        EXPECT_EQ(Hijo<QTabWidget>(*w, "tabDeclaracion")->currentIndex(), 1);
        // Row 0: amount 0, so the activity's rate (1,00) instead of the stored 9.
        EXPECT_EQ(Texto(*w, "lblnCodRubro_0"), "751100");
        EXPECT_EQ(Texto(*w, "lblcNomRubro_0"), "Adm. pública general");
        EXPECT_EQ(Texto(*w, "txtAlicuota_0"), "1,00");
        EXPECT_EQ(Texto(*w, "txtAlicuota_1"), "4,00");
        EXPECT_EQ(Texto(*w, "lblImpuesto_1"), "40,00");
        EXPECT_EQ(Texto(*w, "txtAlicuota_2"), "5,00");
        EXPECT_EQ(Texto(*w, "lblnCodRubro_3"), ""); // the code 0 row never shows
        EXPECT_FALSE(Habilitado(*w, "txtMonto_3"));
        EXPECT_TRUE(Habilitado(*w, "txtMonto_2"));

        Escribir(Hijo(*w, "txtMonto_0"), "2500.5");
        // 2.500,50 × 1 % = 25,005, which rounds half away from zero to 25,01.
        EXPECT_EQ(Texto(*w, "lblImpuesto_0"), "25,01"); // 25.005, halves away from zero
        // Entering an amount moves the focus to that row's rate, which then shows unformatted.
        EXPECT_EQ(QApplication::focusWidget(), Hijo(*w, "txtAlicuota_0"));
        EXPECT_EQ(Texto(*w, "txtAlicuota_0"), "1"); // the bare number while edited
        Escribir(Hijo(*w, "txtMonto_1"), "1234.56");
        Escribir(Hijo(*w, "txtAlicuota_1"), "3.5");
        // 1.234,56 × 3,5 % = 43,2096, shown as 43,21.
        EXPECT_EQ(Texto(*w, "lblImpuesto_1"), "43,21");

        Solapa(*w, 0);
        Hijo<QRadioButton>(*w, "optDDJJ_1")->setFocus();
        QTest::keyClick(Hijo<QRadioButton>(*w, "optDDJJ_1"), Qt::Key_Space);
        // The letter is dropped, leaving 12345678.
        Escribir(Hijo(*w, "mskNroCheque"), "12345x678"); // letters do not go into a number
        Escribir(Hijo(*w, "fudFechaCheque"), "22042024");
        Escribir(Hijo(*w, "txtBanco"), "NACION");
        Escribir(Hijo(*w, "txtLocaBanco"), "POSADAS");
        Solapa(*w, 2);
        Escribir(Hijo(*w, "txtFSP"), "9876.54");
        Escribir(Hijo(*w, "txtSaldoAnterior"), "3.25");
        Escribir(Hijo(*w, "txtPagoACuenta"), "0");
        Clic(*w, "cmdActualizar");
        EXPECT_TRUE(Habilitado(*w, "cmdImprimir"));
    }
    const QVariantList b = Boleta();
    EXPECT_EQ(b[2].toLongLong(), 12345678);
    EXPECT_EQ(b[3].toString(), "2024-04-22");
    EXPECT_EQ(b[13].toInt(), 0); // "Rectificativa"

    auto w = Abrir();
    Clave(*w, "2024", "04");
    EXPECT_EQ(Hijo(*w, "mskNroCheque")->text(), "12345678");
    EXPECT_EQ(Texto(*w, "fudFechaCheque"), "22/04/2024");
    EXPECT_EQ(Texto(*w, "txtBanco"), "NACION");
    EXPECT_EQ(Texto(*w, "txtLocaBanco"), "POSADAS");
    EXPECT_TRUE(Hijo<QRadioButton>(*w, "optDDJJ_1")->isChecked());
    EXPECT_EQ(Texto(*w, "txtFSP"), "9.876,54");
    EXPECT_EQ(Texto(*w, "txtSaldoAnterior"), "3,25");
    EXPECT_EQ(Texto(*w, "txtPagoACuenta"), "0,00");
    // The fund is reloaded as 1 % of 9.876,54 = 98,7654, that is 98,77.
    EXPECT_EQ(Texto(*w, "lblFondoSP"), "98,77");
    // The total is the fund less the previous balance and the payments: 98,77 − 3,25 − 0 = 95,52.
    EXPECT_EQ(Texto(*w, "lblTotal"), "95,52");
    EXPECT_EQ(Texto(*w, "txtMonto_0"), "2.500,50");
    EXPECT_EQ(Texto(*w, "txtAlicuota_0"), "1,00");
    EXPECT_EQ(Texto(*w, "lblImpuesto_0"), "25,01");
    EXPECT_EQ(Texto(*w, "txtMonto_1"), "1.234,56");
    EXPECT_EQ(Texto(*w, "txtAlicuota_1"), "3,50");
    EXPECT_EQ(Texto(*w, "lblImpuesto_1"), "43,21");
    EXPECT_EQ(Texto(*w, "txtMonto_2"), "0,00");
    EXPECT_EQ(Texto(*w, "txtAlicuota_2"), "5,00");
    // The same figures as the form would print them.
    const direct::Declaracion d = w->DeclaracionMostrada();
    EXPECT_EQ(d.formulario.filas[1].codigo, "401300");
    EXPECT_EQ(store::Centavos(d.formulario.filas[1].impuesto), 4321);
    EXPECT_EQ(store::Centavos(d.formulario.fondo), 9877);
    EXPECT_FALSE(d.formulario.original);
    EXPECT_EQ(d.formulario.leyendaSaldo, "Saldo a favor de la V.K.R.:");
}

TEST_F(Ventana210, JurisdiccionesRedondeaFondoSaldoYTotal) {
    // Mode 2 rounds the fund 123,4567 up to 123,50. The balance and the total follow the fund.
    store::app().Redondeo->setModo(2);
    auto w = Abrir();
    Clave(*w, "2024", "04");
    Solapa(*w, 2);
    Escribir(Hijo(*w, "txtFSP"), "12345.67");
    EXPECT_EQ(Texto(*w, "lblFondoSP"), "123,50");
    EXPECT_EQ(Texto(*w, "lblSaldo"), "123,50");
    EXPECT_EQ(Texto(*w, "lblTotal"), "123,50");
    // Large amounts keep every digit once formatted; one the form cannot hold is refused.
    Escribir(Hijo(*w, "txtFSP"), "999999999.99");
    EXPECT_EQ(Texto(*w, "txtFSP"), "999.999.999,99");
    guion.responder(store::Aceptar,
                    "Importe inválido: debe estar entre 0,00 y 999.999.999,99.");
    // An amount over 999.999.999,99 is refused, and the field keeps the focus until it is
    // corrected.
    Escribir(Hijo(*w, "txtFSP"), "12345678901.23");
    EXPECT_EQ(QApplication::focusWidget(), Hijo(*w, "txtFSP"));
    Escribir(Hijo(*w, "txtFSP"), "12345.67");
    Solapa(*w, 0);
    // Due 23/05/2024; ten days late: 0,03 becomes 0,10 a month.
    Escribir(Hijo(*w, "fudPago"), "03062024");
    EXPECT_EQ(Panel(*w), "Al (03/06/2024), el monto aproximado a abonar es de $127,70");

    // Without the preferences the estimate cannot be made, and says so.
    entorno.db().exec(QStringLiteral("DROP TABLE \"4613Pref\""));
    // Moving the date with the arrow key recomputes the estimate. With the preferences table gone,
    // it reports failure in the status panel.
    QTest::keyClick(Hijo(*w, "fudPago"), Qt::Key_Up);
    EXPECT_EQ(Panel(*w), "Imposible calcular el interés.!!!");
}

TEST_F(Ventana210, MensajesDeLosCampos) {
    struct Caso {
        const char* nombre;
        std::function<void(frmp210&)> accion;
        QString texto;
        QString titulo;
        const char* campo; // where the focus is given back
    };
    const Caso casos[] = {
        {"cuit", [](frmp210& w) { Escribir(Hijo(w, "mskCuit"), "20123456787"); }, "C.U.I.T. inválido.",
         kCaption, "mskCuit"},
        {"no encontrado",
         [](frmp210& w) {
             Escribir(Hijo(w, "mskCuit"), kCuitTexto);
             Escribir(Hijo(w, "mskDependencia"), "07");
         },
         "Contribuyente no encontrado.", kCaption, "mskCuit"},
        {"año", [](frmp210& w) { Clave(w, "202", ""); }, "Año inválido.", "Error", "mskAno"},
        {"mes", [](frmp210& w) { Clave(w, "2024", "13"); }, "Mes inválido.", "Error", "mskMes"},
        {"mes 0", [](frmp210& w) { Clave(w, "2024", "00"); }, "Mes inválido.", "Error", "mskMes"},
        {"fecha", [](frmp210& w) { Escribir(Hijo(w, "fudFechaCheque"), "31022024"); },
         "Fecha inválida.", "Error", "fudFechaCheque"},
        {"alícuota",
         [](frmp210& w) {
             Clave(w, "2024", "04");
             Solapa(w, 1);
             Escribir(Hijo(w, "txtAlicuota_0"), "100");
         },
         "Alicuota errónea.", "Error", "txtAlicuota_0"},
        // Clicking another tab checks the field being left before the tab changes.
        {"alícuota y solapa",
         [](frmp210& w) {
             Clave(w, "2024", "04");
             Solapa(w, 1);
             Escribir(Hijo(w, "txtAlicuota_1"), "123", false);
             QTabBar* barra = Hijo<QTabWidget>(w, "tabDeclaracion")->tabBar();
             QTest::mouseClick(barra, Qt::LeftButton, {}, barra->tabRect(2).center());
         },
         "Alicuota errónea.", "Error", "txtAlicuota_1"},
    };
    // Each case opens a fresh window. unMensaje expects exactly that one message while the action
    // runs.
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nombre);
        auto w = Abrir();
        const store::CajaMensaje m = guion.unMensaje(k.texto, [&] { k.accion(*w); });
        EXPECT_EQ(m.titulo, k.titulo);
        EXPECT_EQ(m.icono, Icono::Critico);
        EXPECT_EQ(QApplication::focusWidget(), Hijo<QWidget>(*w, k.campo));
    }
}

TEST_F(Ventana210, SolapasYGrabarSinDatosCompletos) {
    auto w = Abrir();
    // No declaration loaded: the other tabs are refused.
    guion.responder(store::Aceptar, "Falta C.U.I.T. o Período.");
    QTabBar* barra = Hijo<QTabWidget>(*w, "tabDeclaracion")->tabBar();
    // No declaration is loaded, so the tab click is refused and the focus returns to the CUIT.
    QTest::mouseClick(barra, Qt::LeftButton, {}, barra->tabRect(2).center());
    EXPECT_EQ(guion.ultimo().titulo, "Atención");
    EXPECT_EQ(guion.ultimo().icono, Icono::Critico);
    EXPECT_EQ(Hijo<QTabWidget>(*w, "tabDeclaracion")->currentIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), Hijo(*w, "mskCuit"));

    // Month missing: typing enables Actualizar, which refuses.
    Clave(*w, "2024", "");
    EXPECT_EQ(Texto(*w, "lblContribuyente"), kRazonSocial);
    // Any edit enables Actualizar even though the month is missing. The save then refuses and
    // writes no row.
    Escribir(Hijo(*w, "txtBanco"), "X");
    ASSERT_TRUE(Habilitado(*w, "cmdActualizar"));
    guion.responder(store::Aceptar, "Imposible grabar.  Datos incompletos");
    Clic(*w, "cmdActualizar");
    EXPECT_EQ(guion.ultimo().titulo, "Error");
    EXPECT_EQ(guion.ultimo().icono, Icono::Critico);
    EXPECT_EQ(entorno.db().scalar(QStringLiteral("SELECT COUNT(*) FROM \"4613Bol\"")).toInt(), 0);
}

TEST_F(Ventana210, SinVencimientoEnElCalendarioNoSeGraba) {
    auto w = Abrir();
    // No due date is found for 2019, yet the period still locks.
    Clave(*w, "2019", "05"); // the calendar starts in 2020
    ASSERT_FALSE(Habilitado(*w, "mskMes"));
    EXPECT_EQ(Texto(*w, "fudVencimiento"), "//");
    Solapa(*w, 2);
    Escribir(Hijo(*w, "txtFSP"), "1000");
    guion.responder(store::Aceptar, "Fecha de Vencimiento inválida.");
    Clic(*w, "cmdActualizar");
    EXPECT_EQ(guion.ultimo().titulo, kCaption);
    EXPECT_EQ(entorno.db().scalar(QStringLiteral("SELECT COUNT(*) FROM \"4613Bol\"")).toInt(), 0);

    // A due date typed by the user (or set with the arrow keys) is saved.
    Solapa(*w, 0);
    Escribir(Hijo(*w, "fudVencimiento"), "20062019", false);
    QTest::keyClick(Hijo(*w, "fudVencimiento"), Qt::Key_Up);
    // The arrow key moved the typed 20/06 one day forward. The typed date replaces the missing
    // calendar date when saving.
    EXPECT_EQ(Texto(*w, "fudVencimiento"), "21/06/2019");
    Clic(*w, "cmdActualizar");
    EXPECT_EQ(Boleta()[6].toString(), "2019-06-21");
}

TEST_F(Ventana210, SinActividadesAvisaYSeCierra) {
    // Only the code 0 row remains, so the taxpayer has no activities.
    entorno.db().exec(QStringLiteral("DELETE FROM \"4613Det\" WHERE nCodRubro <> 0"));
    auto w = Abrir();
    QSignalSpy pedido(w.get(), &frmp210::pedidoCierre);
    guion.responder(store::Aceptar,
                    "Debe informar las actividades que tributa el contribuyente en\n"
                    "'Sistema | Contribuyentes y/o Responsables | Actualización.'");
    Clave(*w, "2024", "03");
    EXPECT_EQ(guion.ultimo().icono, Icono::Informacion);
    EXPECT_EQ(guion.ultimo().titulo, kCaption);
    // Loading warns, asks to close once, and ends the dialog as rejected. The close is waited for
    // because it does not happen at once.
    EXPECT_EQ(pedido.count(), 1);
    EXPECT_TRUE(w->CierrePedido());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }));
    EXPECT_EQ(w->result(), QDialog::Rejected);
}

TEST_F(Ventana210, CambiarLaCuitLimpiaLaVentana) {
    auto w = Abrir();
    Clave(*w, "2024", "03");
    ASSERT_FALSE(Habilitado(*w, "mskMes"));
    Hijo(*w, "mskCuit")->setFocus();
    // Any edit of the CUIT clears the loaded declaration, unlocks the month and empties it.
    QTest::keyClick(Hijo(*w, "mskCuit"), Qt::Key_Backspace);
    EXPECT_EQ(Texto(*w, "lblContribuyente"), "");
    EXPECT_EQ(Texto(*w, "lblnCodRubro_0"), "");
    EXPECT_EQ(Texto(*w, "txtPagoACuenta"), "0,00");
    EXPECT_EQ(Texto(*w, "fudVencimiento"), "//");
    EXPECT_TRUE(Habilitado(*w, "mskMes"));
    EXPECT_EQ(store::TextoLimpio(Hijo(*w, "mskMes")), "");
    EXPECT_FALSE(Habilitado(*w, "scrActividades"));
    EXPECT_FALSE(Habilitado(*w, "cmdActualizar"));
}

TEST_F(Ventana210, ElSelectorConCtrlC) {
    auto w = Abrir();
    Escribir(Hijo(*w, "mskAno"), "2024");
    Escribir(Hijo(*w, "mskMes"), "03"); // no taxpayer yet: nothing loaded
    ASSERT_TRUE(Habilitado(*w, "mskMes"));
    guion.ventana([](QObject* d) {
        auto* p = qobject_cast<store::frmPContribuyentes*>(d);
        EXPECT_NE(p, nullptr);
        EXPECT_EQ(p->TipoContribuyente(), 0);
        p->show();
        QTest::mouseClick(p->findChild<QPushButton*>("cmdAceptar"), Qt::LeftButton);
        return p->result();
    });
    // Ctrl+C opens the picker even from the bank field. In this script the picker is accepted as
    // shown.
    QTest::keyClick(Hijo(*w, "txtBanco"), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(store::TextoLimpio(Hijo(*w, "mskCuit")), kCuitTexto);
    EXPECT_EQ(store::TextoLimpio(Hijo(*w, "mskDependencia")), "00");
    EXPECT_EQ(Texto(*w, "lblContribuyente"), kRazonSocial);
    // Picking a taxpayer here does not set the application's current taxpayer.
    EXPECT_FALSE(store::app().ContribuyenteActual.has_value());
    // Year and month were typed before the pick, so the declaration loads at once.
    EXPECT_FALSE(Habilitado(*w, "mskMes")); // the period was there: loaded
    EXPECT_EQ(Texto(*w, "txtAlicuota_0"), "1,00");
}

// Screenshots of the three tabs for the documentation. Skipped unless VKR_CAPTURAS names the
// folder to write them to; run under a real X server:
//
//   VKR_CAPTURAS=docs QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24"
//       build/tests/tests_direct --gtest_filter='Ventana210.Capturas'   (one command line)
TEST_F(Ventana210, Capturas) {
    const QString destino = qEnvironmentVariable("VKR_CAPTURAS");
    if (destino.isEmpty()) GTEST_SKIP() << "VKR_CAPTURAS=<carpeta> genera las capturas";
    QDir().mkpath(destino);
    auto w = Abrir();
    Clave(*w, "2024", "03");
    Escribir(Hijo(*w, "fudPago"), "30042024");
    Escribir(Hijo(*w, "mskNroCheque"), "40012345");
    Escribir(Hijo(*w, "fudFechaCheque"), "29042024");
    Escribir(Hijo(*w, "txtBanco"), "NACION");
    Escribir(Hijo(*w, "txtLocaBanco"), "POSADAS");
    Solapa(*w, 1);
    Escribir(Hijo(*w, "txtMonto_0"), "152300");
    Escribir(Hijo(*w, "txtMonto_1"), "48750.5");
    Escribir(Hijo(*w, "txtMonto_2"), "12000");
    Solapa(*w, 2);
    Escribir(Hijo(*w, "txtFSP"), "213050.5");
    Escribir(Hijo(*w, "txtSaldoAnterior"), "120");
    Hijo(*w, "txtFSP")->setFocus();
    const struct {
        int solapa;
        const char* archivo;
    } capturas[] = {
        {0, "frmp210-datos.png"}, {1, "frmp210-actividades.png"}, {2, "frmp210-totales.png"}};
    for (const auto& c : capturas) {
        Solapa(*w, c.solapa);
        // Lets pending events settle so the grab shows the tab fully drawn.
        vkrtest::Asentar(*w);
        ASSERT_TRUE(
            w->grab().toImage().save(QDir(destino).filePath(QString::fromLatin1(c.archivo))));
    }
}

TEST_F(Ventana210, ElMenuLaAbrePorSuNombre) {
    // The menu finds the window by the name "frmp210".
    const app::FabricaVentana fabrica = app::FabricaDe(QStringLiteral("frmp210"));
    ASSERT_TRUE(fabrica);
    std::unique_ptr<QDialog> d(fabrica(nullptr));
    EXPECT_NE(qobject_cast<frmp210*>(d.get()), nullptr);
}

// Amounts as a clerk types them: "," is the decimal key where it is the regional separator,
// "." still works, an access key nobody takes never lands in the field, and a value the
// fixed-width fields of the form and the files cannot hold is refused where it is typed.
TEST_F(Ventana210, ImportesComoSeEscriben) {
    const QString rango =
        QStringLiteral("Importe inválido: debe estar entre 0,00 y 999.999.999,99.");
    auto w = Abrir();
    Clave(*w, "2024", "03");
    Solapa(*w, 2);
    QLineEdit* fsp = Hijo(*w, "txtFSP");
    struct Caso {
        const char* teclas;
        const char* queda; // the field's text after Enter (nullptr: not checked)
        bool rechazado;
    };
    // Cases with rechazado set expect the range message. Their text is left unformatted, and a
    // null "queda" skips the text check.
    const Caso casos[] = {
        {"150000,50", "150.000,50", false},
        {"150000.50", "150.000,50", false},
        {"1,2,5", "1,25", false}, // a second separator is refused
        {"999999999,99", "999.999.999,99", false},
        {"1500000000", "1500000000", true},
        {"999999999999999999", nullptr, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.teclas);
        // Clears the recorded messages so each case sees only its own.
        guion.olvidar();
        if (c.rechazado) guion.responder(store::Aceptar, rango);
        Escribir(fsp, QString::fromLatin1(c.teclas));
        if (c.queda) {
            EXPECT_EQ(fsp->text(), QString::fromLatin1(c.queda));
        }
        if (c.rechazado) {
            EXPECT_EQ(guion.ultimo().icono, Icono::Critico);
            EXPECT_EQ(QApplication::focusWidget(), fsp) << "it keeps the focus";
            // Mend it: the field is selected, ready to be typed over.
            QTest::keyClicks(fsp, "1");
            QTest::keyClick(fsp, Qt::Key_Return);
            EXPECT_EQ(fsp->text(), "1,00");
        } else {
            EXPECT_TRUE(guion.mostrados().empty());
        }
    }
    // No header row was saved. value(9) on the empty list gives 0.
    EXPECT_EQ(Boleta().value(9).toDouble(), 0.0) << "nothing saved on the way";

    // Alt+P over a disabled "Imprimir": the "p" does not land in "Pagado a Cuenta".
    QLineEdit* pago = Hijo(*w, "txtPagoACuenta");
    pago->setFocus(Qt::TabFocusReason);
    ASSERT_FALSE(Habilitado(*w, "cmdImprimir"));
    const QString antes = pago->text();
    // The Alt+P press is swallowed, and the field keeps its text.
    QTest::keyClick(pago, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(pago->text(), antes);
    QTest::keyClick(pago, Qt::Key_Return);
    EXPECT_EQ(pago->text(), "0,00");
}

// Another CUIT typed over a declaration with unsaved changes asks first; "No" keeps them.
TEST_F(Ventana210, OtraCuitConCambiosSinGrabarPregunta) {
    const QString pregunta = QStringLiteral("¿Descarta los cambios sin grabar?");
    auto w = Abrir();
    Clave(*w, "2024", "03");
    QLineEdit* cuit = Hijo(*w, "mskCuit");
    // Nothing typed yet: a new CUIT clears the window without a word.
    cuit->setFocus();
    cuit->setCursorPosition(0);
    // With no unsaved edits, changing the CUIT clears the window without asking.
    QTest::keyClick(cuit, Qt::Key_Delete);
    EXPECT_TRUE(guion.mostrados().empty());
    EXPECT_EQ(Texto(*w, "lblContribuyente"), "");

    Clave(*w, "2024", "03");
    Solapa(*w, 2);
    Escribir(Hijo(*w, "txtFSP"), "75");
    ASSERT_TRUE(Habilitado(*w, "cmdActualizar"));
    Solapa(*w, 0);
    guion.responder(store::No, pregunta);
    cuit->setFocus();
    cuit->setCursorPosition(0);
    // Typing over the CUIT with changes pending asks first. "No" leaves the CUIT as it was and
    // keeps the fund.
    QTest::keyClick(cuit, Qt::Key_3);
    EXPECT_EQ(guion.ultimo().icono, Icono::Pregunta);
    EXPECT_EQ(guion.ultimo().botones, store::Botones::SiNo);
    EXPECT_EQ(store::TextoLimpio(cuit), kCuitTexto);
    EXPECT_EQ(Texto(*w, "lblContribuyente"), kRazonSocial);
    EXPECT_EQ(Texto(*w, "txtFSP"), "75,00");

    guion.responder(store::Si, pregunta);
    // "Sí" discards the edits and clears the window.
    QTest::keyClick(cuit, Qt::Key_3);
    EXPECT_EQ(Texto(*w, "lblContribuyente"), "");
    EXPECT_EQ(Texto(*w, "txtFSP"), "0,00");
}
