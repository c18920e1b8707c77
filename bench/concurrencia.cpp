// Workstations adding retentions at once, as real processes (the agent's test worker,
// tools/vkr_trabajador_retenciones), each as fast as it can for the same agent and branch:
// eight on a database server, four on the shared encrypted file. Prints saves per second and
// checks that every number is stored once, none lost, none skipped.
//   concurrencia [-n retenciones por puesto] [-s puestos en el servidor] [-a puestos en el archivo]
//                [--sin-fsync]
// The server runs with fsync and synchronous commit on (a real installation) unless --sin-fsync.

#include "ServidorBench.h"

#include "store/db/Configuracion.h"
#include "store/db/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Agent shared by every worker and by the final check.
const double kAgente = 20123456786.0;
// Branch passed to every worker; the check expects its numbers to start at 3000001.
const int kSucursal = 3;

// Adds the agent with nCodDpcia 0 to both tables before any worker starts, matching the 0 passed
// on each worker's command line.
void CrearAgente(store::Database& db) {
    db.exec(QStringLiteral("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc) VALUES "
                           "(?, 0, 'D', 'AGENTE')"),
            {kAgente});
    db.exec(QStringLiteral("INSERT INTO \"4613ParAgen\" (nCuit, nCodDpcia, nPeriRet) VALUES "
                           "(?, 0, 32004)"),
            {kAgente});
}

// Results of one batch; bien becomes false on any failed worker or failed count.
struct Corrida {
    double segundos = 0;
    int altas = 0, rechazos = 0, filas = 0, repetidos = 0, faltantes = 0;
    bool bien = true;
};

// Starts `puestos` workers on the database of the program folder `carpeta` and checks the result
// in `db`.
Corrida Correr(const QString& trabajador, const QString& carpeta, const QString& archivo,
               store::Database& db, int puestos, int n) {
    Corrida c;
    std::vector<std::unique_ptr<QProcess>> ps;
    QElapsedTimer reloj;
    reloj.start();
    // Each worker is started without waiting for the previous one to end, so they all run at once;
    // the key goes to its stdin followed by a newline.
    for (int i = 0; i < puestos; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(trabajador, {carpeta, archivo, QStringLiteral("agregar"),
                              QString::number(qint64(kAgente)), QStringLiteral("0"),
                              QString::number(kSucursal), QString::number(n)});
        p->waitForStarted(10000);
        p->write(store::ClaveBase().toUtf8() + '\n');
        p->waitForBytesWritten(10000);
        ps.push_back(std::move(p));
    }
    QSet<qint64> informados;
    for (auto& p : ps) {
        // Workers are waited for in start order, up to an hour each, and each one's output is read
        // only after it ends.
        c.bien = p->waitForFinished(60 * 60 * 1000) && p->exitCode() == 0 && c.bien;
        const QStringList lineas =
            QString::fromUtf8(p->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& l : lineas) {
            // An 'alta' line gives a saved number; a number reported a second time counts as
            // repeated.
            if (l.startsWith(QLatin1String("alta "))) {
                const qint64 nRet = l.mid(5).toLongLong();
                if (informados.contains(nRet)) ++c.repetidos;
                informados.insert(nRet);
                ++c.altas;
            } else if (l.startsWith(QLatin1String("fin "))) {
                // The third field of a 'fin' line is added as that worker's rejections.
                c.rechazos += l.split(QLatin1Char(' ')).value(2).toInt();
            }
        }
    }
    // The clock stops once every worker has ended and its output has been read.
    c.segundos = reloj.elapsed() / 1000.0;
    store::Statement st = db.query(QStringLiteral("SELECT nRet FROM \"4613Reten\" WHERE nCuit = ? "
                                                  "AND nCodDpcia = 0 ORDER BY nRet"),
                                   {kAgente});
    // Stored numbers must run consecutively from 3000001, and each must have been reported by a
    // worker. After a mismatch the expected value restarts from the row just read, so 3000001,
    // 3000002, 3000004 counts one fault and then expects 3000005.
    qint64 esperado = qint64(kSucursal) * 1000000 + 1;
    while (st.next()) {
        if (st.toInt(0) != esperado || !informados.contains(st.toInt(0))) ++c.faltantes;
        esperado = st.toInt(0) + 1;
        ++c.filas;
    }
    // With 8 workers and n=1000, both the stored rows and the reported saves must come to 8000.
    c.bien = c.bien && c.repetidos == 0 && c.faltantes == 0 && c.filas == puestos * n &&
             c.altas == puestos * n;
    return c;
}

void Mostrar(const char* motor, int puestos, int n, const Corrida& c) {
    // The rate is reported saves per second of wall time for the whole batch.
    std::printf("%-10s %7d %10d %10.1f %12.0f %10d %10s\n", motor, puestos, puestos * n, c.segundos,
                c.altas / c.segundos, c.rechazos, c.bien ? "bien" : "MAL");
    if (!c.bien)
        std::printf("  filas %d, altas informadas %d, repetidas %d, fuera de orden o sin informar %d\n",
                    c.filas, c.altas, c.repetidos, c.faltantes);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    int n = 1000, enServidor = 8, enArchivo = 4;
    bool durable = true;
    // Unknown arguments are ignored, as is a flag with no value after it.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-n" && i + 1 < argc) n = std::atoi(argv[++i]);
        else if (a == "-s" && i + 1 < argc) enServidor = std::atoi(argv[++i]);
        else if (a == "-a" && i + 1 < argc) enArchivo = std::atoi(argv[++i]);
        else if (a == "--sin-fsync") durable = false;
    }
    // The worker is looked for relative to this program's own folder.
    const QString trabajador = QDir(QCoreApplication::applicationDirPath())
                                   .filePath(QStringLiteral("../tools/vkr_trabajador_retenciones"));
    if (!QFileInfo(trabajador).isExecutable()) {
        std::fprintf(stderr, "falta %s (se construye con las pruebas)\n", qPrintable(trabajador));
        return 1;
    }
    const QString provi = QStringLiteral(VKR_PROGRAM_DIR "/VKR-Provi.mdb");
    std::printf("%-10s %7s %10s %10s %12s %10s %10s\n", "motor", "puestos", "altas", "segundos",
                "altas/s", "rechazos", "control");
    bool bien = true;
    if (enServidor > 0) {
        // Declared before the connections below, so they close before the server stops at the end
        // of the block.
        bench::ServidorBench servidor(durable);
        if (!servidor.motivo.isEmpty()) {
            std::fprintf(stderr, "servidor: %s\n", qPrintable(servidor.motivo));
            return 1;
        }
        QTemporaryDir carpeta;
        auto origen = store::Database::open(provi, store::ClaveBasePorDefecto());
        const store::DatosServidor d = servidor.nuevaBase(QStringLiteral("concurrencia"), *origen);
        // The settings file written into the temporary folder names the server schema, and that
        // folder is what each worker is given.
        bench::ServidorBench::elegir(carpeta.path(), d);
        auto db = store::Database::openServer(d);
        CrearAgente(*db);
        const Corrida c = Correr(trabajador, carpeta.path(), carpeta.filePath(QStringLiteral("VKR-NELCA.mdb")),
                                 *db, enServidor, n);
        Mostrar(durable ? "servidor" : "servidor*", enServidor, n, c);
        bien = bien && c.bien;
    }
    if (enArchivo > 0) {
        QTemporaryDir carpeta;
        const QString archivo = carpeta.filePath(QStringLiteral("VKR-NELCA.mdb"));
        // The copy is made owner-writable whatever mode the source file has.
        QFile::copy(provi, archivo);
        QFile::setPermissions(archivo, QFile::ReadOwner | QFile::WriteOwner);
        auto db = store::Database::open(archivo, store::ClaveBasePorDefecto());
        CrearAgente(*db);
        const Corrida c = Correr(trabajador, carpeta.path(), archivo, *db, enArchivo, n);
        Mostrar("archivo", enArchivo, n, c);
        bien = bien && c.bien;
    }
    if (!durable) std::printf("* servidor sin fsync ni escritura sincrónica\n");
    // Non-zero if any batch failed its checks.
    return bien ? 0 : 1;
}
