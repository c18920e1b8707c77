// Rows per second writing an agent's month of retentions to the file for the agency and to
// the export, side by side with a bare select-and-write of the same rows through the SQLite C
// API on the same encrypted file. The program's runs include what the bare one leaves out:
// Windows-1252 texts, the temporary file synced to the disk and renamed into place, and (the
// agency file) the whole file read back and checked. The same rows are then copied to a database
// server of its own (fsync on) and the program's runs repeated there.
//   archivos [rows] [runs]

#include "ServidorBench.h"

#include "exchange/ArchivoAgencia.h"
#include "exchange/Exportacion.h"
#include "store/db/Configuracion.h"
#include "store/db/Database.h"
#include "store/db/Esquema.h"

#include <sqlcipher/sqlite3.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// Agent key of every seeded row; Marzo() and Api() filter on it, so every seeded row belongs to
// the one selection.
constexpr double kAgente = 20123456786.0;

// Selection shared by every run: this agent, branch 1, March 2024, from the 1st to the 31st.
exchange::Seleccion Marzo() {
    return {kAgente, 1, 2024, 3, {QDate(2024, 3, 1), QDate(2024, 3, 31)}};
}

// Fills a new encrypted file with `filas` retentions in one transaction, reusing one prepared
// statement for every row.
void Sembrar(const QString& path, int filas) {
    auto db = store::Database::create(path, store::ClaveBasePorDefecto());
    store::CrearEsquema(*db);
    store::Transaction t(*db);
    store::Statement st = db->prepare(QStringLiteral(
        "INSERT INTO \"4613Reten\" (nCuit, nCodDpcia, nRet, FecRet, nCuit3, cRazSoc, cDomicilio, "
        "nCodConcepto, nValor, nCantUnit, nCodProd, nImpuesto, nAdicional, cCodComp, nOrdenPago, "
        "nCodAgru) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    const QString razon = QStringLiteral("PROVEEDOR MUÑOZ S.R.L."),
                  domicilio = QStringLiteral("San Martín 1234"), marca = QStringLiteral("C"),
                  orden = QStringLiteral("1234");
    for (int i = 0; i < filas; ++i) {
        st.reset();
        const double valor = 1000.0 + (i % 100000) * 0.01;
        // nRet skips numbers ending in 000000: i=0 gives 1000001, i=999998 gives 1999999 and
        // i=999999 gives 2000001. Dates cycle through March 1 to 28, so every row falls inside
        // Marzo(). valor runs from 1000.00 to 1999.99, and for 1000.00 the two amounts come out as
        // 25 and 2.5.
        st.bindValues(kAgente, 1, qint64(1 + i / 999999) * 1000000 + 1 + i % 999999,
                      QDate(2024, 3, 1 + i % 28), 30712345671.0, razon, domicilio, 1, valor, 2.5,
                      0, std::round(valor * 2.5) / 100, std::round(valor * 0.25) / 100, marca,
                      orden, 0);
        st.run();
    }
    t.commit();
}

using Reloj = std::chrono::steady_clock;

// Declared ahead because the path overload below calls it.
double Programa(store::Database& base, const QString& carpeta, bool exportar, int filas);

double Programa(const QString& base, const QString& carpeta, bool exportar, int filas) {
    // The file is opened and keyed before the clock starts, so only the generation is timed.
    auto db = store::Database::open(base, store::ClaveBasePorDefecto());
    return Programa(*db, carpeta, exportar, filas);
}

double Programa(store::Database& base, const QString& carpeta, bool exportar, int filas) {
    store::Database* db = &base;
    const auto t0 = Reloj::now();
    QString ruta;
    if (exportar) {
        exchange::Exportacion g(Marzo(), store::clsRound(2));
        ruta = exchange::GenerarArchivo(g, *db, carpeta);
    } else {
        exchange::ArchivoAgencia g(Marzo());
        ruta = exchange::GenerarArchivo(g, *db, carpeta);
    }
    const double s = std::chrono::duration<double>(Reloj::now() - t0).count();
    // The file is removed after the time is taken, so deleting it is not counted and repeated runs
    // do not pile up files.
    QFile::remove(ruta);
    // The rate uses the seeded row count, not the number of lines the generator wrote.
    return filas / s;
}

// The same SELECT, each line printed with snprintf and written with stdio; `sincronizar` adds
// the fsync that a file handed to the agency needs.
double Api(const QString& base, const QString& carpeta, bool exportar, bool sincronizar, int filas) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(base.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const QByteArray key = store::ClaveBasePorDefecto().toUtf8();
    sqlite3_key(db, key.constData(), int(key.size()));
    // A first read before t0 keeps the cost of applying the key out of the timed part.
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    const auto t0 = Reloj::now();
    const char* sql =
        exportar ? "SELECT nCuit, nRet, nCuit3, cRazSoc, cDomicilio, FecRet, nImpuesto, nAdicional, "
                   "nCodConcepto, nValor, nCantUnit, nCodProd, nCodDpcia, nOrdenPago FROM "
                   "\"4613Reten\" WHERE nCuit = ? AND nCodDpcia = ? AND FecRet BETWEEN ? AND ? "
                   "ORDER BY nRet"
                 : "SELECT nCuit, nRet, nCuit3, FecRet, nValor, nImpuesto, nAdicional, "
                   "nCodConcepto, cCodComp, nCantUnit, nCodAgru, nCodProd, nCodDpcia FROM "
                   "\"4613Reten\" WHERE nCuit = ? AND nCodDpcia = ? AND FecRet BETWEEN ? AND ? "
                   "AND (cCodComp <> 'A' OR cCodComp IS NULL) ORDER BY nRet";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    sqlite3_bind_double(st, 1, kAgente);
    sqlite3_bind_int(st, 2, 1);
    // The date bounds are bound as static texts, so SQLite reads them in place without copying.
    sqlite3_bind_text(st, 3, "2024-03-01", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 4, "2024-03-31", -1, SQLITE_STATIC);
    const QByteArray ruta = (carpeta + QStringLiteral("/api.txt")).toLocal8Bit();
    FILE* f = std::fopen(ruta.constData(), "wb");
    char l[512];
    // c gives an amount in cents and n a whole number, both rounded: 1234.56 gives c=123456, which
    // the agency line splits as 1234 and 56.
    auto c = [&](int i) { return (long long)std::llround(sqlite3_column_double(st, i) * 100); };
    auto n = [&](int i) { return (long long)std::llround(sqlite3_column_double(st, i)); };
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Offsets 5 and 8 take the month and the day from a 'YYYY-MM-DD' text.
        const char* fecha = reinterpret_cast<const char*>(sqlite3_column_text(st, exportar ? 5 : 3));
        int k;
        if (exportar) {
            // The fixed widths add up to 165 bytes before the CRLF. The date is written as day,
            // month, year, and the amount field is tax plus additional, in cents.
            k = std::snprintf(l, sizeof l,
                              "%011lld%08lld%011lld%-30.30s%-50.50s%.2s%.2s%.4s%011lld%02lld%011lld"
                              "%011lld%03lld%02lld%7s\r\n",
                              n(0), n(1), n(2), sqlite3_column_text(st, 3),
                              sqlite3_column_text(st, 4), fecha + 8, fecha + 5, fecha,
                              (long long)std::llround((sqlite3_column_double(st, 6) +
                                                       sqlite3_column_double(st, 7)) * 100),
                              n(8), c(9), c(10), n(11), n(12), sqlite3_column_text(st, 13));
        } else {
            // The widths add up to 106 bytes before the CRLF. The date is written as year, month,
            // day, and each amount as 9 digits of units and 2 of cents.
            k = std::snprintf(l, sizeof l,
                              "%06d%011lld%08lld%011lld        %.4s%.2s%.2s%09lld%02lld%09lld%02lld"
                              "%09lld%02lld%02lld%.1s%09lld%02lld%02lld%03lld%02lld\r\n",
                              32024, n(0), n(1), n(2), fecha, fecha + 5, fecha + 8, c(4) / 100,
                              c(4) % 100, c(5) / 100, c(5) % 100, c(6) / 100, c(6) % 100, n(7),
                              sqlite3_column_text(st, 8), c(9) / 100, c(9) % 100, n(10), n(11),
                              n(12));
        }
        std::fwrite(l, 1, std::size_t(k), f);
    }
    // The stdio buffer is flushed first, so the descriptor that fsync syncs already holds every
    // line.
    std::fflush(f);
    if (sincronizar) ::fsync(fileno(f));
    std::fclose(f);
    sqlite3_finalize(st);
    const double s = std::chrono::duration<double>(Reloj::now() - t0).count();
    sqlite3_close(db);
    QFile::remove(QString::fromLocal8Bit(ruta));
    return filas / s;
}

// Sorts a copy and returns the middle value, the upper one of the two for an even count; it needs
// at least one value.
double Mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    const int filas = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int corridas = argc > 2 ? std::atoi(argv[2]) : 5;
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("VKR-NELCA.mdb"));
    Sembrar(base, filas);
    std::printf("%d retenciones de un agente y un mes, mediana de %d corridas\n", filas, corridas);
    for (const bool exportar : {false, true}) {
        std::vector<double> programa, api, apiSync;
        // The three kinds of run alternate within each round, so any drift in disk or cache state
        // over time falls on all three alike.
        for (int i = 0; i < corridas; ++i) {
            api.push_back(Api(base, dir.path(), exportar, false, filas));
            apiSync.push_back(Api(base, dir.path(), exportar, true, filas));
            programa.push_back(Programa(base, dir.path(), exportar, filas));
        }
        const double p = Mediana(programa), a = Mediana(api), s = Mediana(apiSync);
        std::printf("%s\n", exportar ? "Exportación (165 bytes por línea)"
                                     : "Archivo para el organismo (106 bytes por línea)");
        std::printf("  API C, select + snprintf + fwrite : %10.0f filas/s\n", a);
        std::printf("  lo mismo + fsync                  : %10.0f filas/s\n", s);
        // The program's rate as a percentage of each bare rate: 500000 against 1000000 prints 50
        // %.
        std::printf("  programa                          : %10.0f filas/s  (%.0f %% de la API, "
                    "%.0f %% con fsync)\n",
                    p, 100.0 * p / a, 100.0 * p / s);
        std::fflush(stdout);
    }

    // Durable by default, so the server figures below include fsync.
    bench::ServidorBench servidor;
    if (!servidor.motivo.isEmpty()) {
        std::printf("Servidor: %s\n", qPrintable(servidor.motivo));
        // Without a server, the file figures already printed stand and the exit code is still 0.
        return 0;
    }
    std::unique_ptr<store::Database> db;
    {
        // The source file connection lives only in this block; the timed copy covers creating the
        // schema and copying every table.
        auto origen = store::Database::open(base, store::ClaveBasePorDefecto());
        const auto t0 = Reloj::now();
        db = store::Database::openServer(servidor.nuevaBase(QStringLiteral("archivos"), *origen));
        std::printf("Servidor (fsync activo): %d filas copiadas en %.1f s\n", filas,
                    std::chrono::duration<double>(Reloj::now() - t0).count());
    }
    for (const bool exportar : {false, true}) {
        std::vector<double> programa;
        // The same generators now read from the server schema; the rate still counts the seeded
        // rows.
        for (int i = 0; i < corridas; ++i) programa.push_back(Programa(*db, dir.path(), exportar, filas));
        std::printf("  %s en el servidor : %10.0f filas/s\n",
                    exportar ? "exportación           " : "archivo para organismo", Mediana(programa));
    }
    return 0;
}
