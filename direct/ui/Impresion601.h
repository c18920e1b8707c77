#pragma once
// Form 601 printed from a window (the declaration window and the reprint window). The rules
// print and hand back what happened (direct/Formulario601.h, Imprimir601); this is the window's
// half: the hourglass and the status text while it works, the retry policy for a step the
// database refused, and the messages.

#include <QString>

namespace direct {

struct Declaracion601;

// Prints: 0 preview (one copy), 1 printer (two copies). Messages have `titulo` (the window's
// caption) where they name the window. true when the first copy came out.
bool ImprimirFormulario601(const Declaracion601& d, int destino, const QString& titulo);

} // namespace direct
