#pragma once
// Form 651 (start of activities) printed from its window. The rules print and hand back what
// happened (registry/ImpresionInicio.h, Imprimir651); this is the window's half: the
// hourglass and the status text while it works, the retry policy for a step the database
// refused, and the messages.

#include "store/print/Informe.h"

#include <QString>

namespace registry {

// Prints the saved form; messages titled `caption`. true when the form went out.
bool ImprimirInicio(double cuit, int dependencia, const QString& caption,
                    int destino = store::VentanaPrevia);

} // namespace registry
