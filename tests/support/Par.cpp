/*
 * Drives a second process, the peer program, that opens the same database file, feeding it
 * commands on stdin and reading one trimmed answer line per command on stdout. The constructor
 * waits for the peer's first line, the answer to its open; the destructor asks it to quit and
 * kills it if it lingers.
 */
#include "support/Par.h"

#include <gtest/gtest.h>

namespace vkrtest {

Par::Par(const QString& archivo, const QString& clave, bool exclusivo) {
    proceso_.setProgram(QStringLiteral(VKR_PEER_EXE));
    proceso_.setArguments({archivo, exclusivo ? QStringLiteral("exclusive") : QStringLiteral("shared")});
    // The peer's stderr goes straight to the test output, so only its answers arrive on the
    // channel being read.
    proceso_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proceso_.start();
    if (!proceso_.waitForStarted(10000)) {
        ADD_FAILURE() << "no arrancó el proceso par";
        return;
    }
    // The password travels on stdin, never on the command line.
    proceso_.write(clave.toUtf8() + '\n');
    // If the start failed the constructor returned earlier and apertura_ stays a null string.
    apertura_ = leerLinea();
}

Par::~Par() {
    if (proceso_.state() == QProcess::Running) {
        proceso_.write("quit\n");
        // A peer that ignores "quit" for five seconds is killed so the test does not hang.
        if (!proceso_.waitForFinished(5000)) proceso_.kill();
    }
    proceso_.waitForFinished(5000);
}

QString Par::leerLinea() {
    // Waits until a whole line has arrived, up to 30 seconds per wait; on timeout it fails the
    // test and returns an empty string.
    while (!proceso_.canReadLine()) {
        if (!proceso_.waitForReadyRead(30000)) {
            ADD_FAILURE() << "el proceso par no respondió";
            return {};
        }
    }
    return QString::fromUtf8(proceso_.readLine()).trimmed();
}

QString Par::enviar(const QString& comando) {
    proceso_.write(comando.toUtf8() + '\n');
    return leerLinea();
}

void Par::matar() {
    proceso_.kill();
    // After this the peer is no longer running, so the destructor skips sending "quit".
    proceso_.waitForFinished(5000);
}

}  // namespace vkrtest
