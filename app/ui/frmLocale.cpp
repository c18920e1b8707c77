#include "app/ui/frmLocale.h"

// Placeholder until the regional check lands.

namespace app {

bool RevisaConfiguracion() { return true; }

}  // namespace app
