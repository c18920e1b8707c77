/*
 * Checks and converts typed input: tax ids, periods, dates and amounts. ValidaCuit verifies an
 * 11-digit id by a weighted mod 11 check digit. The period and date helpers read month and year
 * text and build numeric periods. FiltraNumero and TeclaImporte decide key by key whether a
 * keystroke may enter a number or amount field, the latter by testing the resulting text with
 * AnalizarImporte. The overloads without separators pass app()'s.
 */
#include "store/values/Validacion.h"

#include "store/db/Aplicacion.h"
#include "store/values/Redondeo.h"
#include "store/core/Servicios.h"

#include <charconv>

namespace store {

bool SoloDigitos(const QString& s) {
    // Empty text does not count as digits, so blanks are rejected by every caller.
    if (s.isEmpty()) return false;
    for (const QChar ch : s)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return false;
    return true;
}

namespace {

// The leading number of a text, as the classic Val(): "2004" -> 2004, "20a4" -> 20, "ab" -> 0.
int valor(const QString& texto) {
    const QString s = texto.trimmed();
    int n = 0;
    for (const QChar ch : s) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) break;
        // Stops before n * 10 can leave int.
        if (n > 100'000'000) break; // far beyond any month or year
        n = n * 10 + (ch.unicode() - '0');
    }
    return n;
}

} // namespace

bool ValidaCuit(const QString& cuit) {
    if (cuit.size() != 11 || !SoloDigitos(cuit)) return false;
    char d[11];
    // Only ASCII digits reach here, so narrowing to char keeps them.
    for (int i = 0; i < 11; ++i) d[i] = char(cuit[i].unicode());
    return ValidaCuit(d, 11);
}

bool ValidaCuit(const char* cuit, qsizetype largo) {
    if (largo != 11) return false;
    bool ceros = true;
    for (int i = 0; i < 11; ++i) {
        if (cuit[i] < '0' || cuit[i] > '9') return false;
        if (cuit[i] != '0') ceros = false;
    }
    // All zeros would pass the check (sum 0, last digit 0), so they are rejected first.
    if (ceros) return false;
    static const int pesos[10] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
    int suma = 0;
    for (int i = 0; i < 10; ++i)
        suma += (cuit[i] - '0') * pesos[i];
    // A weighted sum of 146 leaves resto 3, so the last digit must be 8; resto 0 requires a 0.
    const int resto = suma % 11;
    const int ultimo = cuit[10] - '0';
    if (resto == 1) return false; // 11 - 1 = 10 is not a digit
    if (resto == 0) return ultimo == 0;
    return ultimo == 11 - resto;
}

int ValidaPeriodo(const QString& periodo) {
    if (periodo.trimmed().isEmpty()) return 0;
    // The first two characters are the month and the rest the year; "13..." gives 2, and a year
    // before 1950 or after Hoy()'s gives 3.
    const int mes = valor(periodo.left(2));
    if (mes < 1 || mes > 12) return 2;
    const int ano = valor(periodo.mid(2));
    if (ano > Hoy().year() || ano < 1950) return 3;
    return 0;
}

namespace {

CajaMensaje critico(const char* texto, const char* titulo) {
    CajaMensaje m;
    m.texto = QString::fromUtf8(texto);
    m.titulo = QString::fromUtf8(titulo);
    m.icono = Icono::Critico;
    return m;
}

} // namespace

std::optional<CajaMensaje> RevisaPeriodo(const QString& periodo) {
    switch (ValidaPeriodo(periodo)) {
    case 2:
        return critico("Error en el mes.", "Atención");
    case 3:
        return critico("Error en el año.", "Atención");
    default:
        return std::nullopt;
    }
}

std::optional<CajaMensaje> RevisaAno(const QString& ano) {
    // Only the length is checked: any four characters pass.
    if (ano.trimmed().size() >= 4) return std::nullopt;
    return critico("Año inválido.", "Error");
}

std::optional<CajaMensaje> RevisaMes(const QString& mes) {
    // toInt gives 0 for non-numeric text, which fails the range.
    const int m = mes.trimmed().toInt();
    if (m >= 1 && m <= 12) return std::nullopt;
    return critico("Mes inválido.", "Error");
}

int PeriodoAAAAMM(const QString& ano, const QString& mes) {
    const QString a = ano.trimmed();
    const QString m = mes.trimmed();
    // A year of up to six digits keeps the year * 100 + month product within int.
    if (!SoloDigitos(a) || !SoloDigitos(m) || a.size() > 6 || m.size() > 2) return 0;
    const int nMes = m.toInt();
    // Month 0 would make a period that compares as valid: it marks the period invalid too.
    if (nMes < 1 || nMes > 12) return 0;
    return a.toInt() * 100 + nMes;
}

QString PeriodoATexto(int periodo) {
    if (periodo == 0) return {};
    // The month comes from the digits above the last four and the year from the last four, so this
    // expects MMAAAA, not the AAAAMM of PeriodoAAAAMM.
    return QStringLiteral("%1/%2")
        .arg(periodo / 10000, 2, 10, QLatin1Char('0'))
        .arg(periodo % 10000, 4, 10, QLatin1Char('0'));
}

QDate FinMesSiguiente(const QDate& fecha) {
    // Two months ahead, then back by that day of the month, lands on the last day of the next
    // month: January 31 becomes March 31, less 31 days is the end of February.
    const QDate dosMeses = fecha.addMonths(2);
    return dosMeses.addDays(-dosMeses.day());
}

int DiasAtraso(const QDate& fecha, const QDate& vencimiento) {
    // Every month counts as 30 days: one month and two days late gives 32, whatever the months'
    // lengths.
    return ((fecha.year() - vencimiento.year()) * 12 + (fecha.month() - vencimiento.month())) * 30 +
           (fecha.day() - vencimiento.day());
}

std::optional<QDate> LeerFecha(const QString& texto) {
    const QStringList partes = texto.trimmed().split(QLatin1Char('/'));
    if (partes.size() != 3) return std::nullopt;
    const QString d = partes[0].trimmed(), m = partes[1].trimmed(), a = partes[2].trimmed();
    // Day and month take one or two digits and the year exactly four; QDate then rejects
    // impossible days such as 31/02.
    if (!SoloDigitos(d) || !SoloDigitos(m) || !SoloDigitos(a) || d.size() > 2 || m.size() > 2 ||
        a.size() != 4)
        return std::nullopt;
    const QDate f(a.toInt(), m.toInt(), d.toInt());
    if (!f.isValid()) return std::nullopt;
    return f;
}

bool FechaOpcional(const QString& texto) {
    QString s = texto;
    // Text of only slashes and blanks counts as no date and is accepted.
    s.remove(QLatin1Char('/'));
    if (s.trimmed().isEmpty()) return true;
    return LeerFecha(texto).has_value();
}

int FiltraNumero(const QString& texto, int tecla, QChar decimal) {
    // Where "," is the regional separator people type it as such; "." still works too.
    if (tecla == '.' || (tecla == ',' && decimal == QLatin1Char(','))) {
        const QChar separador = decimal.isNull() ? QLatin1Char('.') : decimal;
        // A second separator is refused; 0 means the key is dropped.
        if (texto.contains(separador)) return 0;
        return separador.unicode();
    }
    // Backspace (8) passes along with the digits.
    if ((tecla < '0' || tecla > '9') && tecla != 8) return 0;
    return tecla;
}

int FiltraNumero(const QString& texto, int tecla) {
    return FiltraNumero(texto, tecla, app().SeparadorDecimal);
}

bool ImporteParcial(const QString& texto, QChar decimal, QChar miles) {
    const AnalisisImporte a = AnalizarImporte(texto, decimal, miles);
    return a.valido && a.decimales <= 2;
}

QChar TeclaImporte(const QString& texto, int desde, int hasta, QChar tecla, bool tecladoNumerico,
                   QChar decimal, QChar miles) {
    const QChar d = decimal.isNull() ? QLatin1Char('.') : decimal;
    desde = qBound(0, desde, int(texto.size()));
    hasta = qBound(desde, hasta, int(texto.size()));
    QChar c;
    // A point or comma from the numeric keypad always means the decimal separator.
    if (tecladoNumerico && (tecla == QLatin1Char('.') || tecla == QLatin1Char(','))) {
        c = d;
    } else if (tecla == QLatin1Char('.') && miles == QLatin1Char('.') && d != QLatin1Char('.')) {
        // When "." is the thousands separator, the key is kept as typed, and AnalizarImporte
        // decides from the whole text whether it groups or marks decimals.
        c = tecla; // what it means is read from the whole text
    } else {
        // The selection is removed before filtering, so a separator typed over a selected
        // separator is allowed.
        QString resto = texto;
        resto.remove(desde, hasta - desde);
        const int r = FiltraNumero(resto, tecla.unicode(), decimal);
        // Backspace and refused keys give a null QChar.
        if (r == 0 || r == 8) return {};
        c = QChar(r);
    }
    const QString nuevo = texto.left(desde) + c + texto.mid(hasta);
    // The key stands only if the new text is still a valid or partial amount with at most two
    // decimals: "12,34" followed by "5" gives null.
    return ImporteParcial(nuevo, decimal, miles) ? c : QChar();
}

QString NormalizaDecimal(const QString& texto, QChar separador) {
    // Only with a "." separator, and when the text does not already mix both marks, does the first
    // comma become a point.
    if (separador != QLatin1Char('.')) return texto;
    if (texto.contains(QLatin1Char(',')) && texto.contains(QLatin1Char('.'))) return texto;
    QString s = texto;
    const int i = int(s.indexOf(QLatin1Char(',')));
    if (i >= 0) s[i] = QLatin1Char('.');
    return s;
}

QString NumeroATexto(const QString& texto) {
    return NumeroATexto(texto, app().SeparadorDecimal, app().SeparadorMiles);
}

QString NumeroATexto(const QString& texto, QChar decimal, QChar miles) {
    if (texto.trimmed().isEmpty()) return {};
    const std::optional<double> v = LeerImporte(texto, decimal, miles);
    if (!v) return {};
    // The plain form of a number: 15 significant digits, no trailing zeros.
    char buf[64];
    const auto r =
        std::to_chars(buf, buf + sizeof buf, *v == 0 ? 0.0 : *v, std::chars_format::general, 15);
    QString s = QString::fromLatin1(buf, int(r.ptr - buf));
    // The exponent mark goes to upper case: 1e20 prints as "1E+20".
    s.replace(QLatin1Char('e'), QLatin1Char('E'));
    if (!decimal.isNull()) s.replace(QLatin1Char('.'), decimal);
    return s;
}

} // namespace store
