#pragma once
// Reading a picker's choice back from the clipboard, in the calling window's activation: when the
// clipboard text holds the block's tag, the code goes into the code field, the other lines into
// the given labels or text boxes in block order, and the clipboard is emptied. Any other
// clipboard content is left alone. Each returns whether a block was read.
//
// The fields may be QLineEdit (masked or not), QLabel, QTextEdit or QPlainTextEdit; a null
// pointer skips that item.

class QWidget;

namespace store {

bool LeeCalle(QWidget* codigo, QWidget* nombre);
bool LeeLocalidad(QWidget* codigo, QWidget* nombre, QWidget* postal, QWidget* provincia);
bool LeeProveedor(QWidget* cuit, QWidget* nombre, QWidget* domicilio);

// Drops a picker block left on the clipboard (at start and when the main window is activated),
// so no window reads a stale choice. Whatever else the user copied stays.
void LimpiarBloquesDelPortapapeles();

}  // namespace store
