/*
 * Loads a taxpayer's monthly declaration from the database, computes its totals and an interest
 * estimate, and saves it back. CargarDeclaracion chains the reads and stops early if the taxpayer
 * (LeerContribuyente) or its activity rows (CargarRubros) are missing. It then fills the form from
 * the saved header (CargarBoleta), or, when there is none, from the month's summed payments on
 * account, and derives fund, balance and total through CalcularTotales. GrabarDeclaracion runs
 * three writes (clearing other periods' reports, writing the header, updating each detail row)
 * inside one outer transaction. Each write runs as its own retried inner transaction, and the save
 * counts only if the final commit succeeds.
 */
#include "direct/Declaracion.h"

#include "settings/Calendario.h"
#include "store/db/Ayudas.h"
#include "store/db/Preferencias.h"
#include "store/db/Reintentos.h"
#include "store/values/Validacion.h"

#include <optional>

namespace direct {

namespace {

// A NULL column reads as 0, so a missing amount adds nothing and counts as "no amount declared" in
// CargarRubros.
double numero(const store::Statement& st, int columna) {
    return st.isNull(columna) ? 0.0 : st.toDouble(columna);
}

// An invalid date, such as a default-constructed QDate, is stored as NULL instead of as a date
// value.
QVariant fechaONulo(const QDate& fecha) {
    return fecha.isValid() ? QVariant(fecha) : QVariant();
}

// Blank or whitespace-only text is stored as NULL, and any other text is stored trimmed.
QVariant textoONulo(const QString& texto) {
    const QString t = texto.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

} // namespace

// ---------------------------------------------------------------- computations

Totales CalcularTotales(double base, double pagoACuenta, double saldoAnterior,
                        const store::clsRound& redondeo) {
    Totales t;
    // The fund is 1 % of the base, rounded by the caller's rule; a base of 10000 gives 100.
    t.fondo = redondeo.Redondear(base * 0.01);
    // For example, fund 100, payment on account 30 and previous balance in favour 80 give a
    // balance of -10.
    t.saldo = redondeo.Redondear(t.fondo - pagoACuenta - saldoAnterior);
    // A negative balance is credit for the taxpayer: the total to pay becomes 0 while saldo keeps
    // the negative value. A zero balance takes the other branch, with total 0.
    if (t.saldo < 0) {
        t.leyenda = kSaldoAFavorContribuyente;
        t.total = 0;
    } else {
        t.leyenda = kSaldoAFavorVKR;
        t.total = t.saldo;
    }
    return t;
}

// The rate is a percentage: an amount of 1000 at 3.5 gives 35 before bank rounding.
double ImpuestoRubro(double monto, double alicuota) {
    return store::RedondeoBancos(monto * alicuota / 100.0);
}

bool AlicuotaValida(double alicuota) {
    return alicuota >= 0 && store::Centavos(alicuota) <= 9999;
}

Interes EstimarInteres(const QDate& vencimiento, const QDate& pago, double total,
                       std::optional<double> porcentajeRecargo, const store::clsRound& redondeo,
                       const QDate& hoy) {
    Interes i;
    // Without a due date or a configured surcharge percentage, the Interes comes back as
    // default-constructed and nothing is computed.
    if (!vencimiento.isValid() || !porcentajeRecargo) return i;
    // The monthly rate is rounded as an amount is: the jurisdiction rule takes 3 % to 10 %.
    i.tasa = redondeo.Redondear(*porcentajeRecargo / 100.0);
    // With no payment date, the estimate runs up to the given hoy date.
    i.pago = pago.isValid() ? pago : hoy;
    i.dias = store::DiasAtraso(i.pago, vencimiento);
    // A result of zero or fewer days means not late, so no amount or text is produced.
    if (i.dias <= 0) return i;
    // Simple interest prorated over 30-day months and added to the total: 15 days at a rate of
    // 0.05 on 1000 gives 15*0.05/30*1000+1000 = 1025.
    i.monto = redondeo.Redondear(i.dias * i.tasa / 30.0 * total + total);
    i.mostrar = true;
    i.texto = QStringLiteral("Al (") + i.pago.toString(QStringLiteral("dd/MM/yyyy")) +
              QStringLiteral("), el monto aproximado a abonar es de $") +
              store::FormatoImporte(i.monto);
    return i;
}

// ---------------------------------------------------------------- reads

std::optional<Contribuyente> LeerContribuyente(store::Database& db, double cuit, int dependencia) {
    // A taxpayer whose locality is missing is still found; only its locality stays empty.
    store::Statement st = db.query(
        QStringLiteral(
            "SELECT c.cRazSoc, c.nCodCalle, c.CNomCalle, c.nNroDom, c.cPisoDom, c.cDeptoDom, "
            "c.nCodLoc, l.cNomLoc, l.nCodPost, l.cNomProv "
            "FROM \"4613Con\" c LEFT JOIN \"4613Loca\" l ON l.nCodLoc = c.nCodLoc "
            "WHERE c.nCuit = ? AND c.cTipoCont = 'D' AND c.nCodDpcia = ?"),
        {cuit, dependencia});
    // Only the first matching row is read; no row means the taxpayer is reported as not found.
    if (!st.next()) return std::nullopt;
    Contribuyente c;
    c.razonSocial = st.toText(0);
    c.codigoCalle = st.value(1);
    c.calle = st.toText(2);
    c.numero = st.value(3);
    c.piso = st.toText(4);
    c.depto = st.toText(5);
    c.codigoLocalidad = st.value(6);
    c.localidad = st.toText(7);
    c.codigoPostal = st.value(8);
    c.provincia = st.toText(9);
    return c;
}

// The header is matched on CUIT, dependency, year and month; no row returns nullopt, which the
// loader treats as not yet saved.
std::optional<Boleta> CargarBoleta(store::Database& db, double cuit, int dependencia, int ano,
                                   int mes) {
    store::Statement st = db.query(
        QStringLiteral("SELECT nAnoDec, nMesDec, nCheque, FecChq, cBanco, cLocaBco, FecVenc, "
                       "FecPago, nPagCta, nMontoFSP, nSaldoAntFavor, nTipoDDJJ "
                       "FROM \"4613Bol\" WHERE nCuit = ? AND nAnoDec = ? AND nMesDec = ? "
                       "AND nCodDpcia = ?"),
        {cuit, ano, mes, dependencia});
    if (!st.next()) return std::nullopt;
    Boleta b;
    b.ano = int(st.toInt(0));
    b.mes = int(st.toInt(1));
    // The cheque stays empty when the column is NULL; otherwise the stored number is turned into
    // text.
    if (!st.isNull(2)) b.cheque = st.value(2).toString();
    b.fechaCheque = st.toDate(3);
    b.banco = st.toText(4);
    b.localidadBanco = st.toText(5);
    b.vencimiento = st.toDate(6);
    b.pago = st.toDate(7);
    b.pagoACuenta = numero(st, 8);
    b.baseFSP = numero(st, 9);
    b.saldoAnterior = numero(st, 10);
    // A NULL declaration type counts as not original.
    b.original = !st.isNull(11) && st.toInt(11) != 0;
    return b;
}

double SumarPagosACuenta(store::Database& db, double cuit, int dependencia, int ano, int mes) {
    // An impossible month, such as 13, yields 0 instead of a range.
    const QDate desde(ano, mes, 1);
    if (!desde.isValid()) return 0;
    // The range runs from the first to the last day of the month: year 2023, month 2 gives 1 to 28
    // February.
    const store::RangoMes rango{desde, desde.addDays(desde.daysInMonth() - 1)};
    QVariantList params{cuit, dependencia};
    params += rango.parametros();
    // A row without additional still counts its tax.
    const QVariant suma = db.scalar(
        QStringLiteral("SELECT SUM(COALESCE(nAdicional, 0) + COALESCE(nImpuesto, 0)) "
                       "FROM \"4613PagCta\" WHERE nCuit = ? AND nCodDpcia = ? AND FecFact ") +
            store::RangoMes::sql(),
        params);
    // With no matching rows SUM returns NULL and the result is 0; otherwise the sum is
    // bank-rounded.
    return suma.isNull() ? 0.0 : store::RedondeoBancos(suma.toDouble());
}

std::vector<Rubro> CargarRubros(store::Database& db, double cuit, int dependencia) {
    store::Statement st = db.query(
        QStringLiteral("SELECT d.nCodRubro, r.cNomRubro, d.nMontoImp, d.nAlicuota, r.nAlicuota "
                       "FROM \"4613Det\" d INNER JOIN \"4613Rub\" r ON r.nCodRubro = d.nCodRubro "
                       "WHERE d.nCuit = ? AND d.nCodDpcia = ? AND d.nCodRubro <> 0 "
                       "ORDER BY d.nRubro"),
        {cuit, dependencia});
    std::vector<Rubro> rubros;
    // Reading stops at kFilasRubros rows even if more exist. This cap bounds the index
    // CargarDeclaracion uses when filling the form's rows.
    while (rubros.size() < size_t(kFilasRubros) && st.next()) {
        Rubro r;
        r.codigo = int(st.toInt(0));
        r.nombre = st.toText(1);
        r.monto = numero(st, 2);
        // Until an amount is declared the row takes the activity's current rate.
        r.alicuota = r.monto == 0 ? numero(st, 4) : numero(st, 3);
        r.impuesto = ImpuestoRubro(r.monto, r.alicuota);
        rubros.push_back(r);
    }
    return rubros;
}

std::optional<double> PorcentajeRecargo(store::Database& db) {
    const std::optional<store::Preferencias> p = store::LeerPreferencias(db);
    // With no preferences row there is no surcharge, so EstimarInteres skips the estimate.
    if (!p) return std::nullopt;
    return p->nPorcRec;
}

// ---------------------------------------------------------------- loading

CargaDeclaracion CargarDeclaracion(store::Database& db, double cuit, int dependencia, int ano,
                                   int mes, const store::clsRound& redondeo) {
    CargaDeclaracion carga;
    const std::optional<Contribuyente> c = LeerContribuyente(db, cuit, dependencia);
    // Each failure returns with the result only partly filled, so callers must check fallo before
    // using datos.
    if (!c) {
        carga.fallo = CargaDeclaracion::Fallo::SinContribuyente;
        return carga;
    }
    DeclaracionCargada& r = carga.datos;
    r.contribuyente = *c;
    r.rubros = CargarRubros(db, cuit, dependencia);
    if (r.rubros.empty()) {
        carga.fallo = CargaDeclaracion::Fallo::SinRubros;
        return carga;
    }
    const std::optional<Boleta> b = CargarBoleta(db, cuit, dependencia, ano, mes);
    // Without a saved header the defaults of Boleta{} stand in for cheque, dates and amounts.
    r.grabada = b.has_value();
    const Boleta v = b.value_or(Boleta{});

    // Amounts to cents, as the window shows (and so saves and prints) them.
    auto centavos = [](double importe) { return store::RedondeoBancos(importe); };
    Declaracion& d = r.declaracion;
    Declaracion601& f = d.formulario;
    f.cuit = cuit;
    f.dependencia = dependencia;
    f.ano = ano;
    f.mes = mes;
    f.original = v.original;
    f.razonSocial = c->razonSocial;
    for (size_t i = 0; i < r.rubros.size(); ++i) {
        const Rubro& rubro = r.rubros[i];
        f.filas[i] = {QString::number(rubro.codigo), centavos(rubro.monto),
                      centavos(rubro.alicuota), rubro.impuesto};
    }
    f.baseFSP = centavos(v.baseFSP);
    // A saved header's payment on account wins; an unsaved declaration uses the sum of that
    // month's payments.
    f.pagoACuenta =
        centavos(b ? v.pagoACuenta : SumarPagosACuenta(db, cuit, dependencia, ano, mes));
    f.saldoAnterior = centavos(v.saldoAnterior);
    // Totals are computed from the cent-rounded values, so the figures shown add up to the fund,
    // balance and total.
    const Totales t = CalcularTotales(f.baseFSP, f.pagoACuenta, f.saldoAnterior, redondeo);
    f.fondo = t.fondo;
    f.saldo = t.saldo;
    f.total = t.total;
    f.leyendaSaldo = t.leyenda;
    // The due date is the calendar's, whatever the saved header says.
    const QString textoCuit = QString::number(qint64(cuit));
    // The period is yyyymm (2023, 7 gives 202307), and the CUIT's last digit selects the calendar
    // row: CUIT 20123456789 uses 9.
    f.vencimiento = settings::FechaVencimiento(ano * 100 + mes, kConceptoCalendario,
                                               textoCuit.right(1).toInt(), kImpuestoCalendario);
    d.cheque = v.cheque.trimmed();
    d.fechaCheque = v.fechaCheque;
    d.pago = v.pago;
    d.banco = v.banco;
    d.localidadBanco = v.localidadBanco;
    return carga;
}

// ---------------------------------------------------------------- writes

void BorrarReportesDeOtrosPeriodos(store::Database& db, double cuit, int periodo) {
    // Every report row of this CUIT whose period differs from the one being saved is deleted.
    db.exec(QStringLiteral("DELETE FROM \"4613Rep\" WHERE nCuit = ? AND nPeriodo <> ?"),
            {cuit, periodo});
}

void FormaABoleta(store::Database& db, const Declaracion& d) {
    const Declaracion601& f = d.formulario;
    // The row is keyed by CUIT and dependency alone, so year and month are written as ordinary
    // fields of that single header.
    store::EditableRow fila(db, QStringLiteral("4613Bol"),
                            {QStringLiteral("nCuit"), QStringLiteral("nCodDpcia")},
                            {f.cuit, f.dependencia});
    fila.set(QStringLiteral("nCuit"), f.cuit);
    fila.set(QStringLiteral("nCodDpcia"), f.dependencia);
    fila.set(QStringLiteral("nAnoDec"), f.ano);
    fila.set(QStringLiteral("nMesDec"), f.mes);
    const QString cheque = d.cheque.trimmed();
    // The cheque text is parsed as an integer; text that is not a number gives 0 through
    // toLongLong.
    fila.set(QStringLiteral("nCheque"),
             cheque.isEmpty() ? QVariant() : QVariant(cheque.toLongLong()));
    fila.set(QStringLiteral("FecChq"), fechaONulo(d.fechaCheque));
    fila.set(QStringLiteral("FecVenc"), fechaONulo(f.vencimiento));
    fila.set(QStringLiteral("FecPago"), fechaONulo(d.pago));
    fila.set(QStringLiteral("cBanco"), textoONulo(d.banco));
    fila.set(QStringLiteral("cLocaBco"), textoONulo(d.localidadBanco));
    fila.set(QStringLiteral("nFSP"), f.fondo);
    fila.set(QStringLiteral("nMontoFSP"), f.baseFSP);
    // The same payment amount fills both nRetenc and nPagCta.
    fila.set(QStringLiteral("nRetenc"), f.pagoACuenta);
    fila.set(QStringLiteral("nPagCta"), f.pagoACuenta);
    fila.set(QStringLiteral("nSaldoAntFavor"), f.saldoAnterior);
    // Stored as 1 or 0; CargarBoleta reads any nonzero value as original.
    fila.set(QStringLiteral("nTipoDDJJ"), f.original ? 1 : 0);
    fila.save();
}

int FormaADetaklle(store::Database& db, const Declaracion& d) {
    const Declaracion601& f = d.formulario;
    store::Statement st = db.prepare(
        QStringLiteral("UPDATE \"4613Det\" SET nMontoImp = ?, nAlicuota = ?, nImpuesto = ? "
                       "WHERE nCuit = ? AND nCodRubro = ? AND nCodDpcia = ?"));
    int escritas = 0;
    for (const FilaActividad& fila : f.filas) {
        bool numerico = false;
        const int codigo = fila.codigo.trimmed().toInt(&numerico);
        // The first row whose code is not a number ends the loop, so a blank row skips every row
        // after it.
        if (!numerico) break;
        // One prepared statement is reused, so it is reset before each new set of values is bound.
        st.reset();
        st.bindValues(fila.monto, fila.alicuota, fila.impuesto, f.cuit, codigo, f.dependencia);
        // Only detail rows that already exist are counted; a missing row is not inserted.
        if (st.run() > 0) ++escritas;
    }
    return escritas;
}

bool GrabarDeclaracion(store::Database& db, const Declaracion& d, const QString& caption) {
    using store::ConReintentos;
    using store::Resultado;
    const store::Operacion actualizar{caption, QStringLiteral("Actualizar")};
    const Declaracion601& f = d.formulario;

    // Held in an optional so it can be constructed inside the retried lambda and still outlive it.
    std::optional<store::Transaction> t;
    // BEGIN IMMEDIATE takes the write lock, so another station's lock shows up here (or at the
    // commit), never halfway through the steps.
    if (ConReintentos(actualizar, [&] { t.emplace(db); }) != Resultado::Hecho) return false;

    // A step fails the save only when its retries end in Abandonado; any other result lets the
    // save continue.
    auto paso = [&](const QString& nombre, const std::function<void()>& trabajo) {
        return ConReintentos({caption, nombre}, [&] {
                   store::Transaction sp(db); // a retried step starts from a clean state
                   trabajo();
                   sp.commit();
               }) != Resultado::Abandonado;
    };
    // Same yyyymm period as the calendar lookup; reports of every other period are removed.
    const int periodo = f.ano * 100 + f.mes;
    if (!paso(QStringLiteral("Actualizar"),
              [&] { BorrarReportesDeOtrosPeriodos(db, f.cuit, periodo); }))
        return false;
    if (!paso(QStringLiteral("FormaABoleta"), [&] { FormaABoleta(db, d); })) return false;
    if (!paso(QStringLiteral("FormaADetaklle"), [&] { FormaADetaklle(db, d); })) return false;
    // Only a commit that went through counts as saved.
    return ConReintentos(actualizar, [&] { t->commit(); }) == Resultado::Hecho;
}

} // namespace direct
