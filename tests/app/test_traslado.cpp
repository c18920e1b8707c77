// The data transfer into the database of a new installation: every row arrives in its own
// column, the old file is kept, a second start does nothing more, and a transfer cut short at any
// step loses nothing.

#include "Arranque.h"

#include "app/BaseDeDatos.h"
#include "app/Traslado.h"
#include "app/ui/Inicio.h"

#include "store/db/Aplicacion.h"
#include "store/db/Configuracion.h"
#include "support/Entorno.h"
#include "support/Guion.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace app;
using prueba::BaseVieja;
using prueba::Carpetas;
using vkrtest::Guion;
using Estado = ResultadoInicio::Estado;

namespace {

const QString kBase = QStringLiteral("VKR-NELCA.mdb");
const QString kProvi = QStringLiteral("VKR-Provi.mdb");
const QString kViejo = QStringLiteral("BD.OLD");

void prepararInstalacion(const Carpetas& d, const BaseVieja& vieja) {
    prueba::CrearBaseVieja(d.enPrograma(kBase), vieja, store::ClaveAnterior());
    vkrtest::CrearBase(d.enPrograma(kProvi), true);
    d.fijarPath(d.programa());
}

} // namespace

TEST(Traslado, CadaFilaLlegaASuColumnaYUnSegundoInicioNoHaceNadaMas) {
    struct Caso {
        const char* nombre;
        BaseVieja vieja;
    } casos[] = {
        {"release antigua: nRecargo, sin UltRet ni tablas opcionales", {true, false, false, 5, 0}},
        {"4613Bol ya sin nRecargo, con UltRet y tablas opcionales", {false, true, true, 6, 0}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        Carpetas d;
        prepararInstalacion(d, c.vieja);
        // The users of the office reach the database through its mode: the new file keeps it.
        const auto modo =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup;
        ASSERT_TRUE(QFile::setPermissions(d.enPrograma(kBase), modo));
        QStringList estados;
        Guion g;
        ResultadoInicio r = IniciarAplicacion({{}, d.programa()});
        ASSERT_EQ(r.estado, Estado::Iniciado);
        EXPECT_EQ(Carpetas::archivos(d.programa()), QStringList({kViejo, kBase}));
        EXPECT_EQ(QFile::permissions(d.enPrograma(kBase)) & 0x7077, modo & 0x7077);
        prueba::VerificarTraslado(store::BaseDatos(), c.vieja);
        EXPECT_EQ(store::BaseDatos().scalar("PRAGMA integrity_check").toString(), "ok");

        // "BD.OLD" holds the user's old data (now under the current password).
        {
            auto viejo = store::Database::open(d.enPrograma(kViejo), store::ClaveBase());
            EXPECT_EQ(prueba::Filas(*viejo, "4613Con"), c.vieja.contribuyentes);
            EXPECT_EQ(prueba::Filas(*viejo, "4613Reten"),
                      prueba::RetencionesViejas(c.vieja).size());
            EXPECT_EQ(prueba::Filas(*viejo, "4613ParAgen"), 3);
        }

        // A second start finds only "VKR-NELCA.mdb" and does nothing more.
        r = ResultadoInicio();
        store::app().BaseDatos.reset();
        const QByteArray base = prueba::Huella(d.enPrograma(kBase));
        const QByteArray viejo = prueba::Huella(d.enPrograma(kViejo));
        ResultadoInicio r2 = IniciarAplicacion({{}, d.programa()});
        ASSERT_EQ(r2.estado, Estado::Iniciado);
        EXPECT_EQ(Carpetas::archivos(d.programa()), QStringList({kViejo, kBase}));
        EXPECT_EQ(prueba::Huella(d.enPrograma(kViejo)), viejo);
        r2 = ResultadoInicio();
        store::app().BaseDatos.reset();
        EXPECT_EQ(prueba::Huella(d.enPrograma(kBase)), base) << "no statement changed it";
    }
}

TEST(Traslado, EstadoEnLaVentanaDeInicio) {
    Carpetas d;
    prepararInstalacion(d, {});
    store::app().RutaAplicacion = d.programa() + "/";
    store::app().RutaBase = d.programa();
    store::app().ConexionBase = ";PWD=" + store::ClaveBase();
    QStringList estados;
    FijarAvisoEstado([&](const QString& t) { estados << t; });
    TrasladarDatos();
    FijarAvisoEstado(nullptr);
    EXPECT_EQ(estados, QStringList({"Actualizando...", "Compactando..."}));
    EXPECT_FALSE(store::app().BaseDatos) << "start-up opens it again itself";
}

// Dropping a column by rebuilding the table: the other columns keep their values, indexes stay,
// a missing column is 3381.
TEST(Traslado, EliminarCampoReconstruyeLaTabla) {
    vkrtest::Entorno e(false);
    auto& db = e.db();
    db.execScript("CREATE TABLE t (a INTEGER NOT NULL, b TEXT DEFAULT 'x', c REAL, d TEXT, "
                  "CONSTRAINT PrimaryKey PRIMARY KEY (a, d)); CREATE INDEX ib ON t (b); "
                  "CREATE INDEX ic ON t (c); INSERT INTO t VALUES (1, 'uno', 1.5, 'k');");
    EliminarCampo(db, "T", "C");
    EXPECT_EQ(db.columnas("t"), QStringList({"a", "b", "d"}));
    store::Statement st = db.query("SELECT a, b, d FROM t");
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.row(), QVariantList({qlonglong(1), QString("uno"), QString("k")}));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'ib'")
                  .toInt(),
              1);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM sqlite_master WHERE name = 'ic'").toInt(), 0);
    EXPECT_THROW(db.exec("INSERT INTO t (a, b, d) VALUES (1, 'otra', 'k')"), store::DbError)
        << "the key is kept";
    db.exec("INSERT INTO t (a, d) VALUES (2, 'k')");
    EXPECT_EQ(db.scalar("SELECT b FROM t WHERE a = 2").toString(), "x") << "defaults kept";
    try {
        EliminarCampo(db, "t", "c");
        ADD_FAILURE() << "borró un campo que no existe";
    } catch (const store::DbError& e) {
        EXPECT_EQ(e.number(), store::err::CampoNoExiste);
    }
}

// The transfer killed between its steps (a real process that dies at once): the user's data is
// whole in "VKR-NELCA.mdb" right after, and the next start completes the transfer.
TEST(Traslado, CortadoEnCualquierPasoNoPierdeDatos) {
    const BaseVieja vieja{true, false, true, 5, 0};
    for (int paso = 1; paso <= 14; ++paso) {
        SCOPED_TRACE(QStringLiteral("paso %1").arg(paso).toStdString());
        Carpetas d;
        prepararInstalacion(d, vieja);
        const QString programa = d.copiarPrograma();

        QProcess p;
        QProcessEnvironment env = d.entorno();
        env.insert(QStringLiteral("VKR_PRUEBA_CORTE_TRASLADO"), QString::number(paso));
        p.setProcessEnvironment(env);
        p.start(programa, {});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << "it died at the step";

        // The user's rows are all in the file the program opens.
        {
            auto db = store::Database::open(d.enPrograma(kBase), store::ClaveBase());
            EXPECT_EQ(prueba::Filas(*db, "4613Con"), vieja.contribuyentes);
            EXPECT_EQ(prueba::Filas(*db, "4613Reten"), prueba::RetencionesViejas(vieja).size());
            EXPECT_EQ(prueba::Filas(*db, "4613Bol"), 3);
            EXPECT_EQ(prueba::Filas(*db, "4613Det"), 2);
        }

        Guion g;
        ResultadoInicio r = IniciarAplicacion({{}, d.programa()});
        ASSERT_EQ(r.estado, Estado::Iniciado);
        EXPECT_EQ(Carpetas::archivos(d.programa()), QStringList({kViejo, kBase, "VKR-Nelca"}));
        prueba::VerificarTraslado(store::BaseDatos(), vieja);
    }
}

// An old database could hold a row twice where the new tables have a key: the first is kept,
// the user is told how many were skipped, and start-up completes with every other row there.
TEST(Traslado, FilaRepetidaDeLaBaseViejaNoDetieneElInicio) {
    const BaseVieja vieja{false, true, true, 5, 0};
    Carpetas d;
    prepararInstalacion(d, vieja);
    {
        auto db = store::Database::open(d.enPrograma(kBase), store::ClaveAnterior());
        // Tables of an older release, without the key they have now, each with a row twice.
        for (const char* t : {"ContSocio", "ContribImpuesto"}) {
            const QString tabla = store::Database::quoteId(QLatin1String(t));
            db->exec(QStringLiteral("CREATE TABLE sinclave AS SELECT * FROM %1").arg(tabla));
            db->exec(QStringLiteral("DROP TABLE %1").arg(tabla));
            db->exec(QStringLiteral("ALTER TABLE sinclave RENAME TO %1").arg(tabla));
            db->exec(QStringLiteral("INSERT INTO %1 SELECT * FROM %1").arg(tabla));
            ASSERT_EQ(prueba::Filas(*db, QLatin1String(t)), 2);
        }
    }
    Guion g;
    g.responder(store::Aceptar, "Se omitieron 2 filas repetidas de la base anterior; se "
                                "conservó la primera de cada una.");
    ResultadoInicio r = IniciarAplicacion({{}, d.programa()});
    ASSERT_EQ(r.estado, Estado::Iniciado);
    EXPECT_EQ(Carpetas::archivos(d.programa()), QStringList({kViejo, kBase}));
    prueba::VerificarTraslado(store::BaseDatos(), vieja);
    EXPECT_EQ(g.ultimo().icono, store::Icono::Informacion);
    r = ResultadoInicio();
    store::app().BaseDatos.reset();
}
