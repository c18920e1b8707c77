// Importing valid retention lines in mode 1 ("Bancos"): lines per second and peak memory (RSS),
// beside raw prepared inserts of the same rows into the same kind of encrypted file through the
// bare SQLite C API. Each size runs on fresh copies of the installation database. The machine
// may be shared: each side runs `corridas` times, alternating, and its best run is shown, with
// its CPU seconds (their ratio is the steadier one on a busy machine). With --servidor the same
// files are also imported into a database server of its own (fsync on; --sin-fsync: off),
// printed beside the file's figures.
//   importacion [-c corridas] [--servidor] [--sin-fsync] [lines...]
//   (default: 1 run; 100000 1000000 lines)

#include "ServidorBench.h"

#include "exchange/Importacion.h"
#include "store/db/Configuracion.h"
#include "store/db/Database.h"
#include "store/values/Redondeo.h"

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

namespace {

using Reloj = std::chrono::steady_clock;

// Returns the CPU time of the whole process, user and system, from CLOCK_PROCESS_CPUTIME_ID; main
// keeps the lowest value across runs.
double SegundosCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Appends a check digit to ten digits: each digit times its weight, summed, taken modulo 11, and
// the digit is 11 minus that remainder, or 0 when it is 0. For "3071234567" the sum is 142, the
// remainder 10 and the digit 1, giving "30712345671"; for "2012345678" the sum is 148, the
// remainder 5 and the digit 6.
QByteArray Cuit(const char* diez) {
    static const int pesos[10] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
    int suma = 0;
    for (int i = 0; i < 10; ++i) suma += (diez[i] - '0') * pesos[i];
    const int resto = suma % 11;
    return QByteArray(diez) + char('0' + (resto == 0 ? 0 : 11 - resto));
}
const QByteArray kAgente = Cuit("3071234567");
const QByteArray kSujeto = Cuit("2012345678");

// Peak resident memory since the last reset, in MiB.
double PicoMiB() {
    // The VmHWM line gives the value in kB after its six-character label, so it is divided by
    // 1024. The result is 0 when the line is not found.
    std::ifstream f("/proc/self/status");
    std::string linea;
    while (std::getline(f, linea))
        if (linea.rfind("VmHWM:", 0) == 0) return std::stod(linea.substr(6)) / 1024.0;
    return 0;
}
void ReiniciarPico() {
    // On Linux, writing 5 to clear_refs resets the peak resident set to the current one, so each
    // timed part reports its own peak and not the whole process's.
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}

struct Fila {
    int sucursal, numero;
    qint64 base;
};
// Row i goes to branch i / 500000 with number i % 500000 + 1, so numbers run from 1 to 500000
// within each branch and no pair repeats. The base cycles from 100000 to 100999. For example, i =
// 500001 gives branch 1, number 2, base 100001.
Fila FilaN(qint64 i) { return {int(i / 500000), int(i % 500000) + 1, 100000 + i % 1000}; }

QByteArray Linea(const Fila& f) {
    // The tax is 3/100 of the base divided by 100, so base 100000 gives 30 before
    // store::RedondeoBancos. The total is that tax times 1.1, passed through store::Centavos into
    // an integer field.
    const double imp = store::RedondeoBancos(3.0 / 100.0 * double(f.base) / 100.0);
    const qint64 total = store::Centavos(store::RedondeoBancos(imp * 1.1));
    // The fixed-width line is 158 characters, which fits in 200: 11+2+6+11 for the two codes,
    // branch and number, 30 and 50 padded for name and address, 8 for the date, then
    // 11+2+11+11+3+2.
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s%02d%06d%s%-30s%-50s%s%011lld%02d%011lld%011lld%03d%02d",
                  kAgente.constData(), f.sucursal, f.numero, kSujeto.constData(),
                  "PROVEEDOR DEL NORTE SRL", "SAN MARTIN 1234", "15032024",
                  static_cast<long long>(total), 11, static_cast<long long>(f.base), 300LL, 0, 1);
    return QByteArray(buf);
}

QString NuevaBase(const QString& carpeta, const QString& nombre) {
    const QString ruta = QDir(carpeta).filePath(nombre);
    // Every run starts from a fresh copy of the installation database, with the agent's row added
    // to 4613Con.
    QFile::copy(QStringLiteral(VKR_PROGRAM_DIR "/VKR-Provi.mdb"), ruta);
    auto db = store::Database::open(ruta, store::ClaveBasePorDefecto());
    db->exec(QStringLiteral("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc) "
                            "VALUES (?, 1, 'D', 'AGENTE')"),
             {kAgente.toDouble()});
    return ruta;
}

QString EscribirArchivo(const QString& carpeta, qint64 n) {
    // The file is written before any clock starts, so writing it never counts in a rate; each line
    // ends in CRLF.
    const QString archivo = QDir(carpeta).filePath(QStringLiteral("Ret%1.txt").arg(n));
    QFile f(archivo);
    f.open(QIODevice::WriteOnly);
    for (qint64 i = 0; i < n; ++i) f.write(Linea(FilaN(i)) + "\r\n");
    return archivo;
}

// The timed import of one file: lines per second, with the CPU seconds and the peak memory.
double ImportarMidiendo(store::Database& db, const QString& carpeta, const QString& archivo,
                        qint64 n, double& pico, double& cpu, const char* donde) {
    // The peak is reset and both clocks are read before the import object is built, so its
    // construction is timed too.
    ReiniciarPico();
    const double c0 = SegundosCpu();
    const auto t0 = Reloj::now();
    exchange::Importacion imp(db, carpeta, store::clsRound(1), QDate(2024, 6, 30));
    const auto res = imp.CargarArchivos({archivo});
    const double s = std::chrono::duration<double>(Reloj::now() - t0).count();
    cpu = SegundosCpu() - c0;
    pico = PicoMiB();
    // A short count is only reported: the rate still divides n, the number of lines written, by
    // the seconds.
    if (res.archivos.empty() || res.archivos[0].importadas != n)
        std::fprintf(stderr, "%simportadas: %lld de %lld\n", donde,
                     res.archivos.empty() ? 0LL : static_cast<long long>(res.archivos[0].importadas),
                     static_cast<long long>(n));
    return double(n) / s;
}

// The import into the server's schema `esquema`, made anew from the installation database.
double ImportarServidor(bench::ServidorBench& servidor, const QString& carpeta, qint64 n,
                        double& pico, double& cpu) {
    const QString archivo = EscribirArchivo(carpeta, n);
    std::unique_ptr<store::Database> db;
    {
        // The installation database is opened only as the source for the new server schema. It is
        // released at the end of this block, before the import is timed.
        auto origen = store::Database::open(QStringLiteral(VKR_PROGRAM_DIR "/VKR-Provi.mdb"),
                                            store::ClaveBasePorDefecto());
        db = store::Database::openServer(servidor.nuevaBase(QStringLiteral("imp%1").arg(n), *origen));
    }
    db->exec(QStringLiteral("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc) "
                            "VALUES (?, 1, 'D', 'AGENTE')"),
             {kAgente.toDouble()});
    const double porSegundo = ImportarMidiendo(*db, carpeta, archivo, n, pico, cpu, "servidor, ");
    QFile::remove(archivo);
    return porSegundo;
}

double Importar(const QString& carpeta, qint64 n, double& pico, double& cpu) {
    const QString archivo = EscribirArchivo(carpeta, n);
    const QString ruta = NuevaBase(carpeta, QStringLiteral("imp%1.mdb").arg(n));
    auto db = store::Database::open(ruta, store::ClaveBasePorDefecto());
    const double porSegundo = ImportarMidiendo(*db, carpeta, archivo, n, pico, cpu, "");
    QFile::remove(archivo);
    // The database handle is released before its file is removed.
    db.reset();
    QFile::remove(ruta);
    return porSegundo;
}

double Crudo(const QString& carpeta, qint64 n, double& pico, double& cpu) {
    const QString ruta = NuevaBase(carpeta, QStringLiteral("crudo%1.mdb").arg(n));
    sqlite3* db = nullptr;
    sqlite3_open_v2(ruta.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const QByteArray key = store::ClaveBasePorDefecto().toUtf8();
    sqlite3_key(db, key.constData(), int(key.size()));
    // A first read makes the key's first use happen before the clock starts, just as the layer's
    // database is already open when ImportarMidiendo starts timing.
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    ReiniciarPico();
    const double c0 = SegundosCpu();
    const auto t0 = Reloj::now();
    // All n rows go into one write transaction, begun at once and committed after the loop, both
    // inside the timed span.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO \"4613Reten\" (nCuit, nCodDpcia, nRet, FecRet, nCuit3, cRazSoc, "
                       "cDomicilio, nCodConcepto, nValor, nCantUnit, nCodProd, nImpuesto, "
                       "nAdicional, nRecargo, cCodComp, nOrdenPago, FecPago, nImpCheq, nImpEvo, "
                       "nCheque, cBanco, cLocaBco, FecChq, nCodAgru) VALUES "
                       "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    const double agente = kAgente.toDouble(), sujeto = kSujeto.toDouble();
    // Each row binds the values Linea writes for the same FilaN row: nRet is branch times 1000000
    // plus number, name and address are padded to 30 and 50 characters, and the base is in
    // hundredths, with the tax and a tenth of it. A failing step is printed and the loop goes on.
    for (qint64 i = 0; i < n; ++i) {
        const Fila f = FilaN(i);
        const double imp = store::RedondeoBancos(3.0 / 100.0 * double(f.base) / 100.0);
        sqlite3_reset(st);
        sqlite3_bind_double(st, 1, agente);
        sqlite3_bind_int(st, 2, 1);
        sqlite3_bind_int64(st, 3, qint64(f.sucursal) * 1000000 + f.numero);
        sqlite3_bind_text(st, 4, "2024-03-15", -1, SQLITE_STATIC);
        sqlite3_bind_double(st, 5, sujeto);
        sqlite3_bind_text(st, 6, "PROVEEDOR DEL NORTE SRL       ", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 7, "SAN MARTIN 1234                                   ", -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 8, 11);
        sqlite3_bind_double(st, 9, double(f.base) / 100.0);
        sqlite3_bind_double(st, 10, 3.0);
        sqlite3_bind_int(st, 11, 0);
        sqlite3_bind_double(st, 12, imp);
        sqlite3_bind_double(st, 13, store::RedondeoBancos(imp * 0.1));
        sqlite3_bind_double(st, 14, 0);
        sqlite3_bind_text(st, 15, " ", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 16, "", -1, SQLITE_STATIC);
        sqlite3_bind_null(st, 17);
        sqlite3_bind_double(st, 18, 0);
        sqlite3_bind_double(st, 19, 0);
        sqlite3_bind_int(st, 20, 0);
        sqlite3_bind_text(st, 21, " ", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 22, " ", -1, SQLITE_STATIC);
        sqlite3_bind_null(st, 23);
        sqlite3_bind_int(st, 24, 0);
        if (sqlite3_step(st) != SQLITE_DONE) std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double s = std::chrono::duration<double>(Reloj::now() - t0).count();
    cpu = SegundosCpu() - c0;
    pico = PicoMiB();
    sqlite3_close(db);
    QFile::remove(ruta);
    return double(n) / s;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    std::vector<qint64> tamanos;
    int corridas = 1;
    bool conServidor = false, durable = true;
    for (int i = 1; i < argc; ++i) {
        // -c takes the next argument, kept at least 1 even when it is 0 or not a number; any other
        // argument is a size read by atoll.
        if (std::string(argv[i]) == "-c" && i + 1 < argc) corridas = std::max(1, std::atoi(argv[++i]));
        else if (std::string(argv[i]) == "--servidor") conServidor = true;
        else if (std::string(argv[i]) == "--sin-fsync") durable = false;
        else tamanos.push_back(std::atoll(argv[i]));
    }
    if (tamanos.empty()) tamanos = {100000, 1000000};
    QTemporaryDir dir;
    std::unique_ptr<bench::ServidorBench> servidor;
    if (conServidor) {
        // A non-empty motivo means the server could not be set up, and the program stops.
        servidor = std::make_unique<bench::ServidorBench>(durable);
        if (!servidor->motivo.isEmpty()) {
            std::fprintf(stderr, "servidor: %s\n", qPrintable(servidor->motivo));
            return 1;
        }
    }
    std::printf("%10s  %14s  %9s  %8s  %14s  %9s  %8s  %9s  %9s", "líneas", "importación/s",
                "CPU s", "pico MiB", "crudo/s", "CPU s", "pico MiB", "relación", "rel. CPU");
    if (servidor) std::printf("  %14s  %9s  %8s", durable ? "servidor/s" : "servidor*/s", "CPU s", "pico MiB");
    std::printf("\n");
    for (qint64 n : tamanos) {
        // CPU values start at 1e300, so the first run's value becomes the minimum; rates and peaks
        // start at 0 and keep the maximum.
        double imp = 0, crudo = 0, picoI = 0, picoC = 0, cpuI = 1e300, cpuC = 1e300;
        // Import and raw insert alternate within each run, so load on a shared machine hits both
        // sides.
        for (int c = 0; c < corridas; ++c) {
            double pico = 0, cpu = 0;
            imp = std::max(imp, Importar(dir.path(), n, pico, cpu));
            picoI = std::max(picoI, pico);
            cpuI = std::min(cpuI, cpu);
            crudo = std::max(crudo, Crudo(dir.path(), n, pico, cpu));
            picoC = std::max(picoC, pico);
            cpuC = std::min(cpuC, cpu);
        }
        // The two ratios are the best import rate over the best raw rate, and raw CPU over import
        // CPU, as percents: rates of 50000 against 200000 show 25%.
        std::printf("%10lld  %14.0f  %9.2f  %8.1f  %14.0f  %9.2f  %8.1f  %8.0f%%  %8.0f%%",
                    static_cast<long long>(n), imp, cpuI, picoI, crudo, cpuC, picoC,
                    100.0 * imp / crudo, 100.0 * cpuC / cpuI);
        if (servidor) {
            double srv = 0, picoS = 0, cpuS = 1e300;
            // Server runs for a size come after all of that size's file runs.
            for (int c = 0; c < corridas; ++c) {
                double pico = 0, cpu = 0;
                srv = std::max(srv, ImportarServidor(*servidor, dir.path(), n, pico, cpu));
                picoS = std::max(picoS, pico);
                cpuS = std::min(cpuS, cpu);
            }
            std::printf("  %14.0f  %9.2f  %8.1f", srv, cpuS, picoS);
        }
        std::printf("\n");
        // Output is flushed so each size's row shows as soon as it is done.
        std::fflush(stdout);
    }
    if (servidor && !durable) std::printf("* servidor sin fsync ni escritura sincrónica\n");
    return 0;
}
