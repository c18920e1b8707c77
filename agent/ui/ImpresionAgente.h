#pragma once
// Form 611 and the retention listing printed from their windows. The rules prepare the month,
// print and hand back what happened (agent/DeclaracionAgente.h, agent/Detalle.h); this is the
// windows' half: the hourglass while it works, the retry policy for a step the database refused,
// and the messages in their order.

#include "agent/DeclaracionAgente.h"
#include "agent/Detalle.h"

namespace agent {

// "Imprimir" and "Vista Previa" of form 611 once ValidaDDJJ passed: PrepararDeclaracion and its
// message, ImprimirDDJJ, the mark under the contention policy, and AvisosDDJJ. `d` comes back
// as printed.
ResultadoDDJJ ImprimirDeclaracion(store::Database& db, DatosDDJJ& d, int destino,
                                  const QString& caption);

// "Imprimir" and "Vista Previa" of the listing: PrepararListado and its messages, ImprimirDetalle
// and AvisosDetalle. A failing check comes back in `falla`, not shown.
ResultadoDetalle ImprimirListado(store::Database& db, const PedidoDetalle& p, int destino,
                                 const QString& caption);

} // namespace agent
