#include "direct/Formulario601.h"

#include "store/Mensajes.h"

// Placeholder until form 601 lands.

namespace direct {

QString ContenidoPDF601(const Declaracion601&) { return {}; }

QString DigitosPago601(const Declaracion601&) { return {}; }

bool Imprimir601(const Declaracion601&, int, const QString& tituloVentana) {
    store::MsgBox(QStringLiteral("La impresión del formulario 601 todavía no está disponible."),
                  store::Icono::Informacion, tituloVentana);
    return false;
}

}  // namespace direct
