/*
 * Holds the one shared set of command hooks, built on first use with the import and web-address
 * hooks filled in and the rest left empty for start-up to set.
 */
#include "app/ui/Comandos.h"

#include "app/Inicio.h"

#include "exchange/ui/Importar.h"
#include "store/db/Configuracion.h"

#include <QDesktopServices>

namespace app {

Comandos& comandos() {
    static Comandos c = [] {
        Comandos d;
        d.importarArchivos = [](const QStringList& rutas) { exchange::ImportarArchivos(rutas); };
        d.abrirUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
        return d;
    }();
    return c;
}

QString SitioWeb() { return DireccionWeb(); }

}  // namespace app
