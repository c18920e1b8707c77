#pragma once
// One trial of a writing operation in a folder of its own: the folder made ready, the worker that
// runs the operation, and what the next start of the program must find there afterwards,
// whatever happened to the worker (killed, out of disk, or done).

#include "Obrero.h"

#include <QTemporaryDir>

#include <memory>
#include <ostream>
#include <string>

namespace fiabilidad {

enum class Tipo { Contribuyente, Declaracion, Compactacion, Reparacion, Traslado };

const char* Nombre(Tipo t);
// Its name in test names ("Contribuyente", "Traslado", ...).
const char* Identificador(Tipo t);
template <typename Info> std::string NombreDePrueba(const Info& info) {
    return Identificador(info.param);
}
const std::vector<Tipo>& Tipos();
// How the tests print it.
inline void PrintTo(Tipo t, std::ostream* os) {
    *os << Identificador(t);
}

class Ensayo {
public:
    explicit Ensayo(Tipo tipo);
    ~Ensayo();
    QString carpeta() const { return dir_.path(); }
    // The worker, with its own temporary folder and these variables; `veces` saves for the two
    // save operations (the others run once).
    std::unique_ptr<Obrero> lanzar(int veces, const QMap<QString, QString>& entorno = {});
    // The next start of the program on the folder, then everything that must hold: the file
    // opens and is sound, every save reported done is there, nothing is there half, no working
    // file is left behind. Empty when all holds, otherwise one line per fault. `estado` tells
    // what the worker left: "hecha", "rehecha" (the next start or the user ran it again, as the
    // program lets them), and for a save the process died in "grabada" or "sin grabar".
    QStringList revisar(Obrero& obrero, QString* estado = nullptr);

private:
    Tipo tipo_;
    QTemporaryDir dir_;
};

// Tuning of the kill moments: how long one run of the operation lasts, in ms.
qint64 Duracion(Tipo t);

} // namespace fiabilidad
