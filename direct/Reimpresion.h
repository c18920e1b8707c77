#pragma once
// The reads of the reprint window of form 601: who the typed taxpayer is, and whether the asked
// period is the declaration that was saved (the only one the form can print).

#include "store/db/Database.h"

#include <QString>

#include <optional>

namespace direct {

// The business name of the taxpayer with that CUIT and dependency, of any kind (an own
// taxpayer's name first when the same key is also a client or supplier); nullopt when none.
std::optional<QString> RazonSocialDe(store::Database& db, double cuit, int dependencia);

// The taxpayer's saved declaration (its single 4613Bol row) is of that period. The form prints
// the saved header and amounts: any other period would print one period's figures under
// another's heading.
bool HayDeclaracionGrabada(store::Database& db, double cuit, int dependencia, int ano, int mes);

} // namespace direct
