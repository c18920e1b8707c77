#pragma once
// The regional settings check and its dialog.

namespace app {

// Holds start-up until the number and currency separators are consistent, then records them in
// the shared state. false when the user chose "&Cancelar" (the program ends).
bool RevisaConfiguracion();

}  // namespace app
