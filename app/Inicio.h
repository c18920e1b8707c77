#pragma once
// The rules of start-up that need no window: one running copy per user, where the database is
// (the settings file, the first-start question, the move into a new installation), its
// password, the open and the start-time upgrades. What needs windows is in app/ui/Inicio.h.

#include "store/core/Error.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <string>

class QLockFile;

namespace app {

// ------------------------------------------------------------ program information

inline constexpr int kVersionMayor = 1;
inline constexpr int kVersionMenor = 0;
inline constexpr int kVersionRevision = 0;
// "Versión 1.0.0."
QString TextoVersion();
QString LineaEdicion(); // the release line of the splash window
QString DireccionWeb(); // the program's web page

// The help file: program folder + "VKR-NELCA.hlp", set at start.
QString ArchivoAyuda();
void FijarArchivoAyuda(const QString& archivo);

// The status line of the splash window ("Actualizando...", "Compactando..."): start-up installs
// the receiver; without one nothing is shown.
void AvisarEstado(const QString& texto);
void FijarAvisoEstado(std::function<void(const QString&)> aviso);

// ------------------------------------------------------------ one running copy per user

struct Instancia {
    std::shared_ptr<QLockFile> bloqueo; // held while the program runs
    bool otraCopia = false;             // another copy of this user is running
};
// A lock file in the user's runtime folder. When the folder cannot be written the program runs
// without the check rather than not at all.
Instancia TomarInstancia();

// ------------------------------------------------------------ where the database is

enum class AccionUbicacion { Ninguna, Trasladar, Renombrar };
// What start-up does with the files of the database folder named in WIN.INI:
//   "VKR-NELCA.mdb" there | "VKR-Provi.mdb" there | folder = program folder | action
//   yes | no  | any | none
//   yes | yes | yes | transfer the data into the new installation's file
//   yes | yes | no  | none
//   no  | yes | yes | rename "VKR-Provi.mdb" to "VKR-NELCA.mdb"
//   no  | yes | no  | none
//   no  | no  | any | none (the open fails)
AccionUbicacion DecidirUbicacion(bool hayBase, bool hayProvi, bool esCarpetaPrograma);

// The folder named by a WIN.INI value, used only as a folder: trimmed, cleaned, without a
// trailing separator, a relative one taken from the program folder. Empty when the value is.
QString CarpetaDeIni(const QString& valor, const QString& carpetaPrograma);

// The folder of a chosen "VKR-NELCA.mdb" (the path cut before "\VKR-NELCA.MDB" in upper case);
// ErrorInicio 5 when the path does not name that file.
QString CarpetaDeArchivoElegido(const QString& ruta);

enum class Ubicacion { Seguir, Terminar };
// Sets RutaBase from WIN.INI or, the first time, from the user's answer, renaming or filling the
// database of a new installation as the table above says. Terminar: the user cancelled.
// Errors go to the caller (DbError, FileError, ErrorInicio).
Ubicacion UbicarBase();

// Qt's own Spanish texts ("qtbase_es" of Qt's translations folder) for the standard dialogs and
// buttons. False when they are not installed: those then stay in English.
bool InstalarTraduccionQt();

// Installed, each package version's "VKR-Provi.mdb" is copied once from the shared resource
// folder into the user's data folder, where the rules above treat it as a new installation.
// True when it copied. A copy that fails ends start-up through its handler.
bool PonerProviInstalado(const QString& carpetaRecursos, const QString& carpetaDatos);

// When the settings already point at an existing database file (every start but the first),
// its key is derived on a worker thread (store/db/ClaveAdelantada.h) while the splash is shown,
// so that opening it does not wait for the derivation.
void AdelantarClaveBase();

// BaseDatos is opened shared (a file that still has the old password is given the current one
// first) and the schema upgrades it lacks run (store::ActualizarEsquema).
void PrepararBase();

// An error of start-up that comes neither from the database nor from a file.
class ErrorInicio : public store::ErrorNumerado {
public:
    using ErrorNumerado::ErrorNumerado;
    int numero() const { return number(); }
    const QString& descripcion() const { return description(); }
};

// "Error " + number + line break + description: the message of the start-up error handler.
QString TextoErrorInicio(int numero, const QString& descripcion);

} // namespace app
