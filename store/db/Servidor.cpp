/*
 * Reads which engine the settings choose and opens the database accordingly. ServidorConfigurado
 * builds the server's connection data from the settings and returns nothing unless the engine is
 * the server. AbrirBaseConfigurada opens the server when it gets that data, else the encrypted
 * file, whose name and key are then left unused.
 */
#include "store/db/Servidor.h"

#include "store/db/Configuracion.h"

namespace store {

QString DescribirServidor(const DatosServidor& s) {
    // Example: host "db1", port 5432, base "vkr" and schema "norte" give
    // "servidor:db1:5432/vkr.norte"; the user name is not included either.
    QString d = QStringLiteral("servidor:%1:%2/%3").arg(s.host).arg(s.puerto).arg(s.base);
    if (!s.esquema.isEmpty()) d += QLatin1Char('.') + s.esquema;
    return d;
}

std::optional<DatosServidor> ServidorConfigurado() {
    const QString motor =
        LeerConfiguracion(QStringLiteral("BaseDeDatos/Motor"), QStringLiteral("archivo"))
            .toString()
            .trimmed()
            .toLower();
    // The value is trimmed and lowercased first, so " Servidor " and "PostgreSQL" also choose the
    // server; anything else, including a missing key, means the file.
    if (motor != QLatin1String("servidor") && motor != QLatin1String("postgresql")) return {};
    DatosServidor s;
    s.host = LeerConfiguracion(QStringLiteral("Servidor/Host"), QStringLiteral("localhost"))
                 .toString();
    s.puerto = LeerConfiguracion(QStringLiteral("Servidor/Puerto"), 5432).toInt();
    s.base = LeerConfiguracion(QStringLiteral("Servidor/Base"), QStringLiteral("vkr")).toString();
    s.usuario = LeerConfiguracion(QStringLiteral("Servidor/Usuario"), QString()).toString();
    s.archivoClaves = LeerConfiguracion(QStringLiteral("Servidor/ArchivoClaves"), QString())
                          .toString();
    s.ssl = LeerConfiguracion(QStringLiteral("Servidor/Ssl"), QStringLiteral("prefer")).toString();
    s.esquema = LeerConfiguracion(QStringLiteral("Servidor/Esquema"), QString()).toString();
    return s;
}

std::unique_ptr<Database> AbrirBaseConfigurada(const QString& archivo, const QString& clave,
                                               OpenMode mode) {
    if (const auto s = ServidorConfigurado()) return Database::openServer(*s, mode);
    return Database::open(archivo, clave, mode);
}

}  // namespace store
