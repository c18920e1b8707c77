// Start-up with the database on a server (run with --motor=servidor): the program chosen so in
// its settings file goes straight to the server, upgrades it there and shows the main window; an
// older release's file waiting for its transfer stays as it is, and the user is told.

#include "Arranque.h"

#include "app/BaseDeDatos.h"
#include "app/Inicio.h"
#include "app/ui/Inicio.h"

#include "store/db/Actualizaciones.h"
#include "store/db/Aplicacion.h"
#include "store/db/Configuracion.h"
#include "store/db/MantenimientoServidor.h"
#include "store/db/Servidor.h"
#include "support/Entorno.h"
#include "support/Guion.h"
#include "support/Servidor.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

using prueba::Carpetas;

// "VKR-Nelca.ini" of `carpeta` choosing the server database `d`.
void elegirServidor(const QString& carpeta, const store::DatosServidor& d) {
    vkrtest::ElegirServidorEn(carpeta + QStringLiteral("/VKR-Nelca.ini"), d);
}

#define SOLO_EN_SERVIDOR()                                                                      \
    do {                                                                                        \
        if (!vkrtest::EnServidor()) GTEST_SKIP() << "corre con --motor=servidor";               \
        VKR_REQUIERE_SERVIDOR();                                                                \
    } while (0)

TEST(ArranqueServidor, ElProgramaLlegaALaVentanaPrincipalConLaBaseDelServidor) {
    SOLO_EN_SERVIDOR();
    const store::DatosServidor datos = vkrtest::NuevaBaseServidor(true, true);
    {
        // A server at an older version: the start-up brings it up to date there.
        auto db = store::Database::openServer(datos);
        db->exec(QStringLiteral("DROP TABLE \"UltRet\""));
        db->fijarVersionEsquema(2);
    }
    Carpetas d;
    elegirServidor(d.programa(), datos);
    const QString programa = d.copiarPrograma();
    const QStringList antes = Carpetas::archivos(d.programa());

    QProcess p;
    QProcessEnvironment e = d.entorno();
    e.insert(QStringLiteral("VKR_ARRANQUE"), QStringLiteral("medir"));
    p.setProcessEnvironment(e);
    p.start(programa, {});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString salida = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(salida.startsWith(QLatin1String("VKR-Nelca: ventana principal en")))
        << salida.toStdString() << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), 0);

    // Nothing asked, no database file made beside the program; the server was upgraded.
    EXPECT_EQ(d.textoIni(), QString());
    EXPECT_EQ(Carpetas::archivos(d.programa()), antes);
    auto db = store::Database::openServer(datos);
    EXPECT_EQ(db->versionEsquema(), store::VersionEsquemaActual());
    EXPECT_TRUE(db->existeTabla(QStringLiteral("UltRet")));
}

TEST(ArranqueServidor, ElTrasladoDeDatosNoSeHaceEnElServidor) {
    SOLO_EN_SERVIDOR();
    Carpetas d;
    elegirServidor(d.programa(), vkrtest::NuevaBaseServidor(true, true));
    vkrtest::CrearBase(d.enPrograma(QStringLiteral("VKR-NELCA.mdb")), true);
    vkrtest::CrearBase(d.enPrograma(QStringLiteral("VKR-Provi.mdb")), true);
    const QByteArray huella = prueba::Huella(d.enPrograma(QStringLiteral("VKR-NELCA.mdb")));
    const QStringList antes = Carpetas::archivos(d.programa());

    vkrtest::Guion g;
    g.responder(store::Aceptar, store::NoEnServidor(QStringLiteral("El traslado de datos")));
    app::ResultadoInicio r = app::IniciarAplicacion({{}, d.programa()});
    EXPECT_EQ(r.estado, app::ResultadoInicio::Estado::Iniciado);
    EXPECT_EQ(g.ultimo().icono, store::Icono::Informacion);
    ASSERT_TRUE(store::app().BaseDatos);
    EXPECT_TRUE(store::BaseDatos().esServidor());
    // Both files as they were: no "BD.OLD", no renaming.
    EXPECT_EQ(Carpetas::archivos(d.programa()), antes);
    EXPECT_EQ(prueba::Huella(d.enPrograma(QStringLiteral("VKR-NELCA.mdb"))), huella);
}

// The file's upkeep has its server counterparts: compaction is the server's VACUUM, the repair
// its check of every table; the connection is there again after each.
TEST(ArranqueServidor, CompactarYRepararEnElServidor) {
    SOLO_EN_SERVIDOR();
    vkrtest::Entorno e;
    e.db().exec(QStringLiteral("DELETE FROM \"4613Call\""));
    vkrtest::Guion g;
    EXPECT_TRUE(app::CompactarBase());
    EXPECT_TRUE(g.mostrados().empty());
    ASSERT_TRUE(store::app().BaseDatos);
    EXPECT_TRUE(store::BaseDatos().esServidor());

    g.responder(store::Aceptar,
                QStringLiteral("La base de datos del servidor está sana. El servidor cuida y repara "
                               "sus propios archivos: no hay nada que reparar en este equipo."));
    EXPECT_TRUE(app::RepararBase());
    ASSERT_TRUE(store::app().BaseDatos);
    EXPECT_TRUE(store::BaseDatos().existeTabla(QStringLiteral("4613Con")));
}

}  // namespace
