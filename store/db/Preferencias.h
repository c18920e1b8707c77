#pragma once
// The preferences row, table "4613Pref": one row without a key, read here and nowhere else (the
// parameters window, the module flags of start-up, the surcharge of the declaration and the
// rounding mode all come from LeerPreferencias).

#include "store/db/Database.h"

#include <QVariant>

#include <functional>
#include <optional>

namespace store {

struct Preferencias {
    double nPorcRec = 0;      // "Recargo Mensual %" (NULL reads as 0)
    double nGastoAdm = 0;     // "Gasto Administrativo"
    bool lBoleta2044 = false; // direct-taxpayer module
    bool lRetYPer = false;    // agent module
    bool lPagCta = false;     // payments on account (not offered in the window, kept)
    bool lSellos = false;     // stamp tax (not offered in the window, kept)
    int nRedondeo = 1;        // 1 "Bancos"; anything else, NULL included (0), "Jurisdicciones"
};

// The values of a row whose columns `columna` gives by name (a statement's or an EditableRow's
// value()); a column the table lacks (3265) reads as NULL.
Preferencias PreferenciasDe(const std::function<QVariant(const QString&)>& columna);

// The row; nullopt when the table has none. Engine errors go to the caller (DbError).
std::optional<Preferencias> LeerPreferencias(Database& db);

} // namespace store
