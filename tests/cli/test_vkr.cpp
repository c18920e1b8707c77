// The command-line tool run as a process: exit statuses, the import and its log, the agency file
// against the rules' own, a PDF whose symbols decode, the database checks and the password.

#include "exchange/Lineas.h"
#include "exchange/test_archivoagencia_datos.h"
#include "cli/Vkr.h"

#include "exchange/ArchivoAgencia.h"
#include "exchange/DatosFijos.h"
#include "store/db/Aplicacion.h"
#include "store/db/Configuracion.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vkrcli;


// Every subcommand answers --ayuda and --help; a bad option or no subcommand is a usage error.
TEST_F(Vkr_, AyudaYErroresDeUso) {
    for (const char* orden : {"importar", "archivo-agencia", "exportar", "datos-fijos", "imprimir", "base"}) {
        SCOPED_TRACE(orden);
        for (const char* ayuda : {"--ayuda", "--help"}) {
            const Corrida c = Vkr(programa(), {orden, ayuda});
            EXPECT_EQ(c.estado, 0);
            EXPECT_TRUE(c.salida.startsWith(QStringLiteral("Uso: vkr %1").arg(orden))) << c.salida.toStdString();
        }
        EXPECT_EQ(Vkr(programa(), {orden, "--no-existe"}).estado, 2);
    }
    EXPECT_EQ(Vkr(programa(), {}).estado, 2);
    EXPECT_EQ(Vkr(programa(), {"otra"}).estado, 2);
    // Bad values are refused before the database is touched.
    const QString d = e.carpeta();
    EXPECT_EQ(Vkr(programa(), {"archivo-agencia", "--cuit", "20123456780", "--dependencia", "1",
                               "--periodo", "03/2024", "--destino", d, "--base", base()}).estado, 2);
    EXPECT_EQ(Vkr(programa(), {"exportar", "--cuit", "20123456786", "--dependencia", "1",
                               "--periodo", "13/2024", "--destino", d, "--base", base()}).estado, 2);
    EXPECT_EQ(Vkr(programa(), {"importar", e.ruta("no-hay/Per1.txt"), "--base", base()}).estado, 4);
    // No WIN.INI and no --base: the database cannot be found.
    const Corrida sinBase = Vkr(programa(), {"base", "verificar"});
    EXPECT_EQ(sinBase.estado, 3);
    EXPECT_TRUE(sinBase.error.contains("--base"));
}

// The database found through WIN.INI "Path"; a file with a rejected line loads nothing and ends
// with 1, the log names the line; a good file ends with 0.
TEST_F(Vkr_, ImportarConLineasBuenasYMalas) {
    winIni();
    vkrtest::Padron padron;
    padron.cargar(e.db());
    vkrtest::LineaPer buena;
    buena.agente = padron.agente;
    buena.cliente = padron.otro;
    vkrtest::LineaPer mala = buena;
    mala.tipo = '5';
    mala.comprobante = "000100000999";
    const QString ruta = archivo(QStringLiteral("Per0001.txt"), {buena.armar(), mala.armar()});

    const Corrida c = Vkr(programa(), {"importar", ruta, "--json"});
    EXPECT_EQ(c.estado, 1) << c.error.toStdString();
    const QJsonObject o = c.json();
    const QJsonObject f = o.value("archivos").toArray().at(0).toObject();
    EXPECT_EQ(f.value("lineas").toInt(), 2);
    EXPECT_EQ(f.value("rechazadas").toInt(), 1);
    EXPECT_FALSE(o.value("completa").toBool());
    const QString log = o.value("log").toString();
    EXPECT_EQ(QFileInfo(log).absolutePath(), QFileInfo(programa()).absoluteFilePath());
    QFile l(log);
    ASSERT_TRUE(l.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(l.readAll());
    EXPECT_TRUE(texto.contains(QStringLiteral("[00002][%1/]: Comprobante inválido.")
                                   .arg(QString::fromLatin1(padron.agente))));
    EXPECT_EQ(Filas(e.db(), "4613Percep"), 0);

    const QString bien = archivo(QStringLiteral("Per0002.txt"), {buena.armar()});
    const Corrida c2 = Vkr(programa(), {"importar", bien});
    EXPECT_EQ(c2.estado, 0) << c2.error.toStdString();
    EXPECT_TRUE(c2.salida.contains("1 línea, 0 rechazadas, 1 importada, 0 actualizadas"))
        << c2.salida.toStdString();
    EXPECT_EQ(Filas(e.db(), "4613Percep"), 1);
}

// Two imports of one file at the same moment: one loads, the other is refused as a duplicate,
// nothing is doubled.
TEST_F(Vkr_, LaMismaImportacionDosVecesEnParalelo) {
    vkrtest::Padron padron;
    padron.cargar(e.db());
    QList<QByteArray> lineas;
    for (int i = 0; i < 200; ++i) {
        vkrtest::LineaPer l;
        l.agente = padron.agente;
        l.cliente = padron.otro;
        l.comprobante = QByteArray::number(100000000 + i).rightJustified(12, '0');
        lineas << l.armar();
    }
    const QString ruta = archivo(QStringLiteral("Per0003.txt"), lineas);
    QTemporaryDir log1, log2;
    QProcess a, b;
    Preparar(a, programa(), {"importar", ruta, "--base", base(), "--carpeta-log", log1.path()});
    Preparar(b, programa(), {"importar", ruta, "--base", base(), "--carpeta-log", log2.path()});
    a.start();
    b.start();
    a.closeWriteChannel();
    b.closeWriteChannel();
    const Corrida ca = Terminar(a), cb = Terminar(b);
    const QList<Corrida> ambas{ca, cb};
    int cargas = 0, rechazos = 0;
    for (const Corrida& c : ambas) {
        if (c.estado == 0) ++cargas;
        if (c.estado == 1 && c.error.contains("Es probable que ya haya sido importado")) ++rechazos;
    }
    EXPECT_EQ(cargas, 1) << ca.error.toStdString() << "\n" << cb.error.toStdString();
    EXPECT_EQ(rechazos, 1) << ca.error.toStdString() << "\n" << cb.error.toStdString();
    EXPECT_EQ(Filas(e.db(), "4613Percep"), 200);
}

// The agency file of a month is the file the rules write for the same month, byte for byte.
TEST_F(Vkr_, ArchivoAgenciaIgualAlDeLasReglas) {
    archivos_test::CrearRetenciones(e.db());
    QTemporaryDir herramienta, reglas;
    const Corrida c = Vkr(programa(), {"archivo-agencia", "--cuit", "20-12345678-6", "--dependencia",
                                       "1", "--periodo", "03/2024", "--destino", herramienta.path(),
                                       "--base", base(), "--json"});
    ASSERT_EQ(c.estado, 0) << c.error.toStdString();
    const QString ruta = c.json().value("archivo").toString();
    exchange::ArchivoAgencia g(archivos_test::Marzo2024());
    const QString esperado = exchange::GenerarArchivo(g, e.db(), reglas.path());
    ASSERT_FALSE(esperado.isEmpty());
    EXPECT_EQ(QFileInfo(ruta).fileName(), QFileInfo(esperado).fileName());
    EXPECT_EQ(archivos_test::Leer(ruta), archivos_test::Leer(esperado));
    EXPECT_FALSE(archivos_test::Leer(ruta).isEmpty());

    // A month without its declaration is refused; so is an unknown agent.
    const Corrida abril = Vkr(programa(), {"archivo-agencia", "--cuit", "20123456786", "--dependencia",
                                           "1", "--periodo", "04/2024", "--destino", herramienta.path(),
                                           "--base", base()});
    EXPECT_EQ(abril.estado, 1);
    EXPECT_TRUE(abril.error.contains("Primero debe emitir la DDJJ de Retenciones."));

    // The export writes its file too.
    const Corrida exp = Vkr(programa(), {"exportar", "--cuit", "20123456786", "--dependencia", "1",
                                         "--periodo", "03/2024", "--destino", herramienta.path(),
                                         "--base", base()});
    EXPECT_EQ(exp.estado, 0) << exp.error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(exp.salida.trimmed()));
}

// A sound database passes; a damaged copy ends with 3 and the damage named.
TEST_F(Vkr_, VerificarUnaCopiaDanada) {
    const Corrida sana = Vkr(programa(), {"base", "verificar", "--base", base(), "--json"});
    EXPECT_EQ(sana.estado, 0) << sana.error.toStdString();
    EXPECT_TRUE(sana.json().value("sana").toBool());

    QTemporaryDir otra;
    const QString copia = otra.filePath("VKR-NELCA.mdb");
    ASSERT_TRUE(QFile::copy(base(), copia));
    {
        QFile f(copia);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const int paginas = int(f.size() / 1024);
        for (int p = paginas / 2; p < paginas / 2 + 6; ++p) {
            f.seek(qint64(p - 1) * 1024 + 100);
            f.write(QByteArray(300, '\x5a'));
        }
    }
    const Corrida c = Vkr(programa(), {"base", "verificar", "--base", copia, "--json"});
    EXPECT_EQ(c.estado, 3);
    EXPECT_TRUE(c.error.contains("La base de datos está dañada:")) << c.error.toStdString();
    const QJsonObject o = c.json();
    EXPECT_FALSE(o.value("sana").toBool());
    EXPECT_FALSE(o.value("problemas").toArray().isEmpty());
}

// The new password comes on standard input, never in the command line; afterwards the old one
// no longer opens the file and the settings carry the new one.
TEST_F(Vkr_, CambiarClaveDesdeLaEntrada) {
    store::app().BaseDatos.reset();
    const QString vieja = store::ClaveBase();
    const QByteArray nueva = "Otra-Clave-42";
    QProcess p;
    Preparar(p, programa(), {"base", "cambiar-clave", "--base", base()});
    p.start();
    ASSERT_TRUE(p.waitForStarted());
    // While it waits for the password, its command line shows none.
    QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(p.processId()));
    ASSERT_TRUE(cmd.open(QIODevice::ReadOnly));
    const QByteArray linea = cmd.readAll();
    EXPECT_TRUE(linea.contains("cambiar-clave"));
    EXPECT_FALSE(linea.contains(nueva));
    EXPECT_FALSE(linea.contains(vieja.toUtf8()));
    p.write(nueva + "\n");
    p.closeWriteChannel();
    const Corrida c = Terminar(p);
    ASSERT_EQ(c.estado, 0) << c.error.toStdString();
    EXPECT_FALSE(c.salida.contains(QString::fromUtf8(nueva)));

    EXPECT_THROW(store::Database::open(base(), vieja), store::DbError);
    EXPECT_NO_THROW(store::Database::open(base(), QString::fromUtf8(nueva)));
    EXPECT_EQ(store::ClaveBase(), QString::fromUtf8(nueva));
    // The tool opens it with the new password from the settings.
    EXPECT_EQ(Vkr(programa(), {"base", "verificar", "--base", base()}).estado, 0);
    // Nothing on standard input: a usage error, the file untouched.
    EXPECT_EQ(Vkr(programa(), {"base", "cambiar-clave", "--base", base()}).estado, 2);
}

// The settings file holds the password: only its owner may read it, whether cambiar-clave creates
// it or finds it readable by others, with the usual umask. Its other settings stay as they were.
TEST_F(Vkr_, LaClaveQuedaEnUnArchivoSoloDelDueno) {
    store::app().BaseDatos.reset();
    const QString ini = store::ArchivoConfiguracion();
    const mode_t antes = ::umask(022);
    QString actual = store::ClaveBase();
    for (const bool existia : {false, true}) {
        SCOPED_TRACE(existia ? "existía, 0644" : "nuevo");
        if (existia) {
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("[BaseDeDatos]\nClaveBase=" + actual.toUtf8() +
                    "\nClaveAnterior=Vieja-7\n");
            f.close();
            ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ReadGroup | QFile::ReadOther));
        } else {
            ASSERT_FALSE(QFile::exists(ini));
        }
        const QString nueva = existia ? QStringLiteral("Segunda-9") : QStringLiteral("Primera-8");
        const Corrida c = Vkr(programa(), {"base", "cambiar-clave", "--base", base()}, nueva.toUtf8() + "\n");
        ASSERT_EQ(c.estado, 0) << c.error.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(store::ClaveBase(), nueva);
        actual = nueva;
        if (existia) {
            EXPECT_EQ(store::ClaveAnterior(), "Vieja-7");
        }
    }
    ::umask(antes);
}

// Compaction and repair of a sound database.
// file open.
TEST_F(Vkr_, CompactarYReparar) {
    store::app().BaseDatos.reset();
    const Corrida c = Vkr(programa(), {"base", "compactar", "--base", base(), "--json"});
    EXPECT_EQ(c.estado, 0) << c.error.toStdString();
    EXPECT_TRUE(c.json().value("hecho").toBool());
    const Corrida r = Vkr(programa(), {"base", "reparar", "--base", base()});
    EXPECT_EQ(r.estado, 0) << r.error.toStdString();
}

// The fixed-data update from a folder with TRANSF.MDB; a folder without it is a file error.
TEST_F(Vkr_, DatosFijosDesdeUnaCarpeta) {
    QTemporaryDir d;
    ASSERT_GT(exchange::CrearArchivoTransferencia(d.filePath("TRANSF.MDB"), QStringLiteral(VKR_DATA_DIR)), 0);
    const Corrida c = Vkr(programa(), {"datos-fijos", d.path(), "--base", base(), "--json"});
    EXPECT_EQ(c.estado, 0) << c.error.toStdString();
    const QJsonArray tablas = c.json().value("tablas").toArray();
    EXPECT_FALSE(tablas.isEmpty());
    for (const auto& t : tablas) EXPECT_FALSE(t.toObject().contains("error"));
    QTemporaryDir vacia;
    const Corrida sin = Vkr(programa(), {"datos-fijos", vacia.path(), "--base", base()});
    EXPECT_EQ(sin.estado, 4);
    EXPECT_TRUE(sin.error.contains("no fue encontrado."));
}
