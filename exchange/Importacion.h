#pragma once
// Import of retention and perception files ("Ret*.txt", "Per*.txt") chosen in the main window.

#include <QStringList>

namespace exchange {

// Imports the files, in the order given (full paths).
void ImportarArchivos(const QStringList& rutas);

}  // namespace exchange
