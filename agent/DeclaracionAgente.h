#pragma once
// The monthly retention declaration of a withholding agent (form S.I. 2611, printed as form 611),
// without widgets: the month's totals, the saved queries "Q320Prev" and "Q320", the PDF417
// content and the payment code, the payments of the primary-production system, the print of
// both copies and the declared-month mark that the listing and the agency file require.
//
// Also the pieces the three agent windows share (declaration, listing, closing): the agent's
// name, the month's date range and the checks of CUIT, year and month.

#include "store/core/Mensajes.h"
#include "store/db/Database.h"
#include "store/db/Reintentos.h"
#include "store/print/Informe.h"
#include "store/values/Redondeo.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace agent {

constexpr int kMaxConceptosDDJJ = 10;

inline const QString kPlantilla611 = QStringLiteral("crppsi2611.rpt");
inline const QString kConsulta320Prev = QStringLiteral("Q320Prev");
inline const QString kConsulta320 = QStringLiteral("Q320");
inline const QString kTituloVistaPrevia611 = QStringLiteral("S.I. 2611");
inline const QString kCopiaAgencia611 = QStringLiteral("Destinatario='P/ VKR'");
inline const QString kCopiaAgente611 = QStringLiteral("Destinatario='P/ Agente Retención'");

// The primary-production system's database, its folder (WIN.INI "VKR-NELCA" /
// "PathProduccionPrimaria", read by the program shell) and its password (a setting).
inline const QString kArchivoProduccionPrimaria = QStringLiteral("ProduccionPrimaria.mdb");
QString ClaveProduccionPrimaria(); // setting "ProduccionPrimaria/Clave", default of that system

// ---------------------------------------------------------------- shared by the agent windows

// The field a check refers to, so the window knows which one to blink.
enum class CampoPeriodo { Ninguno, Cuit, Ano, Mes, Vencimiento, Importe, TipoCierre };

struct FallaCampo {
    CampoPeriodo campo = CampoPeriodo::Ninguno;
    QString mensaje;
};

// The checks that run before a command: CUIT ("C.U.I.T. Inválido."), year ("Año Inválido."),
// month ("Mes Inválido."), as typed (digits only, mask literals removed).
std::optional<FallaCampo> ValidaAgentePeriodo(const QString& cuit, const QString& ano,
                                              const QString& mes);

// The name of the own taxpayer (type "D") with that CUIT and dependency; nullopt when none
// (defined with the register's rules, agent/Retenciones.cpp).
std::optional<QString> RazonSocialAgente(store::Database& db, double cuit, int dependencia);

// The due date the calendar gives the month for the CUIT's last digit (invalid when none or when
// the period is not a month).
QDate VencimientoAgente(const QString& cuit, const QString& ano, const QString& mes,
                        int concepto);

// First and last day of the month; invalid dates when the month is not 1 to 12.
struct Mes {
    QDate desde, hasta;
    static Mes de(int ano, int mes);
    bool valido() const { return desde.isValid(); }
};

// ---------------------------------------------------------------- amounts

struct Montos {
    double impuesto = 0;  // retentions not annulled
    double adicional = 0; // their additional
};

// The agent's retentions of the month (concept of type 'R', agent row of type 'D').
Montos SumaRetenciones(store::Database& db, double cuit, int dependencia, int ano, int mes);
// Tax + additional of those already paid on form S.I. 2213 (state "B").
double SumaDepositadas(store::Database& db, double cuit, int dependencia, int ano, int mes);
// tax + additional - deposited - paid on account, rounded; 0 when negative.
double TotalDDJJ(const Montos& m, double depositadas, double pagoACuenta,
                 const store::clsRound& redondeo);

struct PagosPP {
    double importe = 0;
    QString estado; // why the amount is 0 although a folder is configured; empty otherwise
};
// What the agent paid through the primary-production system in the month: the sum of
// SBTCOSMEC x 1.1 (each rounded to cents) of the CUERPOP rows of that month, year and CUIT.
// Never throws: a missing or unreadable database gives 0 and says why.
PagosPP PagosProduccionPrimaria(const QString& carpeta, double cuit, int mes, int ano,
                                const QString& clave);

// ---------------------------------------------------------------- the declaration

struct DatosDDJJ {
    double cuit = 0;
    int dependencia = 0;
    int ano = 0;
    int mes = 0;
    QString razonSocial; // as the window shows it
    QDate vencimiento;
    double pagoACuenta = 0;
    bool original = true;
    QString cheque, banco, localidad;
    QDate fechaCheque; // invalid when none
};

// ValidaDDJJ: the agent and period checks, the due date ("Fecha Inválida.") and the amount paid
// on account ("Importe incorrecto.").
std::optional<FallaCampo> ValidaDDJJ(const QString& cuit, const QString& ano, const QString& mes,
                                     const QDate& vencimiento, double pagoACuenta);

// LimpiaCheque: without a cheque number, bank, date and locality go too.
void LimpiaCheque(DatosDDJJ& d);

// How many concept groups the month has (concept and rate; concept 22 is one group).
int GruposDDJJ(store::Database& db, const DatosDDJJ& d);

// The 41 digits of the payment code; empty when a value does not fit its field.
QString CodigoPagoDDJJ(const DatosDDJJ& d, double total);

// One row of Q320Prev as the PDF417 content reads it.
struct FilaConcepto {
    int concepto = 0;
    double impuesto = 0;
    double alicuota = 0;
};
struct TotalesDDJJ {
    double impuesto = 0, adicional = 0, depositadas = 0, total = 0;
};
// The 298 characters of the PDF417 content; empty when a value does not fit its field, and then
// `motivo` names the field and the value ("Desbordamiento: Impuesto del concepto 011 ...").
QString ContenidoPDFDDJJ(const DatosDDJJ& d, const std::vector<FilaConcepto>& filas,
                         const TotalesDDJJ& t, QString* motivo = nullptr);
// GenerarCodigoPDFDDJJ: reads Q320Prev, builds the content and encodes it (CodificarPDF).
// Returns the content, empty when it could not be built or encoded.
QString GenerarCodigoPDFDDJJ(store::Database& db, const DatosDDJJ& d, QString* motivo = nullptr);

// Rewrites Q320Prev (the month's groups, or the nil declaration when there are none) and Q320.
// Returns the number of groups written (0: the nil declaration).
int GuardarConsultaDDJJ(store::Database& db, const DatosDDJJ& d, const store::clsRound& redondeo);

// MarcaDeclarada: the agent's parameters row gets nCodEstR = 1 and nPeriRet = month x 10000 +
// year (the row is added when the agent has none).
void MarcaDeclarada(store::Database& db, double cuit, int dependencia, int ano, int mes);

struct ResultadoDDJJ {
    enum Estado {
        Impreso,             // every copy went out
        Abandonado,          // the database refused a step: `error` says which
        DemasiadosConceptos, // more than kMaxConceptosDDJJ groups: nothing printed
        SinCodigoPDF,        // the PDF417 content could not be made: nothing printed
        ErrorImpresion,      // the engine failed: `informe` says how; nothing marked
    } estado = Impreso;
    bool nula = false;    // the nil declaration was printed
    // With SinCodigoPDF: the figure too wide for the content, when that was the reason.
    QString motivoSinCodigo;
    bool marcada = false; // the month is now declared
    store::ResultadoInforme informe;
    // A database error of the mark (number 0: none); `falloMarca` holds it for the retry policy.
    int errorMarca = 0;
    QString textoErrorMarca;
    std::exception_ptr falloMarca;
    QStringList archivos; // PDF files written (printer redirected to a folder)
    // With Abandonado: the DbError or FileError and the operation whose retry policy applies.
    std::exception_ptr error;
    store::Operacion operacion;
};

// ImprimirDDJJ: rewrites the queries, stores the picture and lays out the copies in one write
// transaction (store::ArmarInformesAislados), then outputs them: one to the preview, two to the
// printer; after a printer run with every copy out the month is marked (MarcarDDJJ). Shows
// nothing: a refused step comes back in `error` (operation "ImprimirDDJJ"), a refused mark in
// `falloMarca`. With `marcar` false the caller marks (MarcarDDJJ) once it has delivered the
// copies it printed to files.
ResultadoDDJJ ImprimirDDJJ(store::Database& db, const DatosDDJJ& d, int destino,
                           const QString& caption, bool marcar = true);
// Marks the month as declared once; a DbError is kept in r.falloMarca (and its number and text
// in r.errorMarca, r.textoErrorMarca) instead of thrown.
void MarcarDDJJ(store::Database& db, const DatosDDJJ& d, ResultadoDDJJ& r);

// A mark that failed goes through the retry policy (store::ErrorMultiusuario): Reintentar marks
// again; a known error keeps its message only there, so r.errorMarca is cleared and AvisosDDJJ
// says nothing more; an unknown one is left for AvisosDDJJ to say.
void ReintentarMarca(store::Database& db, const DatosDDJJ& d, ResultadoDDJJ& r);
// What the window says after ImprimirDDJJ, in order: kTextoDemasiadosConceptos, "No se pudo
// generar Código PDF.", the print error, the mark's database error.
std::vector<store::CajaMensaje> AvisosDDJJ(const ResultadoDDJJ& r, const QString& caption);

// The month before "Imprimir" and "Vista Previa", once ValidaDDJJ passed: LimpiaCheque; its
// groups (more than kMaxConceptosDDJJ: kTextoDemasiadosConceptos and nothing to print; none:
// TextoSinRetenciones, and the amount paid on account becomes 0 for the nil declaration).
struct PreparacionDDJJ {
    int grupos = 0;
    std::vector<store::CajaMensaje> avisos; // shown before the print
    std::exception_ptr error;               // the read refused (operation "ImprimirDDJJ")
    store::Operacion operacion;
    bool imprimir() const { return !error && grupos <= kMaxConceptosDDJJ; }
};
PreparacionDDJJ PrepararDeclaracion(store::Database& db, DatosDDJJ& d, const QString& caption);

// The due date of the declaration and of the listing (the calendar's concepts for each).
QDate VencimientoDDJJ(const QString& cuit, const QString& ano, const QString& mes);
QDate VencimientoDetalle(const QString& cuit, const QString& ano, const QString& mes);

// The message of a month without retentions.
QString TextoSinRetenciones(const QString& razonSocial, const QString& mes, const QString& ano);
inline const QString kTextoDemasiadosConceptos =
    QStringLiteral("Impresión cancelada.\nTiene cargado más de 10 códigos de conceptos.");

} // namespace agent
