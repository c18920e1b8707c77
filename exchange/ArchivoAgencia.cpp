/*
 * Writes the agency's fixed-width retention file for one agent, dependency and date range, then
 * reads the written file back to check it. contar stores the row count in total_ for progress.
 * escribir runs the shared kDesde selection ordered by retention number, formats one LineaFija per
 * row and adds the amounts into totales_ in cents. verificar re-reads the file, checks each line's
 * layout and its selection fields against s_, adds up the same amounts and compares them with
 * totales_, so it must follow escribir on the same object.
 */
#include "exchange/ArchivoAgencia.h"

#include "store/core/Archivos.h"

#include <QFile>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace exchange {

namespace {

// Rows with a NULL cCodComp are kept explicitly, because `<> 'A'` alone is not true for NULL in
// SQL.
const QString kDesde = QStringLiteral(
    " FROM \"4613Reten\" WHERE nCuit = ? AND nCodDpcia = ? AND FecRet BETWEEN ? AND ? "
    "AND (cCodComp <> 'A' OR cCodComp IS NULL)");

QVariantList parametros(const Seleccion& s) {
    // The order matches the four placeholders in kDesde.
    return {s.cuit, s.dependencia, s.rango.desde, s.rango.hasta};
}

std::optional<qint64> entero(const store::Statement& q, int c) {
    if (q.isNull(c)) return std::nullopt;
    // A stored double is rounded to the nearest integer, so 12345678.6 gives 12345679.
    return std::llround(q.toDouble(c));
}
std::optional<double> real(const store::Statement& q, int c) {
    if (q.isNull(c)) return std::nullopt;
    return q.toDouble(c);
}

// The view points into buf, so it is valid only until buf is reassigned; escribir keeps separate
// buffers for the date and the mark.
std::optional<std::string_view> bytes(const store::Statement& q, int c, QByteArray& buf) {
    if (q.isNull(c)) return std::nullopt;
    buf = q.toBlob(c);
    return std::string_view(buf.constData(), std::size_t(buf.size()));
}

// With 512 rows between reports, 1030 rows give reports at 512 and 1024 and the final one after
// the loop.
constexpr int kCadaFilas = 512; // rows between two progress reports

// ---- reading the file back

struct Campo {
    // For example, {105, 106} covers the last two bytes of a 106-byte line.
    int desde, hasta; // 1-based, both included
    const char* nombre;
};
// Every position that holds digits, and what it is.
constexpr Campo kDigitos[] = {
    {1, 6, "el período"},
    {7, 17, "la C.U.I.T. del agente"},
    {18, 25, "el número de retención"},
    {26, 36, "la C.U.I.T. del retenido"},
    {45, 52, "la fecha"},
    {53, 63, "el importe imponible"},
    {64, 74, "el impuesto"},
    {75, 85, "el adicional"},
    {86, 87, "el concepto"},
    {89, 99, "la cantidad de unidades"},
    {100, 101, "el código de agrupación"},
    {102, 104, "el producto"},
    {105, 106, "la dependencia"},
};

// This assumes the positions were already checked to be digits; "000123" gives 123.
qint64 leer(std::string_view l, int desde, int hasta) {
    qint64 v = 0;
    for (int i = desde - 1; i < hasta; ++i) v = v * 10 + (l[std::size_t(i)] - '0');
    return v;
}

std::string_view campo(std::string_view l, int desde, int hasta) {
    // Converts to a zero-based offset and a length, so (105, 106) becomes substr(104, 2).
    return l.substr(std::size_t(desde - 1), std::size_t(hasta - desde + 1));
}

} // namespace

QString NombreArchivoAgencia(const Seleccion& s) {
    // The dependency is padded to two digits (3 gives "03") and the period to six.
    return QStringLiteral("Ret%1%2%3.txt")
        .arg(CuitConGuiones(s.cuit))
        .arg(s.dependencia, 2, 10, QLatin1Char('0'))
        .arg(s.periodo(), 6, 10, QLatin1Char('0'));
}

bool DeclaracionEmitida(store::Database& db, double cuit, int periodo) {
    // The result is true when the query yields a value, that is, when any row matches, whatever
    // its dependency.
    return db
        .scalar(QStringLiteral("SELECT 1 FROM \"4613ParAgen\" WHERE nCuit = ? AND nPeriRet = ? "
                               "AND nCodEstR > 0"),
                {cuit, periodo})
        .isValid();
}

qint64 ArchivoAgencia::contar(store::Database& db) {
    // The count is kept so that escribir's progress has a denominator.
    total_ = db.scalar(QStringLiteral("SELECT COUNT(*)") + kDesde, parametros(s_)).toLongLong();
    return total_;
}

void ArchivoAgencia::escribir(store::Database& db, SalidaAtomica& salida,
                              const Progreso& progreso) {
    // The totals are reset so that a second escribir does not add onto the first.
    totales_ = {};
    store::Statement q = db.query(
        QStringLiteral("SELECT nCuit, nRet, nCuit3, FecRet, nValor, nImpuesto, nAdicional, "
                       "nCodConcepto, cCodComp, nCantUnit, nCodAgru, nCodProd, nCodDpcia") +
            kDesde + QStringLiteral(" ORDER BY nRet"),
        parametros(s_));
    // The agency's reader knows no short lines: a missing value takes its field's width.
    LineaFija l(Nulos::Relleno);
    const qint64 periodo = s_.periodo();
    QByteArray iso, marca;
    while (q.next()) {
        l.nueva();
        // The layout is period 6, agent CUIT 11, retention number 8, retained CUIT 11 and 8 blanks
        // (37–44). Then come the date 8 (45–52), three amounts of 11 (53–85), concept 2 (86–87),
        // mark 1 (88) and units 11 (89–99). It ends with grouping 2, product 3 and dependency 2,
        // for 106 bytes in all.
        l.numero(periodo, 6)
            .numero(entero(q, 0), 11)
            .numero(entero(q, 1), 8)
            .numero(entero(q, 2), 11)
            .blancos(8);
        l.fecha(bytes(q, 3, iso), OrdenFecha::AAAAMMDD);
        const auto valor = real(q, 4), impuesto = real(q, 5), adicional = real(q, 6);
        l.importe(valor).importe(impuesto).importe(adicional).numero(entero(q, 7), 2);
        // The voucher mark: blank when the retention has none.
        l.textoEntero(bytes(q, 8, marca), 1, Alinear::Izquierda);
        const auto unidades = real(q, 9);
        l.importe(unidades).numero(entero(q, 10), 2).numero(entero(q, 11), 3).numero(entero(q, 12), 2);
        l.finLinea();
        salida.escribir(l.bytes());

        ++totales_.filas;
        // The totals are taken from the same doubles that were written, and a NULL adds 0, so
        // verificar compares like with like.
        totales_.valor += valor ? CentavosDe(*valor) : 0;
        totales_.impuesto += impuesto ? CentavosDe(*impuesto) : 0;
        totales_.adicional += adicional ? CentavosDe(*adicional) : 0;
        totales_.unidades += unidades ? CentavosDe(*unidades) : 0;
        if (progreso && totales_.filas % kCadaFilas == 0)
            progreso(totales_.filas, std::max(total_, totales_.filas));
    }
    // A final report always follows, so the last count is shown even when it is not a multiple of
    // 512.
    if (progreso) progreso(totales_.filas, std::max(total_, totales_.filas));
}

void ArchivoAgencia::verificar(const QString& ruta) const {
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw store::FileError::fromErrno(errno, ruta);
    // Cierre closes the descriptor on every exit, including the exceptions thrown by falla and
    // comparar.
    struct Cierre {
        int fd;
        ~Cierre() { ::close(fd); }
    } cierre{fd};

    const std::string periodo = QStringLiteral("%1").arg(s_.periodo(), 6, 10, QLatin1Char('0')).toStdString();
    const std::string cuit = QStringLiteral("%1").arg(qint64(std::llround(s_.cuit)), 11, 10, QLatin1Char('0')).toStdString();
    const std::string dependencia = QStringLiteral("%1").arg(s_.dependencia, 2, 10, QLatin1Char('0')).toStdString();
    // Each bound becomes a YYYYMMDD integer (year*10000 + month*100 + day), so it can be compared
    // with the date read from positions 45–52.
    const qint64 desde = qint64(s_.rango.desde.year()) * 10000 + s_.rango.desde.month() * 100 + s_.rango.desde.day();
    const qint64 hasta = qint64(s_.rango.hasta.year()) * 10000 + s_.rango.hasta.month() * 100 + s_.rango.hasta.day();

    Totales leido;
    auto falla = [&](std::string_view linea, const QString& que) {
        // leido.filas counts the lines already passed, so the failing line is number filas + 1.
        QString donde = QStringLiteral("línea %1").arg(leido.filas + 1);
        // A line of at least 25 bytes also names its retention number from positions 18–25.
        if (linea.size() >= 25)
            donde += QStringLiteral(" (retención %1)")
                         .arg(QString::fromLatin1(linea.data() + 17, 8));
        throw ErrorVerificacion(QStringLiteral("El archivo generado no pasó la verificación: "
                                               "%1: %2.\nNo se copió ningún archivo a la "
                                               "carpeta de destino.")
                                    .arg(donde, que));
    };
    auto linea = [&](std::string_view l) {
        // The line arrives with its '\n', so the byte before it must be '\r'.
        if (l.size() < 2 || l[l.size() - 2] != '\r')
            falla(l, QStringLiteral("la línea no termina en CR LF"));
        l.remove_suffix(2);
        if (l.size() != std::size_t(kLargoAgencia))
            falla(l, QStringLiteral("tiene %1 caracteres en lugar de %2 (un valor no cabe en su "
                                    "campo: un importe negativo o de mil millones o más, o un "
                                    "número demasiado largo)")
                         .arg(l.size())
                         .arg(kLargoAgencia));
        // Every position in kDigitos is checked, so the leer calls below see only digits.
        for (const Campo& c : kDigitos)
            for (int i = c.desde - 1; i < c.hasta; ++i)
                if (l[std::size_t(i)] < '0' || l[std::size_t(i)] > '9')
                    falla(l, QStringLiteral("las posiciones %1 a %2 (%3) deben ser dígitos")
                                 .arg(c.desde)
                                 .arg(c.hasta)
                                 .arg(QString::fromUtf8(c.nombre)));
        if (campo(l, 1, 6) != periodo) falla(l, QStringLiteral("el período no es el pedido"));
        if (campo(l, 7, 17) != cuit) falla(l, QStringLiteral("la C.U.I.T. del agente no es la pedida"));
        if (campo(l, 105, 106) != dependencia)
            falla(l, QStringLiteral("la dependencia no es la pedida"));
        if (campo(l, 37, 44) != "        ")
            falla(l, QStringLiteral("las posiciones 37 a 44 deben estar en blanco"));
        const qint64 fecha = leer(l, 45, 52);
        if (fecha < desde || fecha > hasta)
            falla(l, QStringLiteral("la fecha no es del mes pedido"));
        // Index 87 is position 88, the voucher mark.
        if (l[87] == 'A') falla(l, QStringLiteral("la retención está anulada"));
        // Each 11-digit amount is read as 9 integer digits and 2 decimals in cents, so
        // "00000012345" gives 123*100 + 45 = 12345.
        leido.valor += leer(l, 53, 61) * 100 + leer(l, 62, 63);
        leido.impuesto += leer(l, 64, 72) * 100 + leer(l, 73, 74);
        leido.adicional += leer(l, 75, 83) * 100 + leer(l, 84, 85);
        leido.unidades += leer(l, 89, 97) * 100 + leer(l, 98, 99);
        ++leido.filas;
    };

    std::string resto;
    // The file is read in 1 MiB chunks; resto carries a line that has no newline yet from one
    // chunk to the next.
    std::string buf(1 << 20, '\0');
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw store::FileError::fromErrno(errno, ruta);
        }
        if (n == 0) break;
        std::string_view v(buf.data(), std::size_t(n));
        // A line split across two reads is put together first.
        if (!resto.empty()) {
            const std::size_t fin = v.find('\n');
            // A chunk with no newline at all is appended whole, which lets a line span more than
            // two reads.
            if (fin == std::string_view::npos) {
                resto.append(v);
                continue;
            }
            resto.append(v.substr(0, fin + 1));
            linea(resto);
            resto.clear();
            v.remove_prefix(fin + 1);
        }
        for (std::size_t fin; (fin = v.find('\n')) != std::string_view::npos;) {
            linea(v.substr(0, fin + 1));
            v.remove_prefix(fin + 1);
        }
        // Whatever follows the last newline waits for the next read.
        resto.assign(v);
    }
    // A non-empty remainder at end of file is a last line without a newline.
    if (!resto.empty()) falla(resto, QStringLiteral("la última línea no termina en CR LF"));

    auto comparar = [&](qint64 archivo, qint64 filas, const char* que) {
        if (archivo != filas)
            throw ErrorVerificacion(
                QStringLiteral("El archivo generado no pasó la verificación: %1 del archivo "
                               "(%2) no coincide con el de las retenciones (%3).\nNo se copió "
                               "ningún archivo a la carpeta de destino.")
                    .arg(QString::fromUtf8(que))
                    .arg(archivo)
                    .arg(filas));
    };
    // The line count and all four amount totals must equal what escribir added up.
    comparar(leido.filas, totales_.filas, "el número de líneas");
    comparar(leido.valor, totales_.valor, "el total de importes imponibles en centavos");
    comparar(leido.impuesto, totales_.impuesto, "el total de impuestos en centavos");
    comparar(leido.adicional, totales_.adicional, "el total de adicionales en centavos");
    comparar(leido.unidades, totales_.unidades, "el total de cantidades en centésimos");
}

} // namespace exchange
