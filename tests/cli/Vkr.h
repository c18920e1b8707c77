#pragma once
// Running the command-line tool from a test: its program folder and WIN.INI, its standard input,
// its exit status and output.

#include "support/Entorno.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace vkrcli {

struct Corrida {
    int estado = -1;
    QString salida;
    QString error;
    // The tool's lines on standard error, without what Qt itself says about the environment
    // ("QStandardPaths: XDG_RUNTIME_DIR not set" on a machine without a session).
    QStringList lineasDeError() const {
        QStringList r;
        for (const QString& l : error.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!l.startsWith(QLatin1String("QStandardPaths: "))) r << l;
        return r;
    }
    QJsonObject json() const {
        QJsonParseError e{};
        const QJsonDocument d = QJsonDocument::fromJson(salida.toUtf8(), &e);
        EXPECT_EQ(e.error, QJsonParseError::NoError) << salida.toStdString();
        return d.object();
    }
};

// The tool with the test's program folder and WIN.INI, standard input from `entrada`.
inline void Preparar(QProcess& p, const QString& programa, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VKR_CARPETA_PROGRAMA"), programa);
    env.insert(QStringLiteral("VKR_WININI"), programa + QStringLiteral("/WIN.INI"));
    env.remove(QStringLiteral("VKR_IMPRESORA_PDF"));
    p.setProcessEnvironment(env);
    p.setProgram(QStringLiteral(VKR_EXE));
    p.setArguments(args);
}

inline Corrida Terminar(QProcess& p) {
    EXPECT_TRUE(p.waitForFinished(180000));
    Corrida c;
    c.estado = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    c.salida = QString::fromUtf8(p.readAllStandardOutput());
    c.error = QString::fromUtf8(p.readAllStandardError());
    return c;
}

inline Corrida Vkr(const QString& programa, const QStringList& args, const QByteArray& entrada = {}) {
    QProcess p;
    Preparar(p, programa, args);
    p.start();
    EXPECT_TRUE(p.waitForStarted());
    p.write(entrada);
    p.closeWriteChannel();
    return Terminar(p);
}

inline qint64 Filas(store::Database& db, const char* tabla) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(store::Database::quoteId(tabla)))
        .toLongLong();
}

class Vkr_ : public ::testing::Test {
protected:
    vkrtest::Entorno e;
    QString programa() const { return e.carpeta(); }
    QString base() const { return e.archivoBase(); }
    QString archivo(const QString& nombre, const QList<QByteArray>& lineas) {
        QDir(e.carpeta()).mkpath(QStringLiteral("entrada"));
        const QString ruta = e.ruta(QStringLiteral("entrada/") + nombre);
        QFile f(ruta);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const QByteArray& l : lineas) f.write(l + "\r\n");
        return ruta;
    }
    void winIni() {
        QFile f(e.ruta(QStringLiteral("WIN.INI")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[VKR-JURISDICCIONES]\r\nPath=" + QFile::encodeName(e.carpeta()) + "\r\n");
    }
};

} // namespace vkrcli
