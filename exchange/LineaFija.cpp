/*
 * Builds one fixed-width record at a time in linea_. Each public field method appends its bytes
 * and returns the builder, so calls chain; the caller empties the line with nueva and ends it with
 * finLinea. A missing value follows nulos_: with Relleno it takes its field's width of zeros or
 * blanks, and with SinCaracteres it adds nothing. Amounts are rounded to whole hundredths by
 * CentavosDe before they are split or written. Texts become Windows-1252 bytes first, so widths
 * count bytes in that code page.
 */
#include "exchange/LineaFija.h"

#include "store/values/Redondeo.h"
#include "store/values/Windows1252.h"

#include <charconv>
#include <cmath>

namespace exchange {

// what_ is built from numero_ and descripcion_, which works because it is declared after them;
// what() can then hand out a pointer that lives as long as the exception.
ErrorDatos::ErrorDatos(int numero, QString descripcion)
    : numero_(numero), descripcion_(std::move(descripcion)),
      what_(QStringLiteral("%1: %2").arg(numero_).arg(descripcion_).toStdString()) {}

// Example: 12.34 gives v close to 1234.0000000000002, whose fraction is far from a half, so it
// returns 1234. 2.675 gives v close to 267.49999999999997, within 1e-3 of a half, so
// store::Centavos decides. Values that are not finite, and values of 1e10 or more, always go to
// store::Centavos.
qint64 CentavosDe(double importe) {
    // Most amounts are far from a half cent: the binary product rounds the same as the decimal
    // digits would, without the cost of printing them. Near a half, the decimal rule decides.
    if (std::isfinite(importe) && std::fabs(importe) < 1e10) {
        const double v = importe * 100.0;
        const double r = std::round(v);
        // This is how far the fractional part of v lies from one half. The fabs makes it work for
        // negative v too.
        if (std::fabs(std::fabs(v - std::trunc(v)) - 0.5) > 1e-3) return qint64(r);
    }
    return store::Centavos(importe);
}

void LineaFija::relleno(char c, int ancho) {
    linea_.append(std::size_t(ancho), c);
}

LineaFija& LineaFija::numero(qint64 valor, int ancho) {
    char buf[24];
    const bool negativo = valor < 0;
    // The magnitude as unsigned, so that the smallest qint64 has one too.
    const unsigned long long magnitud =
        negativo ? 0ULL - static_cast<unsigned long long>(valor) : static_cast<unsigned long long>(valor);
    // 24 bytes hold the 20 digits of the largest unsigned long long. Only the magnitude is
    // converted, so digitos counts digits alone.
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitud);
    const int digitos = int(r.ptr - buf);
    // The sign is not counted in ancho: -5 at width 3 gives "-005", which is four bytes. A number
    // wider than ancho gets no padding and is written whole.
    if (negativo) linea_.push_back('-');
    if (digitos < ancho) relleno('0', ancho - digitos);
    linea_.append(buf, std::size_t(digitos));
    return *this;
}

LineaFija& LineaFija::numero(std::optional<qint64> valor, int ancho) {
    if (valor) return numero(*valor, ancho);
    // With SinCaracteres, a null number writes nothing and the line gets shorter.
    if (nulos_ == Nulos::Relleno) relleno('0', ancho);
    return *this;
}

LineaFija& LineaFija::importe(std::optional<double> valor) {
    if (!valor) {
        if (nulos_ == Nulos::Relleno) relleno('0', 11);
        return *this;
    }
    // Split on the cents, so that an amount held as 2.9999999999999996 reads 2 and 100 nowhere.
    const qint64 c = CentavosDe(*valor);
    // 1234.5 gives c = 123450, written as "000001234" then "50": 11 bytes, the same width a null
    // amount takes under Relleno.
    numero(c / 100, 9);
    numero(c % 100, 2);
    return *this;
}

LineaFija& LineaFija::escalado(std::optional<double> valor, int ancho) {
    if (!valor) {
        if (nulos_ == Nulos::Relleno) relleno('0', ancho);
        return *this;
    }
    // 12.5 at width 6 gives 1250, written as "001250".
    return numero(CentavosDe(*valor), ancho);
}

// When falta is zero or negative, s is written whole and unpadded. texto checks the width before
// it gets here, and textoEntero relies on this to write long codes.
void LineaFija::padded(std::string_view s, int ancho, Alinear alinear) {
    const int falta = ancho - int(s.size());
    if (alinear == Alinear::Derecha && falta > 0) relleno(' ', falta);
    linea_.append(s);
    if (alinear == Alinear::Izquierda && falta > 0) relleno(' ', falta);
}

LineaFija& LineaFija::texto(const std::optional<QString>& valor, int ancho, Alinear alinear,
                            const char* campo) {
    if (!valor) {
        if (nulos_ == Nulos::Relleno) relleno(' ', ancho);
        return *this;
    }
    // The width is checked against the converted bytes, not against the QString's length.
    const QByteArray b = store::AWindows1252(*valor);
    if (b.size() > ancho)
        throw ErrorDatos(kArgumentoInvalido,
                         QStringLiteral("Llamada a procedimiento o argumento no válido: %1 tiene "
                                        "%2 caracteres y el campo admite %3.")
                             .arg(QString::fromUtf8(campo))
                             .arg(b.size())
                             .arg(ancho));
    padded(std::string_view(b.constData(), std::size_t(b.size())), ancho, alinear);
    return *this;
}

// ASCII bytes and C2/C3 two-byte sequences are copied or mapped directly. At the first other byte,
// the whole rest is converted by store::AWindows1252 and the loop stops. The view returned points
// into cp1252_ and stays valid only until the next call.
std::string_view LineaFija::a1252(std::string_view utf8) {
    cp1252_.clear();
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            cp1252_.push_back(char(b));
            continue;
        }
        // Two-byte sequences up to U+00FF are the code page's own bytes (accents, eñe).
        if ((b == 0xC2 || b == 0xC3) && i + 1 < utf8.size()) {
            const auto c = static_cast<unsigned char>(utf8[i + 1]);
            // For example, C3 B1 gives (0x03 << 6) | 0x31 = 0xF1. The continuation check below
            // rejects a second byte outside 80..BF.
            const unsigned cp = ((b & 0x1Fu) << 6) | (c & 0x3Fu);
            // Code points below 0xA0 (C2 80..9F) are left to the general conversion.
            if ((c & 0xC0) == 0x80 && cp >= 0xA0) {
                cp1252_.push_back(char(cp));
                ++i;
                continue;
            }
        }
        // Anything else (typographic quotes, the euro sign, characters outside the code page).
        const QByteArray b1252 =
            store::AWindows1252(QString::fromUtf8(utf8.data() + i, qsizetype(utf8.size() - i)));
        cp1252_.append(b1252.constData(), std::size_t(b1252.size()));
        break;
    }
    return cp1252_;
}

LineaFija& LineaFija::texto(std::optional<std::string_view> utf8, int ancho, Alinear alinear,
                            const char* campo) {
    if (!utf8) return texto(std::optional<QString>(), ancho, alinear, campo);
    const std::string_view b = a1252(*utf8);
    // A text that is too wide is handed to the QString overload. That overload converts and checks
    // the width again, and reports the field by campo.
    if (int(b.size()) > ancho)
        return texto(QString::fromUtf8(utf8->data(), qsizetype(utf8->size())), ancho, alinear, campo);
    padded(b, ancho, alinear);
    return *this;
}

LineaFija& LineaFija::textoEntero(std::optional<std::string_view> utf8, int ancho,
                                  Alinear alinear) {
    // A null value goes through the QString overload, so the Nulos rule is applied in one place.
    if (!utf8) return textoEntero(std::optional<QString>(), ancho, alinear);
    padded(a1252(*utf8), ancho, alinear);
    return *this;
}

LineaFija& LineaFija::textoEntero(const std::optional<QString>& valor, int ancho,
                                  Alinear alinear) {
    if (!valor) {
        if (nulos_ == Nulos::Relleno) relleno(' ', ancho);
        return *this;
    }
    const QByteArray b = store::AWindows1252(*valor);
    padded(std::string_view(b.constData(), std::size_t(b.size())), ancho, alinear);
    return *this;
}

LineaFija& LineaFija::blancos(int cantidad) {
    relleno(' ', cantidad);
    return *this;
}

LineaFija& LineaFija::fecha(std::optional<std::string_view> iso, OrdenFecha orden) {
    if (!iso) {
        if (nulos_ == Nulos::Relleno) relleno('0', 8);
        return *this;
    }
    const std::string_view s = *iso;
    auto digito = [&](std::size_t i) { return s[i] >= '0' && s[i] <= '9'; };
    // The size test comes first, so no index up to 9 is read on a shorter string. Only the
    // digit-and-dash shape is checked, not the month or day ranges. Anything after the tenth
    // character, such as a time part, is ignored.
    if (s.size() < 10 || s[4] != '-' || s[7] != '-' || !digito(0) || !digito(1) || !digito(2) ||
        !digito(3) || !digito(5) || !digito(6) || !digito(8) || !digito(9))
        throw ErrorDatos(kTiposNoCoinciden,
                         QStringLiteral("No coinciden los tipos: la fecha guardada \"%1\" no es "
                                        "una fecha.")
                             .arg(QString::fromUtf8(s.data(), qsizetype(s.size()))));
    if (orden == OrdenFecha::AAAAMMDD) {
        linea_.append(s.substr(0, 4)).append(s.substr(5, 2)).append(s.substr(8, 2));
    } else {
        linea_.append(s.substr(8, 2)).append(s.substr(5, 2)).append(s.substr(0, 4));
    }
    return *this;
}

} // namespace exchange
