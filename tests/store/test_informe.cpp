// The report engine: templates, formulas, formats, pages, and printing to PDF, preview and the
// messages of a failed print.

#include "support/LecturaCodigos.h"

#include "store/db/Aplicacion.h"
#include "store/print/Barras.h"
#include "store/print/Informe.h"
#include "store/values/Windows1252.h"
#include "store/print/ui/ImpresionQt.h"
#include "support/Entorno.h"
#include "support/Guion.h"
#include "support/Par.h"
#include "store/db/Configuracion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace store;
using vkrtest::Entorno;
using vkrtest::Guion;

namespace {

const QString kCuit = QStringLiteral("20123456789");
const QString kNombre = QStringLiteral("PEÑA HNOS. S.R.L.");
// Payment digits (41): form, CUIT, year, month, total x 100, due date, dependency. The pair
// "06" (date's last digit and dependency 61) is the apostrophe of the font.
const QString kDigitos =
    QStringLiteral("601") + kCuit + "2024" + "05" + "00000123456" + "20240620" + "61";

// Builds a 491-character record: a 29-character prefix, the name padded to 30, then alternating
// 11- and 6-character groups. 59 characters plus 25 pairs of 17 make 484, and one more
// 11-character group makes 495, cut back to 491. leftJustified only pads, so a name longer than 30
// characters moves everything after it.
QString contenido491(const QString& cuit = kCuit, const QString& nombre = kNombre) {
    QString s =
        QStringLiteral("601") + cuit + "2024" + "05" + "0" + "20240620" + nombre.leftJustified(30);
    for (int i = 0; s.size() < 491; ++i)
        s += i % 2 ? QStringLiteral("   620") : QStringLiteral("00000123456");
    return s.left(491);
}

// The file is truncated and written as UTF-8. The ASSERT works here because the function returns
// void.
void escribir(const QString& ruta, const QString& texto) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(texto.toUtf8());
}

// Collects the page's non-empty text traces in drawing order, so tests can look for what a page
// shows.
QStringList textos(const PaginaInforme& p) {
    QStringList r;
    for (const Trazo& t : p.trazos)
        if (t.tipo == Trazo::Texto && !t.texto.isEmpty()) r << t.texto;
    return r;
}

class Impresion : public ::testing::Test {
protected:
    void SetUp() override {
        // Written in another case than the windows ask for it.
        ASSERT_TRUE(QFile::copy(VKR_TESTDATA_DIR "/prueba.rpt", e.ruta("Prueba.RPT")));
        e.db().exec(
            "CREATE TABLE \"Prueba\" (nCuit DOUBLE PRECISION, cRazSoc VARCHAR(50), nAnoDec "
            "INTEGER, "
            "nMesDec INTEGER, FecVenc DATE, nCodRubro INTEGER, cNomRubro VARCHAR(80), "
            "nMontoImp DOUBLE PRECISION, nAlicuota DOUBLE PRECISION, nImpuesto DOUBLE PRECISION)");
    }

    // Row i has code 620+i, "Actividad i+1", amount 41152+i, rate 3 and tax 1234.56+i. The tax of
    // n rows therefore adds up to n × 1234.56 + n(n−1)/2, which for 40 rows is 49,382.40 + 780 =
    // 50,162.40.
    void filas(int n, double cuit = 20123456789.0, const QString& nombre = kNombre) {
        for (int i = 0; i < n; ++i)
            e.db().exec(
                "INSERT INTO \"Prueba\" VALUES (?, ?, 2024, 5, '2024-06-20', ?, ?, ?, 3, ?)",
                {cuit, nombre, 620 + i, QStringLiteral("Actividad %1").arg(i + 1), 41152.0 + i,
                 1234.56 + i});
    }
    // The report's saved query: the rows joined with the picture, and the payment code.
    void consulta(const QString& codigo) {
        // The saved query is dropped and created again so each call replaces its bound code. The
        // inner join keeps only the rows whose CUIT has a picture in "PDF".
        if (e.db().existeQuery("QPrueba")) e.db().borrarQuery("QPrueba");
        e.db().crearQuery("QPrueba",
                          "SELECT p.*, \"PDF\".PDFCode, ? AS BarCode FROM \"Prueba\" p "
                          "INNER JOIN \"PDF\" ON \"PDF\".nCuit = p.nCuit",
                          {codigo});
    }
    // The picture has to exist before the query is built, because the join reads it.
    void preparar(int n = 1) {
        filas(n);
        ASSERT_TRUE(CodificarPDF(contenido491()));
        ASSERT_TRUE(GenerarImagenPDF(kCuit));
        consulta(Codigo128(kDigitos));
    }
    // The last formula "''" parses to an empty name and value, as ParsearFormula shows, and the
    // engine accepts it next to the named ones.
    PedidoInforme pedido(int destino = Impresora) {
        PedidoInforme p;
        p.plantilla = "prueba.rpt";
        p.consulta = "QPrueba";
        p.destino = destino;
        p.tituloVentana = "S.I. 2601";
        p.formulas = {
            "Destinatario='Para VKR'", "lblTotal='1.234,56'",
            "Letras='Son pesos un mil doscientos treinta y cuatro con cincuenta y seis centavos.'",
            "''"};
        return p;
    }

    Entorno e{false};
    vkrtest::ImpresoraPdf impresora;
};

} // namespace

TEST(ParsearFormula, ComoLaPasanLasVentanas) {
    struct Caso {
        QString texto;
        bool ok;
        QString nombre, valor;
    };
    // Inside a quoted value a doubled quote becomes one, so four apostrophes give two. An unquoted
    // value is kept as text. A missing closing quote, text after the value, an empty name or a
    // missing '=' all fail.
    const Caso casos[] = {
        {"Destinatario='Para VKR'", true, "Destinatario", "Para VKR"},
        {"Destinatario = 'P/ Agente Retención'", true, "Destinatario", "P/ Agente Retención"},
        {"Letras='D''Angelo y O''Brien'", true, "Letras", "D'Angelo y O'Brien"},
        {"BarCode='}''''x~'", true, "BarCode", "}''x~"},
        {"Cita=\"dijo \"\"sí\"\"\"", true, "Cita", "dijo \"sí\""},
        {"nImpuesto1 = 12.5", true, "nImpuesto1", "12.5"},
        {"''", true, "", ""},
        {"Destinatario='sin cerrar", false, {}, {}},
        {"Destinatario='a' y más", false, {}, {}},
        {"='a'", false, {}, {}},
        {"Sin valor", false, {}, {}},
    };
    for (const Caso& c : casos) {
        const auto f = ParsearFormula(c.texto);
        // ASSERT, because the lines after it dereference the result.
        ASSERT_EQ(bool(f), c.ok) << c.texto.toStdString();
        if (!f) continue;
        EXPECT_EQ(f->nombre, c.nombre) << c.texto.toStdString();
        EXPECT_EQ(f->valor, c.valor) << c.texto.toStdString();
    }
}

// Texts on a page: one too long for its box stops at the box's sides, one that fits is drawn
// whole, and a text after a box without border still gets ink.
TEST(PintarPagina, TextosEnSuRecuadro) {
    PaginaInforme pagina;
    Trazo caja;
    caja.tipo = Trazo::Caja;
    // A white-filled box with no border, drawn before the last text.
    caja.caja = QRectF(5, 40, 10, 5);
    caja.relleno = Qt::white;
    pagina.trazos.push_back(caja);
    Trazo largo;
    largo.caja = QRectF(10, 10, 20, 5);
    largo.texto = QStringLiteral("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM");
    largo.estilo.negrita = true;
    pagina.trazos.push_back(largo);
    Trazo corto = largo;
    corto.caja = QRectF(10, 20, 40, 5);
    corto.texto = QStringLiteral("1.234,56");
    corto.estilo.alineacion = Qt::AlignRight | Qt::AlignVCenter;
    corto.estilo.negrita = false;
    pagina.trazos.push_back(corto);
    Trazo tras = corto;
    tras.caja = QRectF(20, 40, 30, 5);
    tras.estilo.alineacion = Qt::AlignLeft | Qt::AlignVCenter;
    pagina.trazos.push_back(tras);

    const double dpi = 300;
    // The page is 100 × 60 mm at 300 dpi, which gives 1181 × 708 pixels.
    QImage img(int(100 * dpi / 25.4), int(60 * dpi / 25.4), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        PintarPagina(p, pagina, dpi, dpi);
    }
    // Counts the pixels darker than gray 128 in a rectangle given in millimetres, converted at
    // dpi/25.4 pixels per mm.
    auto tinta = [&](double x0, double y0, double x1, double y1) {
        int n = 0;
        for (int y = int(y0 * dpi / 25.4); y < int(y1 * dpi / 25.4); ++y)
            for (int x = int(x0 * dpi / 25.4); x < int(x1 * dpi / 25.4); ++x)
                n += qGray(img.pixel(x, y)) < 128;
        return n;
    };
    EXPECT_GT(tinta(10, 10, 30, 15), 0);
    // The long bold text does not spill past its box, which runs from 10 to 30 mm.
    EXPECT_EQ(tinta(0, 5, 9.9, 20), 0);
    EXPECT_EQ(tinta(30.1, 5, 100, 18), 0); // the rest of the line stays clean
    // Right-aligned, whole: ink up to the right side and none to the left of the number.
    EXPECT_GT(tinta(45, 20, 50, 25), 0);
    EXPECT_EQ(tinta(10, 20, 30, 25), 0);
    EXPECT_GT(tinta(20, 40, 35, 45), 0);
}

TEST(FormatearValor, NumerosFechasYMascaras) {
    struct Caso {
        QVariant valor;
        QString formato, mascara, esperado;
    };
    // Output uses '.' for thousands and ',' for decimals. 999.995 rounds up into a new thousands
    // group. -0.004 gives no minus sign. Numeric strings are parsed, while text that is not a
    // number comes out unchanged. With neither a format nor a mask, the 11-digit CUIT prints
    // whole. A "A|B" format gives A for a non-zero value and B for zero. With "X|", both zero and
    // null give the empty text.
    const Caso casos[] = {
        {1234.56, "#,##0.00", {}, "1.234,56"},
        {1000000.0, "#,##0.00", {}, "1.000.000,00"},
        {999.995, "#,##0.00", {}, "1.000,00"},
        {2.675, "0.00", {}, "2,68"}, // the digits typed, not the binary value 2.67499...
        {-2.675, "0.00", {}, "-2,68"},
        {-0.004, "#,##0.00", {}, "0,00"},
        {QString("1234.5"), "#,##0.00", {}, "1.234,50"},
        {qint64(7), "00", {}, "07"},
        {20123456789.0, "00000000000", {}, "20123456789"},
        {3.0, "0.##", {}, "3"},
        {0.5, "#,##0", {}, "1"},
        {12.0, "$ #,##0.00", {}, "$ 12,00"},
        {QString("2024-06-20"), "dd/MM/yyyy", {}, "20/06/2024"},
        {QDate(2024, 2, 29), "dd/MM/yyyy", {}, "29/02/2024"},
        {20123456789.0, {}, "##-########-#", "20-12345678-9"},
        {QString("abc"), "#,##0.00", {}, "abc"},
        {20123456789.0, {}, {}, "20123456789"},
        {QVariant(), "#,##0.00", {}, ""},
        {qint64(1), "Original|Rectificativa", {}, "Original"},
        {qint64(0), "Original|Rectificativa", {}, "Rectificativa"},
        {-1.0, "X|", {}, "X"},
        {0.0, "X|", {}, ""},
        {QVariant(), "X|", {}, ""},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(FormatearValor(c.valor, c.formato, c.mascara), c.esperado)
            << c.valor.toString().toStdString() << " " << c.formato.toStdString();
}

TEST(ParsearPlantilla, ErroresConSuLinea) {
    struct Caso {
        QString texto;
        int linea;
        QString parte;
    };
    const QString base = "[informe]\npapel = A4\n";
    const Caso casos[] = {
        {base + "[detalle alto=6]\nglobo 0 0 10 5 x\n", 4, "elemento desconocido"},
        {base + "[detalle]\n", 3, "alto"},
        {base + "[detalle alto=6]\nformula 0 0 10 5 Falta\n", 4, "no declarada"},
        {base + "[detalle alto=6]\ntexto 0 0 10 5 \"x\" subrayado\n", 4, "opción desconocida"},
        {base + "[detalle alto=6]\ncampo 0 0 10 \n", 4, "medidas"},
        {base + "[detalle alto=6]\ntexto 0 0 10 5 \"abierto\n", 4, "comillas"},
        {"papel = A4\n", 1, "fuera de una sección"},
        {"[informe]\npapel = B7\n", 2, "papel"},
    };
    for (const Caso& c : casos) {
        try {
            ParsearPlantilla(c.texto, "x.rpt");
            // Reached only if no ErrorPlantilla was thrown.
            ADD_FAILURE() << c.texto.toStdString();
        } catch (const ErrorPlantilla& e) {
            EXPECT_EQ(e.linea(), c.linea) << c.texto.toStdString();
            EXPECT_TRUE(e.texto().contains(c.parte)) << e.texto().toStdString();
        }
    }
    // The template the fixture copies has to parse without errors.
    EXPECT_NO_THROW(ParsearPlantilla(QString::fromUtf8([] {
                                         QFile f(VKR_TESTDATA_DIR "/prueba.rpt");
                                         f.open(QIODevice::ReadOnly);
                                         return f.readAll();
                                     }()),
                                     "prueba.rpt"));
}

// What each element shows is read once, with the template: literals and references, never
// parsed again row after row.
TEST(ParsearPlantilla, LasReferenciasSeLeenConLaPlantilla) {
    // "{{" gives a literal brace. "{#pagina}" and "{#PAGINAS}" are told apart whatever their case.
    // "{#otro}" leaves nothing behind, and the unclosed "{sin" stays literal. Titulo is declared
    // under [formulas], because an undeclared formula is an error.
    const Plantilla p = ParsearPlantilla(
        "[informe]\n[formulas]\nTitulo\n[detalle alto=10]\n"
        "texto 0 0 90 5 \"{{x}} {@Titulo}: {cRazSoc} {FecVenc:dd/MM/yyyy} {#pagina}/{#PAGINAS} "
        "{#otro}{sin\"\n"
        "campo 0 5 20 5 suma(nImpuesto)\ncampo 20 5 20 5 cuenta()\ncampo 40 5 20 5 nCuit\n"
        "code128 60 5 140 5 @Titulo\nimagen 0 0 20 20 PDFCode\nlinea 0 0 10 0\n",
        "x.rpt");
    auto firma = [](const Elemento& e) {
        QString s;
        for (const Referencia& r : e.partes) {
            switch (r.tipo) {
            case Referencia::Literal: s += r.texto; break;
            case Referencia::Columna: s += "[c:" + r.texto + "|" + r.formato + "]"; break;
            case Referencia::Suma: s += "[s:" + r.texto + "]"; break;
            case Referencia::Cuenta: s += "[n]"; break;
            case Referencia::Formula: s += "[f:" + r.texto + "]"; break;
            case Referencia::Pagina: s += "[p]"; break;
            case Referencia::Paginas: s += "[ps]"; break;
            }
            EXPECT_EQ(r.indice, -1) << "resolved only by the engine";
        }
        return s;
    };
    const std::vector<Elemento>& e = p.detalle.elementos;
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(firma(e[0]), "{x} [f:Titulo]: [c:cRazSoc|] [c:FecVenc|dd/MM/yyyy] [p]/[ps] {sin");
    EXPECT_EQ(firma(e[1]), "[s:nImpuesto]");
    EXPECT_EQ(firma(e[2]), "[n]");
    EXPECT_EQ(firma(e[3]), "[c:nCuit|]");
    EXPECT_EQ(firma(e[4]), "[f:Titulo]");
    EXPECT_EQ(firma(e[5]), "[c:PDFCode|]");
    EXPECT_TRUE(e[6].partes.empty());
}

TEST_F(Impresion, IdaYVueltaPorPdfYDecodificador) {
    preparar();
    // Makes sure the code sent through the print contains a doubled apostrophe.
    ASSERT_TRUE(Codigo128(kDigitos).contains("''"));
    const ResultadoInforme r = ImprimirInforme(pedido());
    ASSERT_TRUE(r.ok()) << r.numero << " " << r.texto.toStdString();
    // The first print writes prueba-1.pdf in the printer folder.
    ASSERT_EQ(r.archivos, QStringList{QDir(impresora.carpeta()).filePath("prueba-1.pdf")});

    const QImage pagina = vkrtest::Rasterizar(r.archivos[0]);
    ASSERT_FALSE(pagina.isNull());
    // The PDF417 picture decodes to the 491-character record as Windows-1252 bytes.
    EXPECT_EQ(vkrtest::Leer(pagina, ZXing::BarcodeFormat::PDF417), AWindows1252(contenido491()));
    EXPECT_EQ(vkrtest::Leer(pagina, ZXing::BarcodeFormat::Code128), (kDigitos + "0").toLatin1());

    const QString texto = vkrtest::TextoPdf(r.archivos[0]);
    // Each string checks a different value: a masked CUIT, a month/year, a date, a padded code,
    // formatted amounts, the page footer and the formula text.
    for (const char* s :
         {"Para VKR", "20-12345678-9", "PEÑA HNOS. S.R.L.", "05/2024", "20/06/2024", "000620",
          "41.152,00", "3,00", "1.234,56", "Página 1 de 1", "cincuenta y seis"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(s))) << s;

    // The next print never overwrites the last one.
    const ResultadoInforme otra = ImprimirInforme(pedido());
    ASSERT_TRUE(otra.ok());
    EXPECT_EQ(otra.archivos, QStringList{QDir(impresora.carpeta()).filePath("prueba-2.pdf")});
}

TEST_F(Impresion, DosContribuyentesSeguidos) {
    struct Contribuyente {
        QString cuit, nombre;
    };
    // The first taxpayer gets one row and the second gets two.
    const Contribuyente dos[] = {{kCuit, kNombre}, {"30712345675", "MUÑOZ Y CÍA. S.A."}};
    filas(1, dos[0].cuit.toDouble(), dos[0].nombre);
    filas(2, dos[1].cuit.toDouble(), dos[1].nombre);
    ResultadoInforme r;
    for (const Contribuyente& c : dos) {
        ASSERT_TRUE(CodificarPDF(contenido491(c.cuit, c.nombre)));
        ASSERT_TRUE(GenerarImagenPDF(c.cuit));
        consulta(Codigo128(kDigitos));
        r = ImprimirInforme(pedido());
        ASSERT_TRUE(r.ok()) << r.texto.toStdString();
    }
    // Each GenerarImagenPDF replaces the stored picture, so only the second CUIT is left. Because
    // of the join, the last print shows only its rows.
    EXPECT_EQ(e.db().scalar("SELECT count(*) FROM \"PDF\"").toInt(), 1);
    EXPECT_EQ(e.db().scalar("SELECT nCuit FROM \"PDF\"").toDouble(), 30712345675.0);
    // value(0) gives an empty path, not an out-of-range access, if no file was written.
    EXPECT_EQ(vkrtest::Leer(vkrtest::Rasterizar(r.archivos.value(0)), ZXing::BarcodeFormat::PDF417),
              AWindows1252(contenido491(dos[1].cuit, dos[1].nombre)));
    const QString texto = vkrtest::TextoPdf(r.archivos.value(0));
    EXPECT_TRUE(texto.contains("30-71234567-5"));
    EXPECT_TRUE(texto.contains("MUÑOZ Y CÍA. S.A."));
    EXPECT_FALSE(texto.contains("PEÑA"));
}

// The query, the picture and the rows of a form are one write transaction: another
// workstation cannot slip its picture in between, and nothing is held once the form is laid out.
TEST_F(Impresion, AisladaDeOtroPuesto) {
    filas(1);
    // A second client opens the same database file.
    vkrtest::Par otro(e.archivoBase(), ClaveBase());
    ASSERT_EQ(otro.apertura(), "ready");
    std::vector<Documento> docs;
    QString respuesta;
    // The callback runs inside the write transaction, and both requests are laid out into docs
    // before the transaction ends.
    const ResultadoInforme r = ArmarInformesAislados(e.db(), {pedido(), pedido()}, [&] {
        EXPECT_TRUE(CodificarPDF(contenido491()));
        EXPECT_TRUE(GuardarImagenPDF(e.db(), kCuit.toDouble()));
        consulta(Codigo128(kDigitos));
        respuesta = otro.enviar("exec UPDATE \"PDF\" SET nCuit = 1");
        return true;
    }, docs);
    ASSERT_TRUE(r.ok()) << r.texto.toStdString();
    // The other client's write is refused while the transaction is open.
    EXPECT_TRUE(respuesta.startsWith("err 3260")) << respuesta.toStdString();
    EXPECT_FALSE(e.db().inTransaction());
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_TRUE(textos(docs[1].pagina(0)).contains("PEÑA HNOS. S.R.L."));
    // Once laid out, the other workstation writes at once.
    EXPECT_EQ(otro.enviar("exec UPDATE \"PDF\" SET nCuit = 1"), "ok 1");
    // The document keeps the picture captured at layout, even though the other client has since
    // changed "PDF".
    const ResultadoInforme impreso = EmitirInforme(docs[0], pedido());
    ASSERT_TRUE(impreso.ok()) << impreso.texto.toStdString();
    EXPECT_EQ(vkrtest::Leer(vkrtest::Rasterizar(impreso.archivos.value(0)),
                            ZXing::BarcodeFormat::PDF417),
              AWindows1252(contenido491()));
}

// Giving up, a failed step or a bad template leaves the database as it was.
TEST_F(Impresion, AisladaSinEfectoAlFallar) {
    filas(1);
    std::vector<Documento> docs;
    // The callback builds the query and then returns whether to go on. Returning false gives
    // Cancelado, and the query it created is gone afterwards.
    auto prepara = [&](bool seguir) {
        return [this, seguir] {
            consulta(Codigo128(kDigitos));
            return seguir;
        };
    };
    EXPECT_EQ(ArmarInformesAislados(e.db(), {pedido()}, prepara(false), docs).numero,
              errinf::Cancelado);
    EXPECT_FALSE(e.db().existeQuery("QPrueba"));

    PedidoInforme malo = pedido();
    malo.plantilla = "no-existe.rpt";
    // A missing template in the second request undoes the whole transaction, the first request's
    // query included.
    EXPECT_EQ(ArmarInformesAislados(e.db(), {pedido(), malo}, prepara(true), docs).numero,
              errinf::PlantillaNoEncontrada);
    EXPECT_FALSE(e.db().existeQuery("QPrueba"));

    // A database error inside the callback comes out as a DbError, with the transaction rolled
    // back and docs left empty.
    EXPECT_THROW(ArmarInformesAislados(e.db(), {pedido()}, [&] {
        consulta(Codigo128(kDigitos));
        e.db().exec("INSERT INTO \"NoExiste\" VALUES (1)");
        return true;
    }, docs), DbError);
    EXPECT_FALSE(e.db().existeQuery("QPrueba"));
    EXPECT_FALSE(e.db().inTransaction());
    EXPECT_TRUE(docs.empty());
}

TEST_F(Impresion, PaginasEncabezadoPieYTotales) {
    // The total of 50,162.40 comes from the formula in filas.
    preparar(40); // 36 rows fill the first page; the rest and the summary go to the second
    Documento doc;
    ASSERT_TRUE(ArmarInforme(pedido(), doc).ok());
    ASSERT_EQ(doc.cantidadPaginas(), 2);
    const QStringList p1 = textos(doc.pagina(0)), p2 = textos(doc.pagina(1));
    EXPECT_TRUE(p1.contains("Página 1 de 2"));
    EXPECT_TRUE(p2.contains("Página 2 de 2"));
    EXPECT_TRUE(p1.contains("20-12345678-9"));
    EXPECT_TRUE(p2.contains("20-12345678-9"));
    EXPECT_EQ(p1.filter("Actividad ").size(), 36);
    EXPECT_EQ(p2.filter("Actividad ").size(), 4);
    EXPECT_FALSE(p1.contains("Total impuesto:"));
    // 40 x 1234.56 + (0 + 1 + ... + 39)
    EXPECT_TRUE(p2.contains("50.162,40"));

    // Printed pages 2 to 2 only.
    PedidoInforme pp = pedido();
    // Printing only pages 2 to 2 still numbers the page out of 2.
    pp.paginaInicial = pp.paginaFinal = 2;
    const ResultadoInforme r = ImprimirInforme(pp);
    ASSERT_TRUE(r.ok());
    const QString texto = vkrtest::TextoPdf(r.archivos.value(0));
    EXPECT_TRUE(texto.contains("Página 2 de 2"));
    EXPECT_FALSE(texto.contains("Página 1 de 2"));
}

TEST_F(Impresion, Code128DeUnaFormulaODeUnaColumna) {
    // From a column, the text arrives as Codigo128 made it (apostrophes doubled); from a
    // formula, the quoted value has already lost the doubling.
    escribir(e.ruta("barras.rpt"), "[informe]\n[formulas]\nCodigo\n[detalle alto=20]\n"
                                   "code128 0 0 150 15 BarCode\ncode128 0 0 150 15 @Codigo\n");
    preparar();
    PedidoInforme p = pedido();
    p.plantilla = "barras.rpt";
    // The value is quoted, so the parser turns the apostrophes that Codigo128 doubled back into
    // single ones.
    p.formulas = {"Codigo='" + Codigo128(kDigitos) + "'"};
    Documento doc;
    const ResultadoInforme r = ArmarInforme(p, doc);
    ASSERT_TRUE(r.ok()) << r.texto.toStdString();
    ASSERT_EQ(doc.cantidadPaginas(), 1);
    const PaginaInforme pagina = doc.pagina(0);
    const auto& t = pagina.trazos;
    ASSERT_EQ(t.size(), 2u);
    // Both elements have to produce the modules of the text with the doubled apostrophes removed.
    const std::vector<bool> esperado =
        ModulosCodigo128(*ValoresCodigo128(SinApostrofesDobles(Codigo128(kDigitos))));
    EXPECT_EQ(t[0].barras, esperado);
    EXPECT_EQ(t[1].barras, esperado);
}

TEST_F(Impresion, ErroresDelMotorConSuNumeroYTexto) {
    preparar();
    struct Caso {
        std::function<void(PedidoInforme&)> cambio;
        int numero;
        QString parte;
    };
    const Caso casos[] = {
        {[](PedidoInforme& p) { p.plantilla = "noexiste.rpt"; }, errinf::PlantillaNoEncontrada,
         "noexiste.rpt"},
        {[](PedidoInforme& p) { p.consulta = "QNada"; }, errinf::ConsultaInvalida, "QNada"},
        {[](PedidoInforme& p) { p.formulas << "Otra='x'"; }, errinf::FormulaInvalida, "«Otra»"},
        {[](PedidoInforme& p) { p.formulas << "Letras='abierto"; }, errinf::FormulaInvalida,
         "Letras='abierto"},
        {[](PedidoInforme& p) { p.paginaInicial = 2, p.paginaFinal = 1; },
         errinf::IntervaloInvalido, "Intervalo de páginas inválido."},
    };
    for (const Caso& c : casos) {
        // Each case changes a fresh request, so the errors do not build on each other.
        PedidoInforme p = pedido();
        c.cambio(p);
        const ResultadoInforme r = ImprimirInforme(p);
        EXPECT_EQ(r.numero, c.numero) << c.parte.toStdString();
        EXPECT_TRUE(r.texto.contains(c.parte)) << r.texto.toStdString();
        EXPECT_TRUE(r.archivos.isEmpty());
    }
    // A query without a column the template reads; a payment code that is not the font's.
    e.db().borrarQuery("QPrueba");
    // Without the PDFCode and BarCode columns, the template refers to a field the query lacks.
    e.db().crearQuery("QPrueba", "SELECT * FROM \"Prueba\"", {});
    EXPECT_EQ(ImprimirInforme(pedido()).numero, errinf::CampoInexistente);
    consulta("}-Cx~");
    EXPECT_EQ(ImprimirInforme(pedido()).numero, errinf::CodigoBarrasInvalido);
    // A box too small for modules of 0.25 mm.
    escribir(e.ruta("chico.rpt"), "[informe]\n[detalle alto=20]\ncode128 0 0 40 15 BarCode\n");
    consulta(Codigo128(kDigitos));
    PedidoInforme p = pedido();
    p.plantilla = "chico.rpt";
    p.formulas.clear();
    EXPECT_EQ(ImprimirInforme(p).numero, errinf::CodigoNoCabe);
    // A template with a fault names its line.
    escribir(e.ruta("roto.rpt"), "[informe]\n\n[detalle alto=6]\ncampo 0 0 10 5 nCuit rojo\n");
    p.plantilla = "roto.rpt";
    const ResultadoInforme r = ImprimirInforme(p);
    EXPECT_EQ(r.numero, errinf::PlantillaInvalida);
    EXPECT_TRUE(r.texto.startsWith("Informe «roto.rpt», línea 4:")) << r.texto.toStdString();
    // None of the failed prints above left a file behind.
    EXPECT_TRUE(QDir(impresora.carpeta()).entryList(QDir::Files).isEmpty());
}

TEST_F(Impresion, LaVentanaMuestraElErrorDeImpresion) {
    PedidoInforme p = pedido();
    p.plantilla = "crppsi2601.rpt";
    const ResultadoInforme r = ImprimirInforme(p);
    ASSERT_EQ(r.numero, errinf::PlantillaNoEncontrada);
    Guion g;
    // The expected text puts the heading, the result's number and the engine's text on separate
    // lines. The second argument of AvisoImpresion becomes the title.
    g.responder(Aceptar, "Error de impresión.\nError Número: 20001\n" + r.texto);
    Mostrar(AvisoImpresion(r, "Formulario SI2601"));
    EXPECT_EQ(g.ultimo().icono, Icono::Critico);
    EXPECT_EQ(g.ultimo().titulo, "Formulario SI2601");
    g.responder(Aceptar, "Error de Impresión.\nError Número: 20001\n" + r.texto);
    // The third argument replaces the first line of the message.
    Mostrar(AvisoImpresion(r, "Retenciones", "Error de Impresión."));
}

TEST_F(Impresion, VistaPreviaEnSuVentana) {
    preparar(40);
    Guion g;
    // With the Qt printing installed, the preview destination opens a QPrintPreviewDialog.
    InstalarImpresionQt();
    int paginas = 0;
    QString titulo;
    // The handler reads the dialog's title and page count without running the dialog, and returns
    // 0 for any other window.
    g.ventana([&](QObject* o) {
        auto* d = qobject_cast<QPrintPreviewDialog*>(o);
        if (!d) return 0;
        titulo = d->windowTitle();
        auto* w = d->findChild<QPrintPreviewWidget*>();
        w->updatePreview();
        paginas = w->pageCount();
        return 0;
    });
    const ResultadoInforme r = ImprimirInforme(pedido(VentanaPrevia));
    EXPECT_TRUE(r.ok()) << r.texto.toStdString();
    EXPECT_EQ(titulo, "S.I. 2601");
    EXPECT_EQ(paginas, 2);
    // Preview never goes to the printer folder.
    EXPECT_TRUE(QDir(impresora.carpeta()).entryList(QDir::Files).isEmpty());
}

// A query longer than what the engine keeps in memory goes to a temporary file; its pages read
// their rows back and come out the same as those of a short one, running totals included.
TEST_F(Impresion, DatosLargosPaginaPorPagina) {
    {
        // The 2500 rows go in inside one transaction, committed before the report is laid out.
        Transaction t(e.db());
        preparar(2500);
        t.commit();
    }
    Documento doc;
    ASSERT_TRUE(ArmarInforme(pedido(), doc).ok());
    // 2500 / 36 = 69.4, so the last of the 70 pages holds 2500 − 69 × 36 = 16 rows and the
    // summary.
    ASSERT_EQ(doc.cantidadPaginas(), 70); // 36 rows a page, the summary on the last one
    // Pages are drawn only when pagina() asks for one.
    EXPECT_TRUE(doc.paginas.empty());      // nothing drawn ahead
    const QStringList p1 = textos(doc.pagina(0)), p40 = textos(doc.pagina(39)),
                      ultima = textos(doc.pagina(69));
    EXPECT_TRUE(p1.contains("Actividad 1"));
    // The first row of page 40 is 39 × 36 + 1 = 1405.
    EXPECT_TRUE(p40.contains(QStringLiteral("Actividad %1").arg(39 * 36 + 1)));
    EXPECT_TRUE(p40.contains("Página 40 de 70"));
    EXPECT_TRUE(ultima.contains("Actividad 2500"));
    // 2500 x 1234.56 + (0 + 1 + ... + 2499)
    EXPECT_TRUE(ultima.contains("6.210.150,00")) << ultima.join("|").toStdString();
    // The same page drawn twice is the same page.
    EXPECT_EQ(textos(doc.pagina(39)), p40);
}

// The two copies of a long listing share their spooled rows and are written at the same time:
// their files, names and pages are those written one after the other, and so are the results of
// a copy that fails or has no page in its range, and of the copies after it.
TEST_F(Impresion, CopiasAlMismoTiempo) {
    {
        Transaction t(e.db());
        preparar(2500);
        t.commit();
    }
    PedidoInforme agencia = pedido(), agente = pedido();
    agente.formulas[0] = "Destinatario='Para el agente'";
    std::vector<Documento> docs;
    // An empty callback lays out the two copies with no preparation step.
    ASSERT_TRUE(ArmarInformesAislados(e.db(), {agencia, agente}, {}, docs).ok());
    auto nombres = [](const std::vector<ResultadoInforme>& rs) {
        QStringList r;
        for (const ResultadoInforme& x : rs)
            for (const QString& a : x.archivos)
                r << QFileInfo(a).fileName();
        return r;
    };

    const std::vector<ResultadoInforme> juntos = EmitirInformes(docs, {agencia, agente});
    ASSERT_EQ(juntos.size(), 2u);
    ASSERT_TRUE(juntos[0].ok() && juntos[1].ok()) << juntos[0].texto.toStdString();
    EXPECT_EQ(nombres(juntos), QStringList({"prueba-1.pdf", "prueba-2.pdf"}));
    // The copies emitted together took prueba-1 and prueba-2, so these two emitted separately
    // become prueba-3 and prueba-4.
    const ResultadoInforme seguido1 = EmitirInforme(docs[0], agencia);
    const ResultadoInforme seguido2 = EmitirInforme(docs[1], agente);
    ASSERT_TRUE(seguido1.ok() && seguido2.ok());
    const QString texto1 = vkrtest::TextoPdf(juntos[0].archivos.value(0));
    const QString texto2 = vkrtest::TextoPdf(juntos[1].archivos.value(0));
    EXPECT_EQ(texto1, vkrtest::TextoPdf(seguido1.archivos.value(0)));
    EXPECT_EQ(texto2, vkrtest::TextoPdf(seguido2.archivos.value(0)));
    EXPECT_TRUE(texto1.contains("Para VKR") && texto2.contains("Para el agente"));
    EXPECT_TRUE(texto2.contains("Actividad 2500") && texto2.contains("6.210.150,00"));

    PedidoInforme malo = agente, vacio = agente;
    // A start page of 0 is an invalid range. Page 71 lies past the 70 pages: the copy succeeds but
    // writes nothing.
    malo.paginaInicial = 0;
    vacio.paginaInicial = 71;
    std::vector<ResultadoInforme> r = EmitirInformes(docs, {agencia, malo});
    ASSERT_EQ(r.size(), 2u);
    // agencia writes prueba-5, and the bad copy after it reports its error without a file.
    EXPECT_EQ(nombres(r), QStringList{"prueba-5.pdf"});
    EXPECT_EQ(r[1].numero, errinf::IntervaloInvalido);
    r = EmitirInformes(docs, {malo, agencia});
    // A failing first copy stops the batch, so the copy after it gets no result.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].numero, errinf::IntervaloInvalido);
    r = EmitirInformes(docs, {vacio, agencia});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(r[0].ok() && r[1].ok());
    // The empty copy takes no number, so agencia writes prueba-6, the sixth PDF in the folder.
    EXPECT_EQ(nombres(r), QStringList{"prueba-6.pdf"});
    EXPECT_EQ(impresora.pdfs().size(), 6);
}
