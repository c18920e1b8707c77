#pragma once
// What the start-up tests share: a program folder, another folder, WIN.INI and a runtime folder
// of their own; a user's database as an older release wrote it; the real program started as a
// second process.

#include "store/db/Database.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace prueba {

class Carpetas {
public:
    Carpetas();  // points VKR_WININI and XDG_RUNTIME_DIR at its own files
    ~Carpetas(); // puts them back and clears the shared state

    QString programa() const; // program folder, without a trailing separator
    QString otra() const;     // another folder for the database
    QString enPrograma(const QString& nombre) const;
    QString enOtra(const QString& nombre) const;
    QString winIni() const;
    QString runtime() const;

    // WIN.INI with "Path" set to `carpeta` (nothing when empty).
    void fijarPath(const QString& carpeta) const;
    // The whole text of WIN.INI; null when there is no file.
    QString textoIni() const;
    // The files of a folder, sorted, without the data layer's "-lock" companions.
    static QStringList archivos(const QString& carpeta);

    // The program itself, copied into the program folder (its folder is where it runs from).
    QString copiarPrograma() const;
    // Environment for the program started as a process.
    QProcessEnvironment entorno() const;

private:
    QTemporaryDir dir_;
    QByteArray winIniAnterior_, runtimeAnterior_;
};

// A user's database of an older release, encrypted with the old password.
struct BaseVieja {
    bool conRecargo = true;     // 4613Bol still has nRecargo and nGastoAdm (between columns)
    bool conUltRet = false;     // the table UltRet exists
    bool conOpcionales = false; // 4613Det, 4613PagCta, InicioActiv, ContSocio... exist
    int contribuyentes = 5;     // rows of 4613Con: the first three own ("D"), the rest "I"
    int retencionesExtra = 0;   // more retentions of the first agent
};
void CrearBaseVieja(const QString& ruta, const BaseVieja& opciones, const QString& clave);

// The retentions of the old database: (agent, office, nRet).
struct Retencion {
    double cuit;
    int dependencia;
    qint64 nRet;
};
QList<Retencion> RetencionesViejas(const BaseVieja& opciones);

// Checks that `db` holds every row of an old database made with `opciones` after the transfer.
void VerificarTraslado(store::Database& db, const BaseVieja& opciones);

// The count of rows of a table.
int Filas(store::Database& db, const QString& tabla);

// The SHA-256 of a file.
QByteArray Huella(const QString& archivo);

} // namespace prueba
