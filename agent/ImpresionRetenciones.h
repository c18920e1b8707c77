#pragma once
// Printing a retention of the register: the voucher S.I. 2214 (no payment recorded) and the
// payment form S.I. 2213 (a payment recorded), with the payment code for the Code 128 bars and
// the content of the PDF417 symbol of the payment form.
//
// A print is isolated between workstations: the saved query is rewritten, the picture row of
// PDF stored and every row of every copy read in one write transaction, ended before the
// preview waits for the user. Everything the form shows is read from the stored voucher inside
// that transaction, so a form can never carry another agent's data or a half-saved voucher.

#include "agent/Retenciones.h"
#include "store/core/Mensajes.h"
#include "store/db/Reintentos.h"
#include "store/print/Informe.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <vector>

namespace agent {

inline const QString kPlantillaSI2213 = QStringLiteral("crppsi2613.rpt");
inline const QString kPlantillaSI2214 = QStringLiteral("crppsi2614.rpt");
inline const QString kConsultaSI2213 = QStringLiteral("Q340a");
inline const QString kConsultaSI2214 = QStringLiteral("Q340b");
inline const QString kTituloSI2213 = QStringLiteral("Formulario S.I. 2213");
inline const QString kTituloSI2214 = QStringLiteral("S.I. 2214");

// Addressees of the copies, in order.
QStringList DestinatariosSI2213(); // agent, retained party, the agency
QStringList DestinatariosSI2214(); // agent, retained party

// What a form of one voucher is made of: the stored retention and its agent.
struct DatosComprobante {
    Retencion retencion;
    QString razonSocialAgente;
    QString nombreConcepto;
    QString descripcionProducto; // of nCodProd, for concept 22
};
// The voucher (not annulled) with its agent's own record and its concept; nullopt when any of
// them is missing.
std::optional<DatosComprobante> LeerComprobante(store::Database& db, double cuit,
                                                int dependencia, qint64 nRet);

// A value too large for its fixed-width field: "Desbordamiento: Importe por Tn. 10.000,00 no cabe
// en el formulario (máximo 9.999,99)." names the field and the value.
struct Desborde {
    QString texto;
};
// The fixed-width fields of the forms' contents (PDF417, payment codes): a whole number, or an
// amount x 100, zero-padded to `ancho` digits; one that does not fit throws Desborde, which names
// `campo`.
QString CifrasFijas(qint64 valor, int ancho, const QString& campo);
QString ImporteFijo(double importe, int ancho, const QString& campo);

// The 47 digits of the payment code: "613", agent CUIT, year and month of the retention date,
// total x 100 (11), due date (retention date + 10 days, yyyymmdd), correlative (6), dependency.
// Throws Desborde.
QString DigitosBarCode(const DatosComprobante& d, const store::clsRound& redondeo);
// The text for the Code 128 font of those digits (padded to 48 with a "0").
QString BarCode(const DatosComprobante& d, const store::clsRound& redondeo);
// The 212 characters of the PDF417 symbol of form S.I. 2213. Throws Desborde.
QString GenerarCodigoPDFBoleta(const DatosComprobante& d, const store::clsRound& redondeo);
// The product line: "0004 - Té elaborado" for concept 22, else empty.
QString TextoProductoDe(const DatosComprobante& d);

// What the window asks for.
struct PedidoComprobante {
    double cuit = 0;
    int dependencia = 0;
    qint64 nRet = 0;
    int destino = store::VentanaPrevia; // or store::Impresora
    QString caption;                    // the window's caption, for the messages
};

enum class Formulario { SI2213, SI2214 };

struct ResultadoComprobante {
    bool impreso = false; // every copy went out
    int copias = 0;       // copies sent
    Formulario formulario = Formulario::SI2214;
    std::vector<store::Documento> documentos; // as laid out (for the tests)
    store::ResultadoInforme informe;          // the engine's answer of the last copy
    // The database refused a step: the DbError or FileError, and the operation whose retry
    // policy applies (store::DecidirReintento). Nothing was printed; running it again may work.
    std::exception_ptr error;
    store::Operacion operacion;
    // What the window says, in order ("No Existe el Comprobante...", "=> GenerarCodigoPDFBoleta",
    // "Error de impresión.", ...).
    std::vector<store::CajaMensaje> avisos;
};

// Prints the voucher: form S.I. 2213 when it records a payment, else voucher S.I. 2214; one copy
// in the preview, two or three on the printer. Shows nothing: what happened comes back in the
// result (agent/ui/ImpresionComprobante.h shows it), and it never changes the voucher's state:
// the window does that.
ResultadoComprobante ImpresionComprobante(store::Database& db, const PedidoComprobante& pedido,
                                          const store::clsRound& redondeo);
// The two procedures by name, for a caller that has already chosen the form.
ResultadoComprobante ImpresionSI2213(store::Database& db, const PedidoComprobante& pedido,
                                     const store::clsRound& redondeo);
ResultadoComprobante ImpresionSI2214(store::Database& db, const PedidoComprobante& pedido,
                                     const store::clsRound& redondeo);

} // namespace agent
