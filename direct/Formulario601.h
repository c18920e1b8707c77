#pragma once
// Form 601: the printed monthly declaration of a direct taxpayer, with its PDF417 content and
// its Code 128 payment code. The declaration window fills Declaracion601 with what it shows;
// the reprint window gets it from CargarDeclaracion (direct/Declaracion.h).

#include "store/core/Error.h"
#include "store/print/Informe.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <exception>

namespace direct {

struct FilaActividad {
    QString codigo;  // the row's code as shown; a row without a numeric code is empty
    double monto = 0;
    double alicuota = 0;  // percent
    double impuesto = 0;
};

struct Declaracion601 {
    double cuit = 0;
    int dependencia = 0;
    int ano = 0;
    int mes = 0;
    bool original = true;
    QDate vencimiento;  // invalid when the due date field holds no date
    QString razonSocial;
    std::array<FilaActividad, 10> filas;
    double baseFSP = 0;        // txtFSP
    double pagoACuenta = 0;    // txtPagoACuenta
    double fondo = 0;          // lblFondoSP
    double saldoAnterior = 0;  // txtSaldoAnterior
    double saldo = 0;          // lblSaldo
    double total = 0;          // lblTotal
    QString leyendaSaldo;      // caption of the balance line, with its final colon
};

// The template and the saved query it reads.
inline const QString kPlantilla601 = QStringLiteral("crppsi2601.rpt");
inline const QString kConsulta601 = QStringLiteral("Q210a");
// Title of the preview window.
inline const QString kTituloVistaPrevia601 = QStringLiteral("Formulario 601");

// The 491-character content of the PDF417 symbol (every character one byte of Windows-1252).
// Empty when a value does not fit its field (an amount of ten digits or more before the
// decimals, a negative amount, a code longer than six digits): a shifted field would put every
// later value in the wrong place.
QString ContenidoPDF601(const Declaracion601& d);
// The 41 digits of the payment code. Without a due date its eight digits are zeros. Empty when a
// value does not fit, as above.
QString DigitosPago601(const Declaracion601& d);

// The 15 report formulas, by index, for the first copy (addressed to the agency) or the second
// (to the taxpayer).
QStringList Formulas601(const Declaracion601& d, bool segundaCopia = false);

// What stopped a print of form 601 before the report engine ran, in the order of the steps.
enum class Fallo601 {
    Ninguno,
    SinRubros,    // the taxpayer has no coded activity row
    Desborde,     // a value does not fit its field of the symbol
    SinCodigoPDF, // the encoder refused the content
    SinImagen,    // nothing encoded to store as the picture
    BaseDeDatos,  // an engine error: `paso` says in which step, `error` which
    FaltanDatos,  // the joins of the saved query left no row (locality or activities missing)
};

// The steps of a print that touch the database, as their messages name them.
enum class Paso601 {
    Lectura,        // a read outside the write steps (no retry: "=> Imprimir")
    ImagenPDF,      // the write transaction and the picture row (retry policy "ImagenPDF")
    BorrarConsulta, // the old saved query dropped (retry policy "cecBorraQuery")
    Consulta,       // the saved query written, and the commit (contention retried, "=> Imprimir")
};

struct Resultado601 {
    Fallo601 fallo = Fallo601::Ninguno;
    Paso601 paso = Paso601::Lectura;
    std::exception_ptr error; // with BaseDeDatos: the DbError or FileError, for its message
    // The payment code does not fit its field: the form went on without the bars.
    bool desbordePago = false;
    // The report engine's error: of the first copy (nothing came out), or of the second.
    store::ResultadoInforme informe;
    bool impreso = false; // the first copy came out
    bool ok() const { return impreso; }
    // The picture of the form was stored before what failed: the payment code's overflow has
    // been met and is said before the rest.
    bool pasoLaImagen() const {
        return fallo == Fallo601::Ninguno || fallo == Fallo601::FaltanDatos ||
               (fallo == Fallo601::BaseDeDatos &&
                (paso == Paso601::BorrarConsulta || paso == Paso601::Consulta));
    }
};

// Prints the form on the shared connection: 0 preview (one copy), 1 printer (two copies, one per
// addressee). Isolated between workstations: the picture row, the saved query and every row of
// both copies are written and read in one write transaction, committed before the preview waits
// for the user (store/print/Informe.h, ArmarInformesAislados). Shows nothing and never throws:
// what happened comes back in the result, and the window shows it (direct/ui/Impresion601.h).
Resultado601 Imprimir601(const Declaracion601& d, int destino);

}  // namespace direct
