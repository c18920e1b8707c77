#pragma once
// The monthly declaration of a direct taxpayer (form SI2601), without widgets: the computation
// of the fund, balance and total to deposit, the late-payment estimate, and the reads and
// writes of the declaration header (4613Bol) and its activity rows (4613Det).
//
// Amounts are pesos as doubles; every figure that is shown, stored or printed goes through the
// rounding service (clsRound) or the two-decimal rule of the row tax.

#include "direct/Formulario601.h"
#include "store/db/Database.h"
#include "store/values/Redondeo.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace direct {

constexpr int kFilasRubros = 10;

inline const QString kSaldoAFavorContribuyente = QStringLiteral("Saldo a favor del Contribuyente:");
inline const QString kSaldoAFavorVKR = QStringLiteral("Saldo a favor de la V.K.R.:");

// The tax calendar keys of this declaration: tax "Fondo de Salud Pública", obligation
// "DDJJ Mensual Contribuyentes Directos".
constexpr int kImpuestoCalendario = 3;
constexpr int kConceptoCalendario = 3;

// ---------------------------------------------------------------- computations

struct Totales {
    double fondo = 0; // 1 % of the base, rounded
    double saldo = 0; // fund - payments on account - previous balance, rounded
    double total = 0; // the balance when it favours the agency, else 0
    QString leyenda;  // caption of the balance line
};

// The fund, balance and total of a declaration with fund base `base`.
Totales CalcularTotales(double base, double pagoACuenta, double saldoAnterior,
                        const store::clsRound& redondeo);

// The tax of one activity row: amount x rate / 100, to cents, halves away from zero. It is
// shown, stored and printed per row but does not enter the total.
double ImpuestoRubro(double monto, double alicuota);

// A rate the agency accepts: 0 to 99.99 percent.
bool AlicuotaValida(double alicuota);

struct Interes {
    bool mostrar = false; // false: the panel stays empty
    int dias = 0;         // days late, every month counting 30
    double tasa = 0;      // monthly rate as a fraction, rounded as an amount
    double monto = 0;     // total with the surcharge, rounded
    QDate pago;           // the payment date the estimate is for
    QString texto;        // what the status panel shows
};

// The late-payment estimate of `total` paid on `pago` (invalid: `hoy`) for a declaration due
// on `vencimiento` (invalid: no estimate). `porcentajeRecargo` is the monthly surcharge in
// percent of the preferences row, nullopt when that row is missing (no estimate).
Interes EstimarInteres(const QDate& vencimiento, const QDate& pago, double total,
                       std::optional<double> porcentajeRecargo, const store::clsRound& redondeo,
                       const QDate& hoy);

// What the status panel shows when the estimate cannot be computed.
inline const QString kInteresImposible = QStringLiteral("Imposible calcular el interés.!!!");

// ---------------------------------------------------------------- reads

struct Contribuyente {
    QString razonSocial;
    // The legal address; values are null where the record has none.
    QVariant codigoCalle, numero, codigoLocalidad, codigoPostal;
    QString calle, piso, depto, localidad, provincia;
};

// The own taxpayer (type "D") with its address, in one query; nullopt when it does not exist.
std::optional<Contribuyente> LeerContribuyente(store::Database& db, double cuit, int dependencia);

struct Boleta {
    int ano = 0;
    int mes = 0;
    QString cheque;                       // empty when none
    QDate fechaCheque, vencimiento, pago; // invalid when none
    QString banco, localidadBanco;
    double pagoACuenta = 0;
    double baseFSP = 0;
    double saldoAnterior = 0;
    bool original = true;
};

// The saved declaration header of that period; nullopt when the saved one (if any) is of
// another period.
std::optional<Boleta> CargarBoleta(store::Database& db, double cuit, int dependencia, int ano,
                                   int mes);

// The payments on account collected in the month (additional + tax of the 4613PagCta rows whose
// invoice date falls in it), to cents; 0 when there are none.
double SumarPagosACuenta(store::Database& db, double cuit, int dependencia, int ano, int mes);

struct Rubro {
    int codigo = 0;
    QString nombre;
    double monto = 0;
    double alicuota = 0; // the stored rate, or the activity's own while no amount was declared
    double impuesto = 0;
};

// The taxpayer's activity rows (code other than 0) joined with the activity table, in the
// order of the taxpayer's list; at most kFilasRubros.
std::vector<Rubro> CargarRubros(store::Database& db, double cuit, int dependencia);

// The monthly surcharge percent of the preferences row: nullopt without a row, 0 when null.
std::optional<double> PorcentajeRecargo(store::Database& db);

// ---------------------------------------------------------------- loading

// What both windows that load a declaration say of a taxpayer without activities.
inline const QString kSinRubros =
    QStringLiteral("Debe informar las actividades que tributa el contribuyente en\n"
                   "'Sistema | Contribuyentes y/o Responsables | Actualización.'");

// What the window saves: the form as shown, plus the payment data the form does not print.
struct Declaracion {
    Declaracion601 formulario;
    QString cheque; // digits; empty: none
    QDate fechaCheque, pago;
    QString banco, localidadBanco;
};

// A declaration loaded for a period: what the declaration window shows, and what form 601 prints
// (`declaracion.formulario`), from the reprint window too.
struct DeclaracionCargada {
    Declaracion declaracion;     // amounts at cents, as the window shows them
    Contribuyente contribuyente; // name and address
    std::vector<Rubro> rubros;   // the activity rows, with their names
    bool grabada = false;        // the saved header is of this period (else the defaults)
};

struct CargaDeclaracion {
    enum class Fallo {
        Ninguno,
        SinContribuyente, // no own taxpayer (type "D") with that CUIT and dependency
        SinRubros,        // the taxpayer has no activity rows: kSinRubros
    } fallo = Fallo::Ninguno;
    DeclaracionCargada datos; // with Ninguno
    bool ok() const { return fallo == Fallo::Ninguno; }
};

// Loads the declaration of an own taxpayer for a period: the saved header of that period, or the
// defaults with the month's payments on account; the activity rows; the totals (rounded by
// `redondeo`); the due date of the tax calendar. Engine errors go to the caller (DbError).
CargaDeclaracion CargarDeclaracion(store::Database& db, double cuit, int dependencia, int ano,
                                   int mes, const store::clsRound& redondeo);

// ---------------------------------------------------------------- writes

// Deletes the rows reported by agents for the taxpayer in periods other than `periodo`
// (year x 100 + month).
void BorrarReportesDeOtrosPeriodos(store::Database& db, double cuit, int periodo);
// Writes the declaration header: the taxpayer's single 4613Bol row, edited or added.
void FormaABoleta(store::Database& db, const Declaracion& d);
// Writes the declared amounts into the taxpayer's activity rows, by code, up to the first row
// without a numeric code; a code the taxpayer no longer has is skipped. Returns rows written.
int FormaADetaklle(store::Database& db, const Declaracion& d);

// The whole save, in one transaction so that the header and its rows are saved together or not
// at all: each step under the retry policy with the operation names "Actualizar",
// "FormaABoleta" and "FormaADetaklle" (titles `caption` + " (...)"). true when saved.
bool GrabarDeclaracion(store::Database& db, const Declaracion& d, const QString& caption);

} // namespace direct
