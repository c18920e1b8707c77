// The fiscal calendar: the due-date lookup, the month grid (one row per month, one column per
// last digit), its display, and the window that shows a year of it.

#include "support/Entorno.h"
#include "support/Guion.h"

#include "settings/Calendario.h"
#include "settings/ModeloCalendario.h"
#include "settings/ui/frmP140.h"
#include "store/core/Servicios.h"
#include "store/ui/AyudaContexto.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace settings;
using vkrtest::Guion;

namespace {

// Looks up a child widget of type T by object name; when none exists it records a non-fatal
// failure that carries the name, and still returns the null pointer to the caller.
template <typename T> T* Control(QWidget* w, const char* nombre) {
    auto* c = w->findChild<T*>(QLatin1String(nombre));
    EXPECT_NE(c, nullptr) << nombre;
    return c;
}

// Each test gets its own Entorno with the calendar data and its own Guion holding scripted
// message-box answers.
class Calendario : public ::testing::Test {
protected:
    vkrtest::Entorno entorno;
    Guion guion;
    // Closes every top-level window a test left open, so the next test starts with none showing.
    void TearDown() override {
        for (QWidget* v : QApplication::topLevelWidgets())
            v->close();
    }
    // Inserts one calendar row through bound parameters; a null fecha binds a null QVariant, so
    // CalVtoPag is stored as NULL for that digit.
    void Insertar(int imp, int cpto, int periodo, int digito, const char* fecha) {
        entorno.db().exec(QStringLiteral("INSERT INTO \"4613CalFis\" (ImpCod, cptoCod, calPerFisc, "
                                         "calUltDig, CalVtoPag) VALUES (?, ?, ?, ?, ?)"),
                          {imp, cpto, periodo, digito,
                           fecha ? QVariant(QString::fromLatin1(fecha)) : QVariant()});
    }
};

} // namespace

// Every cell of the grid is the date the lookup finds for that month and digit.
TEST_F(Calendario, LaGrillaCoincideConLaBusquedaDeCadaVencimiento) {
    // For three tax/concept pairs and two years, every one of the 12 × 10 cells must equal what
    // the single lookup returns.
    for (const auto& [imp, cpto] : {std::pair{1, 1}, {1, 8}, {3, 3}}) {
        for (int ano : {2020, 2024}) {
            // Labels each failure with tax/concept/year, for example "1/8/2020".
            SCOPED_TRACE(QStringLiteral("%1/%2/%3").arg(imp).arg(cpto).arg(ano).toStdString());
            const std::vector<MesCalendario> meses = CalendarioDelAno(ano, imp, cpto);
            ASSERT_EQ(meses.size(), 12u);
            for (int m = 0; m < 12; ++m) {
                // Row m holds the period year*100 + month, so 2020 with m = 0 gives 202001.
                EXPECT_EQ(meses[std::size_t(m)].periodo, ano * 100 + m + 1);
                for (int d = 0; d < 10; ++d) {
                    // The argument order here is (period, concept, digit, tax), while
                    // CalendarioDelAno takes (year, tax, concept); mixing them up gives wrong but
                    // valid-looking dates.
                    const QDate esperada = FechaVencimiento(ano * 100 + m + 1, cpto, d, imp);
                    ASSERT_TRUE(esperada.isValid());
                    EXPECT_EQ(meses[std::size_t(m)].vencimientos[std::size_t(d)], esperada);
                }
            }
        }
    }
    // A few cells against the agency's published dates.
    const std::vector<MesCalendario> meses = CalendarioDelAno(2020, 1, 1);
    // The period 202001 falls due in February, and the day depends on the last digit: digit 0 on
    // the 13th, digit 3 on the 14th and digit 9 on the 17th.
    EXPECT_EQ(meses[0].vencimientos[0], QDate(2020, 2, 13));
    EXPECT_EQ(meses[0].vencimientos[3], QDate(2020, 2, 14));
    EXPECT_EQ(meses[0].vencimientos[9], QDate(2020, 2, 17));
    // Row 1 is February 2020; its digit 8 falls due on 17 March.
    EXPECT_EQ(meses[1].vencimientos[8], QDate(2020, 3, 17));
}

// A period counts only when it lies in the requested year and both codes match.
TEST_F(Calendario, SoloLosMesesDelAnoPedidoYSinMezclarCodigos) {
    // Neighbouring years and other codes must not leak in.
    Insertar(9, 9, 201912, 0, "2020-01-10");
    // Only this row and the one for 202011 lie in 2020 with tax 9 and concept 9.
    Insertar(9, 9, 202003, 0, "2020-04-10");
    // A row whose date is NULL must give an invalid date, the same result as a digit that has no
    // row.
    Insertar(9, 9, 202003, 5, nullptr);
    Insertar(9, 9, 202011, 9, "2020-12-10");
    Insertar(9, 9, 202101, 0, "2021-02-10");
    // Concept 8 differs from the requested 9, so this row must be left out.
    Insertar(9, 8, 202005, 0, "2020-06-10");
    const std::vector<MesCalendario> meses = CalendarioDelAno(2020, 9, 9);
    // Only months that have rows appear, in period order. Here that is March and November, and the
    // empty months are not padded in.
    ASSERT_EQ(meses.size(), 2u);
    EXPECT_EQ(meses[0].periodo, 202003);
    EXPECT_EQ(meses[0].vencimientos[0], QDate(2020, 4, 10));
    EXPECT_FALSE(meses[0].vencimientos[5].isValid());
    // Digit 1 has no row for 202003, so its cell stays invalid.
    EXPECT_FALSE(meses[0].vencimientos[1].isValid());
    EXPECT_EQ(meses[1].periodo, 202011);
    EXPECT_EQ(meses[1].vencimientos[9], QDate(2020, 12, 10));
    EXPECT_TRUE(CalendarioDelAno(2030, 1, 1).empty());
    // Codes of zero and year zero give an empty vector; the lookup raises no error.
    EXPECT_TRUE(CalendarioDelAno(0, 0, 0).empty());
}

TEST_F(Calendario, CalVtoPagDeUnDigitoSinFilaEsTextoVacio) {
    // Removes a single cell from the seeded calendar so that this digit of 202405 has no row.
    entorno.db().exec(QStringLiteral("DELETE FROM \"4613CalFis\" WHERE ImpCod = 3 AND cptoCod = 3 "
                                     "AND calPerFisc = 202405 AND calUltDig = 7"));
    // When no row exists, CalVtoPag returns an empty string, not an error. Its arguments are
    // (period, concept, digit, tax).
    EXPECT_EQ(CalVtoPag(202405, 3, 7, 3), "");
    EXPECT_FALSE(FechaVencimiento(202405, 3, 7, 3).isValid());
    const QDate vecina = FechaVencimiento(202405, 3, 6, 3);
    ASSERT_TRUE(vecina.isValid());
    // A date that is found comes back as text in the system locale's short date format.
    EXPECT_EQ(CalVtoPag(202405, 3, 6, 3), QLocale::system().toString(vecina, QLocale::ShortFormat));
    // Codes and periods the calendar does not know.
    EXPECT_EQ(CalVtoPag(203001, 3, 6, 3), "");
    // This call uses tax 2, which the calendar does not hold, so the result is empty as well.
    EXPECT_EQ(CalVtoPag(202405, 3, 6, 2), "");
    // The grid leaves that one cell empty.
    const std::vector<MesCalendario> meses = CalendarioDelAno(2024, 3, 3);
    ASSERT_EQ(meses.size(), 12u);
    // meses[4] is May (202405). Only column 7 is empty, and digit 6 next to it still holds its
    // date.
    EXPECT_FALSE(meses[4].vencimientos[7].isValid());
    EXPECT_EQ(meses[4].vencimientos[6], vecina);
}

TEST(FormatoCalendario, MesesYFechasConLosNombresRegionales) {
    const QLocale es(QLocale::Spanish, QLocale::Argentina);
    // FechaCalendario produces a two-digit day, the locale's abbreviated month name and a
    // four-digit year, separated by '/'.
    EXPECT_EQ(MesAbreviado(1, es), "ene");
    // The Spanish (Argentina) abbreviation for September has four letters, so code must not assume
    // three-letter month names.
    EXPECT_EQ(MesAbreviado(9, es), "sept");
    EXPECT_EQ(FechaCalendario(QDate(2020, 2, 13), es), "13/feb/2020");
    EXPECT_EQ(FechaCalendario(QDate(2021, 12, 1), es), "01/dic/2021");
    // The C locale capitalises its abbreviations, which gives "Feb".
    EXPECT_EQ(FechaCalendario(QDate(2020, 2, 13), QLocale::c()), "13/Feb/2020");
    // An invalid date formats as an empty string.
    EXPECT_EQ(FechaCalendario(QDate(), es), "");
}

TEST(ModeloCalendario, EncabezadosCeldasYPrueba) {
    ModeloCalendario modelo;
    // In fatal mode the tester checks the model's consistency on every change that follows and
    // aborts at the first violation.
    QAbstractItemModelTester tester(&modelo, QAbstractItemModelTester::FailureReportingMode::Fatal);
    modelo.setRegional(QLocale::c());
    // Column 0 holds the month and columns 1 to 10 hold digits 0 to 9; the count is 11 even when
    // there are no rows.
    EXPECT_EQ(modelo.columnCount(), 11);
    EXPECT_EQ(modelo.rowCount(), 0);
    QStringList encabezados;
    for (int c = 0; c < 11; ++c)
        encabezados << modelo.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(encabezados, (QStringList{"MES", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(ModeloCalendario::TituloDigitos(), "Ultimo dígito");

    // A MesCalendario is a period plus ten dates, and each date starts out invalid.
    MesCalendario feb{202002, {}};
    feb.vencimientos[0] = QDate(2020, 3, 13);
    feb.vencimientos[9] = QDate(2020, 3, 17);
    // Period 202013 has no month 13, so its first column falls back to the bare number "13", as
    // checked below.
    MesCalendario raro{202013, {}}; // a month the data gets wrong
    modelo.reemplazar({feb, raro});
    ASSERT_EQ(modelo.rowCount(), 2);
    EXPECT_EQ(modelo.index(0, 0).data().toString(), "Feb");
    // Column d + 1 shows the date for digit d: column 1 is digit 0 and column 10 is digit 9.
    EXPECT_EQ(modelo.index(0, 1).data().toString(), "13/Mar/2020");
    // An invalid date shows as empty text.
    EXPECT_EQ(modelo.index(0, 2).data().toString(), "");
    EXPECT_EQ(modelo.index(0, 10).data().toString(), "17/Mar/2020");
    EXPECT_EQ(modelo.index(1, 0).data().toString(), "13");
    // Cells cannot be edited.
    EXPECT_FALSE(modelo.flags(modelo.index(0, 1)) & Qt::ItemIsEditable);
    // Changing the locale re-renders the existing rows without another reemplazar call.
    modelo.setRegional(QLocale(QLocale::Spanish, QLocale::Argentina));
    EXPECT_EQ(modelo.index(0, 0).data().toString(), "feb");
    // An empty list leaves no rows.
    modelo.reemplazar({});
    EXPECT_EQ(modelo.rowCount(), 0);
}

TEST_F(Calendario, VentanaConSusListasYGrillaVacia) {
    frmP140 w;
    w.modelo()->setRegional(QLocale::c());
    EXPECT_EQ(w.windowTitle(), "Calendario Fiscal");
    // The window registers help context 4, which the help button passes on in AyudaYSalir.
    EXPECT_EQ(store::ContextoAyuda(&w), 4);
    EXPECT_GE(w.width(), 600);
    EXPECT_GE(w.height(), 387);
    auto* imp = Control<QComboBox>(&w, "cboImpuesto");
    auto* cpto = Control<QComboBox>(&w, "cboConcepto");
    QStringList items;
    for (int i = 0; i < imp->count(); ++i)
        items << imp->itemText(i) + '=' + imp->itemData(i).toString();
    // Item data carries the numeric tax code that the window passes to the lookup.
    EXPECT_EQ(items, (QStringList{"Ingresos Brutos=1", "Fondo de Salud Pública=3", "Sellos=4"}));
    items.clear();
    for (int i = 0; i < cpto->count(); ++i)
        items << cpto->itemText(i) + '=' + cpto->itemData(i).toString();
    // Concept index 4 holds code 8; the later tests select that index.
    EXPECT_EQ(items, (QStringList{"DDJJ Agentes de Retención=1", "DDJJ Agentes de Percepción=2",
                                  "DDJJ Mensual Contribuyentes Directos=3",
                                  "Detalles de Percepciones Agente de Percepción=7",
                                  "Detalles de Retención Agente de Retención=8"}));
    EXPECT_EQ(imp->currentIndex(), 0);
    EXPECT_EQ(cpto->currentIndex(), 0);
    auto* grilla = Control<QTableView>(&w, "dbgCalendario");
    // The grid shows the window's own model, is read-only, and stays empty until a year has been
    // typed.
    EXPECT_EQ(grilla->model(), w.modelo());
    EXPECT_EQ(grilla->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(w.modelo()->rowCount(), 0);
}

TEST_F(Calendario, TercerDigitoDejaLaGrillaVaciaElCuartoLaLlena) {
    frmP140 w;
    w.modelo()->setRegional(QLocale::c());
    w.show();
    w.activateWindow();
    // The window must be active before the focus check and the key clicks that follow.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* ano = Control<QLineEdit>(&w, "mskAno");
    // The year field holds the keyboard focus when the window opens.
    EXPECT_EQ(QApplication::focusWidget(), ano);
    // Three digits are not yet a year, so the grid stays empty; the fourth keystroke alone
    // triggers the lookup.
    QTest::keyClicks(ano, "202");
    EXPECT_EQ(w.modelo()->rowCount(), 0);
    QTest::keyClicks(ano, "0");
    ASSERT_EQ(w.modelo()->rowCount(), 12);
    EXPECT_EQ(w.modelo()->index(0, 0).data().toString(), "Jan");
    EXPECT_EQ(w.modelo()->index(11, 0).data().toString(), "Dec");
    // Digit 0 of January 2020 matches the published date checked in the first test.
    EXPECT_EQ(w.modelo()->index(0, 1).data().toString(), "13/Feb/2020");

    // A list change refreshes with the chosen codes.
    Control<QComboBox>(&w, "cboConcepto")->setCurrentIndex(4); // 8
    // A change in either list reloads the grid at once, using the codes currently chosen.
    ASSERT_EQ(w.modelo()->rowCount(), 12);
    EXPECT_EQ(w.modelo()->meses()[0].vencimientos[0], FechaVencimiento(202001, 8, 0, 1));
    Control<QComboBox>(&w, "cboImpuesto")->setCurrentIndex(2); // 4: no calendar
    // Tax 4 has no calendar rows, so the grid empties.
    EXPECT_EQ(w.modelo()->rowCount(), 0);

    // A year with no calendar rows: empty grid, no message (the script would fail on one).
    Control<QComboBox>(&w, "cboImpuesto")->setCurrentIndex(0);
    ASSERT_EQ(w.modelo()->rowCount(), 12);
    ano->selectAll();
    // A year with no rows empties the grid and shows no message box.
    QTest::keyClicks(ano, "1990");
    EXPECT_EQ(w.modelo()->rowCount(), 0);
    // Deleting a digit empties it again.
    ano->selectAll();
    QTest::keyClicks(ano, "2027");
    EXPECT_EQ(w.modelo()->rowCount(), 12);
    // Backspace leaves three digits, so the grid is empty again.
    QTest::keyClick(ano, Qt::Key_Backspace);
    EXPECT_EQ(w.modelo()->rowCount(), 0);
    // Guion recorded no message box at any point in this test.
    EXPECT_TRUE(guion.mostrados().empty());
}

TEST_F(Calendario, ErrorDeLaConsultaSeMuestraYLaGrillaConservaSuContenido) {
    frmP140 w;
    // setText alone triggers the load; the window does not need to be shown.
    Control<QLineEdit>(&w, "mskAno")->setText("2020");
    ASSERT_EQ(w.modelo()->rowCount(), 12);
    const auto antes = w.modelo()->meses();
    // Dropping the table makes the next query fail.
    entorno.db().exec(QStringLiteral("DROP TABLE \"4613CalFis\""));
    guion.responder([](const store::CajaMensaje& m) {
        EXPECT_TRUE(m.texto.startsWith("Error: 3078\n")) << m.texto.toStdString();
        // The prefix "Error: 3078\n" is 12 characters long, so a length above 12 shows that a
        // description follows the code.
        EXPECT_GT(m.texto.size(), 12);
        EXPECT_EQ(m.icono, store::Icono::Critico);
        EXPECT_EQ(m.titulo, "Calendario Fiscal");
        return int(store::Aceptar);
    });
    // Changing the concept forces a reload against the dropped table.
    Control<QComboBox>(&w, "cboConcepto")->setCurrentIndex(4);
    ASSERT_EQ(w.modelo()->rowCount(), 12);
    // After the failed reload the grid still holds the months it showed before.
    EXPECT_EQ(w.modelo()->meses()[3].vencimientos[2], antes[3].vencimientos[2]);
    // The override cursor is cleared even when the query fails.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "hourglass restored";
}

TEST_F(Calendario, AyudaYSalir) {
    int contexto = -1;
    // Saves the help hook and swaps in one that records the context it receives; the original is
    // put back at the end of the test.
    auto anterior = store::servicios().mostrarAyuda;
    store::servicios().mostrarAyuda = [&](int c) { contexto = c; };
    frmP140 w;
    w.show();
    QTest::mouseClick(Control<QPushButton>(&w, "cmdAyuda"), Qt::LeftButton);
    EXPECT_EQ(contexto, 4);
    // Help leaves the window open.
    EXPECT_TRUE(w.isVisible());
    QTest::mouseClick(Control<QPushButton>(&w, "cmdSalir"), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    frmP140 otra;
    otra.show();
    // Escape closes the window just as the exit button does.
    QTest::keyClick(&otra, Qt::Key_Escape);
    EXPECT_FALSE(otra.isVisible());
    store::servicios().mostrarAyuda = anterior;
}
