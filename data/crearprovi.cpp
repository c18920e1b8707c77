// Builds the empty database of a new installation: the schema plus the agency's reference data,
// encrypted with the default database password.
//   vkr_crearprovi <output VKR-Provi.mdb> <folder of the .csv files>

#include "store/db/Configuracion.h"
#include "store/db/Database.h"
#include "store/db/Esquema.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "uso: %s <VKR-Provi.mdb> <carpeta de datos>\n", argv[0]);
        return 2;
    }
    const QString destino = QString::fromLocal8Bit(argv[1]);
    const QString datos = QString::fromLocal8Bit(argv[2]);
    const QString temporal = destino + QStringLiteral(".nuevo");
    QFile::remove(temporal);
    QFile::remove(temporal + QStringLiteral("-lock"));
    try {
        {
            auto db = store::Database::create(temporal, store::ClaveBasePorDefecto());
            store::CrearEsquema(*db);
            const int filas = store::CargarDatosSemilla(*db, datos);
            std::printf("VKR-Provi.mdb: %lld tablas, %d filas de datos\n",
                        static_cast<long long>(db->tablas().size()), filas);
        }
        QFile::remove(temporal + QStringLiteral("-lock"));
        QFile::remove(destino);
        if (!QFile::rename(temporal, destino)) {
            std::fprintf(stderr, "no se pudo escribir %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        QFile::remove(temporal);
        return 1;
    }
    return 0;
}
