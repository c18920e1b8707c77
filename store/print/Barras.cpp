/*
 * Builds barcode images for printed forms. CodificarPDF encodes text as PDF417 with zint and keeps
 * the symbol in one static slot, which ImagenPDF417, MatrizPDF417 and GuardarImagenPDF then read,
 * so CodificarPDF must run first. Each call replaces that slot, or empties it on failure.
 * BmpDeMatriz turns module matrices into 1-bit BMP bytes, MatrizDeImagen turns them back, and the
 * BMP is stored in the PDF table. The Code 128 functions turn digits into text for a barcode font
 * and decode that text back into symbol values and bar/space modules.
 */
#include "store/print/Barras.h"

#include "store/db/Aplicacion.h"
#include "store/db/Ayudas.h"
#include "store/db/Esquema.h"
#include "store/values/Windows1252.h"

#include <QImage>
#include <QLocale>
#include <QtEndian>

#include <zint.h>

#include <memory>

namespace store {

namespace {

struct BorraSimbolo {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using Simbolo = std::unique_ptr<zint_symbol, BorraSimbolo>;

// The symbol of the last CodificarPDF, as the encoder library kept it between its calls.
Simbolo& ultimoSimbolo() {
    static Simbolo s;
    return s;
}

// Raster of the encoded symbol at one pixel per module (zint draws X = 2 pixels at scale 1);
// PDF417 rows come out three pixels tall. `margen`: quiet zone in modules on every side.
MatrizModulos rasterizar(zint_symbol* s, int margen) {
    s->scale = 0.5f;
    s->whitespace_width = margen;
    s->whitespace_height = margen;
    s->border_width = 0;
    if (ZBarcode_Buffer(s, 0) >= ZINT_ERROR || !s->bitmap) return {};
    MatrizModulos m;
    m.filas = s->bitmap_height;
    m.columnas = s->bitmap_width;
    m.oscuro.resize(size_t(m.filas) * m.columnas);
    // zint's bitmap holds three bytes per pixel; only the first is tested, and a value under 128
    // counts as dark.
    for (size_t i = 0; i < m.oscuro.size(); ++i)
        m.oscuro[i] = s->bitmap[i * 3] < 128 ? 1 : 0;
    return m;
}

} // namespace

bool CodificarPDF(const QString& contenido) {
    // Reset first, so that after a failed encode the readers below return empty matrices rather
    // than an older code.
    ultimoSimbolo().reset();
    const QByteArray bytes = AWindows1252(contenido);
    Simbolo s(ZBarcode_Create());
    if (!s || bytes.isEmpty()) return false;
    s->symbology = BARCODE_PDF417;
    // DATA_MODE encodes the Windows-1252 bytes as they are.
    s->input_mode = DATA_MODE;
    if (ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                        int(bytes.size())) >= ZINT_ERROR)
        return false;
    ultimoSimbolo() = std::move(s);
    return true;
}

MatrizModulos ImagenPDF417() {
    zint_symbol* s = ultimoSimbolo().get();
    return s ? rasterizar(s, 2) : MatrizModulos{};
}

MatrizModulos MatrizPDF417() {
    zint_symbol* s = ultimoSimbolo().get();
    if (!s || s->rows <= 0) return {};
    const MatrizModulos r = rasterizar(s, 0);
    if (r.vacia() || r.filas % s->rows != 0) return {};
    // Each symbol row must cover a whole number of pixel rows, and it is sampled at its middle
    // pixel row. For example, 30 rows rendered 90 pixels tall give alto 3, with samples at pixel
    // rows 1, 4, 7 and so on.
    const int alto = r.filas / s->rows;
    MatrizModulos m;
    m.filas = s->rows;
    m.columnas = r.columnas;
    m.oscuro.resize(size_t(m.filas) * m.columnas);
    for (int f = 0; f < m.filas; ++f)
        for (int c = 0; c < m.columnas; ++c)
            m.oscuro[size_t(f) * m.columnas + c] = r.at(f * alto + alto / 2, c) ? 1 : 0;
    return m;
}

bool GuardarImagenPDF(Database& db, double cuit) {
    const MatrizModulos imagen = ImagenPDF417();
    if (imagen.vacia()) return false;
    const QByteArray bmp = BmpDeMatriz(imagen);
    Transaction tr(db);
    // Creates the PDF table on first use, inside the same transaction as the write.
    if (!db.existeTabla(QStringLiteral("PDF"))) db.exec(DefinicionTabla(db, QStringLiteral("PDF")));
    // One row in practice: it holds the picture of the form being printed, whatever CUIT the
    // previous form had.
    const QVariant primero = db.scalar(QStringLiteral("SELECT MIN(nCuit) FROM \"PDF\""));
    // With no row, one is inserted. Otherwise the row with the lowest CUIT is overwritten, CUIT
    // included, which keeps a table that started empty at one row.
    if (primero.isNull() || !primero.isValid())
        db.exec(QStringLiteral("INSERT INTO \"PDF\" (nCuit, PDFCode) VALUES (?, ?)"), {cuit, bmp});
    else
        db.exec(QStringLiteral("UPDATE \"PDF\" SET nCuit = ?, PDFCode = ? WHERE nCuit = ?"),
                {cuit, bmp, primero});
    tr.commit();
    return true;
}

bool GenerarImagenPDF(const QString& cuit) {
    bool ok = false;
    // The C locale reads the trimmed text as a number; text that is not a number raises error 13
    // before anything is written.
    const double numero = QLocale::c().toDouble(cuit.trimmed(), &ok);
    if (!ok) throw ErrorNumerado(13, QStringLiteral("No coinciden los tipos"));
    return GuardarImagenPDF(BaseDatos(), numero);
}

CajaMensaje AvisoImagenPDF(const ErrorNumerado& e) {
    CajaMensaje m;
    m.texto =
        QStringLiteral("Error %1\n%2\n=> GenerarImagenPDF").arg(e.number()).arg(e.description());
    return m;
}

QByteArray BmpDeMatriz(const MatrizModulos& m) {
    if (m.vacia()) return {};
    // Each BMP row takes one bit per pixel, padded to a multiple of 4 bytes: 70 columns need 9
    // bytes, so paso is ((70 + 31) / 32) * 4 = 12.
    const int paso = ((m.columnas + 31) / 32) * 4;
    const quint32 datos = quint32(paso) * quint32(m.filas);
    // The pixel data starts after the 14-byte file header, the 40-byte info header and two palette
    // entries of 4 bytes each.
    const quint32 inicio = 14 + 40 + 8;
    QByteArray b(int(inicio + datos), '\0');
    auto u16 = [&](int pos, quint16 v) { qToLittleEndian(v, b.data() + pos); };
    auto u32 = [&](int pos, quint32 v) { qToLittleEndian(v, b.data() + pos); };
    b[0] = 'B';
    b[1] = 'M';
    u32(2, inicio + datos);
    u32(10, inicio);
    u32(14, 40);
    u32(18, quint32(m.columnas));
    u32(22, quint32(m.filas)); // positive height: rows stored bottom-up
    u16(26, 1);
    u16(28, 1);
    u32(34, datos);
    u32(38, 3780); // 96 dpi
    u32(42, 3780);
    u32(46, 2);
    u32(50, 2);
    // Palette: index 0 black, 1 white.
    b[58] = b[59] = b[60] = char(0xFF);
    for (int f = 0; f < m.filas; ++f) {
        // Matrix row f is stored at row filas - 1 - f. Within a byte the leftmost pixel is the
        // high bit, and only light modules set a bit, which selects palette entry 1.
        char* fila = b.data() + inicio + size_t(m.filas - 1 - f) * paso;
        for (int c = 0; c < m.columnas; ++c)
            if (!m.at(f, c)) fila[c / 8] = char(fila[c / 8] | (0x80 >> (c % 8)));
        // Padding bits past the last column are set to white as well.
        for (int c = m.columnas; c < paso * 8; ++c)
            fila[c / 8] = char(fila[c / 8] | (0x80 >> (c % 8)));
    }
    return b;
}

MatrizModulos MatrizDeImagen(const QByteArray& imagen) {
    // Accepts any image format Qt can read. After grayscale conversion a pixel under 128 is dark,
    // the same threshold rasterizar uses, and unreadable data gives an empty matrix.
    const QImage img = QImage::fromData(imagen).convertToFormat(QImage::Format_Grayscale8);
    if (img.isNull()) return {};
    MatrizModulos m;
    m.filas = img.height();
    m.columnas = img.width();
    m.oscuro.resize(size_t(m.filas) * m.columnas);
    for (int f = 0; f < m.filas; ++f) {
        const uchar* p = img.constScanLine(f);
        for (int c = 0; c < m.columnas; ++c)
            m.oscuro[size_t(f) * m.columnas + c] = p[c] < 128;
    }
    return m;
}

// ---- Code 128 --------------------------------------------------------------------------

namespace {

// Bar and space widths of the 107 symbols of Code 128 (value 0-102, start A/B/C 103-105, stop).
constexpr const char* kPatrones[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312",  "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122",  "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122",  "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123",  "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",  "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311",  "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411",  "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412",  "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",  "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211",  "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113",  "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
};

constexpr int kInicioC = 105;
constexpr int kParada = 106;

// The font's character for a value 0-102.
QChar caracter(int v) {
    // Values map onto three character runs: 0-89 to codes 33-122, 90-99 to 161-170 and 100-102 to
    // 176-178. valor is the inverse mapping.
    if (v < 90) return QChar(char16_t(v + 33));
    if (v < 100) return QChar(char16_t(v + 71));
    return QChar(char16_t(v + 76));
}

// The value of a font character, -1 when it is none.
int valor(QChar ch) {
    const int u = ch.unicode();
    if (u >= 33 && u <= 122) return u - 33;
    if (u >= 161 && u <= 170) return u - 71;
    if (u >= 176 && u <= 178) return u - 76;
    return -1;
}

} // namespace

QString Codigo128(const QString& digitos) {
    QString t = digitos;
    // An odd-length input gets a trailing 0 so the digits split into pairs. Empty input, or input
    // with any non-digit, gives an empty string.
    if (t.size() % 2 != 0) t += QLatin1Char('0');
    bool numerico = !t.isEmpty();
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) numerico = false;
    if (!numerico) return {};
    QString r(QLatin1Char('}'));
    int suma = kInicioC;
    // Each pair is one value, weighted by its position in the check sum. "123" becomes pairs 12
    // and 30, the sum is 105 + 12 + 60 = 177, and the check value is 177 % 103 = 74, written as
    // code 107.
    for (int i = 0; i < t.size() / 2; ++i) {
        const int v = t.mid(2 * i, 2).toInt();
        suma += (i + 1) * v;
        r += caracter(v);
    }
    r += caracter(suma % 103);
    r += QLatin1Char('~');
    return DuplicaApostrofes(r);
}

void InstalarFuente() {
    // Nothing to install: the bars are drawn by the report engine from the font text.
}

QString SinApostrofesDobles(const QString& texto) {
    // Every pair of apostrophes becomes one, scanning left to right, so "''''" becomes "''".
    QString r = texto;
    return r.replace(QStringLiteral("''"), QStringLiteral("'"));
}

std::optional<std::vector<int>> ValoresCodigo128(const QString& textoFuente) {
    const QString& t = textoFuente;
    // The text is '}', one character per data value, the check character and '~'. So at least one
    // data value is needed, and the number of data values is the size minus 3.
    if (t.size() < 4 || t.front() != QLatin1Char('}') || t.back() != QLatin1Char('~')) return {};
    std::vector<int> v{kInicioC};
    int suma = kInicioC;
    const int pares = int(t.size()) - 3;
    for (int i = 1; i <= pares; ++i) {
        const int x = valor(t[i]);
        if (x < 0 || x > 99) return {};
        suma += i * x;
        v.push_back(x);
    }
    const int control = valor(t[t.size() - 2]);
    if (control != suma % 103) return {};
    v.push_back(control);
    v.push_back(kParada);
    return v;
}

std::vector<bool> ModulosCodigo128(const std::vector<int>& valores) {
    // Light quiet zones go on each side. A value outside 0-106 gives an empty result, quiet zones
    // included.
    std::vector<bool> m(kZonaQuietaCodigo128, false);
    for (int v : valores) {
        if (v < 0 || v > 106) return {};
        bool barra = true;
        // Each pattern digit is a run width; the runs start with a bar and then alternate with
        // spaces.
        for (const char* p = kPatrones[v]; *p; ++p, barra = !barra)
            m.insert(m.end(), *p - '0', barra);
    }
    m.insert(m.end(), kZonaQuietaCodigo128, false);
    return m;
}

} // namespace store
