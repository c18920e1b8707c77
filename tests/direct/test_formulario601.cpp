// Form 601: the PDF417 content and payment code of a declaration, the report formulas, and
// printing (two copies read back from their PDF files, preview, and every way a print stops).

#include "support/LecturaCodigos.h"

#include "direct/Declaracion.h"
#include "direct/Formulario601.h"
#include "direct/ui/Impresion601.h"
#include "store/db/Aplicacion.h"
#include "store/print/Barras.h"
#include "store/db/Configuracion.h"
#include "store/print/Informe.h"
#include "store/values/Redondeo.h"
#include "store/core/Servicios.h"
#include "store/values/Windows1252.h"
#include "support/Entorno.h"
#include "support/Guion.h"
#include "support/Par.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using direct::Declaracion601;
using vkrtest::Entorno;
using vkrtest::Guion;

namespace {

// Checks form 601 from its data to the printed page. ContenidoPDF601 turns a declaration into a
// fixed 491-character string, one Windows-1252 byte per character, with every field at a set
// position; it returns an empty string when a value does not fit its field. DigitosPago601 gives
// the 41-digit payment code, which carries the same total digits as that string, and Formulas601
// gives the report's name='value' texts in the regional number format. The Impresion601 fixture
// copies the report template, records the status texts and stores a taxpayer before each print.
// Its tests render the PDF copies, read both barcodes back, and check every way a print can stop.
const QString kCaption = QStringLiteral("Formulario SI2601");
const QString kNombreCorto = QStringLiteral("PEÑA HNOS. S.R.L.");
// Exactly 30 characters fill the name field, so leftJustified(30) adds no padding and nothing is
// cut.
const QString kNombre30 = QStringLiteral("COOPERATIVA AGRÍCOLA ÑANDÚ LTD"); // 30 characters

// Base 139.531,00, fund 1.395,31, payments 150,50, previous balance 10,25: total 1.234,56.
Declaracion601 declaracion(int filas, const QString& nombre = kNombreCorto,
                           QDate vencimiento = QDate(2024, 6, 20)) {
    Declaracion601 d;
    d.cuit = 20123456789.0;
    d.dependencia = 1;
    d.ano = 2024;
    d.mes = 5;
    d.vencimiento = vencimiento;
    d.razonSocial = nombre;
    // Row i gets code 101110 + 10 i, amount 1000 i, rate 1 and tax 10 i. For i = 4 that is 101150,
    // 4000,00 (11 digits in cents: "00000400000"), rate "0100" (hundredths over 4 digits) and tax
    // 40,00 ("00000004000").
    for (int i = 0; i < filas; ++i) {
        auto& f = d.filas[size_t(i)];
        f.codigo = QString::number(101110 + 10 * i);
        f.monto = 1000.0 * i;
        f.alicuota = 1.0;
        f.impuesto = 10.0 * i;
    }
    // With three rows or more, the first three are replaced by values that test width and
    // rounding. For example, row 0's 41152 becomes "00004115200", and row 1's short code "620" is
    // right-aligned in six positions.
    if (filas >= 3) {
        // Halves go away from zero on the digits as shown (1,005 -> 101, 2,675 -> 268).
        d.filas[0] = {QStringLiteral("101110"), 41152.0, 3.0, 1234.56};
        d.filas[1] = {QStringLiteral("620"), 1.005, 1.5, 0.02};
        d.filas[2] = {QStringLiteral("101130"), 2.675, 99.99, 2.67};
    }
    // The base goes to positions 380-390 in cents ("00013953100"), the fund to 446-456, payments
    // to 435-445, the previous balance to 457-467 and the total to 481-491.
    d.baseFSP = 139531.0;
    d.fondo = 1395.31;
    d.pagoACuenta = 150.5;
    d.saldoAnterior = 10.25;
    // The balance and the total are equal here, so either one would give the 1.234,56 that the
    // formulas and the payment code expect.
    d.saldo = 1234.56;
    d.total = 1234.56;
    d.leyendaSaldo = QStringLiteral("Saldo a favor de la V.K.R.:");
    return d;
}

// Positions as the agency numbers them: from 1, both ends included.
QString pos(const QString& s, int desde, int hasta) {
    // Converts the 1-based, inclusive range to QString::mid. For example, pos(s, 4, 14) takes 11
    // characters starting at index 3.
    return s.mid(desde - 1, hasta - desde + 1);
}

} // namespace

// Rows 4 to 10 of declaracion(10): code 101110 + 10 i, amount 1000 i, rate 1, tax 10 i.
const char* const kFilasSiguientes[] = {
    "101140" "00000300000" "0100" "00000003000", "101150" "00000400000" "0100" "00000004000",
    "101160" "00000500000" "0100" "00000005000", "101170" "00000600000" "0100" "00000006000",
    "101180" "00000700000" "0100" "00000007000", "101190" "00000800000" "0100" "00000008000",
    "101200" "00000900000" "0100" "00000009000",
};

TEST(Contenido601, CadaCampoEnSuPosicion) {
    struct Caso {
        int filas;
        QString nombre;
        QDate vencimiento;
        bool original;
    };
    // The cases are: no rows; a full 30-character name on a copy that is not the original; no due
    // date; and all ten rows, so every row slot is checked both filled and blank.
    const Caso casos[] = {
        {0, kNombreCorto, QDate(2024, 6, 20), true},
        {3, kNombre30, QDate(2024, 6, 20), false},
        {3, kNombreCorto, QDate(), true},
        {10, kNombre30, QDate(2024, 6, 20), true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << c.filas << " filas, " << c.nombre.toStdString());
        Declaracion601 d = declaracion(c.filas, c.nombre, c.vencimiento);
        d.original = c.original;
        const QString s = direct::ContenidoPDF601(d);
        // The length is the same whatever the number of rows or the length of the name. The byte
        // count after encoding shows that each character became exactly one code-page byte.
        ASSERT_EQ(s.size(), 491);
        EXPECT_EQ(store::AWindows1252(s).size(), 491);
        EXPECT_EQ(pos(s, 1, 3), "601");
        EXPECT_EQ(pos(s, 4, 14), "20123456789");
        EXPECT_EQ(pos(s, 15, 18), "2024");
        EXPECT_EQ(pos(s, 19, 20), "05");
        // The original declaration is marked "0" and any other copy "1".
        EXPECT_EQ(pos(s, 21, 21), c.original ? "0" : "1");
        // A missing due date leaves eight blanks in the symbol, where yyyyMMdd would go.
        EXPECT_EQ(pos(s, 22, 29), c.vencimiento.isValid() ? "20240620" : "        ");
        EXPECT_EQ(pos(s, 30, 59), c.nombre.leftJustified(30));
        for (int i = 0; i < 10; ++i) {
            // Each row takes 32 positions from 60 on: a 6-character code, an 11-digit amount, a
            // 4-digit rate and an 11-digit tax. Row 9 ends at 379, which is why the totals start
            // at 380.
            const QString fila = pos(s, 60 + 32 * i, 91 + 32 * i);
            SCOPED_TRACE(i);
            // An unused row is six blanks and then 26 zeros, so absent rows never shift the fields
            // that follow.
            if (i >= c.filas)
                EXPECT_EQ(fila, QString(6, ' ') + QString(26, '0'));
            else if (i == 0)
                EXPECT_EQ(fila, "101110"
                                "00004115200"
                                "0300"
                                "00000123456");
            else if (i == 1)
                EXPECT_EQ(fila, "   620"
                                "00000000101"
                                "0150"
                                "00000000002");
            else if (i == 2)
                EXPECT_EQ(fila, "101130"
                                "00000000268"
                                "9999"
                                "00000000267");
            else
                EXPECT_EQ(fila, kFilasSiguientes[i - 3]);
        }
        EXPECT_EQ(pos(s, 380, 390), "00013953100");
        // For this declaration the 44 positions between the base and the payments are all zeros.
        EXPECT_EQ(pos(s, 391, 434), QString(44, '0'));
        EXPECT_EQ(pos(s, 435, 445), "00000015050");
        EXPECT_EQ(pos(s, 446, 456), "00000139531");
        EXPECT_EQ(pos(s, 457, 467), "00000001025");
        EXPECT_EQ(pos(s, 468, 478), QString(11, '0'));
        // The dependency is written as two digits: 1 becomes "01".
        EXPECT_EQ(pos(s, 479, 480), "01");
        EXPECT_EQ(pos(s, 481, 491), "00000123456");
    }
}

TEST(Contenido601, NombreLargoYCaracteresFueraDeLaPaginaDeCodigos) {
    Declaracion601 d = declaracion(1);
    // The euro sign exists in Windows-1252 and stays as it is; the emoji does not and is replaced.
    d.razonSocial =
        QStringLiteral("ÑANDUTÍ € S.A. 🙂 DE TRANSPORTE Y LOGÍSTICA DEL NORESTE");
    const QString s = direct::ContenidoPDF601(d);
    ASSERT_EQ(s.size(), 491);
    // The emoji is one "?" of the code page, and the name is cut at 30 positions.
    EXPECT_EQ(pos(s, 30, 59), "ÑANDUTÍ € S.A. ? DE TRANSPORTE");
    const QByteArray bytes = store::AWindows1252(s);
    ASSERT_EQ(bytes.size(), 491);
    // Index 29 is position 30, the first letter of the name.
    EXPECT_EQ(quint8(bytes[29]), 0xD1);     // Ñ
    // "ÑANDUTÍ " is eight characters long, so the euro sign is the ninth character of the name, at
    // index 29 + 8.
    EXPECT_EQ(quint8(bytes[29 + 8]), 0x80); // €
    // The row still starts at position 60, so the long name shifted nothing.
    EXPECT_EQ(pos(s, 60, 65), "101110");
}

TEST(Contenido601, UnValorQueNoCabeEnSuCampoNoDaContenido) {
    struct Caso {
        const char* que;
        std::function<void(Declaracion601&)> cambio;
    };
    // Each case exceeds one field. 1e10 needs 12 digits in cents, one more than 11. A rate of 100
    // becomes 10000 in hundredths, over 4 digits. The code has 7 characters against 6. A total of
    // 1e9 needs 12 digits in cents. A negative base is refused.
    const Caso casos[] = {
        {"monto de 10 cifras enteras", [](Declaracion601& d) { d.filas[0].monto = 1e10; }},
        {"base negativa", [](Declaracion601& d) { d.baseFSP = -1; }},
        {"alícuota de 100 %", [](Declaracion601& d) { d.filas[1].alicuota = 100; }},
        {"código de 7 cifras", [](Declaracion601& d) { d.filas[2].codigo = "1234567"; }},
        {"total de 10 cifras enteras", [](Declaracion601& d) { d.total = 1e9; }},
    };
    for (const Caso& c : casos) {
        // Each case starts again from the three-row sample, so only one field is out of range at a
        // time.
        Declaracion601 d = declaracion(3);
        c.cambio(d);
        EXPECT_TRUE(direct::ContenidoPDF601(d).isEmpty()) << c.que;
    }
    // A code that is not a number is a blank row, whatever its amounts.
    Declaracion601 d = declaracion(3);
    d.filas[1].codigo = QStringLiteral("A12");
    // Row 1 occupies positions 92-123. An invalid code blanks the whole row instead of emptying
    // the content.
    EXPECT_EQ(pos(direct::ContenidoPDF601(d), 92, 123), QString(6, ' ') + QString(26, '0'));
}

TEST(Contenido601, DigitosDePago) {
    Declaracion601 d = declaracion(3);
    const QString digitos = direct::DigitosPago601(d);
    // The 41 digits are "601", the 11-digit CUIT, a 4-digit year, a 2-digit month, the total in 11
    // cents digits, the due date as yyyyMMdd and a 2-digit dependency.
    EXPECT_EQ(digitos, "601"
                       "20123456789"
                       "2024"
                       "05"
                       "00000123456"
                       "20240620"
                       "01");
    EXPECT_EQ(digitos.size(), 41);
    // The same eleven digits of the total as in the symbol.
    EXPECT_EQ(digitos.mid(20, 11), pos(direct::ContenidoPDF601(d), 481, 491));

    // Without a due date the payment code gets eight zeros, while the symbol gets eight blanks.
    // Dependency 61 fills both digits.
    d.vencimiento = QDate();
    d.dependencia = 61;
    EXPECT_EQ(direct::DigitosPago601(d), "601"
                                         "20123456789"
                                         "2024"
                                         "05"
                                         "00000123456"
                                         "00000000"
                                         "61");
}

TEST(Formulas601, TextosPorIndice) {
    Declaracion601 d = declaracion(3);
    // The result has fifteen entries, and their positions matter: the tests below address entries
    // 6, 9, 10, 12 and 13 by index. Amounts use "." for thousands and "," for decimals, and entry
    // 11 is an empty formula.
    const QStringList esperadas = {
        "lblIngresos='0'",
        "lblAdicional='0'",
        "txtSaldoAnterior='10,25'",
        "txtPagoACuenta='150,50'",
        "lblRetenciones='0'",
        "lblPercepciones='0'",
        "lblSaldo='1.234,56'",
        "txtFSP='139.531,00'",
        "lblFondoSP='1.395,31'",
        "lblTotal='1.234,56'",
        "Letras='Un mil doscientos treinta y cuatro con cincuenta y seis centavos.'",
        "''",
        "Destinatario='Para VKR'",
        "aFavor='Saldo a favor de la V.K.R.'",
        "AporteSolidario='0'",
    };
    EXPECT_EQ(direct::Formulas601(d), esperadas);
    QStringList segunda = esperadas;
    // The second-copy flag changes only the recipient at index 12.
    segunda[12] = "Destinatario='P/Contribuyente'";
    EXPECT_EQ(direct::Formulas601(d, true), segunda);

    // A balance in the taxpayer's favour, with the other regional separators.
    d.saldo = -1234.5;
    d.total = 0;
    d.leyendaSaldo = QStringLiteral("Saldo a favor del Contribuyente:");
    QStringList f;
    {
        // Inside these braces the separators are swapped. The results are read afterwards from f.
        vkrtest::FormatoRegional ingles('.', ',');
        f = direct::Formulas601(d);
    }
    // A negative balance keeps its sign, and the amount is formatted with the swapped separators.
    EXPECT_EQ(f[6], "lblSaldo='-1,234.50'");
    EXPECT_EQ(f[9], "lblTotal='0.00'");
    EXPECT_EQ(f[10], "Letras='Cero con cero centavos.'");
    // The caption loses its trailing colon in the formula.
    EXPECT_EQ(f[13], "aFavor='Saldo a favor del Contribuyente'");
}

namespace {

// Each test gets its own environment with the report template copied in, the status texts
// collected in estado, and up to ten activity codes from the activity table for building rows.
class Impresion601 : public ::testing::Test {
public:
    void SetUp() override {
        // Tests that delete the template depend on this fresh copy being made before each test.
        ASSERT_TRUE(
            QFile::copy(VKR_SOURCE_DIR "/reports/crppsi2601.rpt", e.ruta(direct::kPlantilla601)));
        // The lambda captures this, so TearDown clears it before the fixture is destroyed.
        store::servicios().mensaje = [this](const QString& t) { estado << t; };
        Statement st = e.db().query(
            "SELECT nCodRubro, cNomRubro FROM \"4613Rub\" ORDER BY nCodRubro LIMIT 10");
        // The codes are read in ascending order. rubros.value(i) returns 0 when fewer codes exist.
        while (st.next())
            rubros << st.value(0).toInt();
    }
    void TearDown() override { store::servicios().mensaje = nullptr; }
    using Statement = store::Statement;

    // The taxpayer as the master record and the declaration window leave it: address, saved
    // header, activity rows (one more with code 0, never printed), and the values shown.
    Declaracion601 contribuyente(double cuit, int dependencia, const QString& nombre, int filas) {
        auto& db = e.db();
        // This is the record with type 'D', which holds the address that is printed. Locality 101
        // must exist in its table, because a test sets an unknown locality to make the print fail.
        db.exec("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, nCodCalle, "
                "CNomCalle, nNroDom, cPisoDom, cDeptoDom, nCodLoc) "
                "VALUES (?, ?, 'D', ?, 1, 'AV. BARTOLOMÉ MITRE', 1234, '2', 'B', 101)",
                {cuit, dependencia, nombre});
        // The same CUIT as a supplier of an agent: never on the form.
        db.exec("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, nCodLoc) "
                "VALUES (?, ?, 'I', 'OTRO NOMBRE', 101)",
                {cuit, dependencia});
        // The header stores the same figures as declaracion(): payments 150,50, previous balance
        // 10,25, fund 1.395,31 and base 139.531. The declaration that is returned therefore
        // matches what the report reads.
        db.exec("INSERT INTO \"4613Bol\" (nCuit, nCodDpcia, nMesDec, nAnoDec, nTipoDDJJ, "
                "FecVenc, nRetenc, nPagCta, nSaldoAntFavor, nFSP, nMontoFSP, nCheque, cBanco, "
                "cLocaBco, FecChq) VALUES (?, ?, 5, 2024, 1, '2024-06-20', 150.5, 150.5, 10.25, "
                "1395.31, 139531, 4455667, 'NACIÓN', 'POSADAS', '2024-06-18')",
                {cuit, dependencia});
        Declaracion601 d = declaracion(0, nombre);
        d.cuit = cuit;
        d.dependencia = dependencia;
        for (int i = 0; i < filas; ++i) {
            // For i = 0, 41152 × 3 / 100 = 1234,56, the same tax as row 0 of the sample
            // declaration.
            const double monto = 41152.0 + 1000 * i, impuesto = monto * 3 / 100;
            // Rows are numbered from 1, in the order of rubros.
            db.exec("INSERT INTO \"4613Det\" VALUES (?, ?, ?, ?, 3, ?, ?)",
                    {cuit, dependencia, i + 1, rubros.value(i), monto, impuesto});
            d.filas[size_t(i)] = {QString::number(rubros.value(i)), monto, 3.0, impuesto};
        }
        // Row 11 has code 0. The rows the report reads, checked later, hold only coded activities.
        db.exec("INSERT INTO \"4613Det\" VALUES (?, ?, 11, 0, 0, 0, 0)", {cuit, dependencia});
        return d;
    }

    QStringList pdfs() const { return impresora.pdfs(); }

    // Holds the database and the folder whose paths the tests use.
    Entorno e;
    // Collects the PDF files written by the prints.
    vkrtest::ImpresoraPdf impresora;
    QList<int> rubros;
    // Status texts in the order they were posted. An empty text clears the status.
    QStringList estado;
};

} // namespace

TEST_F(Impresion601, DosEjemplaresQueSeLeenDeVuelta) {
    // Dependency 61 and a due date ending in 0 put the pair "06" (the apostrophe of the
    // barcode font) into the payment code.
    const Declaracion601 d = contribuyente(20123456789.0, 61, kNombreCorto, 3);
    Guion g;
    // Printing to the printer in this test shows no message box and leaves no override cursor once
    // it returns.
    ASSERT_TRUE(direct::ImprimirFormulario601(d, store::Impresora, kCaption));
    EXPECT_TRUE(g.mostrados().empty());
    // The status is set while the print runs and cleared with an empty text at the end.
    EXPECT_EQ(estado, QStringList({"Generando impresión...", ""}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    const QString digitos = direct::DigitosPago601(d);
    ASSERT_EQ(digitos.size(), 41);
    ASSERT_TRUE(store::Codigo128(digitos).contains("''"));
    const QStringList archivos = pdfs();
    // There are two files, one per copy: "Para VKR" first, then "P/Contribuyente".
    ASSERT_EQ(archivos.size(), 2);
    EXPECT_TRUE(archivos[0].endsWith("crppsi2601-1.pdf"));
    const QString destinatarios[] = {"Para VKR", "P/Contribuyente"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(destinatarios[i].toStdString());
        const QString texto = vkrtest::TextoPdf(archivos[i]);
        EXPECT_TRUE(texto.contains(destinatarios[i]));
        // The CUIT appears with dashes, dates as dd/MM/yyyy, and the locality as its table name.
        for (const QString& t : {digitos, kNombreCorto, QStringLiteral("20-12345678-9"),
                                 QStringLiteral("Saldo a favor de la V.K.R."),
                                 QStringLiteral("1.234,56"), QStringLiteral("139.531,00"),
                                 QStringLiteral("20/06/2024"), QStringLiteral("Posadas")})
            EXPECT_TRUE(texto.contains(t)) << t.toStdString();
        const QImage pagina = vkrtest::Rasterizar(archivos[i], 1, 200);
        ASSERT_FALSE(pagina.isNull());
        const QByteArray simbolo = vkrtest::Leer(pagina, ZXing::BarcodeFormat::PDF417);
        EXPECT_EQ(simbolo.size(), 491);
        // The symbol decodes to exactly the encoded content bytes, so Ñ takes one byte and is not
        // sent as UTF-8.
        EXPECT_EQ(simbolo, store::AWindows1252(direct::ContenidoPDF601(d)));
        EXPECT_TRUE(simbolo.contains(char(0xD1))); // Ñ as one byte
        // The Code 128 symbol reads back as the 41 digits followed by "0", 42 characters in all.
        EXPECT_EQ(vkrtest::Leer(pagina, ZXing::BarcodeFormat::Code128), (digitos + "0").toLatin1());
    }
    EXPECT_FALSE(vkrtest::TextoPdf(archivos[0]).contains("P/Contribuyente"));

    // What the template read: the coded rows of this taxpayer only, in their order, with the
    // payment code as constant columns.
    Statement st = e.db().query("SELECT * FROM \"Q210a\"");
    QStringList columnas;
    for (int c = 0; c < st.columnCount(); ++c)
        columnas << st.columnName(c);
    // Names compare without regard to case: the address column is spelled CNomCalle.
    EXPECT_EQ(columnas.join(QLatin1Char(0x20)).toLower().toStdString(),
              QStringLiteral("nCuit nCodDpcia cRazSoc nAnoDec nMesDec FecVenc nTipoDDJJ "
                             "cNomCalle nNroDom cPisoDom cDeptoDom nCodPost cNomLoc cNomProv "
                             "nCheque cBanco cLocaBco FecChq nCodRubro cNomRubro nMontoImp "
                             "nAlicuota nImpuesto PDFCode BarCode cCodigoPago")
                  .toLower()
                  .toStdString());
    // Only the three coded rows of the 'D' record appear, in row order; the code 0 row and the 'I'
    // record are left out.
    QList<int> codigos;
    while (st.next()) {
        codigos << st.value("nCodRubro").toInt();
        EXPECT_EQ(st.value("cRazSoc").toString(), kNombreCorto);
        EXPECT_EQ(st.value("BarCode").toString(), store::Codigo128(digitos));
        EXPECT_EQ(st.value("cCodigoPago").toString(), digitos);
    }
    EXPECT_EQ(codigos, rubros.mid(0, 3));
}

TEST_F(Impresion601, VistaPreviaDeUnSoloEjemplar) {
    const Declaracion601 d = contribuyente(20123456789.0, 1, kNombre30, 10);
    Guion g;
    QString titulo;
    int paginas = 0;
    bool reloj = true;
    // The handler reads the preview dialog while it is open. updatePreview makes the pages before
    // they are counted, and returning 0 closes the dialog.
    g.ventana([&](QObject* o) {
        auto* dialogo = qobject_cast<QPrintPreviewDialog*>(o);
        if (!dialogo) return 0;
        titulo = dialogo->windowTitle();
        reloj = QGuiApplication::overrideCursor() != nullptr;
        auto* w = dialogo->findChild<QPrintPreviewWidget*>();
        w->updatePreview();
        paginas = w->pageCount();
        return 0;
    });
    EXPECT_TRUE(direct::ImprimirFormulario601(d, store::VentanaPrevia, kCaption));
    EXPECT_EQ(titulo, "Formulario 601");
    EXPECT_EQ(paginas, 1); // ten activities fit on the page
    EXPECT_FALSE(reloj);   // no hourglass over a window that waits for the user
    // A preview writes no PDF.
    EXPECT_TRUE(pdfs().isEmpty());
}

TEST_F(Impresion601, DosContribuyentesSeguidosDejanSoloLaImagenDelSegundo) {
    const Declaracion601 a = contribuyente(20123456789.0, 1, kNombreCorto, 3);
    const Declaracion601 b = contribuyente(27234567891.0, 0, kNombre30, 1);
    Guion g;
    ASSERT_TRUE(direct::ImprimirFormulario601(a, store::Impresora, kCaption));
    ASSERT_TRUE(direct::ImprimirFormulario601(b, store::Impresora, kCaption));
    // After two prints the picture table holds one row, which belongs to the second CUIT.
    EXPECT_EQ(e.db().scalar("SELECT COUNT(*) FROM \"PDF\"").toInt(), 1);
    EXPECT_EQ(e.db().scalar("SELECT nCuit FROM \"PDF\"").toDouble(), 27234567891.0);
    // Taxpayer b has one activity, so the query holds one row.
    EXPECT_EQ(e.db().scalar("SELECT COUNT(*) FROM \"Q210a\"").toInt(), 1);
    const QStringList archivos = pdfs();
    ASSERT_EQ(archivos.size(), 4);
    // Index 3 is b's second copy. It carries b's symbol, not a's.
    EXPECT_EQ(vkrtest::Leer(vkrtest::Rasterizar(archivos[3]), ZXing::BarcodeFormat::PDF417),
              store::AWindows1252(direct::ContenidoPDF601(b)));
}

TEST_F(Impresion601, LoQueDetieneLaImpresion) {
    Declaracion601 d = contribuyente(20123456789.0, 1, kNombreCorto, 2);
    Guion g;

    // Only rows with code 0.
    e.db().exec("UPDATE \"4613Det\" SET nCodRubro = 0");
    g.responder(store::Aceptar, "Contribuyente sin rubros.  Impresion cancelada.");
    EXPECT_FALSE(direct::ImprimirFormulario601(d, store::Impresora, kCaption));
    EXPECT_EQ(g.ultimo().icono, store::Icono::Informacion);
    EXPECT_EQ(g.ultimo().titulo, "Atención");
    // Only row 1 gets a code back, so the later steps run with a single activity.
    e.db().exec("UPDATE \"4613Det\" SET nCodRubro = ? WHERE nRubro = 1", {rubros[0]});

    // A value that does not fit the symbol's fields.
    d.filas[0].monto = 1e10;
    // An overflow shows two messages, the error and then the failure.
    g.responder(store::Aceptar, "Error 6\nDesbordamiento\n=> GenerarCodigoPDFBoleta");
    g.responder(store::Aceptar, "No se pudo generar Código PDF.");
    EXPECT_FALSE(direct::ImprimirFormulario601(d, store::Impresora, kCaption));
    EXPECT_EQ(g.ultimo().icono, store::Icono::Critico);
    EXPECT_EQ(g.ultimo().titulo, "Atención");
    // Putting back a value that fits isolates the next stop.
    d.filas[0].monto = 41152;

    // An address whose locality is not in the table: the form would come out empty.
    e.db().exec("UPDATE \"4613Con\" SET nCodLoc = 9999");
    g.responder(store::Aceptar, "Faltan datos del contribuyente para el formulario (localidad "
                                "del domicilio o actividades).  Impresion cancelada.");
    // An unknown locality stops the print with a single message.
    EXPECT_FALSE(direct::ImprimirFormulario601(d, store::Impresora, kCaption));
    e.db().exec("UPDATE \"4613Con\" SET nCodLoc = 101");

    // The engine's error: the second copy is not attempted.
    ASSERT_TRUE(QFile::remove(e.ruta(direct::kPlantilla601)));
    g.responder([](const store::CajaMensaje& m) {
        EXPECT_TRUE(m.texto.startsWith("Error de impresión.\nError Número: 20001\nNo se "
                                       "encuentra el informe"))
            << m.texto.toStdString();
        EXPECT_EQ(m.icono, store::Icono::Critico);
        EXPECT_EQ(m.titulo, kCaption);
        return int(store::Aceptar);
    });
    // Without the template the engine's error is shown with the caller's caption as its title.
    EXPECT_FALSE(direct::ImprimirFormulario601(d, store::Impresora, kCaption));
    // Five messages in all: one for no activities, two for the overflow, one for the locality and
    // one for the engine.
    EXPECT_EQ(g.mostrados().size(), 5u);
    // No stop leaves any file, not even a first copy.
    EXPECT_TRUE(pdfs().isEmpty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(estado.last(), "");
}

TEST_F(Impresion601, ImagenBloqueadaPorOtroPuesto) {
    const Declaracion601 d = contribuyente(20123456789.0, 1, kNombreCorto, 1);
    // The 200 ms busy wait makes the blocked write fail quickly instead of hanging the test.
    e.db().setBusyTimeout(200);
    vkrtest::Par otro(e.archivoBase(), store::ClaveBase());
    // The other process opens the same database file and holds a write transaction open. It starts
    // with begin and has not yet committed.
    ASSERT_EQ(otro.apertura(), "ready");
    ASSERT_EQ(otro.enviar("begin"), "ok");
    ASSERT_EQ(otro.enviar("exec INSERT INTO Impuesto VALUES (99, 'del otro')"), "ok 1");

    Guion g;
    // Cancelar at the retry prompt gives up, and the message about the picture follows.
    g.responder(store::Cancelar, "Imposible grabar en este momento.");
    g.responder(store::Aceptar, "No se pudo generar Imagen.");
    EXPECT_FALSE(direct::ImprimirFormulario601(d, store::Impresora, kCaption));
    EXPECT_TRUE(pdfs().isEmpty());

    // Retrying once the other workstation is done prints both copies.
    g.responder([&](const store::CajaMensaje& m) {
        EXPECT_EQ(m.texto, "Imposible grabar en este momento.");
        EXPECT_EQ(otro.enviar("commit"), "ok");
        return int(store::Reintentar);
    });
    EXPECT_TRUE(direct::ImprimirFormulario601(d, store::Impresora, kCaption));
    EXPECT_EQ(pdfs().size(), 2);
}

// The rules print and say nothing: what stopped them comes back in the result, and whatever
// they wrote is rolled back with it.
TEST_F(Impresion601, LasReglasDevuelvenLoQuePasoSinMostrarNada) {
    Declaracion601 d = contribuyente(20123456789.0, 1, kNombreCorto, 2);
    // Imprimir601 is called directly: it prints without messages and reports the outcome in its
    // result.
    const direct::Resultado601 impreso = direct::Imprimir601(d, store::Impresora);
    EXPECT_TRUE(impreso.ok());
    EXPECT_TRUE(impreso.informe.ok());
    EXPECT_EQ(impreso.fallo, direct::Fallo601::Ninguno);
    EXPECT_EQ(pdfs().size(), 2);
    // The first print's picture row and saved query are removed, so each case can check that it
    // leaves neither behind.
    e.db().exec("DELETE FROM \"PDF\"");
    e.db().borrarQuery(direct::kConsulta601);

    struct Caso {
        const char* que;
        std::function<void(Declaracion601&)> cambio;
        direct::Fallo601 fallo;
        int informe; // the engine's error number
    };
    // The template case reports no rule failure; only the engine's error number is set.
    const Caso casos[] = {
        {"sin rubros", [this](Declaracion601&) { e.db().exec("UPDATE \"4613Det\" SET nCodRubro = 0"); },
         direct::Fallo601::SinRubros, 0},
        {"desborde", [](Declaracion601& x) { x.filas[0].monto = 1e10; }, direct::Fallo601::Desborde,
         0},
        {"sin localidad", [this](Declaracion601&) { e.db().exec("UPDATE \"4613Con\" SET nCodLoc = 9999"); },
         direct::Fallo601::FaltanDatos, 0},
        {"sin plantilla", [this](Declaracion601&) { QFile::remove(e.ruta(direct::kPlantilla601)); },
         direct::Fallo601::Ninguno, store::errinf::PlantillaNoEncontrada},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        // The case's change is undone when this transaction goes out of scope.
        std::optional<store::Transaction> caso(std::in_place, e.db());
        // Each case works on a copy, so a changed amount does not carry over to the next case.
        Declaracion601 x = d;
        c.cambio(x);
        const direct::Resultado601 r = direct::Imprimir601(x, store::Impresora);
        EXPECT_EQ(r.fallo, c.fallo);
        EXPECT_EQ(r.informe.numero, c.informe);
        EXPECT_FALSE(r.ok());
        // Nothing of the print stays: no picture row, no saved query.
        EXPECT_EQ(e.db().scalar("SELECT COUNT(*) FROM \"PDF\"").toInt(), 0);
        EXPECT_FALSE(e.db().existeQuery(direct::kConsulta601));
        // Ending the transaction undoes the database change. The template file is outside the
        // database, so it is copied back separately, and only if the case removed it.
        caso.reset();
        ASSERT_TRUE(QFile::exists(e.ruta(direct::kPlantilla601)) ||
                    QFile::copy(VKR_SOURCE_DIR "/reports/crppsi2601.rpt",
                                e.ruta(direct::kPlantilla601)));
    }
    // Still two files: none of the failing cases wrote a copy.
    EXPECT_EQ(pdfs().size(), 2);
    EXPECT_EQ(estado, QStringList()); // no status text either: that is the window's
}

// Two workstations print form 601 for two taxpayers at the same moment, over and over. Each
// print writes the picture row and the saved query that the other writes too, yet every copy
// carries its own taxpayer's symbol and payment code. VKR_IMPRESIONES sets the prints of each.
TEST_F(Impresion601, DosPuestosALaVezImprimenCadaUnoLoSuyo) {
#ifdef __SANITIZE_ADDRESS__
    constexpr int kPorDefecto = 10; // the sanitizers make every print several times slower
#else
    constexpr int kPorDefecto = 50;
#endif
    // VKR_IMPRESIONES overrides the default number of prints per worker.
    const int n = qEnvironmentVariableIsSet("VKR_IMPRESIONES")
                      ? qEnvironmentVariableIntValue("VKR_IMPRESIONES")
                      : kPorDefecto;
    struct Puesto {
        Puesto(double c, const QString& n, int f) : cuit(c), nombre(n), filas(f) {}
        double cuit;
        QString nombre;
        int filas;
        QTemporaryDir carpeta;
        QProcess proceso;
        QByteArray simbolo, pago;
    };
    // The two taxpayers differ in CUIT, name and number of rows, so their symbols differ.
    Puesto puestos[] = {{20123456789.0, kNombreCorto, 3}, {27234567891.0, kNombre30, 1}};
    for (Puesto& p : puestos) {
        contribuyente(p.cuit, 1, p.nombre, p.filas);
        // What the saved declaration prints, as the reprint window loads it.
        const direct::CargaDeclaracion carga =
            direct::CargarDeclaracion(e.db(), p.cuit, 1, 2024, 5, store::clsRound(1));
        ASSERT_TRUE(carga.ok());
        p.simbolo = store::AWindows1252(direct::ContenidoPDF601(carga.datos.declaracion.formulario));
        p.pago = (direct::DigitosPago601(carga.datos.declaracion.formulario) + "0").toLatin1();
        ASSERT_EQ(p.simbolo.size(), 491);
    }
    // If the symbols were equal, a copy that carried the other taxpayer's data would go unnoticed.
    ASSERT_NE(puestos[0].simbolo, puestos[1].simbolo);
    for (Puesto& p : puestos) {
        // Each worker gets the database file, the environment folder, its own output folder, the
        // CUIT as an integer, dependency 1, year 2024, month 5 and the number of prints.
        p.proceso.start(VKR_IMPRESOR_EXE,
                        {e.archivoBase(), e.carpeta(), p.carpeta.path(),
                         QString::number(qint64(p.cuit)), "1", "2024", "5", QString::number(n)});
        ASSERT_TRUE(p.proceso.waitForStarted());
        // Written now, not when this process next waits on that worker: both print at once.
        p.proceso.write((store::ClaveBase() + "\n").toUtf8());
        ASSERT_TRUE(p.proceso.waitForBytesWritten());
        p.proceso.closeWriteChannel();
    }
    for (Puesto& p : puestos) {
        ASSERT_TRUE(p.proceso.waitForFinished(240000));
        const QString salida = QString::fromUtf8(p.proceso.readAllStandardOutput()).trimmed();
        // A worker that finished reports "ok" followed by the number of prints and a space.
        EXPECT_TRUE(salida.startsWith(QStringLiteral("ok %1 ").arg(n))) << salida.toStdString();
    }
    // Both barcodes of the form lie in this strip (mm): its picture is quick to read.
    const QRectF codigos(10, 200, 190, 55);
    for (const Puesto& p : puestos) {
        const QStringList archivos = vkrtest::PdfsEn(p.carpeta.path());
        // Each print leaves two copies, hence 2 n files per folder.
        ASSERT_EQ(archivos.size(), 2 * n);
        for (const QString& a : archivos) {
            const QImage franja = vkrtest::Rasterizar(a, 1, 200, codigos);
            EXPECT_EQ(vkrtest::Leer(franja, ZXing::BarcodeFormat::PDF417), p.simbolo)
                << a.toStdString();
            EXPECT_EQ(vkrtest::Leer(franja, ZXing::BarcodeFormat::Code128), p.pago)
                << a.toStdString();
        }
    }
}

// The pictures of docs/: both copies of a form with three activities.
//   VKR_CAPTURAS=docs build/tests/tests_direct --gtest_filter='Capturas.*'
TEST(Capturas, Formulario601) {
    const QString destino = qEnvironmentVariable("VKR_CAPTURAS");
    if (destino.isEmpty()) GTEST_SKIP() << "VKR_CAPTURAS=<carpeta> genera las capturas";
    // Reuse the fixture's data through a small subclass.
    struct Captura : Impresion601 {
        void TestBody() override {}
    } c;
    c.SetUp();
    const Declaracion601 d = c.contribuyente(20123456789.0, 1, kNombreCorto, 3);
    {
        Guion g;
        ASSERT_TRUE(direct::ImprimirFormulario601(d, store::Impresora, kCaption));
    }
    const QStringList archivos = c.pdfs();
    ASSERT_EQ(archivos.size(), 2);
    const QString nombres[] = {"formulario601-para-vkr", "formulario601-p-contribuyente"};
    QDir().mkpath(destino);
    for (int i = 0; i < 2; ++i) {
        // This renders at 100, half the 200 used by the tests that read the barcodes.
        const QImage pagina = vkrtest::Rasterizar(archivos[i], 1, 100);
        ASSERT_FALSE(pagina.isNull());
        ASSERT_TRUE(pagina.save(QDir(destino).filePath(nombres[i] + ".png")));
    }
    c.TearDown();
}
