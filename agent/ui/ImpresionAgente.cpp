/*
 * Runs the two print paths of the agent windows, form 611 and the retention listing. Each one
 * prepares under the retry policy, shows the preparation's messages, and stops when preparation
 * failed or says not to print; otherwise it prints under the retry policy and shows the messages
 * built from the result. The hourglass lives for the whole call, so it covers preparation and
 * print alike.
 */
#include "agent/ui/ImpresionAgente.h"

#include "store/core/Mensajes.h"
#include "store/core/RelojDeArena.h"
#include "store/db/Reintentos.h"

namespace agent {

namespace {

// Each box is shown in turn, in the order the rules produced them.
void mostrar(const std::vector<store::CajaMensaje>& avisos) {
    for (const store::CajaMensaje& aviso : avisos) store::Mostrar(aviso);
}

} // namespace

ResultadoDDJJ ImprimirDeclaracion(store::Database& db, DatosDDJJ& d, int destino,
                                  const QString& caption) {
    store::RelojDeArena reloj; // every box, and the preview, lift it while they wait
    const PreparacionDDJJ antes =
        store::ConReintentosResultado([&] { return PrepararDeclaracion(db, d, caption); });
    mostrar(antes.avisos);
    ResultadoDDJJ r;
    // The preparation was given up, and its messages are already shown; nothing is printed.
    if (antes.error) {
        r.estado = ResultadoDDJJ::Abandonado;
        return r;
    }
    if (!antes.imprimir()) {
        r.estado = ResultadoDDJJ::DemasiadosConceptos;
        return r;
    }
    r = store::ConReintentosResultado([&] { return ImprimirDDJJ(db, d, destino, caption); });
    // A month with no concept groups counts as a null declaration even when the print did not
    // report one; frmP320 then resets its payment on account.
    r.nula = r.nula || antes.grupos == 0;
    // The mark comes after the print and before AvisosDDJJ, so the messages are built after it.
    ReintentarMarca(db, d, r);
    mostrar(AvisosDDJJ(r, caption));
    return r;
}

ResultadoDetalle ImprimirListado(store::Database& db, const PedidoDetalle& p, int destino,
                                 const QString& caption) {
    store::RelojDeArena reloj; // every box, and the preview, lift it while they wait
    const PreparacionDetalle antes =
        store::ConReintentosResultado([&] { return PrepararListado(db, p, caption); });
    mostrar(antes.avisos);
    // Without printing, the preparation's own result goes back, a failing check included and not
    // shown.
    if (!antes.imprimir()) return antes.resultado;
    const ResultadoDetalle r = store::ConReintentosResultado(
        [&] { return ImprimirDetalle(db, antes.datos, destino, caption); });
    mostrar(AvisosDetalle(r, caption));
    return r;
}

} // namespace agent
