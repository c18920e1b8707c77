#pragma once
// A messages service without windows: with VKR_MENSAJES=consola every message box is written
// to the standard output as one line and answered with its default button, file dialogs are
// cancelled and modal windows closed. For tests that start the program itself, and for
// unattended runs.

#include "store/core/Mensajes.h"

namespace app {

inline constexpr char kVariableMensajes[] = "VKR_MENSAJES";

class MensajesConsola : public store::ServicioMensajes {
public:
    int mostrar(const store::CajaMensaje& mensaje) override;
    QStringList pedirArchivos(const store::PedidoArchivos& pedido) override;
    QString pedirCarpeta(const QString& titulo, const QString& carpeta) override;
    int ejecutar(QObject* dialogo) override;
};

// The button a box answers with when nobody presses one: its default, else its first.
int BotonPorDefecto(const store::CajaMensaje& mensaje);

// Installs the service when VKR_MENSAJES=consola.
void InstalarMensajesConsolaSiSePide();

} // namespace app
