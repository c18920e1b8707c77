#pragma once
// Checks and conversions shared by every data-entry window: the CUIT check digit, periods,
// dates, and the key filter and text forms of amount fields. Widget-free; the widget helpers
// and the field-event controller that call these live in store/ui/Campos.h.

#include "store/core/Mensajes.h"

#include <QChar>
#include <QDate>
#include <QString>

#include <optional>

namespace store {

// 11 digits, not all zero, whose last digit is the check digit of the first ten (weights
// 5432765432, remainder 1 never valid, remainder 0 wants a 0).
// A non-empty text of the digits 0 to 9 only.
bool SoloDigitos(const QString& texto);

bool ValidaCuit(const QString& cuit);
// The same on the bytes of a file line (import files are checked without decoding them).
bool ValidaCuit(const char* cuit, qsizetype largo);

// A period typed as MMYYYY: 0 valid (also empty), 2 wrong month, 3 a year before 1950 or after
// the current one.
int ValidaPeriodo(const QString& periodo);

// The checks of the period fields, the same in every window: nullopt when the text is
// acceptable, otherwise the box the window shows before the field takes the focus back.
// MMYYYY in one field: ValidaPeriodo, "Error en el mes." / "Error en el año." (critical,
// "Atención").
std::optional<CajaMensaje> RevisaPeriodo(const QString& periodo);
// A year field: four digits, "Año inválido." (critical, "Error").
std::optional<CajaMensaje> RevisaAno(const QString& ano);
// A month field: 1 to 12 (empty is 0), "Mes inválido." (critical, "Error").
std::optional<CajaMensaje> RevisaMes(const QString& mes);

// Year and month texts as year * 100 + month; 0 when either is not a number or the month is not
// 1 to 12.
int PeriodoAAAAMM(const QString& ano, const QString& mes);

// A period month * 10000 + year as "MM/YYYY"; 0 gives empty text.
QString PeriodoATexto(int periodo);

// The last day of the month after the date's month.
QDate FinMesSiguiente(const QDate& fecha);

// Days from the due date to the date, counting every month as 30 days (negative when early).
int DiasAtraso(const QDate& fecha, const QDate& vencimiento);

// A date typed as dd/mm/yyyy (blanks and mask literals around it are ignored).
std::optional<QDate> LeerFecha(const QString& texto);
// Empty (only blanks and "/") or a valid date.
bool FechaOpcional(const QString& texto);

// Key filter of amount fields: the key to insert, 0 to refuse it. "." becomes the regional
// decimal separator when that is ","; a decimal separator is refused when the text already
// has one; anything else but the digits and backspace (8) is refused, "," included.
int FiltraNumero(const QString& texto, int tecla, QChar decimal);
int FiltraNumero(const QString& texto, int tecla); // with app().SeparadorDecimal

// What an amount field may hold while it is typed: a number, or one on its way (AnalizarImporte,
// store/values/Redondeo.h), with two decimals at most.
bool ImporteParcial(const QString& texto, QChar decimal, QChar miles);

// The character a key types into an amount field whose text is `texto`, the characters from
// `desde` to `hasta` (a selection, or the cursor when equal) being replaced; a null QChar refuses
// the key. The keypad's decimal key (`tecladoNumerico`) is always the decimal separator. Where
// the decimal separator is "," and the thousands separator ".", the point of the main keyboard is
// typed as it is: beside a decimal comma it separates thousands, and alone it is the decimal
// point until a comma or a third digit says otherwise (see AnalizarImporte). Any other key goes
// through FiltraNumero. A key that would leave no amount in progress, or three decimals, is
// refused.
QChar TeclaImporte(const QString& texto, int desde, int hasta, QChar tecla, bool tecladoNumerico,
                   QChar decimal, QChar miles);

// With separator ".", the first "," becomes "." unless the text has both; otherwise unchanged.
QString NormalizaDecimal(const QString& texto, QChar separador);

// A numeric text in its plain form: regional decimal separator, no thousands separators, no
// trailing zeros ("1.234,50" -> "1234,5"); empty text when it is not a number.
QString NumeroATexto(const QString& texto);
QString NumeroATexto(const QString& texto, QChar decimal, QChar miles);

} // namespace store
