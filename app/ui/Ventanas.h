#pragma once
// The task windows the main window's menu opens, found by name ("frmp110", "frmP140", ...).
// Each window adds one line to the table in Ventanas.cpp; a menu command whose window is not
// registered tells so in the status bar and opens nothing.

#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace app {

// Builds the window (its load: fields, data) with the main window as parent; the caller shows
// it modally and deletes it.
using FabricaVentana = std::function<QDialog*(QWidget* padre)>;

// Names compare without regard to case. Registering a name again replaces its factory.
void RegistrarVentana(const QString& nombre, FabricaVentana fabrica);
void QuitarVentana(const QString& nombre);
// Empty when the window is not registered.
FabricaVentana FabricaDe(const QString& nombre);

}  // namespace app
