#pragma once
// The one exception type of the data layer. It carries the error number the program's messages
// know (3260 locked, 3197 changed by another user, 3022 duplicate key, ...) and, for anything
// else, the engine's own code and text.

#include "store/core/Error.h"

#include <QString>

namespace store {

namespace err {
// Numbers the program's messages and retry policy work with.
constexpr int RegistroBloqueado = 3260;    // record locked, cannot save
constexpr int BloqueadoPorOtro = 3186;     // cannot update, locked by another user
constexpr int CambiadoPorOtro = 3197;      // data changed by another user since it was read
constexpr int ClaveDuplicada = 3022;       // duplicate key
constexpr int RegistroEliminado = 3167;    // record already deleted
constexpr int ArchivoDanado = 3049;        // damaged database file
constexpr int ElementoNoEncontrado = 3265; // item not found in the collection
constexpr int CampoExiste = 3380;          // field already exists
constexpr int CampoNoExiste = 3381;        // no such field
constexpr int ArchivoEnUso = 3045;         // file already in use (opened exclusively elsewhere)
constexpr int SinBloqueo = 3051;           // the file's lock cannot be taken (no permission)
constexpr int NoEsBaseDatos = 3343;        // not a database, or a wrong password
constexpr int ArchivoNoEncontrado = 3024;  // database file not found
constexpr int TablaNoEncontrada = 3078;    // no such table or query
constexpr int ExpresionBetween = 60000;    // a period text that cannot become a date range
}  // namespace err

class DbError : public ErrorNumerado {
public:
    DbError(int number, QString description, int engineCode = 0)
        : ErrorNumerado(number, std::move(description)), engineCode_(engineCode) {}

    // The engine's own (extended) result code, 0 when the error did not come from the engine.
    int engineCode() const { return engineCode_; }

private:
    int engineCode_;
};

}  // namespace store
