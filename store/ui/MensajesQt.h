#pragma once
// The real messages service: Qt message boxes and file dialogs with Spanish buttons.

#include "store/core/Mensajes.h"

namespace store {

class MensajesQt : public ServicioMensajes {
public:
    int mostrar(const CajaMensaje& mensaje) override;
    QStringList pedirArchivos(const PedidoArchivos& pedido) override;
    QString pedirCarpeta(const QString& titulo, const QString& carpeta) override;
    int ejecutar(QObject* dialogo) override;
};

// Installs MensajesQt as the program's default service (once, at start).
void InstalarMensajesQt();

// "Desc|*.a|Desc2|*.b;*.c" -> Qt's "Desc (*.a);;Desc2 (*.b *.c)".
QString FiltroQt(const QString& filtro);

}  // namespace store
