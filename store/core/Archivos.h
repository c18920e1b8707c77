#pragma once
// Files and folders. The program's file names were born where names ignore case: files are
// looked up without regard to case and written with the spelling the program uses.

#include "store/core/Error.h"

#include <QString>
#include <QStringList>

namespace store {

// A file or device error, numbered as the disk-error messages expect (54 to 76).
class FileError : public ErrorNumerado {
public:
    FileError(int number, QString description) : ErrorNumerado(number, std::move(description)) {}

    // From an operating-system error code (errno) met while working on `path`.
    static FileError fromErrno(int code, const QString& path);
};

// Joins folder and name with the platform's separator, adding none when the folder ends in one.
QString RutaEn(const QString& carpeta, const QString& nombre);
// The folder with exactly one trailing separator.
QString ConSeparador(const QString& carpeta);

// The path of the file in `carpeta` whose name equals `nombre` without regard to case
// (the exact spelling is preferred); empty when there is none.
QString BuscarArchivo(const QString& carpeta, const QString& nombre);
// Files of `carpeta` matching a wildcard pattern ("Ret*.txt"), without regard to case, sorted.
QStringList BuscarArchivos(const QString& carpeta, const QString& patron);
// Yes when at least one file matches the path or pattern ("C:/datos/Ret*.txt").
bool ExisteArchivo(const QString& rutaOPatron);

QString DirectorioTemporal();  // with a trailing separator
// A new, unique, empty file in `carpeta` whose name starts with the first three letters of
// `prefijo`; throws FileError when it cannot be made.
QString ArchivoTemporal(const QString& carpeta, const QString& prefijo);
// Free bytes for this user on the volume that holds `raiz` (a folder or a file); -1 when the
// system cannot tell (a missing folder), never 0 for that: 0 means a full disk.
qint64 EspacioLibre(const QString& raiz);

// Same folder? Folder comparisons ignore letter case and trailing separators.
bool MismaCarpeta(const QString& a, const QString& b);

}  // namespace store
