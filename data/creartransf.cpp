// Builds the agency's update file "TRANSF.MDB" (the ten reference tables under the names the
// agency gives them, a plain database file without password) from the .csv files of this folder.
//   vkr_creartransf <output TRANSF.MDB> <folder of the .csv files>

#include "exchange/DatosFijos.h"

#include <QString>

#include <cstdio>
#include <exception>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "uso: %s <TRANSF.MDB> <carpeta de datos>\n", argv[0]);
        return 2;
    }
    try {
        const int filas = exchange::CrearArchivoTransferencia(QString::fromLocal8Bit(argv[1]),
                                                              QString::fromLocal8Bit(argv[2]));
        std::printf("TRANSF.MDB: %zu tablas, %d filas\n", exchange::TablasFijas().size(), filas);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
