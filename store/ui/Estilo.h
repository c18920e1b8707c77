#pragma once
// What the program changes in Qt's look, for every window.

namespace store {

// Selected text in the entry fields is drawn in the ordinary text colour on a light highlight.
// The selection is painted one text line high, and the accents of capitals ("Á", "É", "Ñ") reach
// above that line in the desktop fonts: drawn white, as Qt does by default, they vanished on the
// white above the highlight while the field's text was selected, which is whenever a field is
// entered. Call once, after the QApplication exists.
void InstalarEstilo();

}  // namespace store
