#pragma once
// The main window's "Importar Retenciones" command: runs the import of the chosen files with the
// hourglass, the status-bar texts and, for long files, a progress window; shows the run's boxes
// and opens "Resultados.log" in the desktop's text viewer at the end.

#include <QString>
#include <QStringList>

#include <functional>

namespace exchange {

void ImportarArchivos(const QStringList& rutas);

// Opens the log for the user; tests put their own in place (nullptr: the desktop's viewer).
using VisorTexto = std::function<void(const QString& ruta)>;
void FijarVisorTexto(VisorTexto visor);

}  // namespace exchange
