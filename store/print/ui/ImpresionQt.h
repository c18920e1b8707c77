#pragma once
// The report engine's preview window (QPrintPreviewDialog, shown through the messages service so
// tests can drive it) and the default printer (QPrinter).

#include "store/print/Informe.h"

class QPrinter;

namespace store {

class ImpresionQt : public SalidaImpresion {
public:
    ResultadoInforme vistaPrevia(const Documento& documento, const PedidoInforme& pedido) override;
    ResultadoInforme imprimir(const Documento& documento, const PedidoInforme& pedido) override;
};

// Installs ImpresionQt as the engine's output (once, at start).
void InstalarImpresionQt();

// Draws the document's pages desde..hasta (1-based, hasta 0 = to the last), `copias` times.
// false when the printer cannot be painted on.
bool PintarDocumento(QPrinter& printer, const Documento& documento, int desde, int hasta,
                     int copias = 1);

} // namespace store
