// Rows per second inserting 100,000 retention rows in one transaction: through the database
// layer (Statement with QVariant binding) and through the bare SQLite C API with prepared
// statements, on the same kind of encrypted file. Runs alternate so that machine load hits both.
//   insercion [rows] [runs]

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
#include <vector>

namespace {

// Thirteen placeholders; both paths use this text, so they fill the same columns.
const char* kInsert =
    "INSERT INTO \"4613Reten\" (nCuit, nCodDpcia, nRet, FecRet, nCuit3, cRazSoc, cDomicilio, "
    "nCodConcepto, nValor, nImpuesto, nAdicional, cCodComp, nOrdenPago) "
    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)";

// The database is opened outside the timed span; the clock covers begin, prepare, every row and
// commit. With variantes each row goes as a QVariant list through bindAll, otherwise as typed
// arguments to bindValues, so the two binding styles are measured apart.
double porCapa(const QString& path, int filas, bool variantes) {
    auto db = store::Database::open(path, store::ClaveBasePorDefecto());
    const auto t0 = std::chrono::steady_clock::now();
    store::Transaction t(*db);
    store::Statement st = db->prepare(QString::fromLatin1(kInsert));
    const QDate fecha(2024, 3, 15);
    const QString razon = QStringLiteral("PROVEEDOR S.R.L."), domicilio = QStringLiteral("San Martín 1234"),
                  blanco = QStringLiteral(" "), orden = QStringLiteral("  00000");
    for (int i = 0; i < filas; ++i) {
        st.reset();
        if (variantes)
            st.bindAll({30712345678.0, 1, 1000000 + i, fecha, 20123456786.0 + i, razon, domicilio,
                        11, 1000.0 + i, 30.0, 3.0, blanco, orden});
        else
            st.bindValues(30712345678.0, 1, 1000000 + i, fecha, 20123456786.0 + i, razon,
                          domicilio, 11, 1000.0 + i, 30.0, 3.0, blanco, orden);
        st.run();
    }
    t.commit();
    const auto t1 = std::chrono::steady_clock::now();
    return filas / std::chrono::duration<double>(t1 - t0).count();
}

// The key is set and a first read of sqlite_master made before the clock starts, so the key's use
// is not timed. The clock stops after COMMIT and before close.
double porApi(const QString& path, int filas) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const QByteArray key = store::ClaveBasePorDefecto().toUtf8();
    sqlite3_key(db, key.constData(), int(key.size()));
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &st, nullptr);
    for (int i = 0; i < filas; ++i) {
        sqlite3_reset(st);
        sqlite3_bind_double(st, 1, 30712345678.0);
        sqlite3_bind_int64(st, 2, 1);
        sqlite3_bind_int64(st, 3, 1000000 + i);
        sqlite3_bind_text(st, 4, "2024-03-15", -1, SQLITE_STATIC);
        sqlite3_bind_double(st, 5, 20123456786.0 + i);
        sqlite3_bind_text(st, 6, "PROVEEDOR S.R.L.", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 7, "San Mart\xc3\xadn 1234", -1, SQLITE_STATIC);
        sqlite3_bind_int64(st, 8, 11);
        sqlite3_bind_double(st, 9, 1000.0 + i);
        sqlite3_bind_double(st, 10, 30.0);
        sqlite3_bind_double(st, 11, 3.0);
        sqlite3_bind_text(st, 12, " ", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 13, "  00000", -1, SQLITE_STATIC);
        // A failing step is printed; the loop goes on, and the row still counts in the rate.
        if (sqlite3_step(st) != SQLITE_DONE) std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const auto t1 = std::chrono::steady_clock::now();
    sqlite3_close(db);
    return filas / std::chrono::duration<double>(t1 - t0).count();
}

QString baseNueva(const QTemporaryDir& dir, const QString& nombre) {
    const QString path = dir.filePath(nombre);
    // A file left by an earlier run is removed, so each measurement gets a newly created database
    // holding only the schema.
    QFile::remove(path);
    auto db = store::Database::create(path, store::ClaveBasePorDefecto());
    store::CrearEsquema(*db);
    return path;
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Returns element size/2 after sorting: the middle for odd counts, such as index 3 with the
    // default 7 runs, and the upper of the two middles for even counts.
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    // Rows and runs come from the first two arguments, 100000 and 7 by default; atoi turns a
    // non-number into 0.
    const int filas = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int corridas = argc > 2 ? std::atoi(argv[2]) : 7;
    QTemporaryDir dir;
    std::vector<double> capa, variantes, api;
    // The three paths run in turn within each run, each on its own fresh file, so changes in
    // machine load touch all three.
    for (int i = 0; i < corridas; ++i) {
        api.push_back(porApi(baseNueva(dir, QStringLiteral("api.mdb")), filas));
        capa.push_back(porCapa(baseNueva(dir, QStringLiteral("capa.mdb")), filas, false));
        variantes.push_back(porCapa(baseNueva(dir, QStringLiteral("var.mdb")), filas, true));
    }
    const double c = mediana(capa), v = mediana(variantes), a = mediana(api);
    std::printf("%d filas, mediana de %d corridas\n", filas, corridas);
    std::printf("  API C directa            : %10.0f filas/s\n", a);
    // The cost is how much faster the C API was, in percent: a = 200000 against c = 160000 gives
    // 25.0 %.
    std::printf("  capa, valores tipados    : %10.0f filas/s  (costo %.1f %%)\n", c,
                (a / c - 1.0) * 100.0);
    std::printf("  capa, lista de QVariant  : %10.0f filas/s  (costo %.1f %%)\n", v,
                (a / v - 1.0) * 100.0);
    return 0;
}
