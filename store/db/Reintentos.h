#pragma once
// How every window handles a failed step: the two classifiers of run-time errors (database
// contention, files and devices) and the retry policy built on them.

#include "store/core/Archivos.h"
#include "store/db/DbError.h"

#include <QString>

#include <functional>

namespace store {

// Shows the contention message for the error and returns the button pressed; 0 for an error
// it does not know (no message).
int ErrorMultiusuario(const DbError& e);
// Shows the disk message for a file or device error and returns the button pressed; 21 for an
// error it does not know (no message).
int ErrorArchivo(const FileError& e);

enum class Resultado {
    Hecho,       // the step ran to the end (perhaps after retries)
    Ignorado,    // the user chose Ignore: the caller goes on with the next step
    Abandonado,  // the user left, or an unknown error was shown: the caller leaves the operation
};

// Where the operation's name goes in the message of an unknown error.
enum class Marcador {
    Titulo,  // title "<caption> (<operation>)"
    Texto,   // last line "«<operation>»", title the caption
};

struct Operacion {
    QString titulo;     // the window caption (or the program title)
    QString nombre;     // "Actualizar", "Imprimir", ...
    Marcador marcador = Marcador::Titulo;
};

// The retry policy for one error already caught, as ConReintentos applies it: shows the message
// and returns true when the user chose to run the step again; otherwise `resultado` says
// whether the caller goes on (Ignorado) or leaves (Abandonado). For a step that is not run
// through ConReintentos (a rules function that hands its error back in its result).
bool DecidirReintento(const Operacion& op, const ErrorNumerado& e, Resultado& resultado);

// Runs `paso`; on a DbError or FileError applies the retry policy: Retry runs the step again,
// Ignore goes on, OK/Cancel/Abort/No leave; an error neither classifier knows is shown as
// "Error Nº: " + number + "\n" + description (critical icon) and leaves.
Resultado ConReintentos(const Operacion& op, const std::function<void()>& paso);

// The message of an unknown error, as the retry policy shows it.
void MostrarErrorDesconocido(const Operacion& op, int numero, const QString& descripcion);

}  // namespace store
