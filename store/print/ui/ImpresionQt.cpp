/*
 * Sends a laid-out Documento either to Qt's print preview dialog or to the system's default
 * printer. Both entry points first check the requested page range, then set up a QPrinter through
 * preparar (paper size in millimetres, orientation, zero margins, full page). They hand the
 * drawing to PintarDocumento, which loops over copies and pages and calls PintarPagina for each
 * page at the printer's resolution. In preview, the dialog calls the painting back through
 * paintRequested. When printing, the document is painted once and any failure comes back as a
 * ResultadoInforme.
 */
#include "store/print/ui/ImpresionQt.h"

#include "store/core/Mensajes.h"

#include <QApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace store {

namespace {

void preparar(QPrinter& printer, const Documento& documento) {
    // Full page: the templates place everything from the paper's corner.
    printer.setFullPage(true);
    // Zero margins together with setFullPage put the painter's origin at the paper's corner, which
    // is where the document's positions are measured from.
    printer.setPageLayout(
        QPageLayout(QPageSize(documento.papel, QPageSize::Millimeter),
                    documento.horizontal ? QPageLayout::Landscape : QPageLayout::Portrait,
                    QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    printer.setDocName(documento.titulo);
    printer.setCreator(TituloAplicacion());
}

bool rangoValido(const PedidoInforme& p) {
    // Pages are 1-based and paginaFinal 0 means up to the last page: 2..0 and 3..5 pass, while
    // 0..4 and 3..2 are refused.
    return p.paginaInicial >= 1 && (p.paginaFinal == 0 || p.paginaFinal >= p.paginaInicial);
}

const ResultadoInforme kRangoInvalido{
    errinf::IntervaloInvalido, QStringLiteral("Intervalo de páginas inválido."), {}};

} // namespace

bool PintarDocumento(QPrinter& printer, const Documento& documento, int desde, int hasta,
                     int copias) {
    const int total = documento.cantidadPaginas();
    // A final page past the end is clamped, so hasta 50 on a 12-page document stops at 12; a desde
    // beyond the end makes the loop run no times.
    const int fin = hasta == 0 ? total : std::min(hasta, total);
    QPainter p;
    if (!p.begin(&printer)) return false;
    bool primera = true;
    // A copias of 0 or less still draws one copy, and newPage comes before every page but the very
    // first, across copies as well.
    for (int c = 0; c < std::max(1, copias); ++c)
        for (int i = desde - 1; i < fin; ++i) {
            if (!primera) printer.newPage();
            primera = false;
            PintarPagina(p, documento.pagina(i), printer.resolution(),
                         printer.resolution());
        }
    return p.end();
}

ResultadoInforme ImpresionQt::vistaPrevia(const Documento& documento, const PedidoInforme& pedido) {
    if (!rangoValido(pedido)) return kRangoInvalido;
    QPrinter printer(QPrinter::HighResolution);
    preparar(printer, documento);
    QPrintPreviewDialog dialogo(&printer, QApplication::activeWindow());
    dialogo.setWindowTitle(pedido.tituloVentana.isEmpty() ? documento.titulo
                                                          : pedido.tituloVentana);
    if (pedido.maximizada) dialogo.setWindowState(dialogo.windowState() | Qt::WindowMaximized);
    QObject::connect(
        &dialogo, &QPrintPreviewDialog::paintRequested, &dialogo, [&](QPrinter* destino) {
            PintarDocumento(*destino, documento, pedido.paginaInicial, pedido.paginaFinal);
        });
    mensajes().ejecutar(&dialogo);
    return {};
}

ResultadoInforme ImpresionQt::imprimir(const Documento& documento, const PedidoInforme& pedido) {
    if (!rangoValido(pedido)) return kRangoInvalido;
    const QPrinterInfo predeterminada = QPrinterInfo::defaultPrinter();
    if (predeterminada.isNull())
        return {errinf::SinImpresora, QStringLiteral("No hay ninguna impresora instalada."), {}};
    QPrinter printer(predeterminada, QPrinter::HighResolution);
    preparar(printer, documento);
    // Copies are drawn one after another: not every driver honours a copy count.
    printer.setCopyCount(1);
    // Printing counts as failed if the painter could not begin or end, or if the printer is left
    // in its error state afterwards.
    if (!PintarDocumento(printer, documento, pedido.paginaInicial, pedido.paginaFinal,
                         pedido.copias) ||
        printer.printerState() == QPrinter::Error)
        return {errinf::SalidaFallida,
                QStringLiteral("No se pudo imprimir en «%1».").arg(predeterminada.printerName()),
                {}};
    return {};
}

void InstalarImpresionQt() {
    // As a function-local static, the one instance lives until the program exits, so the pointer
    // handed to the engine stays valid.
    static ImpresionQt salida;
    InstalarSalidaImpresion(&salida);
}

} // namespace store
