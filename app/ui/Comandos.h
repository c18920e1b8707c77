#pragma once
// Operations the main window's commands run that live elsewhere (maintenance, the splash
// window, the import), reached through hooks that start-up fills, so the main window builds
// and is tested on its own. A command whose hook is empty says in the status bar that it is
// not available.

#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

namespace app {

struct Comandos {
    // Compact / repair the main database in place; each shows its own error messages and
    // returns whether it succeeded (the completion message is shown only then).
    std::function<bool()> compactarBase;
    std::function<bool()> repararBase;
    // Opens the shared connection again (after a repair that left it closed). When empty the
    // main window opens ArchivoBase itself.
    std::function<void()> abrirBaseDatos;
    // "&Acerca de...": the splash window as about box, modal over `principal`.
    std::function<void(QWidget* principal)> acercaDe;
    // Closes the splash window if it is still shown (when the main window is activated).
    std::function<void()> cerrarSplash;
    // The import of the chosen retention and perception files.
    std::function<void(const QStringList& rutas)> importarArchivos;
    // Opens a web address in the default browser.
    std::function<bool(const QUrl& url)> abrirUrl;
};

Comandos& comandos();

// The program's web page (setting "Programa/SitioWeb" of the program's settings file).
QString SitioWeb();

}  // namespace app
