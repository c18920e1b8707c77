// Barcodes: the PDF417 picture stored in table PDF and the Code 128 text and bars.

#include "support/LecturaCodigos.h"

#include "store/db/Aplicacion.h"
#include "store/print/Barras.h"
#include "store/values/Windows1252.h"
#include "support/Entorno.h"
#include "support/Guion.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace store;
using vkrtest::Entorno;
using vkrtest::Guion;

namespace {

// A content like the forms': fixed-width digits, a name with accents and "Ñ", blanks.
QString contenido(const QString& nombre, int largo = 491) {
    // The fixed prefix is 29 characters ("601", 11 digits, "202405", "0", "20240620"), and the
    // name is padded or cut to exactly 30, so the filler always starts at position 59.
    QString s = QStringLiteral("601") + QStringLiteral("20123456789") + QStringLiteral("202405") +
                QStringLiteral("0") + QStringLiteral("20240620") +
                nombre.leftJustified(30, QLatin1Char(' '), true);
    // The filler alternates one "   620" block with two 11-digit blocks until the length reaches
    // or passes largo; left() then trims the overshoot, so the result is exactly largo characters
    // whenever largo is at least 59.
    for (int i = 0; s.size() < largo; ++i)
        s += i % 3 == 0 ? QStringLiteral("   620") : QStringLiteral("00000123456");
    return s.left(largo);
}

// Each module becomes a full-height bar ancho pixels wide on a white grayscale background, so 100
// modules at the defaults give a 200×60 picture for the reader.
QImage pintarModulos(const std::vector<bool>& modulos, int ancho = 2, int alto = 60) {
    QImage img(int(modulos.size()) * ancho, alto, QImage::Format_Grayscale8);
    img.fill(255);
    QPainter p(&img);
    for (size_t i = 0; i < modulos.size(); ++i)
        if (modulos[i]) p.fillRect(int(i) * ancho, 0, ancho, alto, Qt::black);
    return img;
}

// Each module becomes a lado×lado square, so a matrix of 5 rows by 10 columns at lado 2 gives a
// 20×10 picture.
QImage pintarMatriz(const MatrizModulos& m, int lado = 2) {
    QImage img(m.columnas * lado, m.filas * lado, QImage::Format_Grayscale8);
    img.fill(255);
    QPainter p(&img);
    for (int f = 0; f < m.filas; ++f)
        for (int c = 0; c < m.columnas; ++c)
            if (m.at(f, c)) p.fillRect(c * lado, f * lado, lado, lado, Qt::black);
    return img;
}

QString dosDigitos(int v) {
    // Pads to two digits with a leading zero, for example 7 -> "07", so every value from 0 to 99
    // is one Code 128 pair.
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace

TEST(Codigo128, TextoDeLaFuente) {
    struct Caso {
        QString digitos, esperado;
    };
    // Empty input, or anything that is not all digits (a letter, a sign, a blank), yields an empty
    // text rather than a partial one.
    const Caso casos[] = {
        // start, 12 -> "-", 34 -> "C", check (105 + 12 + 2*34) mod 103 = 82 -> "s", stop
        {"1234", "}-Cs~"},
        // odd length: encoded as 1230
        {"123", Codigo128("1230")},
        // pair 06 is the apostrophe (code 39), doubled; check (105 + 6) mod 103 = 8 -> ")"
        {"06", "}'')~"},
        {"0606", QStringLiteral("}''''") + QChar(char16_t(((105 + 6 + 12) % 103) + 33)) + "~"},
        // check values 100-102 use codes 176-178
        {"98", QStringLiteral("}") + QChar(char16_t(98 + 71)) + QChar(char16_t(176)) + "~"},
        {"99", QStringLiteral("}") + QChar(char16_t(99 + 71)) + QChar(char16_t(177)) + "~"},
        {"0050", QStringLiteral("}!S") + QChar(char16_t(178)) + "~"},
        {"", ""},
        {"12a4", ""},
        {"-123", ""},
        {" 12", ""},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(Codigo128(c.digitos), c.esperado) << c.digitos.toStdString();
}

TEST(Codigo128, CadaParDe0A99TieneSuCaracter) {
    for (int v = 0; v <= 99; ++v) {
        // Removing the doubled apostrophe leaves exactly start, value, check and stop; without it
        // pair 06 would give five characters.
        const QString t = SinApostrofesDobles(Codigo128(dosDigitos(v)));
        ASSERT_EQ(t.size(), 4) << v;
        EXPECT_EQ(t[1].unicode(), v < 90 ? v + 33 : v + 71) << v;
        // The check is (105 + v) mod 103. For example v = 98 gives a value of 169 and a check of
        // 100 -> 176, matching the "98" case in the table above.
        EXPECT_EQ(t[2].unicode(), [&] {
            const int c = (105 + v) % 103;
            return c < 90 ? c + 33 : c < 100 ? c + 71 : c + 76;
        }()) << v;
    }
}

TEST(Codigo128, LasBarrasSeLeenConOtroDecodificador) {
    // Every pair value, the three high check values, a payment code with an apostrophe pair.
    QString todos;
    for (int v = 0; v <= 99; ++v)
        todos += dosDigitos(v);
    const QString casos[] = {
        todos, "98", "99", "0050", "1234", "123", "60120123456789202405000000123456202406200617"};
    for (const QString& digitos : casos) {
        // Converting the text back to values and then to modules ties the font text to the bars
        // that a separate decoder must accept.
        const auto valores = ValoresCodigo128(SinApostrofesDobles(Codigo128(digitos)));
        ASSERT_TRUE(valores) << digitos.toStdString();
        const std::vector<bool> modulos = ModulosCodigo128(*valores);
        // Each value takes 11 modules except the last, which takes 13. For example "1234" has five
        // values, giving 2·quiet + 44 + 13.
        EXPECT_EQ(modulos.size(),
                  size_t(2 * kZonaQuietaCodigo128 + 11 * (valores->size() - 1) + 13));
        // An odd digit count is encoded with a trailing 0, so "123" reads back as "1230".
        const QString esperado = digitos.size() % 2 ? digitos + "0" : digitos;
        EXPECT_EQ(vkrtest::Leer(pintarModulos(modulos), ZXing::BarcodeFormat::Code128),
                  esperado.toLatin1())
            << digitos.toStdString();
    }
}

TEST(Codigo128, TextosQueNoSonDeLaFuente) {
    const QString bien = SinApostrofesDobles(Codigo128("1234"));
    ASSERT_TRUE(ValoresCodigo128(bien));
    QString malControl = bien;
    // Position 3 of "}-Cs~" is the check character; changing it keeps the shape valid but breaks
    // the checksum.
    malControl[3] = QLatin1Char('t');
    const QString casos[] = {"",
                             "}~",
                             "}s~",
                             "-Cs~",
                             "}-Cs",
                             malControl,
                             QStringLiteral("}-\u00B5s~"),
                             Codigo128("06")}; // still doubled: the check no longer matches
    for (const QString& t : casos)
        EXPECT_FALSE(ValoresCodigo128(t)) << t.toStdString();
}

TEST(Windows1252, BytesDelContenido) {
    EXPECT_EQ(AWindows1252(QStringLiteral("Ñandú €‚…Š")), QByteArray("\xD1"
                                                                     "and\xFA \x80\x82\x85\x8A"));
    // Outside the code page: one "?" per character, also for characters beyond the BMP.
    EXPECT_EQ(
        AWindows1252(QStringLiteral("Łx\u03A9") + QString::fromUcs4(U"\U0001F600") + QChar(0x81)),
        QByteArray("?x???"));
    QByteArray todos;
    for (int b = 0; b < 256; ++b)
        todos += char(b);
    QByteArray esperado = todos;
    // These five byte values have no character in the code page, so the round trip turns each of
    // them into "?" while the other 251 come back unchanged.
    for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        esperado[b] = '?';
    EXPECT_EQ(AWindows1252(DeWindows1252(todos)), esperado);
}

TEST(PDF417, ElSimboloDevuelveLosBytesDelContenido) {
    const QString texto = contenido(QStringLiteral("PEÑA Y CÍA. S.R.L."));
    ASSERT_EQ(texto.size(), 491);
    ASSERT_TRUE(CodificarPDF(texto));

    const MatrizModulos m = MatrizPDF417();
    ASSERT_FALSE(m.vacia());
    // Each data column adds 17 modules, so the width minus the fixed 69 must be a multiple of 17.
    EXPECT_EQ((m.columnas - 69) % 17, 0) << m.columnas; // start, indicators, stop: 69 modules

    // The stored picture is the matrix at one pixel per module, rows three pixels tall, with
    // a quiet zone of two modules.
    const MatrizModulos imagen = ImagenPDF417();
    ASSERT_EQ(imagen.columnas, m.columnas + 4);
    // Two quiet modules on each side add 4 pixels in each direction. For example 10 module rows
    // give 3·10 + 4 = 34 pixel rows.
    ASSERT_EQ(imagen.filas, m.filas * 3 + 4);
    for (int f = 0; f < m.filas; ++f)
        for (int c = 0; c < m.columnas; ++c)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(imagen.at(2 + 3 * f + k, 2 + c), m.at(f, c));

    const QByteArray bmp = BmpDeMatriz(imagen);
    ASSERT_TRUE(bmp.startsWith("BM"));
    // Reading the BMP back must give the same size and the same dark cells, so the stored blob
    // alone is enough to redraw the symbol.
    const MatrizModulos leida = MatrizDeImagen(bmp);
    EXPECT_EQ(leida.filas, imagen.filas);
    EXPECT_EQ(leida.columnas, imagen.columnas);
    EXPECT_EQ(leida.oscuro, imagen.oscuro);

    const QByteArray bytes = vkrtest::Leer(pintarMatriz(leida), ZXing::BarcodeFormat::PDF417);
    EXPECT_EQ(bytes, AWindows1252(texto));
    // 0xD1 is "Ñ" in Windows-1252; its presence shows the name's accented letters survive as
    // single bytes.
    EXPECT_TRUE(bytes.contains('\xD1'));
}

TEST(PDF417, UnContenidoRechazadoOlvidaElSimboloAnterior) {
    ASSERT_TRUE(CodificarPDF(QStringLiteral("651")));
    EXPECT_FALSE(ImagenPDF417().vacia());
    EXPECT_FALSE(CodificarPDF(QString()));
    // A rejected content must clear the earlier symbol, or a later save would store the previous
    // taxpayer's picture.
    EXPECT_TRUE(ImagenPDF417().vacia());
    ASSERT_TRUE(CodificarPDF(QStringLiteral("651")));
    EXPECT_FALSE(CodificarPDF(QString(3000, QChar(0xD1)))); // beyond the symbol's capacity
    EXPECT_TRUE(ImagenPDF417().vacia());
}

TEST(GenerarImagenPDF, DosContribuyentesSeguidosDejanSoloElSegundo) {
    Entorno e(false);
    // Dropping the table makes GenerarImagenPDF create it again before inserting.
    e.db().borrarTabla("PDF"); // a database from before the table existed
    ASSERT_TRUE(CodificarPDF(contenido("PRIMERO S.A.")));
    ASSERT_TRUE(GenerarImagenPDF("20123456789"));
    ASSERT_TRUE(e.db().existeTabla("PDF"));
    EXPECT_EQ(e.db().scalar("SELECT nCuit FROM \"PDF\"").toDouble(), 20123456789.0);

    ASSERT_TRUE(CodificarPDF(contenido("SEGUNDO S.R.L.")));
    ASSERT_TRUE(GenerarImagenPDF("30712345675"));
    Statement st = e.db().query("SELECT nCuit, PDFCode FROM \"PDF\"");
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.toDouble(0), 30712345675.0);
    EXPECT_EQ(st.toBlob(1), BmpDeMatriz(ImagenPDF417()));
    EXPECT_EQ(
        vkrtest::Leer(pintarMatriz(MatrizDeImagen(st.toBlob(1))), ZXing::BarcodeFormat::PDF417),
        AWindows1252(contenido("SEGUNDO S.R.L.")));
    // Only one row remains: the second save replaced the first taxpayer's row instead of adding to
    // it.
    EXPECT_FALSE(st.next());
}

TEST(GenerarImagenPDF, ErroresConElMensajeDelPaso) {
    Entorno e(false);
    // Nothing encoded: no picture, no error.
    ASSERT_FALSE(CodificarPDF(QString()));
    // With no symbol encoded, the call returns false instead of throwing.
    EXPECT_FALSE(GenerarImagenPDF("20123456789"));

    // The error of the step, and the box its window shows for it.
    auto aviso = [](const QString& cuit) {
        // Only an ErrorNumerado is turned into its message box; a call that does not throw is
        // recorded as a failure and yields an empty box.
        try {
            GenerarImagenPDF(cuit);
        } catch (const ErrorNumerado& e) {
            return AvisoImagenPDF(e);
        }
        ADD_FAILURE() << "sin error: " << cuit.toStdString();
        return CajaMensaje{};
    };
    ASSERT_TRUE(CodificarPDF(contenido("X")));
    // A CUIT with dashes does not fit the numeric column, which produces error 13 and the name of
    // the step.
    CajaMensaje m = aviso("20-12345678-9");
    EXPECT_EQ(m.texto, "Error 13\nNo coinciden los tipos\n=> GenerarImagenPDF");
    EXPECT_EQ(m.icono, Icono::Ninguno);

    // A table PDF of another shape: the engine's error, numbered and described.
    e.db().borrarTabla("PDF");
    e.db().exec("CREATE TABLE \"PDF\" (otra INTEGER)");
    m = aviso("20123456789");
    EXPECT_TRUE(m.texto.startsWith("Error ")) << m.texto.toStdString();
    EXPECT_TRUE(m.texto.endsWith("\n=> GenerarImagenPDF")) << m.texto.toStdString();
    // The engine's text varies, so only the shape is checked: the number line, the description and
    // the step line.
    EXPECT_EQ(m.texto.count('\n'), 2);
}
