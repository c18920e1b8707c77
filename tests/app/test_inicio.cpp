// Start-up: WIN.INI, where the database is (the table of the folder's files and the first-start
// question), the error handler, one running copy per user, and the splash window.

#include "Arranque.h"

#include "app/BaseDeDatos.h"
#include "app/Ini.h"
#include "app/Inicio.h"
#include "app/ui/Inicio.h"
#include "app/ui/MDIfrmPpal.h"
#include "app/ui/frmSplash.h"

#include "store/db/Actualizaciones.h"
#include "store/db/Aplicacion.h"
#include "store/core/Archivos.h"
#include "store/db/Configuracion.h"
#include "support/Entorno.h"
#include "support/Guion.h"
#include "support/Ventanas.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace app;
using prueba::Carpetas;
using vkrtest::Guion;
using Estado = ResultadoInicio::Estado;

namespace {

// The user's database file. kProvi is the file the cases below call "the new one".
const QString kBase = QStringLiteral("VKR-NELCA.mdb");
const QString kProvi = QStringLiteral("VKR-Provi.mdb");

// A database of the user with one taxpayer, so that a transfer can be seen.
void crearBaseUsuario(const QString& ruta) {
    // A database with its schema plus one taxpayer, so a count of 1 after start-up shows the
    // user's rows survived. A renamed kProvi would count 0.
    vkrtest::CrearBase(ruta, true);
    auto db = store::Database::open(ruta, store::ClaveBase());
    db->exec(QStringLiteral("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc) VALUES "
                            "(30500000007, 1, 'D', 'Usuario')"));
}

// A database with the schema and no taxpayers.
void crearProvi(const QString& ruta) {
    vkrtest::CrearBase(ruta, true);
}

// The exact WIN.INI text a first start leaves, with CRLF line ends, when only Path is written.
QString iniCon(const QString& carpeta) {
    return QStringLiteral("[VKR-JURISDICCIONES]\r\nPath=%1\r\n").arg(carpeta);
}

// Counts taxpayers in the database that start-up left open in the shared state.
int contribuyentes() {
    return prueba::Filas(store::BaseDatos(), QStringLiteral("4613Con"));
}

} // namespace

// ------------------------------------------------------------ WIN.INI

TEST(Ini, LeeSeccionesYClavesSinDistinguirMayusculas) {
    // The case of section and key names differs from the lookups below. The text also has a
    // comment line, spaces around the key and value, an empty value and a quoted value.
    const QString texto = QStringLiteral(
        "; comentario\r\n[windows]\r\nPath=no\r\n[vkr-jurisdicciones]\r\n  PATH = C:\\Datos\\ \r\n"
        "Vacia=\r\nCitada=\"D:\\Mis datos\"\r\n[VKR-NELCA]\r\nPathProduccionPrimaria=E:\\PP\r\n");
    struct Caso {
        const char* seccion;
        const char* clave;
        const char* esperado;
    } casos[] = {
        {"VKR-JURISDICCIONES", "Path", "C:\\Datos\\"},
        {"VKR-Jurisdicciones", "path", "C:\\Datos\\"},
        {"VKR-JURISDICCIONES", "Vacia", "def"}, // nothing read: the default
        {"VKR-JURISDICCIONES", "Falta", "def"},
        {"VKR-JURISDICCIONES", "Citada", "D:\\Mis datos"},
        {"VKR-NELCA", "PathProduccionPrimaria", "E:\\PP"},
        {"Otra", "Path", "def"},
    };
    // Matching ignores case. Spaces are trimmed and quotes are stripped. An empty value falls back
    // to the default just as a missing key does.
    for (const Caso& c : casos)
        EXPECT_EQ(LeerIniDeTexto(texto, c.seccion, c.clave, "def").toStdString(), c.esperado)
            << c.seccion << "/" << c.clave;
    // The system reads 259 characters at most.
    const QString largo(400, QLatin1Char('x'));
    // 400 characters in the file read back as 259.
    EXPECT_EQ(LeerIniDeTexto("[S]\nK=" + largo, "S", "K", {}).size(), 259);
}

// A new section is appended after a blank line. Writing the same key with another case replaces
// its line and keeps the given key spelling ("PATH"). A key for an existing section goes at that
// section's end, before the blank line.
TEST(Ini, EscribeSinTocarLoDemas) {
    const QString antes = QStringLiteral("[windows]\r\nload=\r\n\r\n[VKR-NELCA]\r\nOtra=1\r\n");
    QString t = EscribirIniEnTexto(antes, "VKR-JURISDICCIONES", "Path", "/datos");
    EXPECT_EQ(t, antes + QStringLiteral("\r\n[VKR-JURISDICCIONES]\r\nPath=/datos\r\n"));
    t = EscribirIniEnTexto(t, "vkr-jurisdicciones", "PATH", "/otros"); // replaced in place
    EXPECT_EQ(t, antes + QStringLiteral("\r\n[VKR-JURISDICCIONES]\r\nPATH=/otros\r\n"));
    t = EscribirIniEnTexto(t, "VKR-NELCA", "PathProduccionPrimaria", "/pp"); // added to the section
    EXPECT_EQ(t, QStringLiteral("[windows]\r\nload=\r\n\r\n[VKR-NELCA]\r\nOtra=1\r\n"
                                "PathProduccionPrimaria=/pp\r\n\r\n[VKR-JURISDICCIONES]\r\n"
                                "PATH=/otros\r\n"));
}

// Carpetas points VKR_WININI at its own file, so reads and writes go there and no temporary file
// is left beside it. A value with a line break raises FileError 64 and leaves the file as it was.
// Without the variable, the file lies in the generic configuration folder on systems other than
// Windows.
TEST(Ini, ArchivoPorVariableOCarpetaDeConfiguracionYValoresDeUnaLinea) {
    Carpetas c;
    EXPECT_EQ(ArchivoWinIni(), QDir::toNativeSeparators(c.winIni()));
    EscribirIni("VKR-JURISDICCIONES", "Path", c.otra());
    EXPECT_EQ(LeerIni("VKR-JURISDICCIONES", "Path", {}), c.otra());
    EXPECT_EQ(Carpetas::archivos(QFileInfo(c.winIni()).path()), QStringList({"WIN.INI"}))
        << "no temporary file is left beside it";
    // A line break would add keys of its own.
    try {
        EscribirIni("VKR-JURISDICCIONES", "Path", "/a\n[Otra]\nClave=1");
        ADD_FAILURE() << "se escribió un valor con salto de línea";
    } catch (const store::FileError& e) {
        EXPECT_EQ(e.number(), 64);
    }
    EXPECT_EQ(c.textoIni(), iniCon(c.otra()));

    qunsetenv("VKR_WININI");
#ifndef Q_OS_WIN
    EXPECT_EQ(ArchivoWinIni(), QDir::toNativeSeparators(QStandardPaths::writableLocation(
                                                            QStandardPaths::GenericConfigLocation) +
                                                        "/WIN.INI"));
#endif
    // Set again so the rest of the test uses the folder's own WIN.INI until the destructor
    // restores the earlier value.
    qputenv("VKR_WININI", c.winIni().toLocal8Bit());
}

// Blank becomes empty. A value is trimmed and its "." and ".." parts and doubled separators are
// removed, and the trailing separator is dropped except at the root. A relative value is resolved
// against the program folder: "datos" with "/prog" gives "/prog/datos".
TEST(Ini, ElValorEsSoloUnaCarpeta) {
    EXPECT_EQ(CarpetaDeIni("  ", "/prog"), QString());
    EXPECT_EQ(CarpetaDeIni(" /datos/vkr/ ", "/prog"), QDir::toNativeSeparators("/datos/vkr"));
    EXPECT_EQ(CarpetaDeIni("/datos/./x/../vkr//", "/prog"), QDir::toNativeSeparators("/datos/vkr"));
    EXPECT_EQ(CarpetaDeIni("datos", "/prog"), QDir::toNativeSeparators("/prog/datos"));
    EXPECT_EQ(CarpetaDeIni("/", "/prog"), QDir::toNativeSeparators("/"));
}

// ------------------------------------------------------------ the location table

TEST(Ubicacion, TablaDeArchivosDeLaCarpeta) {
    using A = AccionUbicacion;
    // Each case says whether the user's database exists, whether the new file exists, and whether
    // the folder is the program's. Only two rows act, both in the program folder: both files there
    // means Trasladar, and only the new file there means Renombrar.
    struct Caso {
        bool base, provi, programa;
        A accion;
    } casos[] = {
        {true, false, true, A::Ninguna},   {true, false, false, A::Ninguna},
        {true, true, true, A::Trasladar},  {true, true, false, A::Ninguna},
        {false, true, true, A::Renombrar}, {false, true, false, A::Ninguna},
        {false, false, true, A::Ninguna},  {false, false, false, A::Ninguna},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(DecidirUbicacion(c.base, c.provi, c.programa), c.accion)
            << c.base << c.provi << c.programa;
}

// The file name is compared without case and either separator is accepted. A file at the root
// keeps the separator ("C:\\" or "/"). Any other name raises ErrorInicio 5.
TEST(Ubicacion, ArchivoElegidoCortadoAntesDelNombre) {
    EXPECT_EQ(CarpetaDeArchivoElegido("/red/datos/vkr-nelca.MDB"),
              QDir::toNativeSeparators("/red/datos"));
    EXPECT_EQ(CarpetaDeArchivoElegido("C:\\Datos\\VKR-NELCA.mdb"), QStringLiteral("C:\\Datos"));
    EXPECT_EQ(CarpetaDeArchivoElegido("/VKR-NELCA.mdb"), QStringLiteral("/"));
    EXPECT_EQ(CarpetaDeArchivoElegido("C:\\vkr-nelca.mdb"), QDir::toNativeSeparators("C:\\"));
    try {
        CarpetaDeArchivoElegido("/red/datos/otra.mdb");
        ADD_FAILURE() << "aceptó otro archivo";
    } catch (const ErrorInicio& e) {
        EXPECT_EQ(e.numero(), 5);
    }
}

// Each row of the table, driven through the whole start-up.
TEST(Inicio, FilasDeLaTablaDeUbicacion) {
    enum Donde { Programa, Otra };
    struct Caso {
        const char* nombre;
        Donde path;
        QStringList enPrograma, enOtra; // files before
        Estado estado;
        QStringList programaDespues, otraDespues;
        // The case tests below show the table's outcomes: a transfer leaves BD.OLD and kBase with
        // the user's one taxpayer, and a rename leaves kBase with 0 rows.
        int contribuyentes; // rows of the opened database (-1: not opened)
    } casos[] = {
        {"solo la base", Programa, {kBase}, {}, Estado::Iniciado, {kBase}, {}, 1},
        {"solo la base, en otra carpeta; la del programa no se toca",
         Otra,
         {kBase, kProvi},
         {kBase},
         Estado::Iniciado,
         {kBase, kProvi},
         {kBase},
         1},
        {"las dos en el programa: traslado",
         Programa,
         {kBase, kProvi},
         {},
         Estado::Iniciado,
         {"BD.OLD", kBase},
         {},
         1},
        {"las dos en otra carpeta: nada",
         Otra,
         {},
         {kBase, kProvi},
         Estado::Iniciado,
         {},
         {kBase, kProvi},
         1},
        {"solo la nueva en el programa: se renombra",
         Programa,
         {kProvi},
         {},
         Estado::Iniciado,
         {kBase},
         {},
         0},
        {"solo la nueva en otra carpeta: falla la apertura",
         Otra,
         {},
         {kProvi},
         Estado::Error,
         {},
         {kProvi},
         -1},
        {"ninguna: falla la apertura", Programa, {}, {}, Estado::Error, {}, {}, -1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // A fresh Carpetas for each case gives new folders and a new WIN.INI, and its destructor
        // clears the shared state between cases.
        Carpetas d;
        for (const QString& f : c.enPrograma)
            f == kBase ? crearBaseUsuario(d.enPrograma(f)) : crearProvi(d.enPrograma(f));
        for (const QString& f : c.enOtra)
            f == kBase ? crearBaseUsuario(d.enOtra(f)) : crearProvi(d.enOtra(f));
        const QString carpetaBase = c.path == Programa ? d.programa() : d.otra();
        // With Path already set, the first-start question is not asked.
        d.fijarPath(carpetaBase);
        const QString iniAntes = d.textoIni();

        Guion g;
        // In failing cases the only expected message is Error 3024 naming kBase in the Path
        // folder, which is acknowledged.
        if (c.estado == Estado::Error)
            g.responder(store::Aceptar,
                        QStringLiteral("Error 3024\nNo se encuentra el archivo '%1'.")
                            .arg(store::RutaEn(carpetaBase, kBase)));
        ResultadoInicio r = IniciarAplicacion({{}, d.programa()});
        EXPECT_EQ(r.estado, c.estado);
        EXPECT_EQ(Carpetas::archivos(d.programa()), c.programaDespues);
        EXPECT_EQ(Carpetas::archivos(d.otra()), c.otraDespues);
        EXPECT_EQ(d.textoIni(), iniAntes) << "the key is written only by the first start";
        // The splash is gone after start-up whether it succeeded or failed.
        EXPECT_FALSE(SplashCargado());
        if (c.contribuyentes >= 0) {
            ASSERT_TRUE(r.ventana);
            EXPECT_TRUE(r.ventana->isVisible());
            EXPECT_EQ(contribuyentes(), c.contribuyentes);
            // The database opened is the one in the folder named by Path, not merely a file of the
            // same name.
            EXPECT_TRUE(store::MismaCarpeta(store::app().RutaBase, carpetaBase));
        } else {
            EXPECT_FALSE(r.ventana);
            // A failed start leaves no database open in the shared state.
            EXPECT_FALSE(store::app().BaseDatos);
            const store::CajaMensaje& m = g.ultimo();
            EXPECT_EQ(m.icono, store::Icono::Critico);
            EXPECT_EQ(m.titulo, QStringLiteral("Error"));
        }
    }
}

// The first start: the question and its three answers.
TEST(Inicio, PrimeraVezPreguntaDondeEstaLaBase) {
    const QString pregunta =
        QStringLiteral("¿La base de datos se encuentra ubicada en este equipo?");
    // Ninguno means no WIN.INI file is created.
    enum Donde { Programa, Otra, Ninguno };
    struct Caso {
        const char* nombre;
        int respuesta;
        QStringList enPrograma, enOtra;
        QStringList elegido; // file chosen in the dialog (No); empty = the dialog was closed
        Estado estado;
        QStringList programaDespues, otraDespues;
        Donde escrito; // the folder written as "Path"
        int contribuyentes;
    } casos[] = {
        {"Cancelar",
         store::Cancelar,
         {kProvi},
         {},
         {},
         Estado::Terminado,
         {kProvi},
         {},
         Ninguno,
         -1},
        {"Sí, solo la nueva",
         store::Si,
         {kProvi},
         {},
         {},
         Estado::Iniciado,
         {kBase},
         {},
         Programa,
         0},
        {"Sí, las dos",
         store::Si,
         {kBase, kProvi},
         {},
         {},
         Estado::Iniciado,
         {"BD.OLD", kBase},
         {},
         Programa,
         1},
        {"Sí, solo la base",
         store::Si,
         {kBase},
         {},
         {},
         Estado::Iniciado,
         {kBase},
         {},
         Programa,
         1},
        {"No, elige la base de otra carpeta",
         store::No,
         {kProvi},
         {"vkr-nelca.MDB"},
         {"vkr-nelca.MDB"},
         Estado::Iniciado,
         {kProvi},
         {"vkr-nelca.MDB"},
         Otra,
         1},
        {"No, cierra el diálogo",
         store::No,
         {kProvi},
         {},
         {},
         Estado::Terminado,
         {kProvi},
         {},
         Ninguno,
         -1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        Carpetas d;
        for (const QString& f : c.enPrograma)
            f == kBase ? crearBaseUsuario(d.enPrograma(f)) : crearProvi(d.enPrograma(f));
        // The other folder only ever holds the user's database. The case here gives it a
        // lower-case name with an upper-case extension, so the chosen file is matched without
        // case.
        for (const QString& f : c.enOtra)
            crearBaseUsuario(d.enOtra(f));

        Guion g;
        // The first message, the question, gets this case's answer.
        g.responder(c.respuesta, pregunta);
        // No opens a file dialog, scripted with the chosen paths. An empty list stands for a
        // closed dialog, after which a critical message asking for a location must be
        // acknowledged.
        if (c.respuesta == store::No) {
            QStringList elegidos;
            for (const QString& f : c.elegido)
                elegidos << d.enOtra(f);
            g.archivos(elegidos);
            if (elegidos.isEmpty())
                g.responder(store::Aceptar,
                            QStringLiteral("Debe seleccionar la ubicación de la base "
                                           "de datos para poder ejecutar la "
                                           "aplicación."));
        }
        ResultadoInicio r = IniciarAplicacion({{}, d.programa()});
        EXPECT_EQ(r.estado, c.estado);
        EXPECT_EQ(Carpetas::archivos(d.programa()), c.programaDespues);
        EXPECT_EQ(Carpetas::archivos(d.otra()), c.otraDespues);
        EXPECT_FALSE(SplashCargado());

        // The question is the first thing shown in every case.
        const store::CajaMensaje& q = g.mostrados().front().mensaje;
        EXPECT_EQ(q.icono, store::Icono::Pregunta);
        EXPECT_EQ(q.titulo, QStringLiteral("VKR-NELCA"));
        EXPECT_EQ(q.botones, store::Botones::SiNoCancelar);
        if (c.respuesta == store::No) {
            ASSERT_EQ(g.pedidosArchivos.size(), 1u);
            EXPECT_EQ(g.pedidosArchivos[0].titulo,
                      QStringLiteral("Seleccione la ubicación de la base de datos"));
            EXPECT_EQ(g.pedidosArchivos[0].filtro, QStringLiteral("Vkr-Nelca.mdb|vkr-Nelca.mdb"));
        }
        if (c.elegido.isEmpty() && c.respuesta == store::No) {
            EXPECT_EQ(g.ultimo().icono, store::Icono::Critico);
        }

        // Path is written only once a location is settled. Sí writes the program folder and No
        // with a chosen file writes that file's folder. Cancelar or a closed dialog leaves WIN.INI
        // absent.
        switch (c.escrito) {
        case Programa:
            EXPECT_EQ(d.textoIni(), iniCon(d.programa()));
            break;
        case Otra:
            EXPECT_EQ(d.textoIni(), iniCon(d.otra()));
            break;
        case Ninguno:
            EXPECT_TRUE(d.textoIni().isNull()) << "nothing written";
            break;
        }
        if (c.contribuyentes >= 0) {
            ASSERT_TRUE(r.ventana);
            EXPECT_EQ(contribuyentes(), c.contribuyentes);
        } else {
            EXPECT_FALSE(r.ventana);
        }
    }
}

// "No" then a file with another name: Error 5 names the file, start-up ends in error, and no
// WIN.INI is written.
TEST(Inicio, ArchivoElegidoQueNoEsLaBase) {
    Carpetas d;
    crearProvi(d.enPrograma(kProvi));
    const QString otro = d.enOtra("datos.mdb");
    Guion g;
    g.responder(store::No).archivos({otro});
    g.responder(
        store::Aceptar,
        QStringLiteral("Error 5\nEl archivo elegido no es la base de datos VKR-NELCA.mdb: %1")
            .arg(otro));
    ResultadoInicio r = IniciarAplicacion({{}, d.programa()});
    EXPECT_EQ(r.estado, Estado::Error);
    EXPECT_TRUE(d.textoIni().isNull());
    EXPECT_FALSE(SplashCargado());
}

// A file that is not a database, or carries another password: a clear message, nothing written.
TEST(Inicio, ArchivoQueNoEsBaseOClaveDistintaNoSeToca) {
    // Either 50000 bytes of 'x' or a real database under another password. Both cases must end
    // with the same 3343 message, with both files unchanged and no BD.OLD created.
    for (bool basura : {true, false}) {
        SCOPED_TRACE(basura ? "no es una base" : "otra clave");
        Carpetas d;
        const QString archivo = d.enPrograma(kBase);
        if (basura) {
            QFile f(archivo);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(50000, 'x'));
        } else {
            auto db = store::Database::create(archivo, QStringLiteral("otra-clave"));
            db->exec(QStringLiteral("CREATE TABLE t (a)"));
        }
        crearProvi(d.enPrograma(kProvi)); // with both files a transfer is attempted first
        d.fijarPath(d.programa());
        const QByteArray antes = prueba::Huella(archivo);
        const QByteArray proviAntes = prueba::Huella(d.enPrograma(kProvi));

        Guion g;
        g.responder(store::Aceptar, QStringLiteral("Error 3343\nEl archivo no es una base de datos "
                                                   "válida o la contraseña no es correcta."));
        ResultadoInicio r = IniciarAplicacion({{}, d.programa()});
        EXPECT_EQ(r.estado, Estado::Error);
        EXPECT_EQ(g.ultimo().icono, store::Icono::Critico);
        EXPECT_EQ(prueba::Huella(archivo), antes);
        EXPECT_EQ(prueba::Huella(d.enPrograma(kProvi)), proviAntes);
        // The listing is still just the two files, so no BD.OLD was made.
        EXPECT_EQ(Carpetas::archivos(d.programa()), QStringList({kBase, kProvi}));
        EXPECT_FALSE(SplashCargado());
    }
}

// An older release's password becomes the current one at start.
TEST(Inicio, CambiaLaClaveAnterior) {
    // A database of an older release under the previous password starts normally. Afterwards it
    // opens only with the current password. CambiarClave returns false when the old password no
    // longer opens the file, and also for a file that was never created.
    Carpetas d;
    const QString archivo = d.enPrograma(kBase);
    prueba::CrearBaseVieja(archivo, {}, store::ClaveAnterior());
    d.fijarPath(d.programa());
    Guion g;
    ResultadoInicio r = IniciarAplicacion({{}, d.programa()});
    ASSERT_EQ(r.estado, Estado::Iniciado);
    // Drops the started window and then the shared database, so the test's own opens are the only
    // ones on the file.
    r = ResultadoInicio();
    store::app().BaseDatos.reset();
    EXPECT_NO_THROW(store::Database::open(archivo, store::ClaveBase()));
    EXPECT_THROW(store::Database::open(archivo, store::ClaveAnterior()), store::DbError);
    EXPECT_FALSE(CambiarClave(archivo, store::ClaveAnterior(), store::ClaveBase()))
        << "the old password no longer opens it";
    EXPECT_FALSE(CambiarClave(d.enOtra(kBase), store::ClaveAnterior(), store::ClaveBase()));
}

// ------------------------------------------------------------ one running copy per user

namespace {

// Waits in 200 ms steps until a whole line is available or the time runs out. The line is returned
// trimmed, or empty on timeout.
QString leerLinea(QProcess& p, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!p.canReadLine() && t.elapsed() < ms)
        p.waitForReadyRead(200);
    return QString::fromUtf8(p.readLine()).trimmed();
}

} // namespace

// The real program runs as separate processes copied into the program folder. With
// VKR_ARRANQUE=avisar the first copy prints a line once its main window is up. The second copy
// must exit with code 0 after printing the "already running" message.
TEST(Inicio, SegundaCopiaRechazadaYLaPrimeraSigue) {
    Carpetas d;
    crearBaseUsuario(d.enPrograma(kBase));
    d.fijarPath(d.programa());
    const QString programa = d.copiarPrograma();

    QProcess primera;
    QProcessEnvironment e = d.entorno();
    e.insert(QStringLiteral("VKR_ARRANQUE"), QStringLiteral("avisar"));
    primera.setProcessEnvironment(e);
    primera.start(programa, {});
    ASSERT_TRUE(primera.waitForStarted());
    // Waiting for that line makes sure the first copy has fully started before the second is
    // launched.
    ASSERT_TRUE(leerLinea(primera).startsWith(QLatin1String("VKR-Nelca: ventana principal en")));
    const QString iniAntes = d.textoIni();

    QProcess segunda;
    segunda.setProcessEnvironment(d.entorno());
    segunda.start(programa, {});
    ASSERT_TRUE(segunda.waitForFinished(30000));
    EXPECT_EQ(segunda.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(segunda.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(segunda.readAllStandardOutput()).trimmed(),
              QStringLiteral("MENSAJE|informacion|Atención|Ya está siendo ejecutado.|1"));

    // The first copy goes on, with its database open and nothing else said.
    EXPECT_FALSE(QTest::qWaitFor([&] { return primera.state() != QProcess::Running; }, 300));
    // The first copy printed nothing more, and the WIN.INI check after this confirms it wrote
    // nothing either.
    EXPECT_TRUE(primera.readAllStandardOutput().isEmpty());
    EXPECT_EQ(d.textoIni(), iniAntes);

    // A copy that died without cleaning up does not keep the next one out.
    primera.kill();
    // Killed, so it never cleaned up. The third copy must still reach its main window, and with
    // "medir" it exits by itself, which is why waitForFinished can succeed.
    primera.waitForFinished();
    QProcess tercera;
    QProcessEnvironment e3 = d.entorno();
    e3.insert(QStringLiteral("VKR_ARRANQUE"), QStringLiteral("medir"));
    tercera.setProcessEnvironment(e3);
    tercera.start(programa, {});
    ASSERT_TRUE(tercera.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(tercera.readAllStandardOutput())
                    .startsWith(QLatin1String("VKR-Nelca: ventana principal en")));
}

// ------------------------------------------------------------ the splash window

TEST(Splash, VentanaDeInicioYAcercaDe) {
    Carpetas d;
    // MostrarSplash loads the window, Splash() returns it, and SplashCargado reports it loaded
    // until it is closed.
    MostrarSplash();
    frmSplash* s = Splash();
    ASSERT_TRUE(s);
    EXPECT_TRUE(SplashCargado());
    EXPECT_EQ(s->size(), QSize(500, 300));
    EXPECT_TRUE(s->windowFlags() & Qt::FramelessWindowHint);
    auto texto = [&](const char* nombre) { return s->findChild<QLabel*>(nombre)->text(); };
    EXPECT_EQ(texto("lblNombre"), store::TituloAplicacion());
    EXPECT_EQ(texto("lblVersion"), QStringLiteral("Versión 1.0.0."));
    EXPECT_FALSE(texto("lblFecha").isEmpty());
    EXPECT_EQ(texto("lblURL"), DireccionWeb());
    EXPECT_EQ(texto("lblAccion"), QStringLiteral("Cargando..."));
    EXPECT_TRUE(s->findChild<QLabel*>("lblAccion")->isVisible());
    EXPECT_FALSE(s->findChild<QPushButton*>("cmdAceptar")->isVisible());
    // Each label uses a whole point size, and its text fits its width without clipping.
    for (QLabel* l : s->findChildren<QLabel*>()) {
        EXPECT_EQ(l->font().pointSizeF(), double(int(l->font().pointSizeF())));
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width())
            << "clipped: " << l->objectName().toStdString();
    }
    AccionSplash(QStringLiteral("Actualizando..."));
    EXPECT_EQ(texto("lblAccion"), QStringLiteral("Actualizando..."));

    // Saved as a picture when asked (docs/splash.png comes from here, run under xvfb-run).
    const QString carpeta = qEnvironmentVariable("VKR_CAPTURAS");
    // Only with VKR_CAPTURAS: the text is set back to "Cargando..." and the window settled before
    // it is saved.
    if (!carpeta.isEmpty()) {
        AccionSplash(QStringLiteral("Cargando..."));
        vkrtest::Asentar(*s);
        // A real screenshot when there is a screen (xvfb-run), the widget's own picture otherwise.
        QPixmap foto = QGuiApplication::platformName() == QLatin1String("offscreen")
                           ? s->grab()
                           : s->screen()->grabWindow(s->winId());
        foto.save(carpeta + "/splash.png");
    }

    // "Acerca de" closes the start-up splash and shows itself with the button; a key closes it.
    Guion g;
    bool visto = false;
    // The About window is the same frmSplash in AcercaDe mode. It shows cmdAceptar, hides
    // lblAccion, closes on Space and leaves no override cursor.
    g.ventana([&](QObject* o) {
        auto* acerca = qobject_cast<frmSplash*>(o);
        EXPECT_TRUE(acerca);
        if (!acerca) return 0;
        visto = true;
        EXPECT_EQ(acerca->modo(), frmSplash::Modo::AcercaDe);
        acerca->show();
        EXPECT_TRUE(acerca->findChild<QPushButton*>("cmdAceptar")->isVisible());
        EXPECT_EQ(acerca->findChild<QPushButton*>("cmdAceptar")->text(),
                  QStringLiteral("&Aceptar"));
        EXPECT_FALSE(acerca->findChild<QLabel*>("lblAccion")->isVisible());
        QTest::keyClick(acerca, Qt::Key_Space);
        EXPECT_FALSE(acerca->isVisible());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the pointer is back";
        return acerca->result();
    });
    // Opening About closes the start-up splash, so afterwards SplashCargado is false.
    MostrarAcercaDe(nullptr);
    EXPECT_TRUE(visto);
    EXPECT_FALSE(SplashCargado());
}

// Column names ignore case in the engine but not in the program's check: an upgrade that meets
// its column under another spelling fails with 3380, which start-up skips.
TEST(Inicio, CampoYaExistenteOFaltanteSeSaltaYElInicioSigue) {
    // The columns are added beforehand under upper-case names. Running the AgregarOrdenPago step
    // directly must raise CampoExiste. A full start-up on the same file still reaches Iniciado
    // without showing any message.
    Carpetas d;
    const QString archivo = d.enPrograma(kBase);
    prueba::CrearBaseVieja(archivo, {}, store::ClaveBase());
    {
        auto db = store::Database::open(archivo, store::ClaveBase());
        db->exec(QStringLiteral("ALTER TABLE \"4613Reten\" ADD COLUMN NORDENPAGO VARCHAR(7)"));
        db->exec(QStringLiteral("ALTER TABLE \"4613Pref\" ADD COLUMN NREDONDEO SMALLINT"));
        try {
            // Finds the step by its name and applies only that one.
            for (const store::PasoEsquema& p : store::PasosEsquema())
                if (QLatin1String(p.nombre) == QLatin1String("AgregarOrdenPago")) p.aplicar(*db);
            ADD_FAILURE() << "the upgrade did not meet the column";
        } catch (const store::DbError& e) {
            EXPECT_EQ(e.number(), store::err::CampoExiste);
        }
    }
    d.fijarPath(d.programa());
    Guion g;
    ResultadoInicio r = IniciarAplicacion({{}, d.programa()});
    EXPECT_EQ(r.estado, Estado::Iniciado);
    EXPECT_TRUE(g.mostrados().empty());
}
