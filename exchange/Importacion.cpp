#include "exchange/Importacion.h"

#include "store/core/Servicios.h"

// Until the import itself lands the chosen files are only acknowledged in the status bar.

namespace exchange {

void ImportarArchivos(const QStringList& rutas) {
    store::Mensaje(QStringLiteral("La importación de %1 archivo(s) todavía no está disponible.")
                       .arg(rutas.size()));
}

}  // namespace exchange
