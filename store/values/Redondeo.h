#pragma once
// Amounts: the shared rounding service (mode 1 "Bancos", 2 "Jurisdicciones"), the display
// format "#,##0.00", reading amounts typed with the regional separators, and the amount in
// Spanish words printed on forms.
//
// Rounding works on the decimal digits of the amount, not on its binary fraction: 1.005 is
// stored as 1.00499999999999989..., yet a clerk typed 1.005 and expects 1.01. The amount is
// taken at 15 significant digits (all a double holds reliably), which also absorbs the noise
// of arithmetic such as 3 * 0.335 = 1.0050000000000001.

#include "store/db/Database.h"

#include <QChar>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace store {

// The largest amount the forms and the agency's files hold: 12 unsigned digits with 2 decimals.
constexpr double kImporteMaximo = 999999999.99;

class clsRound {
public:
    clsRound() = default;
    explicit clsRound(int modo) : modo_(modo) {}

    int Modo() const { return modo_; }
    void setModo(int modo) { modo_ = modo; }
    // Rounds by Modo: 1 the bank rule, anything else the jurisdiction rule.
    double Redondear(double importe) const;

private:
    int modo_ = 0;
};

// Bank rule: two decimals, halves away from zero (12.345 -> 12.35).
double RedondeoBancos(double importe);
// Jurisdiction rule: to cents as the bank rule, then a remaining cents digit takes the amount
// to the next multiple of 0.10 toward plus infinity (12.31 -> 12.40, -12.34 -> -12.30).
double RedondeoJurisdicciones(double importe);

// The amount times 10^decimales as a whole number, halves away from zero, computed on the
// decimal digits (Centavos(1.005) = 101). What barcode contents and agency files write as
// "value x 100". Saturates beyond +-9.2e18.
qint64 Escalado(double importe, int decimales);
inline qint64 Centavos(double importe) {
    return Escalado(importe, 2);
}

// Creates the shared rounding object (app().Redondeo) with the mode of the preferences (first
// row 1 -> 1, any other value -> 2, no row -> 0). The column nRedondeo comes with the schema
// upgrades that start-up runs first (store/db/Actualizaciones.h). Engine errors go to the caller.
std::shared_ptr<clsRound> CrearRedondeo(Database& db);

// The shared rounding object (app().Redondeo), or the jurisdiction rule while there is none (no
// preferences row read yet).
const clsRound& RedondeoActual();

// The amount in Spanish words ("Un mil con cero centavos."), 0 <= importe < 10^12. A negative
// amount is written as "Menos " and the words of its absolute value; 10^12 or more gives
// empty text (no form carries such a total).
QString ImporteEnLetras(double importe);

// "#,##0.00" with the regional separators of the shared state (app().SeparadorDecimal,
// app().SeparadorMiles); a null thousands separator writes no grouping.
QString FormatoImporte(double importe);
QString FormatoImporte(double importe, QChar decimal, QChar miles);

// The inverse: an amount typed with the regional separators ("1.234,5", "1234,50", "-3").
// Blank text reads as 0; anything else that is not a number gives nullopt. AnalizarImporte says
// how the separators are read.
std::optional<double> LeerImporte(const QString& texto);
std::optional<double> LeerImporte(const QString& texto, QChar decimal, QChar miles);

// An amount as people type it. With the decimal separator in the text, every thousands separator
// before it is only a separator ("1.234,5", "1.23,5" -> 123,5). Without it, one thousands
// separator followed by one or two digits is the decimal point typed the other way ("12.5" ->
// 12,5: nobody writes thousands so); followed by three digits it groups thousands ("1.234" ->
// 1234), as do several between groups of three ("1.234.567"). Anything else is no amount
// ("1.2345" could be read a thousand times too large or too small).
struct AnalisisImporte {
    bool valido = false;   // a number, or one still being typed ("1.234.5", ",", "-")
    bool completo = false; // and it can be read now: `valor`
    double valor = 0;
    int decimales = 0; // digits after the decimal separator (as read)
};
AnalisisImporte AnalizarImporte(const QString& texto, QChar decimal, QChar miles);

} // namespace store
