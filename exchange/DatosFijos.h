#pragma once
// The update of the agency's reference data from "TRANSF.MDB": ten tables, each replaced whole
// by the update file's rows, copied by column position. Each table is replaced inside one
// transaction, so a table that fails keeps the rows it had.

#include "store/db/Database.h"

#include <QString>

#include <functional>
#include <vector>

namespace exchange {

struct TablaFija {
    QString origen;   // in the update file
    QString destino;  // in the program's database
    int numero;       // 1 to 10: the progress reached when the table is done
};

// In the order they are processed. The update file's taxes ("Impuestos") fill the table the
// rest of the program reads, "Impuesto".
const std::vector<TablaFija>& TablasFijas();

// "4613Loca" -> "3852Loca": tables with a numeric prefix carry the agency's prefix in the file.
QString NombreOrigen(const QString& tabla);

// The update file in a folder: folder + separator (none when it ends in one) + "TRANSF.MDB".
QString RutaTransf(const QString& carpeta);

// Asks the update file's connection whether it holds the table (without regard to case).
bool HayTabla(store::Database& transf, const QString& tabla);

// Replaces the program's table with the source table's rows, column by column position, in one
// transaction; returns the rows copied. A failure rolls the table back and is thrown with the
// table's name at the end of its description.
int ProcesoMDB(store::Database& base, store::Database& transf, const TablaFija& tabla);

// What became of one table of the update file.
struct ResultadoTabla {
    const TablaFija* tabla = nullptr;
    enum Estado {
        Copiada,     // replaced by the file's rows
        Abandonada,  // another station held it and the retry was given up: it keeps its rows
        Fallida,     // any other error (shown as "Error Nº"): it keeps its rows
    } estado = Copiada;
    int filas = 0;  // rows copied
    int numero = 0; // the database error of a table that was not copied
    QString descripcion;
};

// The update, as the window "Importación de datos." and the command-line tool run it: each of
// the ten tables the file holds (HayTabla) is replaced with ProcesoMDB. Contention on a table
// shows its retry box (Retry copies the table again); any other error shows "Error Nº: " with
// the title `caption` + " (ProcesoMDB)". A table that fails does not stop the update. `avance`
// is called after each table the file holds; `ocupado(false)` before a box waits for the user,
// `ocupado(true)` after it. Tables the file lacks are not in the result.
std::vector<ResultadoTabla> ActualizarDatosFijos(
    store::Database& base, store::Database& transf, const QString& caption,
    const std::function<void(const ResultadoTabla&)>& avance = {},
    const std::function<void(bool)>& ocupado = {});

// Builds an update file (a plain database of our engine, no password) from the reference data
// of `carpetaDatos` ("<tabla>.csv" as for a new installation). Returns the rows written.
int CrearArchivoTransferencia(const QString& ruta, const QString& carpetaDatos);

}  // namespace exchange
