#pragma once
// Amounts: the shared rounding service (mode 1 "Bancos", 2 "Jurisdicciones"), the display
// format "#,##0.00" and the amount in Spanish words printed on forms.

#include "store/Database.h"

#include <QString>

#include <memory>

namespace store {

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

// Creates the shared rounding object (app().Redondeo): first adds the column nRedondeo to the
// preferences when it is missing, then reads the mode. Engine errors go to the caller.
std::shared_ptr<clsRound> CrearRedondeo(Database& db);

// The amount in Spanish words ("Un mil con cero centavos."), 0 <= importe < 10^12.
QString ImporteEnLetras(double importe);

// "#,##0.00" with the regional separators of the shared state.
QString FormatoImporte(double importe);

}  // namespace store
