// Start-up time to the main window, on a fresh program folder (the first start renames
// "VKR-Provi.mdb") and on a database of 10,000 taxpayers and 100,000 retentions, side by side
// with a bare Qt window. Each program is started N times (after one warm-up run);
// the figures are medians of the wall time from the process start to the first paint of the
// main window, and of the time the program itself measured from main(). A second reference is
// the same bare window maximised, with a menu bar, a status bar and a line of text: what the
// program's main window is made of.
//   arranque [N] [program]   (run under xvfb-run for a real X server; offscreen otherwise)
// With a program given (e.g. an older build kept for comparison) that one is started instead of
// this build's.

#include "store/db/Configuracion.h"
#include "store/db/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Medida {
    double pared = 0;   // ms from QProcess::start to the line
    double interna = 0; // ms the program measured from main()
};

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void crearBase(const QString& archivo) {
    QFile::copy(QStringLiteral(VKR_PROGRAM_DIR "/VKR-Provi.mdb"), archivo);
    QFile::setPermissions(archivo, QFile::ReadOwner | QFile::WriteOwner);
    auto db = store::Database::open(archivo, store::ClaveBasePorDefecto());
    store::Transaction t(*db);
    store::Statement con = db->prepare(QStringLiteral(
        "INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, nCodCalle, CNomCalle, "
        "nNroDom, nCodLoc, cEstPostal, cTel) VALUES (?, ?, ?, ?, 10, 'Av. Mitre', ?, 101, '3300', "
        "'4420000')"));
    store::Statement agen = db->prepare(QStringLiteral(
        "INSERT INTO \"4613ParAgen\" (nCuit, nCodDpcia, nCorrela) VALUES (?, ?, ?)"));
    for (int i = 0; i < 10000; ++i) {
        const bool propio = i < 100;
        con.reset();
        con.bindAll({30500000000.0 + i * 7, i % 3 + 1,
                     propio ? QStringLiteral("D") : QStringLiteral("I"),
                     QStringLiteral("Contribuyente número %1 S.R.L.").arg(i), 100 + i % 900})
            .run();
        if (propio) {
            agen.reset();
            agen.bindAll({30500000000.0 + i * 7, i % 3 + 1, 1000}).run();
        }
    }
    store::Statement ret = db->prepare(QStringLiteral(
        "INSERT INTO \"4613Reten\" (nCuit, nCodDpcia, nRet, FecRet, nCuit3, cRazSoc, cDomicilio, "
        "nCodConcepto, nValor, nImpuesto, nAdicional, nRecargo, cCodComp, nOrdenPago) VALUES (?, "
        "?, ?, '2024-03-10', 20111111112, 'Proveedor de servicios', 'Calle 123', 11, ?, ?, 0, 0, "
        "'C', '  00000')"));
    for (int i = 0; i < 100000; ++i) {
        const int agente = i % 100;
        ret.reset();
        ret.bindAll({30500000000.0 + agente * 7, agente % 3 + 1, i / 100 + 1, 1000.0 + i % 997,
                     30.0 + i % 997 * 0.03})
            .run();
    }
    t.commit();
}

std::vector<Medida> medir(const QString& programa, const QProcessEnvironment& env, int veces,
                          const std::function<void()>& antes = {},
                          const QStringList& argumentos = {}) {
    std::vector<Medida> out;
    for (int i = 0; i <= veces; ++i) {
        if (antes) antes();
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer reloj;
        reloj.start();
        p.start(programa, argumentos);
        if (!p.waitForStarted(10000)) {
            std::fprintf(stderr, "no arrancó %s\n", qPrintable(programa));
            return out;
        }
        QByteArray linea;
        while (!p.canReadLine() && p.state() == QProcess::Running)
            p.waitForReadyRead(5);
        const double pared = reloj.nsecsElapsed() / 1e6;
        linea = p.readLine().trimmed();
        p.waitForFinished(30000);
        const QByteArray marca = "ventana principal en ";
        const int at = int(linea.indexOf(marca));
        if (at < 0) {
            std::fprintf(stderr, "respuesta inesperada de %s: %s\n", qPrintable(programa),
                         linea.constData());
            return out;
        }
        if (i == 0) continue; // warm-up
        Medida m;
        m.pared = pared;
        m.interna = linea.mid(at + marca.size()).split(' ').value(0).toDouble();
        out.push_back(m);
    }
    return out;
}

void informar(const char* nombre, const std::vector<Medida>& m) {
    std::vector<double> pared, interna;
    for (const Medida& x : m) {
        pared.push_back(x.pared);
        interna.push_back(x.interna);
    }
    if (m.empty()) return;
    std::printf(
        "%-34s  mediana %7.1f ms (pared)  %7.1f ms (desde main)  min %7.1f  max %7.1f  n=%zu\n",
        nombre, mediana(pared), mediana(interna), *std::min_element(pared.begin(), pared.end()),
        *std::max_element(pared.begin(), pared.end()), m.size());
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication a(argc, argv);
    const int veces = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QTemporaryDir dir;
    const QString carpeta = dir.filePath(QStringLiteral("programa"));
    QDir().mkpath(carpeta);
    QDir().mkpath(dir.filePath(QStringLiteral("runtime")));
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString origen = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                    : QStringLiteral(VKR_PROGRAM_DIR "/VKR-Nelca");
    const QString programa = carpeta + QStringLiteral("/VKR-Nelca");
    QFile::copy(origen, programa);

    QElapsedTimer reloj;
    reloj.start();
    crearBase(carpeta + QStringLiteral("/VKR-NELCA.mdb"));
    std::printf("Base de 10.000 contribuyentes y 100.000 retenciones creada en %lld ms (%lld KB)\n",
                static_cast<long long>(reloj.elapsed()),
                static_cast<long long>(
                    QFileInfo(carpeta + QStringLiteral("/VKR-NELCA.mdb")).size() / 1024));
    QFile ini(dir.filePath(QStringLiteral("WIN.INI")));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("[VKR-JURISDICCIONES]\r\nPath=%1\r\n").arg(carpeta).toUtf8());
    ini.close();

    // A new installation: the program folder holds only the program and the empty database.
    const QString nueva = dir.filePath(QStringLiteral("nueva"));
    QDir().mkpath(nueva);
    QFile::copy(origen, nueva + QStringLiteral("/VKR-Nelca"));
    auto carpetaNueva = [&] {
        QFile::remove(nueva + QStringLiteral("/VKR-NELCA.mdb"));
        QFile::remove(nueva + QStringLiteral("/VKR-Provi.mdb"));
        QFile::copy(QStringLiteral(VKR_PROGRAM_DIR "/VKR-Provi.mdb"),
                    nueva + QStringLiteral("/VKR-Provi.mdb"));
        QFile::setPermissions(nueva + QStringLiteral("/VKR-Provi.mdb"),
                              QFile::ReadOwner | QFile::WriteOwner);
    };
    QFile iniNueva(dir.filePath(QStringLiteral("WIN-nueva.INI")));
    iniNueva.open(QIODevice::WriteOnly);
    iniNueva.write(QStringLiteral("[VKR-JURISDICCIONES]\r\nPath=%1\r\n").arg(nueva).toUtf8());
    iniNueva.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("DISPLAY")) &&
        !env.contains(QStringLiteral("WAYLAND_DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VKR_WININI"), ini.fileName());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("VKR_MENSAJES"), QStringLiteral("consola"));
    env.insert(QStringLiteral("VKR_ARRANQUE"), QStringLiteral("medir"));

    std::printf("Plataforma: %s, %d arranques de cada uno (más uno de calentamiento)\n",
                env.contains(QStringLiteral("QT_QPA_PLATFORM"))
                    ? qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM")))
                    : "pantalla real",
                veces);
    const QString ventanaQt = QCoreApplication::applicationDirPath() + QStringLiteral("/arranque_qt");
    informar("Ventana Qt vacía", medir(ventanaQt, env, veces));
    informar("Ventana Qt maximizada, con menús", medir(ventanaQt, env, veces, {},
                                                       {QStringLiteral("maximizada")}));
    QProcessEnvironment envNueva = env;
    envNueva.insert(QStringLiteral("VKR_WININI"), iniNueva.fileName());
    informar("VKR-Nelca, carpeta nueva",
             medir(nueva + QStringLiteral("/VKR-Nelca"), envNueva, veces, carpetaNueva));
    informar("VKR-Nelca, base con datos", medir(programa, env, veces));
    return 0;
}
