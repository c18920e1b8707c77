// The program: start-up hands back the main window, and the event loop runs until it closes.

#include "app/Inicio.h"
#include "app/MensajesConsola.h"
#include "app/ui/Inicio.h"
#include "app/ui/MDIfrmPpal.h"

#include "store/print/ui/ImpresionQt.h"
#include "store/ui/MensajesQt.h"
#include "store/ui/SeleccionVisible.h"

#include <QApplication>
#include <QElapsedTimer>

int main(int argc, char* argv[]) {
    QElapsedTimer reloj;
    reloj.start();
    QApplication aplicacion(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VKR-Nelca"));
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                                .arg(app::kVersionMayor)
                                                .arg(app::kVersionMenor)
                                                .arg(app::kVersionRevision));
    // Qt's own dialogs and standard buttons speak the program's language.
    app::InstalarTraduccionQt();
    store::InstalarMensajesQt();
    store::InstalarImpresionQt();
    store::InstalarSeleccionVisible();
    app::InstalarMensajesConsolaSiSePide();

    app::ResultadoInicio inicio = app::IniciarAplicacion({QCoreApplication::arguments(), {}});
    if (!inicio.ventana) return inicio.estado == app::ResultadoInicio::Estado::Error ? 1 : 0;
    app::AvisarArranque(inicio.ventana.get(), reloj);
    return aplicacion.exec();
}
