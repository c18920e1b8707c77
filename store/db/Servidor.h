#pragma once
// The database server as the second engine: where it is, and how the program chooses it.
// The settings file says which engine the program uses:
//   [BaseDeDatos] Motor=archivo (the encrypted file, the default) or Motor=servidor
//   [Servidor] Host, Puerto (5432), Base, Usuario, ArchivoClaves, Ssl (prefer), Esquema (several
//   installations may share one database, each in a schema of its own)
// The password is never a setting: it comes from the server's standard password file
// (~/.pgpass, or ArchivoClaves, a file in the same format readable only by its owner).

#include "store/db/Database.h"

#include <QString>

#include <memory>
#include <optional>

namespace store {

struct DatosServidor {
    QString host;          // a name, an address, or a folder holding the server's socket
    int puerto = 5432;
    QString base;
    QString usuario;
    QString archivoClaves; // empty: the client library's default password file
    QString ssl = QStringLiteral("prefer");
    QString esquema;       // empty: the server's default; tests give each database its own
};

// "servidor:<host>:<puerto>/<base>" (never the password).
QString DescribirServidor(const DatosServidor& servidor);

// The server of the settings file, when the settings choose it.
std::optional<DatosServidor> ServidorConfigurado();

// Opens the program's database: the server when the settings choose it, else the file.
std::unique_ptr<Database> AbrirBaseConfigurada(const QString& archivo, const QString& clave,
                                               OpenMode mode = OpenMode::Shared);

namespace motor {
// Throws DbError 3024 when the schema of the settings (or any schema at all) is missing.
std::unique_ptr<Conexion> ConectarServidor(const DatosServidor& servidor, OpenMode mode,
                                           int esperaMs);
}  // namespace motor

// Creates the schema the settings name, when it is missing (the role needs the right to).
void CrearEsquemaServidor(const DatosServidor& servidor);

}  // namespace store
