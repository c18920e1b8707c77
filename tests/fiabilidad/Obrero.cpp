/*
 * Drives the reliability suite's worker processes from the test side and checks what they leave
 * behind. Obrero starts the worker with its arguments and extra environment, gathers its stdout
 * line by line into lineas_, and notes when the first "listo" arrives. Each accessor reads pending
 * output first and then pulls numbers or texts out of the lines by their prefix. The run's random
 * source is seeded once and prints its seed so a run can be repeated. The free functions reopen a
 * folder's database through the program's shared state, test its integrity, list its files and
 * spot English error texts.
 */
#include "Obrero.h"

#include "app/BaseDeDatos.h"
#include "store/core/Archivos.h"
#include "store/db/Aplicacion.h"
#include "store/db/Configuracion.h"
#include "support/Entorno.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>

namespace fiabilidad {

bool Larga() {
    // An unset or non-numeric variable reads as 0, so only a nonzero integer selects the long
    // form.
    return qEnvironmentVariableIntValue("VKR_FIABILIDAD_LARGA") != 0;
}

int Cuantos(int corta, int larga) {
    return Larga() ? larga : corta;
}

std::mt19937& Azar() {
    // A function-local static is built once, so the seed is chosen and printed only on the first
    // call.
    static std::mt19937 azar = [] {
        const unsigned semilla =
            qEnvironmentVariableIsSet("VKR_FIABILIDAD_SEMILLA")
                ? unsigned(qEnvironmentVariableIntValue("VKR_FIABILIDAD_SEMILLA"))
                : unsigned(QDateTime::currentMSecsSinceEpoch() & 0x7fffffff);
        std::cout << "FIABILIDAD semilla: VKR_FIABILIDAD_SEMILLA=" << semilla << std::endl;
        return std::mt19937(semilla);
    }();
    return azar;
}

int AlAzar(int n) {
    // For n of 0 or 1 this returns 0 without drawing, so the range is never empty and the sequence
    // is not advanced.
    if (n <= 1) return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(Azar());
}

// ------------------------------------------------------------------------------- Obrero

Obrero::Obrero(const QString& orden, const QString& carpeta, const QList<int>& numeros,
               const QMap<QString, QString>& entorno) {
    QStringList args{orden, carpeta};
    for (int n : numeros)
        args << QString::number(n);
    // The extra variables are laid over the test's own environment, replacing any with the same
    // name.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = entorno.begin(); it != entorno.end(); ++it)
        env.insert(it.key(), it.value());
    proceso_.setProcessEnvironment(env);
    // VKR_OBRERO runs the suite against another build of the worker.
    proceso_.setProgram(qEnvironmentVariable("VKR_OBRERO", QStringLiteral(VKR_OBRERO_EXE)));
    proceso_.setArguments(args);
    // The worker's stderr goes straight to the test's stderr; only stdout is parsed.
    proceso_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // This start time is the base of duracion_ when no "listo" ever arrives.
    inicio_ = QDateTime::currentMSecsSinceEpoch();
    proceso_.start();
    if (!proceso_.waitForStarted(10000))
        ADD_FAILURE() << "no arrancó vkr_obrero " << orden.toStdString();
}

Obrero::~Obrero() {
    // Kills a worker that is still running so that a failed test does not leave it behind.
    if (proceso_.state() != QProcess::NotRunning) {
        proceso_.kill();
        proceso_.waitForFinished(10000);
    }
}

void Obrero::leer() {
    while (proceso_.canReadLine()) {
        const QString l = QString::fromUtf8(proceso_.readLine()).trimmed();
        // Only the first "listo" sets listo_.
        if (l == QLatin1String("listo") && listo_ < 0) listo_ = QDateTime::currentMSecsSinceEpoch();
        lineas_ << l;
    }
}

bool Obrero::esperarListo(int ms) {
    QDeadlineTimer limite(ms);
    for (;;) {
        leer();
        if (listo_ >= 0) return true;
        if (proceso_.state() == QProcess::NotRunning || limite.hasExpired()) return false;
        // Waits for at most the time left, and at least 1 ms, because a remaining time of -1 would
        // mean waiting with no limit.
        proceso_.waitForReadyRead(int(std::max<qint64>(1, limite.remainingTime())));
    }
}

bool Obrero::esperarFin(int ms) {
    const bool fin = proceso_.state() == QProcess::NotRunning || proceso_.waitForFinished(ms);
    leer();
    // A last line without a newline is invisible to canReadLine, so readAll collects it here.
    if (!proceso_.atEnd()) {
        const QString resto = QString::fromUtf8(proceso_.readAll()).trimmed();
        if (!resto.isEmpty()) lineas_ << resto.split(QLatin1Char('\n'));
    }
    // For example, "listo" at 1000 ms and the end at 4500 ms gives 3500.
    duracion_ = QDateTime::currentMSecsSinceEpoch() - (listo_ >= 0 ? listo_ : inicio_);
    return fin;
}

void Obrero::matar() {
    proceso_.kill(); // SIGKILL
    proceso_.waitForFinished(10000);
    leer();
}

bool Obrero::terminoBien() const {
    return proceso_.state() == QProcess::NotRunning &&
           proceso_.exitStatus() == QProcess::NormalExit && proceso_.exitCode() == 0;
}

QStringList Obrero::lineas() {
    leer();
    return lineas_;
}

static QList<qint64> numerosDe(const QStringList& lineas, const QString& prefijo) {
    QList<qint64> out;
    for (const QString& l : lineas)
        if (l.startsWith(prefijo)) {
            bool ok = false;
            // With the prefix "rechazo ", the line "rechazo 12 busy" yields "12" and so 12; a line
            // whose number fails to parse is skipped.
            const qint64 n = l.mid(prefijo.size()).section(QLatin1Char(' '), 0, 0).toLongLong(&ok);
            if (ok) out << n;
        }
    return out;
}

QList<qint64> Obrero::hechos() {
    return numerosDe(lineas(), QStringLiteral("ok "));
}

QList<qint64> Obrero::noHechos() {
    return numerosDe(lineas(), QStringLiteral("no "));
}

QList<qint64> Obrero::rechazos() {
    return numerosDe(lineas(), QStringLiteral("rechazo "));
}

QStringList Obrero::mensajes() {
    QStringList out;
    for (const QString& l : lineas())
        if (l.startsWith(QLatin1String("msg ")))
            out << l.section(QLatin1Char(' '), 2)
                       .replace(QLatin1String("\\n"), QLatin1String("\n"));
    return out;
}

QStringList Obrero::fallos() {
    QStringList out;
    for (const QString& l : lineas())
        if (l.startsWith(QLatin1String("no ")) && l.count(QLatin1Char(' ')) >= 2)
            out << l.section(QLatin1Char(' '), 2);
    return out;
}

qint64 Obrero::escritos() {
    const QList<qint64> n = numerosDe(lineas(), QStringLiteral("escritos "));
    // The last such line wins; -1 means the worker never printed one, for example because it was
    // killed.
    return n.isEmpty() ? -1 : n.last();
}

int Obrero::sentencias() {
    const QList<qint64> n = numerosDe(lineas(), QStringLiteral("sentencias "));
    return n.isEmpty() ? -1 : int(n.last());
}

// ------------------------------------------------------------------------------- checks

store::Database& AbrirComoAlIniciar(const QString& carpeta) {
    // Shared state is cleared before it is pointed at carpeta.
    vkrtest::LimpiarEstado();
    auto& a = store::app();
    a.RutaAplicacion = store::ConSeparador(carpeta);
    a.RutaBase = carpeta;
    a.ArchivoBase = app::ArchivoBaseEn(carpeta);
    a.ConexionBase = QStringLiteral(";PWD=") + store::ClaveBase();
    app::AbrirBaseDatos(false);
    return store::BaseDatos();
}

void Cerrar() {
    vkrtest::LimpiarEstado();
}

bool Sana(store::Database& db) {
    try {
        return db.scalar(QStringLiteral("PRAGMA integrity_check")).toString() ==
               QLatin1String("ok");
    } catch (const store::DbError&) {
        return false;
    }
}

QStringList Archivos(const QString& carpeta) {
    QStringList out;
    for (const QString& n : QDir(carpeta).entryList(QDir::Files | QDir::Hidden, QDir::Name))
        if (!n.endsWith(QLatin1String("-lock"))) out << n;
    return out;
}

bool PareceIngles(const QString& texto) {
    // Compiled once; it matches whole words regardless of case.
    static const QRegularExpression ingles(
        QStringLiteral("\\b(disk|full|cancel(l)?ed|database|unable|space left|i/o error|failed|"
                       "writing|file)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return ingles.match(texto).hasMatch();
}

void Informar(const QString& prueba, const QString& texto) {
    // Besides printing, it stores the text as a property of the current test in gtest's report.
    std::cout << "FIABILIDAD " << prueba.toStdString() << ": " << texto.toStdString() << std::endl;
    ::testing::Test::RecordProperty(prueba.toStdString(), texto.toStdString());
}

} // namespace fiabilidad
