#pragma once
// Running the command-line tool from a test: its program folder and WIN.INI, its standard input,
// its exit status and output.

#include "support/Entorno.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>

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

// Adds to the tool's environment (after Preparar).
inline void Entorno(QProcess& p, const QString& variable, const QString& valor) {
    QProcessEnvironment env = p.processEnvironment();
    env.insert(variable, valor);
    p.setProcessEnvironment(env);
}

// The tool as a user without the administrator's way past file modes: a test run as root drops
// it, so that a file's mode means to the tool what it means to anybody else.
inline void ComoUsuario(QProcess& p) {
    p.setChildProcessModifier([] {
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    });
}

// Starts the tool so that it stops itself (SIGSTOP) at `punto`, and waits for that: a test
// then kills it right there. False when it ended first.
inline bool HastaLaParada(QProcess& p, const char* punto) {
    Entorno(p, QStringLiteral("VKR_PRUEBA_PARADA"), QString::fromLatin1(punto));
    p.start();
    if (!p.waitForStarted()) return false;
    p.closeWriteChannel();
    const QString stat = QStringLiteral("/proc/%1/stat").arg(p.processId());
    auto detenido = [&] {
        QFile f(stat);
        if (!f.open(QIODevice::ReadOnly)) return false;
        const QByteArray b = f.readAll();
        const qsizetype fin = b.lastIndexOf(')'); // the state follows the command's name
        return fin > 0 && b.size() > fin + 2 && b[fin + 2] == 'T';
    };
    return QTest::qWaitFor([&] { return p.state() != QProcess::Running || detenido(); }, 180000) &&
           p.state() == QProcess::Running && detenido();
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

inline mode_t Modo(const QString& ruta) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(ruta).constData(), &st), 0) << ruta.toStdString();
    return st.st_mode & 0777;
}

// Every entry of a folder, hidden ones too, by name.
inline QStringList Contenido(const QString& carpeta) {
    return QDir(carpeta).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                   QDir::Name);
}

// The test's umask, which the tool inherits; restored at the end.
struct Umask {
    explicit Umask(mode_t m) : antes(::umask(m)) {}
    ~Umask() { ::umask(antes); }
    mode_t antes;
};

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
