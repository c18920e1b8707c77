/*
 * Builds the monthly retention declaration of a withholding agent. SumaRetenciones,
 * SumaDepositadas and TotalDDJJ give the amounts, and GuardarConsultaDDJJ writes them as constant
 * columns into the saved query Q320Prev (the month's concept groups, or the nil row), with Q320 on
 * top of it. GenerarCodigoPDFDDJJ reads Q320Prev back to make the fixed-width PDF417 content.
 * ImprimirDDJJ runs these inside the report layout, outputs the copies and marks the month through
 * MarcarDDJJ; ReintentarMarca and AvisosDDJJ handle a failed mark afterwards. PrepararDeclaracion
 * and the validation functions run earlier, on the window's fields.
 */
#include "agent/DeclaracionAgente.h"

#include "agent/ImpresionRetenciones.h"

#include "settings/Calendario.h"
#include "store/core/Archivos.h"
#include "store/db/Aplicacion.h"
#include "store/db/Configuracion.h"
#include "store/core/Mensajes.h"
#include "store/db/Reintentos.h"
#include "store/print/Barras.h"
#include "store/values/Validacion.h"
#include "store/values/Windows1252.h"

namespace agent {

namespace {

// The fixed-width fields of the contents, as the voucher forms write them (a value that does not
// fit throws Desborde, naming the field).
QString ceros(qint64 valor, int ancho, const QString& campo = {}) {
    return CifrasFijas(valor, ancho, campo);
}

QString importe(double valor, int ancho, const QString& campo = {}) {
    return ImporteFijo(valor, ancho, campo);
}

QString cuit11(double cuit) {
    // The CUIT is held as a double; Escalado with 0 decimals turns it into an integer before it is
    // padded to 11 digits.
    return ceros(store::Escalado(cuit, 0), 11, QStringLiteral("C.U.I.T. del agente"));
}

// Two decimals with the regional decimal separator and no grouping ("1234,50").
QString dosDecimales(double valor) {
    return store::FormatoImporte(valor, store::app().SeparadorDecimal, QChar());
}

QString fecha(const QDate& d, const QString& formato) {
    // An invalid date, such as a missing cheque date, becomes an empty column.
    return d.isValid() ? d.toString(formato) : QString();
}

// Retentions of the agent's month: the agent is an own taxpayer, the concept a retention.
const QString kDesdeRetenciones = QStringLiteral(
    " FROM \"4613Reten\" r "
    "INNER JOIN \"4613Con\" c ON c.nCuit = r.nCuit AND c.nCodDpcia = r.nCodDpcia "
    "AND c.cTipoCont = 'D' "
    "INNER JOIN \"4613Conceptos\" k ON k.nCodCptoRP = r.nCodConcepto AND k.cTipoConcepto = 'R' "
    "WHERE r.nCuit = ? AND r.nCodDpcia = ? AND r.FecRet BETWEEN ? AND ? ");
// A NULL code counts as not annulled: NULL <> 'A' is not true in SQL, so the IS NULL test is what
// keeps those rows.
const QString kNoAnulada = QStringLiteral("AND (r.cCodComp IS NULL OR r.cCodComp <> 'A') ");

// The four values bound to the WHERE of kDesdeRetenciones and of each ConsultaDDJJ half, in
// placeholder order: CUIT, dependency, first day, last day.
QVariantList filtro(double cuit, int dependencia, const Mes& m) {
    return {cuit, dependencia, m.desde, m.hasta};
}

// The columns of the agent, its address and locality, in the order of Q320Prev.
const QString kColumnasAgente = QStringLiteral(
    "c.cRazSoc AS cRazSoc, c.nCuit AS nCuit, c.nCodDpcia AS nCodDpcia, p.nPeriRet AS nPeriRet, "
    "c.CNomCalle AS cNomCalle, c.nNroDom AS nNroDom, c.cPisoDom AS cPisoDom, "
    "c.cDeptoDom AS cDeptoDom, c.cBarrioDom AS cBarrioDom, l.cNomLoc AS cNomLoc, "
    "l.cNomProv AS cNomProv, l.nCodPost AS nCodPost");
// Every non-aggregate agent column must appear in the GROUP BY, so this list mirrors
// kColumnasAgente without the aliases.
const QString kAgrupaAgente = QStringLiteral(
    "c.cRazSoc, c.nCuit, c.nCodDpcia, p.nPeriRet, c.CNomCalle, c.nNroDom, c.cPisoDom, "
    "c.cDeptoDom, c.cBarrioDom, l.cNomLoc, l.cNomProv, l.nCodPost");
// The values the window computed, as constant columns.
const QString kColumnasCalculadas = QStringLiteral(
    "? AS TotalImpuestos, ? AS Adicional, ? AS Retenciones, ? AS Total, ? AS TotalLetras, "
    "? AS FechaVencimiento, ? AS Original, ? AS PeriodoFiscal, ? AS NroBanco, ? AS Banco, "
    "? AS Localidad, ? AS PagoACuenta, ? AS FechaCheque, ? AS BarCode, ? AS cCodigoPago");

// ConsultaDDJJ for one half: the concepts other than 22 grouped by concept and rate, or
// concept 22 grouped by concept.
QString ConsultaDDJJ(bool produccionPrimaria) {
    // Concept 22 is summed over all its rates, so its half reports a fixed 0.0 rate. Keeping the
    // column in both halves gives the UNION the same shape, and the GROUP BY below drops nCantUnit
    // for that half.
    const QString alicuota =
        produccionPrimaria ? QStringLiteral("0.0 AS nCantUnit") : QStringLiteral("r.nCantUnit AS nCantUnit");
    return QStringLiteral("SELECT ") + kColumnasAgente + QStringLiteral(", ") + alicuota +
           QStringLiteral(", SUM(r.nImpuesto) AS Impuesto, r.nCodConcepto AS nCodConcepto, "
                          "k.cNomConcepto AS cNomConcepto, SUM(r.nValor) AS nValor, ") +
           kColumnasCalculadas +
           QStringLiteral(
               " FROM \"4613Reten\" r "
               "INNER JOIN \"4613Con\" c ON c.nCuit = r.nCuit AND c.nCodDpcia = r.nCodDpcia "
               "AND c.cTipoCont = 'D' "
               "INNER JOIN \"4613Conceptos\" k ON k.nCodCptoRP = r.nCodConcepto "
               "AND k.cTipoConcepto = 'R' "
               "LEFT JOIN \"4613ParAgen\" p ON p.nCuit = r.nCuit AND p.nCodDpcia = r.nCodDpcia "
               "LEFT JOIN \"4613Loca\" l ON l.nCodLoc = c.nCodLoc "
               "WHERE r.nCuit = ? AND r.nCodDpcia = ? AND r.FecRet BETWEEN ? AND ? ") +
           kNoAnulada +
           (produccionPrimaria ? QStringLiteral("AND r.nCodConcepto = 22 ")
                               : QStringLiteral("AND r.nCodConcepto <> 22 ")) +
           QStringLiteral("GROUP BY ") + kAgrupaAgente +
           QStringLiteral(", r.nCodConcepto, k.cNomConcepto") +
           (produccionPrimaria ? QString() : QStringLiteral(", r.nCantUnit"));
}

// The nil declaration: one row for the agent, no concept.
const QString kConsultaNula =
    QStringLiteral("SELECT ") + kColumnasAgente +
    QStringLiteral(", 0.0 AS nCantUnit, 0.0 AS Impuesto, 0 AS nCodConcepto, "
                   "'---' AS cNomConcepto, 0 AS nValor, ") +
    kColumnasCalculadas +
    QStringLiteral(" FROM \"4613Con\" c "
                   "LEFT JOIN \"4613ParAgen\" p ON p.nCuit = c.nCuit AND p.nCodDpcia = c.nCodDpcia "
                   "LEFT JOIN \"4613Loca\" l ON l.nCodLoc = c.nCodLoc "
                   "WHERE c.nCuit = ? AND c.nCodDpcia = ? AND c.cTipoCont = 'D'");

// Q320 adds the PDF table's PDFCode to every Q320Prev row of the same CUIT; the report consults
// this query.
const QString kSql320 =
    QStringLiteral("SELECT \"Q320Prev\".*, \"PDF\".PDFCode FROM \"Q320Prev\", \"PDF\" "
                   "WHERE \"PDF\".nCuit = \"Q320Prev\".nCuit");

struct CalculoDDJJ {
    Montos montos;
    double depositadas = 0;
    double total = 0;
};

// Deposited amounts and the amount paid on account are taken off the retained tax plus additional
// inside TotalDDJJ.
CalculoDDJJ calcular(store::Database& db, const DatosDDJJ& d, const store::clsRound& redondeo) {
    CalculoDDJJ c;
    c.montos = SumaRetenciones(db, d.cuit, d.dependencia, d.ano, d.mes);
    c.depositadas = SumaDepositadas(db, d.cuit, d.dependencia, d.ano, d.mes);
    c.total = TotalDDJJ(c.montos, c.depositadas, d.pagoACuenta, redondeo);
    return c;
}

QString periodoFiscal(const DatosDDJJ& d) {
    // The month is padded to two digits: month 3 gives "03/" followed by the year.
    return QStringLiteral("%1/%2").arg(d.mes, 2, 10, QLatin1Char('0')).arg(d.ano);
}

const store::clsRound& redondeoActual() {
    static const store::clsRound porDefecto(1);
    // When the application has no rounding set, a static default built with 1 is used, so callers
    // always get a valid reference.
    return store::app().Redondeo ? *store::app().Redondeo : porDefecto;
}

} // namespace

// Read from the settings on each call; the second argument is what is returned when the setting is
// absent.
QString ClaveProduccionPrimaria() {
    return store::LeerConfiguracion(QStringLiteral("ProduccionPrimaria/Clave"),
                                    QStringLiteral("qomtu"))
        .toString();
}

// ---------------------------------------------------------------- shared

Mes Mes::de(int ano, int mes) {
    // The last day comes from daysInMonth, so February of a leap year ends on the 29th. A month
    // outside 1 to 12 gives the default Mes, whose invalid desde makes valido() false.
    const QDate desde(ano, mes, 1);
    if (mes < 1 || mes > 12 || !desde.isValid()) return {};
    return {desde, QDate(ano, mes, desde.daysInMonth())};
}

std::optional<FallaCampo> ValidaAgentePeriodo(const QString& cuit, const QString& ano,
                                              const QString& mes) {
    // Checks stop at the first failure, so one field is flagged at a time, in the order CUIT,
    // year, month.
    if (!store::ValidaCuit(cuit)) return FallaCampo{CampoPeriodo::Cuit, QStringLiteral("C.U.I.T. Inválido.")};
    if (!store::SoloDigitos(ano)) return FallaCampo{CampoPeriodo::Ano, QStringLiteral("Año Inválido.")};
    if (!store::SoloDigitos(mes)) return FallaCampo{CampoPeriodo::Mes, QStringLiteral("Mes Inválido.")};
    return std::nullopt;
}

QDate VencimientoAgente(const QString& cuit, const QString& ano, const QString& mes,
                        int concepto) {
    const int periodo = store::PeriodoAAAAMM(ano, mes);
    // PeriodoAAAAMM gives 0 for a period it cannot read. The calendar is chosen by the CUIT's last
    // character, so a CUIT ending in 7 passes 7; an empty CUIT or a non-digit last character
    // yields an invalid date.
    if (periodo == 0 || cuit.isEmpty() || !cuit.back().isDigit()) return {};
    return settings::FechaVencimiento(periodo, concepto, cuit.back().digitValue(),
                                      settings::cal::ImpIngresosBrutos);
}

// ---------------------------------------------------------------- amounts

Montos SumaRetenciones(store::Database& db, double cuit, int dependencia, int ano, int mes) {
    const Mes m = Mes::de(ano, mes);
    // An invalid month returns zeros without querying.
    if (!m.valido()) return {};
    store::Statement st = db.query(
        QStringLiteral("SELECT SUM(COALESCE(r.nImpuesto, 0)), SUM(COALESCE(r.nAdicional, 0))") +
            kDesdeRetenciones + kNoAnulada,
        filtro(cuit, dependencia, m));
    Montos r;
    if (st.next()) {
        // SUM over no rows is NULL and is read here as 0; each total is rounded with
        // RedondeoBancos.
        r.impuesto = store::RedondeoBancos(st.isNull(0) ? 0 : st.toDouble(0));
        r.adicional = store::RedondeoBancos(st.isNull(1) ? 0 : st.toDouble(1));
    }
    return r;
}

double SumaDepositadas(store::Database& db, double cuit, int dependencia, int ano, int mes) {
    const Mes m = Mes::de(ano, mes);
    if (!m.valido()) return 0;
    // Only rows with code 'B' count here; the annulled filter is not added, since a 'B' row is
    // never 'A'.
    const QVariant v = db.scalar(
        QStringLiteral("SELECT SUM(COALESCE(r.nImpuesto, 0) + COALESCE(r.nAdicional, 0))") +
            kDesdeRetenciones + QStringLiteral("AND r.cCodComp = 'B'"),
        filtro(cuit, dependencia, m));
    return v.isNull() ? 0.0 : store::RedondeoBancos(v.toDouble());
}

double TotalDDJJ(const Montos& m, double depositadas, double pagoACuenta,
                 const store::clsRound& redondeo) {
    const double total = m.impuesto + m.adicional - depositadas - pagoACuenta;
    // Example: tax 100, additional 10, deposited 30 and 90 paid on account give -10, which returns
    // 0 without rounding. A positive total goes through the given rounding.
    return total < 0 ? 0.0 : redondeo.Redondear(total);
}

PagosPP PagosProduccionPrimaria(const QString& carpeta, double cuit, int mes, int ano,
                                const QString& clave) {
    PagosPP r;
    // With no folder configured the amount is 0 and estado stays empty, so the window has nothing
    // to explain.
    if (carpeta.trimmed().isEmpty()) return r;
    const QString archivo = store::BuscarArchivo(carpeta, kArchivoProduccionPrimaria);
    // BuscarArchivo gives an empty path when the file is not in the folder; the message names
    // both, and the amount stays 0.
    if (archivo.isEmpty()) {
        r.estado = QStringLiteral("No se encontró %1 en %2: pagado a cuenta 0,00.")
                       .arg(kArchivoProduccionPrimaria, carpeta);
        return r;
    }
    try {
        // Opened with the given password. The query compares its columns as text, so month and
        // year are sent unpadded (3, not 03) and the CUIT as its integer digits.
        auto db = store::Database::open(archivo, clave);
        // Each row is rounded to cents before it is added, as the other system prints them.
        store::Statement st = db->query(
            QStringLiteral("SELECT SBTCOSMEC FROM CUERPOP WHERE CAST(MESPF AS TEXT) = ? "
                           "AND CAST(\"AÑOPF\" AS TEXT) = ? AND CAST(IDCONTREM AS TEXT) = ?"),
            {QString::number(mes), QString::number(ano),
             QString::number(store::Escalado(cuit, 0))});
        qint64 centavos = 0;
        // Adding integer cents keeps the many row amounts from drifting as doubles would; the sum
        // is divided by 100 only once at the end.
        while (st.next())
            if (!st.isNull(0)) centavos += store::Centavos(st.toDouble(0) * 1.1);
        r.importe = double(centavos) / 100.0;
    } catch (const store::DbError& e) {
        // Any partial sum is discarded: a read error gives 0 and puts its description in estado.
        r.importe = 0;
        r.estado = QStringLiteral("No se pudo leer %1: %2 Pagado a cuenta 0,00.")
                       .arg(kArchivoProduccionPrimaria, e.description());
    }
    return r;
}

// ---------------------------------------------------------------- the declaration

std::optional<FallaCampo> ValidaDDJJ(const QString& cuit, const QString& ano, const QString& mes,
                                     const QDate& vencimiento, double pagoACuenta) {
    if (auto f = ValidaAgentePeriodo(cuit, ano, mes)) return f;
    // The due date is checked only after the agent fields pass. A negative amount paid on account
    // is rejected; zero is accepted.
    if (!vencimiento.isValid())
        return FallaCampo{CampoPeriodo::Vencimiento, QStringLiteral("Fecha Inválida.")};
    if (pagoACuenta < 0) return FallaCampo{CampoPeriodo::Importe, QStringLiteral("Importe incorrecto.")};
    return std::nullopt;
}

void LimpiaCheque(DatosDDJJ& d) {
    // A number made only of spaces counts as none, and it is cleared too.
    if (!d.cheque.trimmed().isEmpty()) return;
    d.cheque.clear();
    d.banco.clear();
    d.localidad.clear();
    d.fechaCheque = QDate();
}

int GruposDDJJ(store::Database& db, const DatosDDJJ& d) {
    const Mes m = Mes::de(d.ano, d.mes);
    if (!m.valido()) return 0;
    // Counts distinct (concept, rate) pairs, with concept 22 mapped to rate 0. This is the same
    // grouping ConsultaDDJJ uses, so the count equals the rows Q320Prev will hold.
    const QVariant v = db.scalar(
        QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT r.nCodConcepto, "
                       "CASE WHEN r.nCodConcepto = 22 THEN 0 ELSE r.nCantUnit END AS a") +
            kDesdeRetenciones + kNoAnulada + QStringLiteral(") g"),
        filtro(d.cuit, d.dependencia, m));
    return int(v.toLongLong());
}

QString CodigoPagoDDJJ(const DatosDDJJ& d, double total) {
    try {
        // Widths 3 + 11 + 4 + 2 + 11 + 8 + 2 make 41 digits; without a due date the eight date
        // digits are zeros.
        return QStringLiteral("611") + cuit11(d.cuit) + ceros(d.ano, 4) + ceros(d.mes, 2) +
               importe(total, 11) +
               (d.vencimiento.isValid()
                    ? ceros(d.vencimiento.toString(QStringLiteral("yyyyMMdd")).toLongLong(), 8)
                    : QString(8, QLatin1Char('0'))) +
               ceros(d.dependencia, 2);
    } catch (const Desborde&) {
        // Any value too wide for its field discards the whole code.
        return {};
    }
}

QString ContenidoPDFDDJJ(const DatosDDJJ& d, const std::vector<FilaConcepto>& filas,
                         const TotalesDDJJ& t, QString* motivo) {
    try {
        // The header is 3 + 11 + 4 + 4 + 8 = 30 digits; here the month takes four digits, where
        // the payment code gives it two.
        QString s = QStringLiteral("611") + cuit11(d.cuit) +
                    ceros(d.ano, 4, QStringLiteral("Año")) +
                    ceros(d.mes, 4, QStringLiteral("Mes")) +
                    ceros(d.vencimiento.isValid()
                              ? d.vencimiento.toString(QStringLiteral("yyyyMMdd")).toLongLong()
                              : 0,
                          8, QStringLiteral("Vencimiento"));
        // One byte per character: what the code page cannot hold is "?" already, and a longer
        // name is cut so that every later field keeps its place.
        s += store::DeWindows1252(store::AWindows1252(d.razonSocial))
                 .leftJustified(30, QLatin1Char(' '), true);
        // '0' for an original declaration, '1' for a rectification.
        s += d.original ? QLatin1Char('0') : QLatin1Char('1');
        // There are always ten slots of 18 characters (3 + 11 + 4), with empty slots filled by
        // zeros, so the totals keep fixed positions. The full length is 61 + 180 + 44 + 11 + 2 =
        // 298 characters.
        for (size_t i = 0; i < size_t(kMaxConceptosDDJJ); ++i) {
            if (i < filas.size()) {
                // The field name carries the concept padded to three digits, so an overflow
                // message names the concept, as in "del concepto 011".
                const QString del = QStringLiteral(" del concepto %1")
                                        .arg(filas[i].concepto, 3, 10, QLatin1Char('0'));
                s += ceros(filas[i].concepto, 3, QStringLiteral("Concepto")) +
                     importe(filas[i].impuesto, 11, QStringLiteral("Impuesto") + del) +
                     importe(filas[i].alicuota, 4, QStringLiteral("Alícuota") + del);
            } else {
                s += QString(18, QLatin1Char('0'));
            }
        }
        s += importe(t.impuesto, 11, QStringLiteral("Total de impuesto retenido")) +
             importe(t.adicional, 11, QStringLiteral("Adicional 10 %")) +
             importe(t.depositadas, 11, QStringLiteral("Depositado")) +
             importe(t.total, 11, QStringLiteral("Total a depositar"));
        s += importe(d.pagoACuenta, 11, QStringLiteral("Pagado a cuenta"));
        s += ceros(d.dependencia, 2, QStringLiteral("Dependencia"));
        return s;
    } catch (const Desborde& x) {
        // Desborde carries the text naming the field and value; the caller receives it only when
        // it passed a pointer.
        if (motivo) *motivo = x.texto;
        return {};
    }
}

namespace {

// The rows of Q320Prev and the totals of its first row.
QString contenidoDeQ320Prev(store::Database& db, const DatosDDJJ& d, QString* motivo) {
    store::Statement st = db.query(
        QStringLiteral("SELECT nCodConcepto, Impuesto, nCantUnit FROM \"Q320Prev\""));
    std::vector<FilaConcepto> filas;
    while (st.next()) {
        if (filas.size() > size_t(kMaxConceptosDDJJ)) return {};
        filas.push_back({int(st.toInt(0)), st.isNull(1) ? 0 : st.toDouble(1),
                         st.isNull(2) ? 0 : st.toDouble(2)});
    }
    // Rows with a concept are the month's groups; the nil declaration's row has concept 0.
    TotalesDDJJ t;
    // Works on a copy, so zeroing the payment for the nil declaration leaves the caller's data
    // unchanged.
    DatosDDJJ e = d;
    // A first row with concept 0 is the nil declaration: no concept slots, zero totals and no
    // payment. Otherwise the totals are recomputed from the retention table with the current
    // rounding.
    if (!filas.empty() && filas.front().concepto != 0) {
        const CalculoDDJJ c = calcular(db, d, redondeoActual());
        t = {c.montos.impuesto, c.montos.adicional, c.depositadas, c.total};
    } else {
        filas.clear();
        e.pagoACuenta = 0;
    }
    return ContenidoPDFDDJJ(e, filas, t, motivo);
}

} // namespace

QString GenerarCodigoPDFDDJJ(store::Database& db, const DatosDDJJ& d, QString* motivo) {
    const QString s = contenidoDeQ320Prev(db, d, motivo);
    // A content that was built but cannot be encoded also comes back empty, with motivo left
    // unchanged.
    if (s.isEmpty() || !store::CodificarPDF(s)) return {};
    return s;
}

int GuardarConsultaDDJJ(store::Database& db, const DatosDDJJ& d, const store::clsRound& redondeo) {
    const Mes m = Mes::de(d.ano, d.mes);
    const int grupos = GruposDDJJ(db, d);
    DatosDDJJ e = d;
    if (grupos == 0) e.pagoACuenta = 0;
    // With no groups the payment is zeroed on the copy and every amount stays 0 without querying,
    // so the nil declaration's code carries a total of 0.
    const CalculoDDJJ c = grupos == 0 ? CalculoDDJJ{} : calcular(db, e, redondeo);
    const QString digitos = CodigoPagoDDJJ(e, c.total);
    // nula also empties the cheque columns. The list below has fifteen values, one per placeholder
    // of kColumnasCalculadas and in its order; the payment code goes in both as Code 128 barcode
    // text and as plain digits.
    const bool nula = grupos == 0;
    // The nil declaration is written as any other (its amounts are 0 and "0,00" on the form, its
    // due date in the form's one date format): only the cheque stays empty.
    QVariantList calculadas{
        store::FormatoImporte(c.montos.impuesto),
        dosDecimales(c.montos.adicional),
        dosDecimales(c.depositadas),
        dosDecimales(c.total),
        store::ImporteEnLetras(c.total),
        fecha(e.vencimiento, QStringLiteral("dd/MM/yyyy")),
        e.original ? QStringLiteral("Original") : QStringLiteral("Rectificativa"),
        periodoFiscal(e),
        nula ? QString() : e.cheque,
        nula ? QString() : e.banco,
        nula ? QString() : e.localidad,
        store::FormatoImporte(e.pagoACuenta),
        nula ? QString() : fecha(e.fechaCheque, QStringLiteral("dd/MM/yyyy")),
        store::Codigo128(digitos),
        digitos,
    };
    // Both saved queries are dropped before being created again; Q320 selects from Q320Prev, so it
    // is rebuilt as well.
    if (db.existeQuery(kConsulta320)) db.borrarQuery(kConsulta320);
    if (db.existeQuery(kConsulta320Prev)) db.borrarQuery(kConsulta320Prev);
    if (nula) {
        QVariantList v = calculadas;
        // The nil query's placeholders are the fifteen computed columns followed by the CUIT and
        // dependency of its WHERE.
        v << d.cuit << d.dependencia;
        db.crearQuery(kConsulta320Prev, kConsultaNula, v);
    } else {
        QVariantList v;
        // Each UNION half binds the fifteen computed columns and then the four filter values, so
        // the list is those nineteen values twice, 38 in all.
        for (int mitad = 0; mitad < 2; ++mitad) {
            v += calculadas;
            v += filtro(d.cuit, d.dependencia, m);
        }
        db.crearQuery(kConsulta320Prev,
                      ConsultaDDJJ(false) + QStringLiteral(" UNION ") + ConsultaDDJJ(true) +
                          QStringLiteral(" ORDER BY nCodConcepto, nCantUnit"),
                      v);
    }
    db.crearQuery(kConsulta320, kSql320, {});
    return grupos;
}

void MarcaDeclarada(store::Database& db, double cuit, int dependencia, int ano, int mes) {
    // Month first: month 3 gives 30000 plus the four-digit year.
    const int periodo = mes * 10000 + ano;
    store::Transaction t(db);
    // The update and the possible insert share one transaction; an update that touches 0 rows
    // means the agent had no parameters row yet.
    if (db.exec(QStringLiteral("UPDATE \"4613ParAgen\" SET nCodEstR = 1, nPeriRet = ? "
                               "WHERE nCuit = ? AND nCodDpcia = ?"),
                {periodo, cuit, dependencia}) == 0)
        // A printed declaration must leave its mark, or the listing would refuse its month.
        db.exec(QStringLiteral("INSERT INTO \"4613ParAgen\" (nCuit, nCodDpcia, nCodEstR, "
                               "nPeriRet) VALUES (?, ?, 1, ?)"),
                {cuit, dependencia, periodo});
    t.commit();
}

QDate VencimientoDDJJ(const QString& cuit, const QString& ano, const QString& mes) {
    return VencimientoAgente(cuit, ano, mes, settings::cal::CptoDDJJAgentesRetencion);
}

QDate VencimientoDetalle(const QString& cuit, const QString& ano, const QString& mes) {
    return VencimientoAgente(cuit, ano, mes, settings::cal::CptoDetalleRetenciones);
}

QString TextoSinRetenciones(const QString& razonSocial, const QString& mes, const QString& ano) {
    return QStringLiteral("El contribuyente (") + razonSocial +
           QStringLiteral(")\nno emitió retenciones en el período: ") + mes +
           QLatin1Char('/') + ano;
}

ResultadoDDJJ ImprimirDDJJ(store::Database& db, const DatosDDJJ& d, int destino,
                           const QString& caption, bool marcar) {
    ResultadoDDJJ r;
    // Any destination other than the printer goes to the preview window.
    const bool impresora = destino == store::Impresora;
    std::vector<store::PedidoInforme> pedidos;
    store::PedidoInforme p;
    p.plantilla = kPlantilla611;
    p.consulta = kConsulta320;
    p.destino = impresora ? store::Impresora : store::VentanaPrevia;
    p.tituloVentana = kTituloVistaPrevia611;
    // The agency copy is always first; only a printer run adds the agent's copy, so the preview
    // shows a single copy.
    p.formulas = {kCopiaAgencia611};
    pedidos.push_back(p);
    if (impresora) {
        p.formulas = {kCopiaAgente611};
        pedidos.push_back(p);
    }

    std::vector<store::Documento> documentos;
    int grupos = 0;
    bool sinCodigo = false;
    try {
        // The callback prepares the data inside the layout call. It reports false when the month
        // has too many groups, when no PDF417 content could be made, or when the picture could not
        // be stored; the captured grupos and sinCodigo tell afterwards which case occurred.
        r.informe = store::ArmarInformesAislados(db, pedidos, [&] {
            grupos = GuardarConsultaDDJJ(db, d, redondeoActual());
            if (grupos > kMaxConceptosDDJJ) return false;
            r.motivoSinCodigo.clear();
            // Cleared first so that only a reason from this content is reported.
            sinCodigo = GenerarCodigoPDFDDJJ(db, d, &r.motivoSinCodigo).isEmpty();
            // A failure to store the picture is reported the same way as a missing PDF code.
            if (sinCodigo || !store::GuardarImagenPDF(db, d.cuit)) {
                sinCodigo = true;
                return false;
            }
            return true;
        }, documentos);
    } catch (const store::ErrorNumerado&) {
        // A database or file error in any of those steps abandons the print, and the exception is
        // kept for the caller's retry policy.
        r.estado = ResultadoDDJJ::Abandonado;
        r.error = std::current_exception();
        r.operacion = {caption, QStringLiteral("ImprimirDDJJ")};
        return r;
    }
    r.nula = grupos == 0;
    // Too many groups and a missing PDF code are checked before the layout result; a layout
    // failure with neither flag set is a print error.
    if (grupos > kMaxConceptosDDJJ) {
        r.estado = ResultadoDDJJ::DemasiadosConceptos;
        return r;
    }
    if (sinCodigo) {
        r.estado = ResultadoDDJJ::SinCodigoPDF;
        return r;
    }
    if (!r.informe.ok()) {
        r.estado = ResultadoDDJJ::ErrorImpresion;
        return r;
    }
    // Documents pair with pedidos by index. Files written by each copy accumulate even when a
    // later copy fails, and the first failure stops the output without marking.
    for (size_t i = 0; i < documentos.size(); ++i) {
        r.informe = store::EmitirInforme(documentos[i], pedidos[i]);
        r.archivos += r.informe.archivos;
        if (!r.informe.ok()) {
            r.estado = ResultadoDDJJ::ErrorImpresion;
            return r;
        }
    }
    // Only a declaration that went out on paper counts as declared.
    if (impresora && marcar) MarcarDDJJ(db, d, r);
    return r;
}

void MarcarDDJJ(store::Database& db, const DatosDDJJ& d, ResultadoDDJJ& r) {
    // The previous error is reset first, so a successful retry leaves no error behind.
    r.falloMarca = nullptr;
    r.errorMarca = 0;
    r.textoErrorMarca.clear();
    try {
        MarcaDeclarada(db, d.cuit, d.dependencia, d.ano, d.mes);
        r.marcada = true;
    } catch (const store::DbError& e) {
        r.falloMarca = std::current_exception();
        r.errorMarca = e.number();
        r.textoErrorMarca = e.description();
    }
}

void ReintentarMarca(store::Database& db, const DatosDDJJ& d, ResultadoDDJJ& r) {
    while (r.falloMarca) {
        try {
            // The stored exception is rethrown only to catch it as a DbError for the retry policy.
            std::rethrow_exception(r.falloMarca);
        } catch (const store::DbError& e) {
            const int boton = store::ErrorMultiusuario(e);
            if (boton == store::Reintentar) {
                // MarcarDDJJ resets falloMarca, so a successful retry ends the loop and a new
                // failure is offered again.
                MarcarDDJJ(db, d, r);
                continue;
            }
            // A known error has had its message; only an unknown one is said afterwards.
            if (boton != 0) {
                r.errorMarca = 0;
                r.textoErrorMarca.clear();
            }
            // Any button other than Reintentar ends the loop.
            r.falloMarca = nullptr;
        }
    }
}

std::vector<store::CajaMensaje> AvisosDDJJ(const ResultadoDDJJ& r, const QString& caption) {
    std::vector<store::CajaMensaje> avisos;
    switch (r.estado) {
    // A printed or abandoned declaration adds no box of its own; the abandoned one's exception is
    // in r.error for the caller.
    case ResultadoDDJJ::Impreso:
    case ResultadoDDJJ::Abandonado: break;
    case ResultadoDDJJ::DemasiadosConceptos:
        avisos.push_back({kTextoDemasiadosConceptos, QStringLiteral("Atención"),
                          store::Icono::Informacion});
        break;
    case ResultadoDDJJ::SinCodigoPDF:
        // A figure too wide for the content is named on a second line.
        avisos.push_back(
            {QStringLiteral("No se pudo generar Código PDF.") +
                 (r.motivoSinCodigo.isEmpty() ? QString() : QLatin1Char('\n') + r.motivoSinCodigo),
             QStringLiteral("Atención"), store::Icono::Critico});
        break;
    case ResultadoDDJJ::ErrorImpresion: avisos.push_back(store::AvisoImpresion(r.informe, caption)); break;
    }
    // The mark's error comes after any print notice. It is nonzero unless the mark succeeded or
    // ReintentarMarca cleared a known error.
    if (r.errorMarca != 0)
        avisos.push_back(
            {QStringLiteral("Número de error: %1\n%2").arg(r.errorMarca).arg(r.textoErrorMarca),
             caption, store::Icono::Critico});
    return avisos;
}

PreparacionDDJJ PrepararDeclaracion(store::Database& db, DatosDDJJ& d, const QString& caption) {
    // The cheque is cleaned first, so a blank number does not carry a bank, locality or date.
    LimpiaCheque(d);
    PreparacionDDJJ r;
    // The month as it stands: nothing to declare, or more concepts than the form holds.
    try {
        // A refused read returns at once with the exception and the operation; grupos stays 0, but
        // imprimir() is false because error is set.
        r.grupos = GruposDDJJ(db, d);
    } catch (const store::ErrorNumerado&) {
        r.error = std::current_exception();
        r.operacion = {caption, QStringLiteral("ImprimirDDJJ")};
        return r;
    }
    if (r.grupos > kMaxConceptosDDJJ) {
        r.avisos.push_back({kTextoDemasiadosConceptos, QStringLiteral("Atención"),
                            store::Icono::Informacion});
    } else if (r.grupos == 0) {
        r.avisos.push_back({TextoSinRetenciones(d.razonSocial,
                                                QStringLiteral("%1").arg(d.mes, 2, 10, QLatin1Char('0')),
                                                QString::number(d.ano)),
                            caption, store::Icono::Informacion});
        // The nil declaration carries no payment on account, so it is zeroed in the caller's data;
        // the message above shows the month with two digits.
        d.pagoACuenta = 0;
    }
    return r;
}

} // namespace agent
