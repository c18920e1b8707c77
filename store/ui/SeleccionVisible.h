#pragma once
// Accented capitals in text fields that have a selection.
//
// A text field paints its line of text clipped to the line's height whenever part of it is
// selected, and with the usual fonts the accent of "Á", "É", "Ñ"... rises above that height: the
// accents vanish as soon as a field's text is selected (which is what Tab into a field does). Once
// installed, every text field of the program paints that strip above its line itself: the accents
// in the text's colours and the selection's highlight raised to cover them.

class QLineEdit;
class QPainter;

namespace store {

// For every text field of the program (once per process).
void InstalarSeleccionVisible();

// Paints the strip above the text line of a field that has a selection; called after the field
// painted itself. Does nothing when the field's glyphs stay within the line.
void PintarSobreLinea(QLineEdit* campo, QPainter& p);

}  // namespace store
