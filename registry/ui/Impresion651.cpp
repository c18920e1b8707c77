/*
 * Runs the form 651 print under an hourglass and a status message, retrying it through the retry
 * helper. The message boxes it returns are shown only after the hourglass and the status text have
 * been cleared.
 */
#include "registry/ui/Impresion651.h"

#include "registry/ImpresionInicio.h"
#include "store/core/Mensajes.h"
#include "store/core/RelojDeArena.h"
#include "store/core/Servicios.h"
#include "store/db/Reintentos.h"

namespace registry {

bool ImprimirInicio(double cuit, int dependencia, const QString& caption, int destino) {
    Resultado651 r;
    {
        store::RelojDeArena reloj; // every box, and the preview, lift it while they wait
        store::Mensaje(QStringLiteral("Generando impresión..."));
        r = store::ConReintentosResultado(
            [&] { return Imprimir651(cuit, dependencia, caption, destino); });
        store::Mensaje(QString());
    }
    for (const store::CajaMensaje& aviso : r.avisos) store::Mostrar(aviso);
    return r.impreso;
}

} // namespace registry
