#pragma once
// The agency's tax calendar: due dates by tax, obligation, fiscal month and last CUIT digit.

#include <QDate>
#include <QString>

namespace settings {

// Taxes and obligations of the calendar that the program looks up.
namespace cal {
constexpr int ImpIngresosBrutos = 1;
constexpr int ImpFondoSaludPublica = 3;
constexpr int ImpSellos = 4;
constexpr int CptoDDJJAgentesRetencion = 1;
constexpr int CptoDDJJAgentesPercepcion = 2;
constexpr int CptoDDJJMensualDirectos = 3;
constexpr int CptoDetallePercepciones = 7;
constexpr int CptoDetalleRetenciones = 8;
}  // namespace cal

// The due date of `periodo` (year × 100 + month) for that obligation, digit and tax; an invalid
// date when the calendar has none. Engine errors go to the caller.
QDate FechaVencimiento(int periodo, int concepto, int digito, int impuesto);

// The same as text in the regional short-date form; empty when there is none.
QString CalVtoPag(int periodo, int concepto, int digito, int impuesto);

}  // namespace settings
