/*
 * Turns amounts into whole numbers of cents worked out from their decimal digits, and builds the
 * two roundings, the display format, the parsing and the Spanish words on top of that. Escalado
 * prints the double in scientific notation with 15 significant digits and rebuilds the integer
 * from those characters; Centavos, both rounding rules, ImporteEnLetras and FormatoImporte go
 * through it. AnalizarImporte decides how separators are read, and LeerImporte keeps only complete
 * results. RedondeoActual falls back to a mode-0 object while app().Redondeo is unset.
 */
#include "store/values/Redondeo.h"

#include "store/db/Aplicacion.h"
#include "store/db/Preferencias.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace store {

namespace {

constexpr int kDigitos = 15; // significant digits a double holds reliably

// The qint64 bound on the side of the sign, used for infinities and for scaled values needing more
// than 18 digits.
qint64 saturado(bool negativo) {
    return negativo ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

} // namespace

qint64 Escalado(double importe, int decimales) {
    if (std::isnan(importe)) return 0;
    if (std::isinf(importe)) return saturado(importe < 0);
    // "d.dddddddddddddde+XX": 15 significant digits, then the exponent of the first one. Read
    // in place: this runs for every amount of an import.
    char buf[64];
    // With precision 14, to_chars writes one digit before the point and 14 after: 1.005 becomes
    // 1.00500000000000e+00, because its binary value rounds back up at 15 digits.
    const auto r =
        std::to_chars(buf, buf + sizeof buf, importe, std::chars_format::scientific, kDigitos - 1);
    const char* p = buf;
    const bool negativo = *p == '-';
    if (negativo) ++p;
    char digitos[kDigitos];
    int cuantos = 0;
    // Copies the digits and skips the point; the loop stops on 'e', leaving p on the exponent
    // mark.
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.' && cuantos < kDigitos) digitos[cuantos++] = *p;
    for (; cuantos < kDigitos; ++cuantos) digitos[cuantos] = '0';
    int exponente = 0;
    // from_chars accepts a leading '-' but not '+', so a '+' after the 'e' is stepped over.
    if (p < r.ptr) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, exponente);

    // Digits that stay in the whole number once the point moves `decimales` places right.
    const int enteros = exponente + 1 + decimales;
    // Trace: 1.005 with decimales 2 has exponente 0, so enteros is 3; the digits 1, 0, 0 give
    // valor 100, and digits[3] is 5, so valor becomes 101.
    if (enteros > 18) return saturado(negativo);
    qint64 valor = 0;
    int siguiente = 0; // the first digit dropped decides the rounding
    // enteros 0 puts the first significant digit just after the point: 0.005 has exponent -3, so
    // siguiente is 5 and the result is 1 cent. Anything smaller gives 0.
    if (enteros <= 0) {
        siguiente = enteros == 0 ? digitos[0] - '0' : 0;
    } else {
        for (int i = 0; i < enteros; ++i)
            valor = valor * 10 + (i < kDigitos ? digitos[i] - '0' : 0);
        // From 15 integer digits on, no digit is dropped, so there is nothing to round.
        siguiente = enteros < kDigitos ? digitos[enteros] - '0' : 0;
    }
    if (siguiente >= 5) ++valor; // halves away from zero: the sign is applied afterwards
    return negativo ? -valor : valor;
}

double RedondeoBancos(double importe) {
    // Non-finite amounts and those of magnitude 1e15 or more are returned unrounded.
    if (!std::isfinite(importe) || std::fabs(importe) >= 1e15) return importe;
    return double(Centavos(importe)) / 100.0;
}

double RedondeoJurisdicciones(double importe) {
    if (!std::isfinite(importe) || std::fabs(importe) >= 1e15) return importe;
    qint64 c = Centavos(importe);
    // A cents digit left over takes the amount up to the next ten cents; toward plus infinity
    // also for negative amounts (-12.34 -> -12.30), where C++'s % is negative.
    const qint64 resto = c % 10;
    // 12.31 gives c = 1231 and resto 1, so c becomes 1240; -12.34 gives resto -4, and subtracting
    // it gives -1230.
    if (resto > 0)
        c += 10 - resto;
    else if (resto < 0)
        c -= resto;
    return double(c) / 100.0;
}

double clsRound::Redondear(double importe) const {
    // Only mode 1 picks the bank rule; 0, 2 and any other mode use the jurisdiction rule.
    return modo_ == 1 ? RedondeoBancos(importe) : RedondeoJurisdicciones(importe);
}

const clsRound& RedondeoActual() {
    // Built once on the first call; its mode 0 rounds by the jurisdiction rule.
    static const clsRound porDefecto(0);
    return app().Redondeo ? *app().Redondeo : porDefecto;
}

std::shared_ptr<clsRound> CrearRedondeo(Database& db) {
    auto redondeo = std::make_shared<clsRound>(0);
    // Without a preferences row the object keeps mode 0; any nRedondeo other than 1 is stored as
    // 2.
    if (const std::optional<Preferencias> p = LeerPreferencias(db))
        redondeo->setModo(p->nRedondeo == 1 ? 1 : 2);
    return redondeo;
}

namespace {

// Word tables indexed by one digit. kDecenas is blank for 0 to 2 because decenasYUnidades writes
// ten and twenty itself, and kUnidades has "un" for 1.
const char* const kCentenas[] = {
    "",           "ciento",      "doscientos",  "trescientos", "cuatrocientos",
    "quinientos", "seiscientos", "setecientos", "ochocientos", "novecientos"};
const char* const kDecenas[] = {"",          "",        "",        "treinta", "cuarenta",
                                "cincuenta", "sesenta", "setenta", "ochenta", "noventa"};
const char* const kDieces[] = {"",       "once",      "doce",       "trece",     "catorce",
                               "quince", "dieciseis", "diecisiete", "dieciocho", "diecinueve"};
const char* const kUnidades[] = {"",      "un",   "dos",   "tres", "cuatro",
                                 "cinco", "seis", "siete", "ocho", "nueve"};

// Tens and units of a group (also the cents).
void decenasYUnidades(QString& out, int t, int u) {
    // A tens digit of 1 writes "diez" alone or the kDieces word, and 2 joins its unit ("veinti" +
    // "tres"). From 3 up, " y " goes before a unit, so 45 gives "cuarenta y cinco ".
    if (t == 1) {
        if (u == 0) out += QLatin1String("diez ");
    } else if (t == 2) {
        out += QLatin1String(u == 0 ? "veinte " : "veinti");
    } else if (t >= 3) {
        out += QLatin1String(kDecenas[t]);
        out += QLatin1String(u != 0 ? " y " : " ");
    }
    if (u != 0) {
        out += QLatin1String(t == 1 ? kDieces[u] : kUnidades[u]);
        out += QLatin1Char(' ');
    }
}

} // namespace

QString ImporteEnLetras(double importe) {
    const qint64 centavos = Centavos(importe);
    if (centavos < 0) {
        // Works from the absolute cents, then lowers the capital of the result so it can follow
        // "Menos ".
        QString positivo = ImporteEnLetras(-double(centavos) / 100.0);
        if (positivo.isEmpty()) return {};
        positivo[0] = positivo[0].toLower();
        return QStringLiteral("Menos ") + positivo;
    }
    // 10^14 cents is 10^12 units, the first amount with 13 whole digits.
    if (centavos >= 100'000'000'000'000) return {};

    // "000000000000.00": four groups of three digits, then the cents.
    const QString numero = QStringLiteral("%1").arg(centavos / 100, 12, 10, QLatin1Char('0'));
    const int cc = int(centavos % 100);
    // Group 4 takes characters 0-2 and group 1 characters 9-11: 1234567 units pad to 000001234567,
    // giving the groups 000, 001, 234 and 567.
    QString grupos[5]; // grupos[g] for g = 1..4, group 4 the leftmost
    for (int g = 4; g >= 1; --g)
        grupos[g] = numero.mid((4 - g) * 3, 3);
    const QString cero3 = QStringLiteral("000");

    QString out;
    if (centavos / 100 == 0) {
        out = QStringLiteral("cero ");
    } else {
        for (int g = 4; g >= 1; --g) {
            const QString& grupo = grupos[g];
            const int h = grupo[0].digitValue();
            const int t = grupo[1].digitValue();
            const int u = grupo[2].digitValue();
            // A lone hundred is "cien", while 101 to 199 take "ciento".
            if (h == 1 && t == 0 && u == 0)
                out += QLatin1String("cien ");
            else if (h != 0)
                out += QLatin1String(kCentenas[h]) + QLatin1Char(' ');
            decenasYUnidades(out, t, u);
            switch (g) {
            case 4:
                // Group 4 counts thousands of millions, so it gets "mil", and the "millones" of
                // group 3 follows even when group 3 is 000.
                if (grupo != cero3) out += QLatin1String("mil ");
                break;
            case 3:
                // Singular "millon" only when group 3 is 001 and group 4 is 000: 1000000 gives "un
                // millon". 1000 gives "un mil".
                if (grupo != cero3 || grupos[4] != cero3)
                    out += QLatin1String(grupos[4] == cero3 && grupo == QLatin1String("001")
                                             ? "millon "
                                             : "millones ");
                break;
            case 2:
                if (grupo != cero3) out += QLatin1String("mil ");
                break;
            default:
                break;
            }
        }
    }
    // Cents always follow "con": none gives "cero centavos", and one gives "un centavo", the only
    // case without the plural s.
    out += QLatin1String("con ");
    if (cc == 0)
        out += QLatin1String("cero ");
    else
        decenasYUnidades(out, cc / 10, cc % 10);
    out += QLatin1String("centavo");
    if (cc != 1) out += QLatin1Char('s');
    out += QLatin1Char('.');
    // out always has text here, so its first letter can be capitalized.
    out[0] = out[0].toUpper();
    return out;
}

QString FormatoImporte(double importe) {
    return FormatoImporte(importe, app().SeparadorDecimal, app().SeparadorMiles);
}

QString FormatoImporte(double importe, QChar decimal, QChar miles) {
    const qint64 c = Centavos(importe);
    // Negating through c + 1 keeps the saturated qint64 minimum from overflowing.
    const quint64 abs = c < 0 ? quint64(-(c + 1)) + 1 : quint64(c);
    const QString enteros = QString::number(abs / 100);
    QString out;
    if (c < 0) out += QLatin1Char('-');
    for (int i = 0; i < enteros.size(); ++i) {
        // A separator goes before each digit whose count of remaining digits is a multiple of
        // three: 1234567 becomes 1.234.567 with "." as miles.
        if (i > 0 && (enteros.size() - i) % 3 == 0 && !miles.isNull()) out += miles;
        out += enteros[i];
    }
    out += decimal.isNull() ? QLatin1Char('.') : decimal;
    out += QStringLiteral("%1").arg(int(abs % 100), 2, 10, QLatin1Char('0'));
    return out;
}

std::optional<double> LeerImporte(const QString& texto) {
    return LeerImporte(texto, app().SeparadorDecimal, app().SeparadorMiles);
}

std::optional<double> LeerImporte(const QString& texto, QChar decimal, QChar miles) {
    const AnalisisImporte a = AnalizarImporte(texto, decimal, miles);
    // Blank text is complete with valor 0; partial input such as "-" or "1.234.5" gives nullopt.
    if (!a.valido || !a.completo) return std::nullopt;
    return a.valor;
}

namespace {

bool SonDigitos(QStringView s) {
    for (const QChar ch : s)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return false;
    return true;
}

} // namespace

AnalisisImporte AnalizarImporte(const QString& texto, QChar decimal, QChar miles) {
    AnalisisImporte a;
    const QString s = texto.trimmed();
    if (s.isEmpty()) {
        a.valido = a.completo = true;
        return a;
    }
    const QChar d = decimal.isNull() ? QLatin1Char('.') : decimal;
    // A thousands separator equal to the decimal one is ignored, so that text is read as having no
    // grouping.
    const QChar m = miles == d ? QChar() : miles;
    QStringView resto(s);
    const bool negativo = resto.front() == QLatin1Char('-');
    if (negativo || resto.front() == QLatin1Char('+')) resto = resto.mid(1);

    QString enteros, fraccion; // digits only
    const qsizetype pd = resto.indexOf(d);
    if (pd >= 0) {
        const QStringView antes = resto.left(pd), despues = resto.mid(pd + 1);
        if (!SonDigitos(despues)) return a; // a second separator, a letter, a thousands point
        for (const QChar ch : antes) {
            if (!m.isNull() && ch == m) continue;
            if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return a;
            enteros += ch;
        }
        fraccion = despues.toString();
    } else {
        // Empty groups pass SonDigitos: with two groups, "12." reads as 12 and ".5" as 0.5.
        const QList<QStringView> grupos = m.isNull() ? QList<QStringView>{resto} : resto.split(m);
        for (const QStringView g : grupos)
            if (!SonDigitos(g)) return a;
        if (grupos.size() == 1) {
            enteros = resto.toString();
        } else if (grupos.size() == 2 && grupos[1].size() <= 2) {
            // "12.5": the point typed for the decimal comma.
            enteros = grupos[0].toString();
            fraccion = grupos[1].toString();
        } else {
            // Groups of thousands: the first of one to three digits, then three each; the last
            // one may still be being typed.
            if (grupos[0].isEmpty() || grupos[0].size() > 3) return a;
            for (qsizetype i = 1; i < grupos.size(); ++i) {
                const bool ultimo = i == grupos.size() - 1;
                if (grupos[i].size() > 3 || (!ultimo && grupos[i].size() != 3)) return a;
                enteros += grupos[i - 1];
            }
            enteros += grupos.back();
            a.valido = true;
            if (grupos.back().size() != 3) return a;
        }
    }
    a.valido = true;
    a.decimales = int(fraccion.size());
    if (enteros.isEmpty() && fraccion.isEmpty()) return a; // "-", ","
    // The digits are rebuilt as plain text for from_chars, which ignores the process locale.
    std::string numero = (enteros.isEmpty() ? QStringLiteral("0") : enteros).toStdString();
    if (!fraccion.isEmpty()) numero += '.' + fraccion.toStdString();
    double v = 0;
    const char* fin = numero.data() + numero.size();
    const auto r = std::from_chars(numero.data(), fin, v);
    // A parse that fails or stops early turns the analysis invalid.
    if (r.ec != std::errc() || r.ptr != fin) {
        a.valido = false;
        return a;
    }
    a.completo = true;
    a.valor = negativo ? -v : v;
    return a;
}

} // namespace store
