#pragma once
// The detailed listing of an agent's retentions of one month (form S.I. 2612), without widgets:
// whether the month's declaration was issued, the checks before printing, the page range, the
// saved query "Q350" (the month's retentions, annulled ones blanked, or the nil listing) and the
// print of both copies.

#include "agent/DeclaracionAgente.h"
#include "store/core/Mensajes.h"
#include "store/db/Database.h"
#include "store/db/Reintentos.h"
#include "store/print/Informe.h"

#include <QDate>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace agent {

inline const QString kPlantilla612 = QStringLiteral("crppSI2612.rpt");
inline const QString kConsulta350 = QStringLiteral("Q350");
inline const QString kTituloVistaPrevia612 = QStringLiteral("Detalle de Retenciones");
inline const QString kCopiaAgencia612 = QStringLiteral("Destinatario='P/ VKR'");
inline const QString kCopiaAgente612 = QStringLiteral("Destinatario='P/ Agente Retención'");
inline const QString kAnulado = QStringLiteral(" Anulado  ");
inline const QString kNoEmitioDDJJ = QStringLiteral(" Primero debe emitir la DDJJ de Retenciones.");
// The page range with its end before its start.
constexpr int kErrorIntervalo = 25000;
inline const QString kTextoIntervalo =
    QStringLiteral("Error de impresión 25000\nIntervalo de páginas inválido.");
// The range starts after the listing's last page.
inline const QString kTextoSinPaginas = QStringLiteral("No hay páginas en ese intervalo.");

// The month's declaration was printed: a parameters row of the CUIT (any dependency) marks that
// period as declared.
bool DDJJEmitida(store::Database& db, double cuit, int ano, int mes);

// "Desde:" and "Hasta:": the typed number, or 1 and 999.
int PaginaInicial(const QString& desde);
int PaginaFinal(const QString& hasta);
constexpr int kUltimaPagina = 999;

// ValidaDetalle: CUIT, year, month, due date ("Fecha Inválida.") and the issued declaration
// (kNoEmitioDDJJ, field Ninguno: nothing blinks).
std::optional<FallaCampo> ValidaDetalle(store::Database& db, const QString& cuit,
                                        const QString& ano, const QString& mes,
                                        const QDate& vencimiento);

struct DatosDetalle {
    double cuit = 0;
    int dependencia = 0;
    int ano = 0;
    int mes = 0;
    QString razonSocial;
    QDate vencimiento;
    int paginaInicial = 1;
    int paginaFinal = kUltimaPagina;
};

struct SumasDetalle {
    double impuesto = 0, adicional = 0, depositadas = 0;
    double total() const { return impuesto + adicional - depositadas; }
};
SumasDetalle SumasDelDetalle(store::Database& db, const DatosDetalle& d);

// How many retentions the month lists (annulled ones included).
int RetencionesDelDetalle(store::Database& db, const DatosDetalle& d);

// Rewrites Q350: the month's retentions or, without any, the nil listing. Returns the rows
// listed (0: the nil listing).
int GuardarConsultaDetalle(store::Database& db, const DatosDetalle& d);

struct ResultadoDetalle {
    enum Estado {
        Impreso,
        Abandonado,         // the database refused a step: `error` says which
        IntervaloInvalido,  // end page before start page: nothing printed
        SinPaginas,         // start page after the last page: nothing printed
        ErrorImpresion,     // `informe` says how
        Rechazado,          // a check of ValidaDetalle failed: `falla` says which
    } estado = Impreso;
    std::optional<FallaCampo> falla;
    bool nulo = false;
    int paginas = 0; // pages of one copy
    store::ResultadoInforme informe;
    QStringList archivos;
    // With Abandonado: the DbError or FileError and the operation whose retry policy applies.
    std::exception_ptr error;
    store::Operacion operacion;
};

// ImprimirDetalle: rewrites Q350 and lays out the copies in one write transaction, then outputs
// the page range: one copy to the preview, two to the printer ("P/ VKR", then
// "P/ Agente Retención" when the first went out). Nothing in the database changes but the query.
// Shows nothing: a refused step comes back in `error` (operation "ImprimirDetalle").
ResultadoDetalle ImprimirDetalle(store::Database& db, const DatosDetalle& d, int destino,
                                 const QString& caption);
// What the window says after ImprimirDetalle: kTextoIntervalo, kTextoSinPaginas or the print
// error.
std::vector<store::CajaMensaje> AvisosDetalle(const ResultadoDetalle& r, const QString& caption);

// The listing as its window reads it: the fields as typed (digits only), the name shown, the due
// date and the page fields ("Desde:", "Hasta:"; empty: all pages).
struct PedidoDetalle {
    QString cuit, ano, mes;
    int dependencia = 0;
    QString razonSocial;
    QDate vencimiento;
    QString desde, hasta;
};

// The listing before "Imprimir" and "Vista Previa": ValidaDetalle (a failing check comes back in
// `resultado.falla`, not shown: the window blinks its field), the page range (kTextoIntervalo),
// TextoSinRetenciones for a month without retentions. `datos` is what ImprimirDetalle prints
// when `imprimir()`; `resultado` says why not otherwise.
struct PreparacionDetalle {
    DatosDetalle datos;
    ResultadoDetalle resultado;
    std::vector<store::CajaMensaje> avisos; // shown before the print
    // A refused read: operation "ValidaDetalle" or "ImprimirDetalle".
    std::exception_ptr error;
    store::Operacion operacion;
    bool imprimir() const { return !error && resultado.estado == ResultadoDetalle::Impreso; }
};
PreparacionDetalle PrepararListado(store::Database& db, const PedidoDetalle& p,
                                   const QString& caption);

} // namespace agent
