// What the tool leaves where it writes, and what its exit status says: the agency's file and the
// export readable as any file the user makes, no working file left by a killed run, and the
// import's failures told apart from rejected lines.

#include "cli/Vkr.h"
#include "exchange/Lineas.h"
#include "exchange/test_archivoagencia_datos.h"
#include "support/Par.h"

#include "store/db/Configuracion.h"

#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <functional>

using namespace vkrcli;

// A run killed while it writes leaves its working file in the folder handed to the agency; the
// next run removes it, and the folder holds the file alone. The file gets the mode of any file
// the user makes (0666 less the umask); a file it replaces keeps its own. The export too.
TEST_F(Vkr_, ArchivoAgenciaMatadoYLaCorridaSiguienteLimpia) {
    archivos_test::CrearRetenciones(e.db());
    const Umask u(027);
    QTemporaryDir destino;
    const QStringList args{
        "archivo-agencia", "--cuit",    "20123456786",  "--dependencia", "1",   "--periodo",
        "03/2024",         "--destino", destino.path(), "--base",        base()};
    QProcess p;
    Preparar(p, programa(), args);
    ASSERT_TRUE(HastaLaParada(p, "generando")) << p.readAllStandardError().toStdString();
    const QStringList aMedias = Contenido(destino.path());
    ASSERT_EQ(aMedias.size(), 1);
    EXPECT_TRUE(aMedias[0].startsWith(".VKR.Ret20-12345678-601032024.txt."))
        << aMedias[0].toStdString();
    ::kill(pid_t(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(Contenido(destino.path()), aMedias);

    const Corrida c = Vkr(programa(), args);
    ASSERT_EQ(c.estado, 0) << c.error.toStdString();
    const QString archivo = destino.filePath("Ret20-12345678-601032024.txt");
    EXPECT_EQ(Contenido(destino.path()), QStringList{QFileInfo(archivo).fileName()});
    EXPECT_EQ(Modo(archivo), 0640u);
    ASSERT_EQ(::chmod(QFile::encodeName(archivo).constData(), 0644), 0);
    ASSERT_EQ(Vkr(programa(), args).estado, 0);
    EXPECT_EQ(Modo(archivo), 0644u);

    QStringList exportar = args;
    exportar[0] = QStringLiteral("exportar");
    const Corrida exp = Vkr(programa(), exportar);
    ASSERT_EQ(exp.estado, 0) << exp.error.toStdString();
    EXPECT_EQ(Modo(exp.salida.trimmed()), 0640u);
}

// The import's exit status says what went wrong: a record another station holds is retried three
// times and given up (3), a file it cannot read or a log it cannot write is a file error (4), a
// database it cannot write a database error (3). Each says "Error <n>: <why>" once.
TEST_F(Vkr_, EstadosDeSalidaDeImportar) {
    vkrtest::Padron padron;
    padron.cargar(e.db());
    vkrtest::LineaPer linea;
    linea.agente = padron.agente;
    linea.cliente = padron.otro;
    const QString ruta = archivo(QStringLiteral("Per0001.txt"), {linea.armar()});
    QTemporaryDir log;
    auto modo = [](const QString& r, mode_t m) {
        ASSERT_EQ(::chmod(QFile::encodeName(r).constData(), m), 0) << r.toStdString();
    };
    std::unique_ptr<vkrtest::Par> otro;
    struct Caso {
        const char* nombre;
        std::function<void()> antes, despues;
        std::function<void(QProcess&)> proceso;
        int estado;
        QString linea; // in the last line on standard error
    };
    const Caso casos[] = {
        {"un registro tomado por otro puesto",
         [&] {
             otro = std::make_unique<vkrtest::Par>(base(), store::ClaveBase());
             ASSERT_EQ(otro->apertura(), "ready");
             ASSERT_TRUE(otro->enviar("begin").startsWith("ok"));
             ASSERT_TRUE(
                 otro->enviar("exec UPDATE \"4613Loca\" SET cNomLoc = cNomLoc").startsWith("ok"));
         },
         [&] {
             ASSERT_TRUE(otro->enviar("rollback").startsWith("ok"));
             otro.reset();
         },
         {},
         3,
         "Atención: Imposible grabar en este momento. Se reintentó 3 veces; se abandona."},
        {"un archivo que no se puede leer", [&] { modo(ruta, 0); }, [&] { modo(ruta, 0644); },
         ComoUsuario, 4, "Error 75: Error de acceso a la ruta o archivo (" + ruta + ")"},
        {"un Resultados.log que no se puede escribir", [&] { modo(log.path(), 0555); },
         [&] { modo(log.path(), 0755); }, ComoUsuario, 4,
         "Error 75: Error de acceso a la ruta o archivo (" + log.filePath("Resultados.log") + ")"},
        {"una base de sólo lectura", [&] { modo(base(), 0444); }, [&] { modo(base(), 0600); },
         ComoUsuario, 3, ": La base de datos es de sólo lectura."},
        {"un disco lleno",
         {},
         {},
         [](QProcess& p) {
             Entorno(p, QStringLiteral("LD_PRELOAD"), QStringLiteral(VKR_CUPO_LIB));
             Entorno(p, QStringLiteral("VKR_OBRERO_CUPO"), QStringLiteral("600"));
             // A sanitized tool accepts a library loaded before its runtime.
             Entorno(p, QStringLiteral("ASAN_OPTIONS"),
                     qEnvironmentVariable("ASAN_OPTIONS") +
                         QStringLiteral(":verify_asan_link_order=0"));
         },
         3,
         ": No hay espacio suficiente en disco."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        QFile::remove(log.filePath("Resultados.log"));
        if (c.antes) c.antes();
        QProcess p;
        Preparar(p, programa(), {"importar", ruta, "--base", base(), "--carpeta-log", log.path()});
        if (c.proceso) c.proceso(p);
        p.start();
        p.closeWriteChannel();
        const Corrida r = Terminar(p);
        if (c.despues) c.despues();
        EXPECT_EQ(r.estado, c.estado) << r.error.toStdString();
        const QStringList lineas = r.lineasDeError();
        ASSERT_FALSE(lineas.isEmpty());
        EXPECT_TRUE(lineas.last().contains(c.linea)) << r.error.toStdString();
        for (const QString& l : lineas) {
            EXPECT_FALSE(l.startsWith("Error: ")) << l.toStdString();
            EXPECT_FALSE(l.startsWith("Error Error")) << l.toStdString();
        }
        EXPECT_EQ(Filas(e.db(), "4613Percep"), 0);
    }
    // With nothing in the way the same import goes in.
    const Corrida bien =
        Vkr(programa(), {"importar", ruta, "--base", base(), "--carpeta-log", log.path()});
    EXPECT_EQ(bien.estado, 0) << bien.error.toStdString();
    EXPECT_TRUE(bien.salida.contains("1 línea, 0 rechazadas, 1 importada, 0 actualizadas"))
        << bien.salida.toStdString();
    EXPECT_EQ(Filas(e.db(), "4613Percep"), 1);
}

// Qt's own words come in Spanish too.
TEST_F(Vkr_, ElAnalizadorDeOpcionesHablaCastellano) {
    const Corrida c = Vkr(programa(), {"importar", "--no-existe"});
    EXPECT_EQ(c.estado, 2);
    EXPECT_FALSE(c.error.contains("Unknown option")) << c.error.toStdString();
    EXPECT_TRUE(c.error.contains("no-existe")) << c.error.toStdString();
    const Corrida falta = Vkr(programa(), {"archivo-agencia", "--cuit"});
    EXPECT_EQ(falta.estado, 2);
    EXPECT_FALSE(falta.error.contains("Missing value")) << falta.error.toStdString();
}
