/*
 * Runs a private PostgreSQL cluster for the test program and hands out schemas in it. The cluster
 * is a function-local static started on the first call that needs it: it finds the server
 * binaries, makes a data folder with initdb, starts the server with pg_ctl on a Unix socket inside
 * that folder only, and leaves a detached shell that stops the server and deletes the folder once
 * this process is gone. Any setup failure leaves its reason in `motivo`, and callers treat a
 * non-empty reason as "server unusable". Test schemas named e1, e2, … are cloned on the server
 * from a template schema built once from the program's schema code and the installation database.
 */
#include "support/Servidor.h"

#include "support/Entorno.h"

#include "store/db/Configuracion.h"
#include "store/db/Esquema.h"
#include "store/db/Migracion.h"

#include <QDir>
#include <QSettings>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vkrtest {

namespace {

// Set during static initialisation from VKR_MOTOR, compared case-insensitively; ElegirMotor can
// override it later.
bool g_servidor = [] {
    const QByteArray m = qgetenv("VKR_MOTOR").toLower();
    return m == "servidor" || m == "postgresql";
}();

// The folder of the server binaries: VKR_PG_BIN, the newest /usr/lib/postgresql/<n>/bin, PATH.
QString carpetaBinarios() {
    const QString env = qEnvironmentVariable("VKR_PG_BIN");
    if (!env.isEmpty()) return env;
    QDir raiz(QStringLiteral("/usr/lib/postgresql"));
    QStringList versiones = raiz.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Version folders are ordered by their number, highest first, so for example "16" is tried
    // before "14"; the first with an executable initdb wins.
    std::sort(versiones.begin(), versiones.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : versiones) {
        const QString bin = raiz.filePath(v + QStringLiteral("/bin"));
        if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable()) return bin;
    }
    const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    return initdb.isEmpty() ? QString() : QFileInfo(initdb).absolutePath();
}

// A port no one listens on now (the server only names its socket after it).
int puertoLibre() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zero port in the value-initialised address lets bind pick a free port, which getsockname
    // then reads back; any failure keeps the fixed fallback port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int puerto = 54329;
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        puerto = ntohs(a.sin_port);
    if (s >= 0) ::close(s);
    return puerto;
}

class Cluster {
public:
    // Started by the constructor, so the cluster comes up on the first call to cluster() and is
    // stopped by the static's destruction at program exit.
    Cluster() { iniciar(); }
    ~Cluster() { detener(); }

    QString motivo;
    QString carpeta;  // holds the data folder, the log and the socket
    int puerto = 0;
    int contador = 0;
    bool plantillaLista = false;

    store::DatosServidor datos(const QString& esquema) const {
        store::DatosServidor d;
        // The folder path is given as the host, so clients reach the server through the socket
        // made there by -k.
        d.host = carpeta;
        d.puerto = puerto;
        d.base = QStringLiteral("postgres");
        d.usuario = QStringLiteral("vkr");
        d.ssl = QStringLiteral("prefer");
        d.esquema = esquema;
        return d;
    }

private:
    // The server refuses to run as root: then it runs as "nobody", owner of the folder.
    QStringList comoServidor(const QString& programa, const QStringList& args) const {
        // Not running as root: the program runs directly; as root it is wrapped as runuser -u
        // nobody -- program args.
        if (::geteuid() != 0) return QStringList{programa} + args;
        return QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), usuario_,
                           QStringLiteral("--"), programa} +
               args;
    }
    bool correr(const QString& programa, const QStringList& args, QString* salida) const {
        const QStringList cmd = comoServidor(programa, args);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(carpeta);
        p.start(cmd.first(), cmd.mid(1));
        // A step that runs past 60 seconds is killed and reported as not finished.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            *salida = QStringLiteral("%1: no terminó").arg(programa);
            return false;
        }
        *salida = QString::fromLocal8Bit(p.readAll());
        // Success needs both a normal exit and exit code 0; the merged stdout and stderr go back
        // for the failure reason.
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    void iniciar() {
        bin_ = carpetaBinarios();
        if (bin_.isEmpty()) {
            motivo = QStringLiteral("no hay un servidor PostgreSQL instalado (initdb, pg_ctl): "
                                    "instálelo con scripts/install-deps.sh");
            return;
        }
        // A short path: the socket's full name must fit in 107 bytes.
        dir_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/vkrpg-XXXXXX"));
        if (!dir_->isValid()) {
            motivo = QStringLiteral("no se pudo crear la carpeta temporal del servidor");
            return;
        }
        carpeta = dir_->path();
        if (::geteuid() == 0) {
            const passwd* pw = ::getpwnam("nobody");
            // As root the temporary folder is handed to nobody, the user the server steps run as,
            // before initdb writes into it.
            if (!pw || ::chown(carpeta.toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid) != 0) {
                motivo = QStringLiteral("como root, el servidor necesita el usuario 'nobody'");
                return;
            }
        }
        puerto = puertoLibre();
        const QString datos = carpeta + QStringLiteral("/datos");
        QString salida;
        if (!correr(bin_ + QStringLiteral("/initdb"),
                    {QStringLiteral("-D"), datos, QStringLiteral("-U"), QStringLiteral("vkr"),
                     QStringLiteral("--auth=trust"), QStringLiteral("--no-sync"),
                     QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-locale")},
                    &salida)) {
            motivo = QStringLiteral("initdb falló: ") + salida.trimmed();
            return;
        }
        // listen_addresses='' turns off TCP, leaving only the socket in the folder; the fsync,
        // synchronous_commit and full_page_writes settings drop durability, which a throwaway
        // cluster does not need.
        const QString opciones =
            QStringLiteral("-k %1 -p %2 -c listen_addresses='' -c fsync=off "
                           "-c synchronous_commit=off -c full_page_writes=off "
                           "-c max_connections=40 -c shared_buffers=16MB")
                .arg(carpeta)
                .arg(puerto);
        if (!correr(bin_ + QStringLiteral("/pg_ctl"),
                    {QStringLiteral("-D"), datos, QStringLiteral("-o"), opciones,
                     QStringLiteral("-l"), carpeta + QStringLiteral("/registro.log"),
                     QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                     QStringLiteral("start")},
                    &salida)) {
            motivo = QStringLiteral("pg_ctl no pudo arrancar el servidor: ") + salida.trimmed();
            return;
        }
        // Set only after a successful start, so detener stops only a server that is actually
        // running.
        arrancado_ = true;
        // A program that dies without running its destructors still stops its server.
        const QString vigia =
            QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 1; done; %2 -D '%3' -m "
                           "immediate stop >/dev/null 2>&1; rm -rf '%4'")
                .arg(::getpid())
                .arg(comoServidor(bin_ + QStringLiteral("/pg_ctl"), {}).join(QLatin1Char(' ')),
                     datos, carpeta);
        QProcess::startDetached(QStringLiteral("sh"), {QStringLiteral("-c"), vigia});
    }

    void detener() {
        if (!arrancado_) return;
        QString salida;
        // Immediate mode stops the server without waiting for open connections to finish.
        correr(bin_ + QStringLiteral("/pg_ctl"),
               {QStringLiteral("-D"), carpeta + QStringLiteral("/datos"), QStringLiteral("-m"),
                QStringLiteral("immediate"), QStringLiteral("stop")},
               &salida);
        arrancado_ = false;
    }

    QString bin_;
    QString usuario_ = QStringLiteral("nobody");
    std::unique_ptr<QTemporaryDir> dir_;
    bool arrancado_ = false;
};

Cluster& cluster() {
    static Cluster c;
    return c;
}

void ejecutar(store::Database& db, const QString& sql) { db.execScript(sql); }

// The schema "plantilla" with the program's tables and the installation's reference data, made
// once; every test's schema is copied from it on the server itself.
void prepararPlantilla() {
    Cluster& c = cluster();
    // Built at most once per process; if a step throws, plantillaLista stays false and the next
    // call starts over.
    if (c.plantillaLista) return;
    auto admin = store::Database::openServer(c.datos(QStringLiteral("public")));
    ejecutar(*admin, QStringLiteral("DROP SCHEMA IF EXISTS plantilla CASCADE; CREATE SCHEMA "
                                    "plantilla"));
    // The admin connection is closed before the template schema is opened.
    admin.reset();
    auto db = store::Database::openServer(c.datos(QStringLiteral("plantilla")));
    store::CrearEsquema(*db);
    auto origen = store::Database::open(BaseInstalacion(), store::ClaveBasePorDefecto());
    // Reference data comes from the same installation database file that file-based tests copy.
    store::CopiarTablas(*origen, *db);
    c.plantillaLista = true;
}

}  // namespace

bool EnServidor() { return g_servidor; }

void ElegirMotor(bool servidor) { g_servidor = servidor; }

QString ServidorNoDisponible() { return cluster().motivo; }

store::DatosServidor NuevaBaseServidor(bool conEsquema, bool conDatos) {
    Cluster& c = cluster();
    // The same reason that ServidorNoDisponible reports is thrown here when the cluster could not
    // start.
    if (!c.motivo.isEmpty()) throw std::runtime_error(c.motivo.toStdString());
    // The counter rises on every call, so each call gets a new schema; the third call, for
    // instance, creates e3.
    const QString esquema = QStringLiteral("e%1").arg(++c.contador);
    if (conEsquema) prepararPlantilla();
    auto admin = store::Database::openServer(c.datos(QStringLiteral("public")));
    QString sql = QStringLiteral("CREATE SCHEMA %1;").arg(esquema);
    if (conEsquema) {
        for (const QString& t : store::TablasDelEsquema()) {
            const QString n = t.toLower();
            // Tables are created on the server from the template with LIKE … INCLUDING ALL, names
            // lowercased and quoted, which skips rebuilding the schema through the program.
            sql += QStringLiteral("CREATE TABLE %1.\"%2\" (LIKE plantilla.\"%2\" INCLUDING ALL);")
                       .arg(esquema, n);
            if (conDatos)
                sql += QStringLiteral("INSERT INTO %1.\"%2\" SELECT * FROM plantilla.\"%2\";")
                           .arg(esquema, n);
        }
        // The vkr_esquema table is always copied with its rows whenever the program's tables are
        // wanted, even without `conDatos`.
        sql += QStringLiteral("CREATE TABLE %1.vkr_esquema AS SELECT * FROM plantilla.vkr_esquema;")
                   .arg(esquema);
    }
    // The whole schema is created by a single script sent over the admin connection.
    ejecutar(*admin, sql);
    return c.datos(esquema);
}

void Rechazar(store::Database& db, const QString& nombre, const QString& evento,
              const QString& tabla, const QString& cuando, const QString& texto) {
    const QString t = store::Database::quoteId(tabla);
    const QString literal = store::Database::literal(texto);
    // On the file engine the trigger aborts with the text through RAISE(ABORT) in its body, and
    // the WHEN condition goes in unparenthesised.
    if (!db.esServidor()) {
        db.exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 %4 BEGIN SELECT RAISE(ABORT, "
                               "%5); END")
                    .arg(nombre, evento, t,
                         cuando.isEmpty() ? QString() : QStringLiteral("WHEN ") + cuando, literal));
        return;
    }
    // PostgreSQL triggers need a function: it is named after the trigger with "_f" added and
    // raises the text, and the trigger runs it for each row, the WHEN condition in parentheses.
    db.execScript(
        QStringLiteral("CREATE FUNCTION %1_f() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                       "RAISE EXCEPTION %2; END $f$; "
                       "CREATE TRIGGER %1 BEFORE %3 ON %4 FOR EACH ROW %5 EXECUTE FUNCTION %1_f()")
            .arg(nombre, literal, evento, t,
                 cuando.isEmpty() ? QString() : QStringLiteral("WHEN (%1)").arg(cuando)));
}

void QuitarRechazo(store::Database& db, const QString& nombre, const QString& tabla) {
    if (!db.esServidor()) {
        db.exec(QStringLiteral("DROP TRIGGER %1").arg(nombre));
        return;
    }
    // On the server the trigger is dropped by name and table, then its function, which the trigger
    // uses.
    db.execScript(QStringLiteral("DROP TRIGGER %1 ON %2; DROP FUNCTION %1_f()")
                      .arg(nombre, store::Database::quoteId(tabla)));
}

QMap<QString, QList<QVariantList>> ContenidoBase(store::Database& db) {
    QMap<QString, QList<QVariantList>> out;
    for (const QString& t : store::TablasDelEsquema()) {
        store::Statement st =
            db.query(QStringLiteral("SELECT * FROM %1").arg(store::Database::quoteId(t)));
        QList<QVariantList> filas;
        while (st.next()) {
            QVariantList fila = st.row();
            for (QVariant& v : fila)
                if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
                    v = QVariant(v.toDouble());
            filas << fila;
        }
        // Rows are ordered column by column over their shared length, so the result does not
        // depend on the order the engine returns them in.
        std::sort(filas.begin(), filas.end(), [](const QVariantList& a, const QVariantList& b) {
            for (int i = 0; i < a.size() && i < b.size(); ++i) {
                const auto c = QVariant::compare(a[i], b[i]);
                if (c != QPartialOrdering::Equivalent) return c == QPartialOrdering::Less;
            }
            return false;
        });
        // Keys are lowercased table names, matching the names NuevaBaseServidor gives the server
        // tables.
        out.insert(t.toLower(), filas);
    }
    return out;
}

void ElegirServidorEn(const QString& archivoIni, const store::DatosServidor& d) {
    QSettings s(archivoIni, QSettings::IniFormat);
    s.setValue(QStringLiteral("BaseDeDatos/Motor"), QStringLiteral("servidor"));
    s.setValue(QStringLiteral("Servidor/Host"), d.host);
    s.setValue(QStringLiteral("Servidor/Puerto"), d.puerto);
    s.setValue(QStringLiteral("Servidor/Base"), d.base);
    s.setValue(QStringLiteral("Servidor/Usuario"), d.usuario);
    s.setValue(QStringLiteral("Servidor/Esquema"), d.esquema);
    // Flushed now so a program started afterwards reads the server choice from the file.
    s.sync();
}

}  // namespace vkrtest
