#pragma once
// The report engine: loads a template (store/Plantilla.h) from the program folder, reads the
// saved query (a view) of the shared database, evaluates the formulas the window gives as
// "Name='value'", lays the bands out on pages and draws them: to a PDF file here, to the preview
// window or the printer through the output the windows layer installs (store/ui/ImpresionQt.h).
// With the environment variable VKR_IMPRESORA_PDF set to a folder, "printer" output goes to PDF
// files in that folder instead: that is how tests and headless users print.

#include "store/core/Mensajes.h"
#include "store/print/Barras.h"
#include "store/print/Plantilla.h"

#include <QLineF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace store {

class Database;

// Error numbers of the engine, shown by the windows as "Error Número: ".
namespace errinf {
constexpr int PlantillaNoEncontrada = 20001;
constexpr int PlantillaInvalida = 20002;
constexpr int ConsultaInvalida = 20003;
constexpr int FormulaInvalida = 20004;
constexpr int CampoInexistente = 20005;
constexpr int ImagenInvalida = 20006;
constexpr int CodigoBarrasInvalido = 20007;
constexpr int CodigoNoCabe = 20008;
constexpr int SinImpresora = 20009;
constexpr int SalidaFallida = 20010;
constexpr int IntervaloInvalido = 20011;
constexpr int Cancelado = 20012; // the preparation of an isolated print gave up (no message)
} // namespace errinf

inline constexpr char kVariableImpresoraPdf[] = "VKR_IMPRESORA_PDF";

enum DestinoInforme { VentanaPrevia = 0, Impresora = 1 };

struct PedidoInforme {
    QString plantilla; // file name in the program folder ("crppsi2601.rpt"), any case
    QString consulta;  // saved query the report reads ("Q210a")
    int destino = VentanaPrevia;
    QString tituloVentana;  // of the preview window
    bool maximizada = true; // preview window state
    QStringList formulas;   // by index: "Destinatario='Para VKR'", ...; "" and "''" set nothing
    int copias = 1;
    int paginaInicial = 1;
    int paginaFinal = 0; // 0: to the last page
};

struct ResultadoInforme {
    int numero = 0; // 0 = printed
    QString texto;
    QStringList archivos; // PDF files written (printer redirected to a folder)
    bool ok() const { return numero == 0; }
};

// What a page is made of, in millimetres from the top left corner of the page.
struct Trazo {
    enum Tipo { Texto, Linea, Caja, Celdas, Barras } tipo = Texto;
    QRectF caja;
    QLineF linea;
    QString texto;
    Estilo estilo;
    double grosor = 0;
    QColor relleno;
    std::shared_ptr<const MatrizModulos> celdas; // a picture drawn cell by cell
    std::vector<bool> barras;                    // Code 128 modules, quiet zones included
};

struct PaginaInforme {
    std::vector<Trazo> trazos;
};

class PaginasDiferidas;

// A laid-out report. The engine keeps where every band of every page goes and draws a page only
// when it is output (`pagina`), so a listing of hundreds of pages never holds every page's
// drawing at once; a document can also be given its pages already drawn (`paginas`).
struct Documento {
    QString titulo;
    QSizeF papel{210, 297}; // mm, portrait
    bool horizontal = false;
    std::vector<PaginaInforme> paginas;
    std::shared_ptr<const PaginasDiferidas> diferidas;
    QSizeF tamano() const { return horizontal ? papel.transposed() : papel; }
    int cantidadPaginas() const;
    PaginaInforme pagina(int i) const; // 0-based
};

// Prints as the request says. Never throws; errors come back as number and text.
ResultadoInforme ImprimirInforme(const PedidoInforme& pedido);

// The steps, for the windows layer and the tests: load and lay out the report...
ResultadoInforme ArmarInforme(const PedidoInforme& pedido, Documento& documento);
// ...and write pages paginaInicial..paginaFinal, `copias` times, to one PDF file.
ResultadoInforme GuardarPdf(const Documento& documento, const QString& ruta, int copias = 1,
                            int paginaInicial = 1, int paginaFinal = 0);

// Printing isolated between workstations. `preparar` rewrites the report's saved query and
// stores its picture row; then every request is laid out, every row it needs read, in the same
// write transaction, which is committed before anything is output or waits for the user. So a
// second workstation printing at the same moment can never put its rows or its picture under
// this form, and an open preview never blocks anybody. `preparar` returns false to give up
// (everything rolled back, result errinf::Cancelado). Database errors are thrown as DbError,
// after the rollback, for the caller's retry policy; template and formula errors come back in
// the result, also rolled back. `documentos` gets one document per request, in order.
ResultadoInforme ArmarInformesAislados(Database& db, const std::vector<PedidoInforme>& pedidos,
                                       const std::function<bool()>& preparar,
                                       std::vector<Documento>& documentos);
// Sends a laid-out document where the request says: the preview window, the printer, or the
// PDF folder that stands for the printer.
ResultadoInforme EmitirInforme(const Documento& documento, const PedidoInforme& pedido);
// Sends several documents, each where its request says, and hands back their results in order,
// up to the first that fails (those after it are not output). When every one goes to the PDF
// folder that stands for the printer, they are written at the same time, one thread each, with
// the file names and results they would get one after the other. A document may share its rows
// with another (the copies of a listing), but must not appear twice.
std::vector<ResultadoInforme> EmitirInformes(const std::vector<Documento>& documentos,
                                             const std::vector<PedidoInforme>& pedidos);

// Draws a page on a painter whose coordinates are device pixels with the origin at the paper's
// top left corner. Barcodes get a whole number of device pixels per module, no smoothing.
void PintarPagina(QPainter& painter, const PaginaInforme& pagina, double dpiX, double dpiY);

// A value of a column as the template shows it: formato "#,##0.00" / "00000000000" / "0.00"
// (numbers, with the regional separators), "dd/MM/yyyy" (dates, stored as ISO text), "Sí|No"
// (yes/no: the first text for a value other than 0), or mascara "##-########-#" (each # takes
// the next character of the value).
QString FormatearValor(const QVariant& valor, const QString& formato, const QString& mascara = {});

// Preview and printer: the windows layer installs the real one.
class SalidaImpresion {
public:
    virtual ~SalidaImpresion() = default;
    virtual ResultadoInforme vistaPrevia(const Documento& documento,
                                         const PedidoInforme& pedido) = 0;
    virtual ResultadoInforme imprimir(const Documento& documento, const PedidoInforme& pedido) = 0;
};
void InstalarSalidaImpresion(SalidaImpresion* salida); // not owned; nullptr removes it

// What a window says for a failed print: encabezado + "\nError Número: " + number + "\n" + text,
// error icon, the window caption as title (the window shows it with store::Mostrar).
CajaMensaje AvisoImpresion(const ResultadoInforme& resultado, const QString& titulo,
                           const QString& encabezado = QStringLiteral("Error de impresión."));

} // namespace store
