/*
 * Starts a private PostgreSQL cluster for a benchmark and hands out connection data for it. The
 * constructor picks the newest installed server, makes a temporary folder, runs initdb and then
 * pg_ctl start. Any failure stops the constructor there and leaves a reason in motivo, so callers
 * must check that motivo is empty before using the server. datos() and nuevaBase() build
 * connections that reach the server through the Unix socket in that folder, and elegir() writes
 * the same data to a settings file. The destructor stops the server only if it was started, and
 * dir_ removes the folder afterwards.
 */
#pragma once
// A throwaway database server for the benchmarks: a cluster of its own made with initdb and
// started with pg_ctl in a temporary folder, reached through a socket there, stopped at the end.
// Unlike the tests' cluster it keeps the server's durability settings (fsync on, synchronous
// commit) unless told otherwise, so the figures are those of a real installation.

#include "store/db/Database.h"
#include "store/db/Esquema.h"
#include "store/db/Migracion.h"
#include "store/db/Servidor.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace bench {

class ServidorBench {
public:
    explicit ServidorBench(bool durable = true) {
        QDir raiz(QStringLiteral("/usr/lib/postgresql"));
        QStringList v = raiz.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Version folders are ordered by number, highest first, so with 14 and 16 installed the 16
        // binaries are used; a name that is not a number counts as 0 and goes last.
        std::sort(v.begin(), v.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
        if (v.isEmpty()) {
            motivo = QStringLiteral("no hay servidor PostgreSQL instalado");
            return;
        }
        bin_ = raiz.filePath(v.first() + QStringLiteral("/bin"));
        dir_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/vkrpgb-XXXXXX"));
        carpeta = dir_->path();
        // PostgreSQL refuses to run as root, so under root the folder is handed to 'nobody' and
        // correr() runs each tool through runuser as that user.
        if (::geteuid() == 0) {
            const passwd* pw = ::getpwnam("nobody");
            if (!pw || ::chown(carpeta.toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid) != 0) {
                motivo = QStringLiteral("como root, el servidor necesita el usuario 'nobody'");
                return;
            }
        }
        const QString datos = carpeta + QStringLiteral("/datos");
        if (!correr(QStringLiteral("initdb"),
                    {QStringLiteral("-D"), datos, QStringLiteral("-U"), QStringLiteral("vkr"),
                     QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                     QStringLiteral("--no-locale")})) {
            motivo = QStringLiteral("initdb falló");
            return;
        }
        // -k puts the socket in the temporary folder and listen_addresses='' opens no TCP port;
        // the port number still names the socket file, so it must match the 5439 in datos().
        QString opciones = QStringLiteral("-k %1 -p 5439 -c listen_addresses='' -c max_connections=40")
                               .arg(carpeta);
        if (!durable)
            opciones += QStringLiteral(" -c fsync=off -c synchronous_commit=off -c full_page_writes=off");
        if (!correr(QStringLiteral("pg_ctl"),
                    {QStringLiteral("-D"), datos, QStringLiteral("-o"), opciones, QStringLiteral("-l"),
                     carpeta + QStringLiteral("/registro.log"), QStringLiteral("-w"),
                     QStringLiteral("start")})) {
            motivo = QStringLiteral("pg_ctl no pudo arrancar el servidor");
            return;
        }
        // Set only after a successful start; every earlier return leaves it false, so the
        // destructor then runs no pg_ctl stop.
        arrancado_ = true;
    }
    // The body runs before the members are destroyed, so the data folder still exists when pg_ctl
    // stops the server; -m fast ends any open sessions.
    ~ServidorBench() {
        if (arrancado_)
            correr(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), carpeta + QStringLiteral("/datos"),
                                              QStringLiteral("-m"), QStringLiteral("fast"),
                                              QStringLiteral("stop")});
    }

    store::DatosServidor datos(const QString& esquema) const {
        store::DatosServidor d;
        // A host that is a folder path makes libpq connect through the socket in that folder
        // instead of over TCP.
        d.host = carpeta;
        d.puerto = 5439;
        d.base = QStringLiteral("postgres");
        d.usuario = QStringLiteral("vkr");
        d.esquema = esquema;
        return d;
    }

    // A new schema with the program's tables and the reference data of `origen` (a file).
    store::DatosServidor nuevaBase(const QString& esquema, store::Database& origen) {
        {
            // The admin connection lives in its own block, so it is closed before the schema
            // connection opens; CASCADE means a second call with the same name starts from an
            // empty schema.
            auto admin = store::Database::openServer(datos(QStringLiteral("public")));
            admin->execScript(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE; CREATE SCHEMA %1")
                                  .arg(esquema));
        }
        auto db = store::Database::openServer(datos(esquema));
        store::CrearEsquema(*db);
        store::CopiarTablas(origen, *db);
        return datos(esquema);
    }

    // "VKR-Nelca.ini" of `carpeta` choosing the server database `d`, for other processes.
    static void elegir(const QString& carpeta, const store::DatosServidor& d) {
        // Each call overwrites these keys in the file and creates the file if it is absent; Puerto
        // is stored as a number.
        QSettings s(QDir(carpeta).filePath(QStringLiteral("VKR-Nelca.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("BaseDeDatos/Motor"), QStringLiteral("servidor"));
        s.setValue(QStringLiteral("Servidor/Host"), d.host);
        s.setValue(QStringLiteral("Servidor/Puerto"), d.puerto);
        s.setValue(QStringLiteral("Servidor/Base"), d.base);
        s.setValue(QStringLiteral("Servidor/Usuario"), d.usuario);
        s.setValue(QStringLiteral("Servidor/Esquema"), d.esquema);
    }

    QString motivo;  // empty when the server runs
    // Path of the temporary folder; datos() also uses it as the socket directory given as host.
    QString carpeta;

private:
    bool correr(const QString& programa, const QStringList& args) const {
        QStringList cmd{bin_ + QLatin1Char('/') + programa};
        cmd += args;
        if (::geteuid() == 0)
            cmd = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("nobody"),
                              QStringLiteral("--")} + cmd;
        QProcess p;
        p.setWorkingDirectory(carpeta);
        p.start(cmd.first(), cmd.mid(1));
        // True only if the tool ended by itself within two minutes with exit code 0; a program
        // that fails to start also gives false.
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QString bin_;
    std::unique_ptr<QTemporaryDir> dir_;
    bool arrancado_ = false;
};

}  // namespace bench
