#pragma once
// A retention's voucher printed from a window. The rules print and hand back what happened
// (agent/ImpresionRetenciones.h, ImpresionComprobante); this is the window's half: the hourglass
// and the status text while it works, the retry policy for a step the database refused, and the
// messages.

#include "agent/ImpresionRetenciones.h"

namespace agent {

// Prints the voucher (form S.I. 2213 or voucher S.I. 2214) and shows what happened; the result
// is the rules' last one.
ResultadoComprobante ImprimirComprobante(store::Database& db, const PedidoComprobante& pedido,
                                         const store::clsRound& redondeo);

} // namespace agent
