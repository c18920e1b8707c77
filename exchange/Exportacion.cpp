/*
 * Writes the export file of one agent's retentions for a chosen dependency and date range. contar
 * counts the matching rows of "4613Reten" into total_, and escribir reads those rows ordered by
 * nRet, builds each fixed-width line in a LineaFija and hands it to the SalidaAtomica. Both
 * queries end with the same FROM and WHERE text and bind the same four parameters, so the count
 * and the written rows cover one selection. Progress is reported against total_, so contar is
 * expected to run before escribir.
 */
#include "exchange/Exportacion.h"

#include <cmath>

namespace exchange {

namespace {

// The shared tail of both queries. BETWEEN includes both ends of the range, and the markers bind
// in the order CUIT, dependency, first day, last day.
const QString kDesde = QStringLiteral(
    " FROM \"4613Reten\" WHERE nCuit = ? AND nCodDpcia = ? AND FecRet BETWEEN ? AND ?");

QVariantList parametros(const Seleccion& s) {
    return {s.cuit, s.dependencia, s.rango.desde, s.rango.hasta};
}

// Numeric columns come back as doubles and are rounded to the nearest integer, so a stored
// 12.9999999 writes 13. A null stays absent instead of turning into 0.
std::optional<qint64> entero(const store::Statement& q, int c) {
    if (q.isNull(c)) return std::nullopt;
    return std::llround(q.toDouble(c));
}
std::optional<double> real(const store::Statement& q, int c) {
    if (q.isNull(c)) return std::nullopt;
    return q.toDouble(c);
}

// The stored UTF-8 bytes of a text column, kept in `buf`.
std::optional<std::string_view> bytes(const store::Statement& q, int c, QByteArray& buf) {
    if (q.isNull(c)) return std::nullopt;
    // Each text column has its own buffer at the caller, so an earlier view stays valid while
    // later columns are read.
    buf = q.toBlob(c);
    return std::string_view(buf.constData(), std::size_t(buf.size()));
}

// With 1300 rows, progress is called at 512 and 1024, and once more at the end with 1300.
constexpr int kCadaFilas = 512;

} // namespace

int LargoExportacion(int modoRedondeo) {
    return modoRedondeo == 2 ? 165 : 158;
}

QString NombreArchivoExportacion(const Seleccion& s) {
    // For CUIT 20123456789 and dependency 3 the name is RetExp20-12345678-903.txt.
    return QStringLiteral("RetExp%1%2.txt")
        .arg(CuitConGuiones(s.cuit))
        .arg(s.dependencia, 2, 10, QLatin1Char('0'));
}

qint64 Exportacion::contar(store::Database& db) {
    total_ = db.scalar(QStringLiteral("SELECT COUNT(*)") + kDesde, parametros(s_)).toLongLong();
    return total_;
}

void Exportacion::escribir(store::Database& db, SalidaAtomica& salida, const Progreso& progreso) {
    store::Statement q = db.query(
        QStringLiteral("SELECT nCuit, nRet, nCuit3, cRazSoc, cDomicilio, FecRet, nImpuesto, "
                       "nAdicional, nCodConcepto, nValor, nCantUnit, nCodProd, nCodDpcia, "
                       "nOrdenPago") +
            kDesde + QStringLiteral(" ORDER BY nRet"),
        parametros(s_));
    // One LineaFija serves every row; nueva() starts each line over.
    LineaFija l(Nulos::SinCaracteres);
    const bool conOrdenPago = redondeo_.Modo() == 2;
    qint64 filas = 0;
    QByteArray razon, domicilio, iso, orden;
    while (q.next()) {
        l.nueva();
        l.numero(entero(q, 0), 11).numero(entero(q, 1), 8).numero(entero(q, 2), 11);
        // Built only when an error is thrown, so valid rows pay nothing for it. Column 1 is nRet,
        // zero-padded to 8 digits as in the line.
        const auto retencion = [&q] {
            return QStringLiteral(" (retención %1)").arg(q.toInt(1), 8, 10, QLatin1Char('0'));
        };
        // Checked before any text is written, so the message names the field that is missing.
        if (q.isNull(3))
            throw ErrorDatos(kUsoDeNulo, QStringLiteral("Uso no válido de Null: la razón social "
                                                        "está vacía") + retencion());
        if (q.isNull(4))
            throw ErrorDatos(kUsoDeNulo, QStringLiteral("Uso no válido de Null: el domicilio "
                                                        "está vacío") + retencion());
        // An ErrorDatos from LineaFija keeps its number and gets the retention appended, so the
        // user can find the row.
        try {
            l.texto(bytes(q, 3, razon), 30, Alinear::Izquierda, "la razón social");
            l.texto(bytes(q, 4, domicilio), 50, Alinear::Izquierda, "el domicilio");
        } catch (const ErrorDatos& e) {
            throw ErrorDatos(e.numero(), e.descripcion() + retencion());
        }
        l.fecha(bytes(q, 5, iso), OrdenFecha::DDMMAAAA);
        const auto impuesto = real(q, 6), adicional = real(q, 7);
        std::optional<double> retenido;
        // The retained amount is the tax plus the additional, rounded once by the installation's
        // rule. If either is null the field is left empty: tax 100.00 with a null additional
        // writes nothing.
        if (impuesto && adicional) retenido = redondeo_.Redondear(*impuesto + *adicional);
        l.escalado(retenido, 11)
            .numero(entero(q, 8), 2)
            .escalado(real(q, 9), 11)
            .escalado(real(q, 10), 11)
            .numero(entero(q, 11), 3)
            .numero(entero(q, 12), 2);
        if (conOrdenPago)
            l.textoEntero(bytes(q, 13, orden), 7, Alinear::Derecha);
        l.finLinea();
        salida.escribir(l.bytes());
        ++filas;
        // The max keeps the total from falling below the rows done if more rows appeared after
        // contar.
        if (progreso && filas % kCadaFilas == 0) progreso(filas, std::max(total_, filas));
    }
    if (progreso) progreso(filas, std::max(total_, filas));
}

} // namespace exchange
