#pragma once
// Form 601: the printed monthly declaration of a direct taxpayer, with its PDF417 content and
// its Code 128 payment code. The declaration window fills Declaracion601 with what it shows.

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>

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

// Prints the form: 0 preview (one copy), 1 printer (two copies, one per addressee). Shows its
// own messages (title `tituloVentana`); true when the first copy was produced.
bool Imprimir601(const Declaracion601& d, int destino, const QString& tituloVentana);

}  // namespace direct
