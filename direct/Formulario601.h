#pragma once
// Form 601: the printed monthly declaration of a direct taxpayer, with its PDF417 content and
// its Code 128 payment code. The declaration window fills Declaracion601 with what it shows.

#include <QDate>
#include <QString>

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

// The 491-character content of the PDF417 symbol.
QString ContenidoPDF601(const Declaracion601& d);
// The 41 digits of the payment code.
QString DigitosPago601(const Declaracion601& d);

// Prints the form: 0 preview (one copy), 1 printer (two copies, one per addressee). Shows its
// own messages (title `tituloVentana`); true when the first copy was produced.
bool Imprimir601(const Declaracion601& d, int destino, const QString& tituloVentana);

}  // namespace direct
