#pragma once
// The agency's tax calendar: due dates by tax, obligation, fiscal month and last CUIT digit.

#include <QDate>
#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>

#include <array>
#include <vector>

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
} // namespace cal

// The due date of `periodo` (year × 100 + month) for that obligation, digit and tax; an invalid
// date when the calendar has none. Engine errors go to the caller.
QDate FechaVencimiento(int periodo, int concepto, int digito, int impuesto);

// The same as text in the regional short-date form; empty when there is none.
QString CalVtoPag(int periodo, int concepto, int digito, int impuesto);

// The taxes and the obligations the calendar window offers: code and text, in list order.
QList<QPair<int, QString>> ImpuestosDelCalendario();
QList<QPair<int, QString>> ConceptosDelCalendario();

// One month of the calendar: its due date for each last CUIT digit (invalid where the calendar
// has none).
struct MesCalendario {
    int periodo = 0; // year × 100 + month
    std::array<QDate, 10> vencimientos;
};

// The months of `ano` that the calendar has for that tax and obligation, in order: one row per
// month, one date per last digit. Engine errors go to the caller.
std::vector<MesCalendario> CalendarioDelAno(int ano, int impuesto, int concepto);

// The month's abbreviated name in the regional settings ("feb"), without the final full stop
// some languages write, since it goes between the slashes of a date too.
QString MesAbreviado(int mes, const QLocale& regional = QLocale());
// A due date as the calendar shows it: "dd/mmm/yyyy" with that abbreviation ("13/feb/2020").
QString FechaCalendario(const QDate& fecha, const QLocale& regional = QLocale());

} // namespace settings
