#pragma once
// How every window handles a failed step: the two classifiers of run-time errors (database
// contention, files and devices) and the retry policy built on them.

#include "store/core/Archivos.h"
#include "store/db/DbError.h"

#include <QString>

#include <exception>
#include <functional>
#include <vector>

namespace store {

class Database;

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

// Runs a rules function that hands a refused step back in its result (`error`, an
// exception_ptr to the ErrorNumerado, and `operacion`) under the same policy, again and again
// while the user chooses Retry; returns its last result.
template <class Regla>
auto ConReintentosResultado(Regla&& regla) -> decltype(regla()) {
    for (;;) {
        auto r = regla();
        if (!r.error) return r;
        try {
            std::rethrow_exception(r.error);
        } catch (const ErrorNumerado& e) {
            Resultado seguir = Resultado::Abandonado;
            if (!DecidirReintento(r.operacion, e, seguir)) return r;
        }
    }
}

// Runs `paso`; on a DbError or FileError applies the retry policy: Retry runs the step again,
// Ignore goes on, OK/Cancel/Abort/No leave; an error neither classifier knows is shown as
// "Error Nº: " + number + "\n" + description (critical icon) and leaves.
Resultado ConReintentos(const Operacion& op, const std::function<void()>& paso);

// One step of a save: its operation name (for the messages) and its work.
struct Paso {
    QString nombre;
    std::function<void()> trabajo;
};

// A save of several steps, all or nothing: the steps run in order inside one write transaction
// (BEGIN IMMEDIATE ... COMMIT) under the retry policy. When a step fails, the whole transaction
// is rolled back first, so no lock is held while the user reads the message; the message is the
// step's own (title `titulo` + " (" + step name + ")" for an unknown error). Retry runs the whole
// transaction again from its start, so every check of what was read is made again: another
// user's change meanwhile still gives 3197, and only a Retry after that message writes over it.
// Ignore skips that step from then on; any other answer leaves with nothing saved. A lock met at
// the start counts as the first step's, one met at the commit as the last step's.
// Each step must be able to run again: it works from what it reads inside the transaction and
// keeps what it learns for after the commit (Database::alConfirmar). Meant as the outermost
// transaction: inside another one it only rolls back to its savepoint.
// Hecho: committed; Ignorado: committed without an ignored step; Abandonado: nothing saved.
Resultado GrabarEnTransaccion(Database& db, const QString& titulo, const std::vector<Paso>& pasos,
                              Marcador marcador = Marcador::Titulo);

// The message of an unknown error, as the retry policy shows it.
void MostrarErrorDesconocido(const Operacion& op, int numero, const QString& descripcion);

}  // namespace store
