#pragma once
// What a stopped tool leaves behind. The working files and folders registered here are removed
// when SIGTERM, SIGINT, SIGHUP or SIGPIPE ends the tool (it then ends by that same signal, so
// whoever started it sees how it ended). SIGKILL cannot be caught: the next run removes what a
// killed one left (SalidaAtomica::QuitarRestos, QuitarCarpetasAbandonadas).

#include <QString>

namespace cli {

// A working file, removed on those signals.
void QuitarAlTerminar(const QString& archivo);
// A folder of files (no subfolders), emptied and removed on those signals.
void QuitarCarpetaAlTerminar(const QString& carpeta);
// The path was dealt with: the signals leave it alone.
void OlvidarAlTerminar(const QString& ruta);

// The prefix of the tool's print folders in the temporary folder: prefix + pid + "-XXXXXX".
QString PrefijoCarpetaImpresion();
// Removes the print folders of this user whose process no longer runs; returns how many went.
int QuitarCarpetasAbandonadas();

} // namespace cli
