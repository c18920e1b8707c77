/*
 * Prints a retention voucher under the retry policy while the hourglass and a status text show,
 * then shows the messages the rules returned.
 */
#include "agent/ui/ImpresionComprobante.h"

#include "store/core/Mensajes.h"
#include "store/core/RelojDeArena.h"
#include "store/core/Servicios.h"
#include "store/db/Reintentos.h"

namespace agent {

ResultadoComprobante ImprimirComprobante(store::Database& db, const PedidoComprobante& pedido,
                                         const store::clsRound& redondeo) {
    ResultadoComprobante r;
    {
        store::RelojDeArena reloj; // every box, and the preview, lift it while they wait
        store::Mensaje(QStringLiteral("Generando impresión..."));
        r = store::ConReintentosResultado(
            [&] { return ImpresionComprobante(db, pedido, redondeo); });
        // The block ends here so that the hourglass is lifted and the status cleared before any
        // message box opens.
        store::Mensaje(QString());
    }
    for (const store::CajaMensaje& aviso : r.avisos) store::Mostrar(aviso);
    return r;
}

} // namespace agent
