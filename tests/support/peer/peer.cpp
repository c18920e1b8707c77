// A second process on a database file, for the tests of multi-user behaviour.
//   vkr_peer <file> shared|exclusive     (password on the first line of stdin)
// Then one command per line; see tests/support/Par.h.

#include "store/db/Aplicacion.h"
#include "store/db/Database.h"
#include "store/db/Servidor.h"

#include <QFileInfo>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Each answer is one line, flushed at once by std::endl, so the test reading the pipe sees it
// before it sends the next command.
void responder(const QString& s) {
    std::cout << s.toStdString() << std::endl;
}

// Database errors answer "err <number> <description>"; an unknown command answers in the same
// shape with number 0.
QString errorDe(const store::DbError& e) {
    return QStringLiteral("err %1 %2").arg(e.number()).arg(e.description());
}

}  // namespace

int main(int argc, char* argv[]) {
    // Without exactly the file and the mode it exits with 2 and answers nothing.
    if (argc != 3) return 2;
    std::string clave;
    std::getline(std::cin, clave);
    std::unique_ptr<store::Database> db;
    try {
        // The database of the test's settings: the file, or the test's database on the server.
        const QString archivo = QString::fromLocal8Bit(argv[1]);
        // The program folder is taken as the database file's own folder, with a trailing slash,
        // before the database is opened.
        store::app().RutaAplicacion = QFileInfo(archivo).absolutePath() + QLatin1Char('/');
        // Any mode word other than "exclusive" opens the database shared.
        db = store::AbrirBaseConfigurada(archivo, QString::fromStdString(clave),
                                         std::string(argv[2]) == "exclusive"
                                             ? store::OpenMode::Exclusive
                                             : store::OpenMode::Shared);
        // "ready" tells the test the database is open; if opening throws, the error line is
        // answered instead and the process exits 1.
        responder(QStringLiteral("ready"));
    } catch (const store::DbError& e) {
        responder(errorDe(e));
        return 1;
    }
    std::string linea;
    while (std::getline(std::cin, linea)) {
        const QString l = QString::fromStdString(linea).trimmed();
        const QString cmd = l.section(QLatin1Char(' '), 0, 0);
        // Everything after the first space is passed on as it stands: "exec DELETE FROM t" sends
        // "DELETE FROM t".
        const QString resto = l.section(QLatin1Char(' '), 1);
        try {
            if (cmd == QLatin1String("quit")) {
                responder(QStringLiteral("ok"));
                break;
            } else if (cmd == QLatin1String("exec")) {
                responder(QStringLiteral("ok %1").arg(db->exec(resto)));
            } else if (cmd == QLatin1String("query")) {
                responder(QStringLiteral("ok %1").arg(db->scalar(resto).toString()));
            } else if (cmd == QLatin1String("begin")) {
                db->conexion().begin();
                responder(QStringLiteral("ok"));
            } else if (cmd == QLatin1String("commit") || cmd == QLatin1String("rollback")) {
                if (cmd == QLatin1String("commit"))
                    db->conexion().commit();
                else
                    db->conexion().rollback();
                responder(QStringLiteral("ok"));
            } else {
                responder(QStringLiteral("err 0 comando desconocido"));
            }
        } catch (const store::DbError& e) {
            responder(errorDe(e));
        }
    }
    return 0;
}
