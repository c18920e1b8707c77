// Two workstations on one file: what one saves is never lost by the other's Retry, a save that
// committed is never reported as failed, and many writers at once lose and repeat nothing.

#include "Comprobar.h"
#include "Obrero.h"

#include "registry/Contribuyentes.h"
#include "store/core/Archivos.h"
#include "store/core/Mensajes.h"
#include "store/db/Aplicacion.h"
#include "store/db/Configuracion.h"
#include "store/pickers/Selectores.h"
#include "support/Entorno.h"
#include "support/Guion.h"
#include "support/Par.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace fiabilidad;
using store::Database;
using vkrtest::Guion;
using vkrtest::Par;

namespace {

const QString kBloqueado = QStringLiteral("Imposible grabar en este momento.");
const QString kCambiada = QStringLiteral("La información ha sido cambiada por otro usuario.");
const QString kVentana = QStringLiteral("Contribuyentes");

QVector<registry::FilaActividad> filas(int version) {
    QVector<registry::FilaActividad> f;
    for (int i = 0; i < 1 + version % 3; ++i)
        f << registry::FilaActividad{store::CodigosRubrosHabilitados().at(i), version % 90 + 0.5};
    return f;
}

QString razon(Database& db, int n) {
    return db.scalar("SELECT cRazSoc FROM \"4613Con\" WHERE nCuit = ?", {kCuitBase + n}).toString();
}

// Every statement of the connection, handed to a function before it runs.
class Antes {
public:
    Antes(Database& db, std::function<void(const QString&)> f) : db_(db), f_(std::move(f)) {
        sqlite3_trace_v2(db_.handle(), SQLITE_TRACE_STMT, &Antes::llamar, this);
    }
    ~Antes() { sqlite3_trace_v2(db_.handle(), 0, nullptr, nullptr); }

private:
    static int llamar(unsigned, void* ctx, void* p, void*) {
        auto* self = static_cast<Antes*>(ctx);
        self->f_(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(p))));
        return 0;
    }
    Database& db_;
    std::function<void(const QString&)> f_;
};

} // namespace

// B changes the business name while A has the taxpayer on the screen. A's save meets B's lock
// ("Imposible grabar en este momento."), B commits, A retries: the same check of what A read
// finds B's change and says so. Only a Retry after that message writes A's values over B's.
// The lock is met at the start of A's transaction (B writing) or at its commit (B reading).
TEST(Conflictos, UnReintentoTrasElBloqueoNoPisaLoQueGraboOtro) {
    struct Caso {
        const char* nombre;
        bool alConfirmar;
        int respuesta; // to "changed by another user"
        const char* queda;
    } casos[] = {
        {"B escribe, A cancela", false, store::Cancelar, "DE B"},
        {"B escribe, A reintenta", false, store::Reintentar, "DE A"},
        {"B lee, A cancela", true, store::Cancelar, "DE B"},
        {"B lee, A reintenta", true, store::Reintentar, "DE A"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        vkrtest::Entorno e;
        Database& db = e.db();
        CrearContribuyente(db, 1, 1);
        db.setBusyTimeout(150);

        registry::Contribuyente a(db);
        ASSERT_TRUE(a.Buscar(kCuitBase + 1, 0));
        registry::DatosContribuyente datos = a.Datos();
        datos.razonSocial = QStringLiteral("DE A");
        datos.barrio = QStringLiteral("BARRIO A");

        Par b(e.archivoBase(), store::ClaveBase());
        ASSERT_EQ(b.apertura(), "ready");
        const QString cambio = QStringLiteral("exec UPDATE \"4613Con\" SET cRazSoc = 'DE B' "
                                              "WHERE nCuit = %1")
                                   .arg(qint64(kCuitBase + 1));
        if (c.alConfirmar) {
            ASSERT_TRUE(b.enviar("exec BEGIN").startsWith("ok"));
            ASSERT_EQ(b.enviar("query SELECT count(*) FROM \"4613Con\"").left(2), "ok");
        } else {
            ASSERT_EQ(b.enviar("begin"), "ok");
            ASSERT_EQ(b.enviar(cambio), "ok 1");
        }

        Guion g;
        g.responder([&](const store::CajaMensaje& m) {
            EXPECT_EQ(m.texto, kBloqueado);
            if (c.alConfirmar) {
                EXPECT_EQ(b.enviar(cambio), "ok 1");
            }
            EXPECT_TRUE(b.enviar("exec COMMIT").startsWith("ok"));
            return store::Reintentar;
        });
        g.responder(c.respuesta, kCambiada);
        const auto r = registry::Grabar(a, kVentana, datos, filas(1));

        EXPECT_EQ(r, c.respuesta == store::Reintentar ? registry::ResultadoGrabar::Hecho
                                                      : registry::ResultadoGrabar::Abandonado);
        EXPECT_EQ(razon(db, 1), c.queda);
        EXPECT_EQ(db.scalar("SELECT cBarrioDom FROM \"4613Con\"").toString(),
                  c.respuesta == store::Reintentar ? "BARRIO A" : " ");
        EXPECT_EQ(
            db.scalar("SELECT count(*) FROM \"4613Det\" WHERE nCuit = ?", {kCuitBase + 1}).toInt(),
            2);
    }
}

// A new taxpayer: right after the commit that adds it, another workstation takes the file for
// itself. Whatever the program reads then, the save is done: the taxpayer is there with its
// activities, agent row and start-of-activities row, and no "already exists" follows.
TEST(Conflictos, LoQueSeConfirmoNoSeInformaComoFallido) {
    vkrtest::Entorno e;
    Database& db = e.db();
    db.setBusyTimeout(150);
    Par b(e.archivoBase(), store::ClaveBase());
    ASSERT_EQ(b.apertura(), "ready");

    registry::Contribuyente a(db);
    ASSERT_FALSE(a.Buscar(kCuitBase + 7, 0));
    registry::DatosContribuyente datos;
    datos.razonSocial = QStringLiteral("ALTA 7");
    datos.nomCalle = QStringLiteral("CALLE");
    datos.nroDom = 7;
    datos.codLoc = 101;

    Guion g;
    bool bloqueo = false;
    registry::ResultadoGrabar r;
    {
        QString anterior;
        // B fills a transaction far beyond the engine's cache, which takes the whole file.
        Antes antes(db, [&](const QString& sql) {
            if (!bloqueo && anterior == QLatin1String("COMMIT") &&
                sql.startsWith(QLatin1String("SELECT"))) {
                bloqueo = true;
                g.responder([&](const store::CajaMensaje& m) {
                    EXPECT_EQ(m.texto, kBloqueado);
                    EXPECT_TRUE(b.enviar("exec ROLLBACK").startsWith("ok"));
                    return store::Reintentar;
                });
                EXPECT_EQ(b.enviar("begin"), "ok");
                EXPECT_TRUE(b.enviar("exec INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, "
                                     "cRazSoc) WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT "
                                     "x + 1 FROM c WHERE x < 60000) SELECT 30000000000 + x, 1, "
                                     "'I', 'una razón social bastante larga' FROM c")
                                .startsWith("ok"));
            }
            anterior = sql;
        });
        r = registry::Grabar(a, kVentana, datos, filas(7));
    }
    EXPECT_EQ(r, registry::ResultadoGrabar::Hecho);
    EXPECT_EQ(Defectos(db), QStringList());
    EXPECT_EQ(razon(db, 7), "ALTA 7");
    EXPECT_EQ(
        db.scalar("SELECT count(*) FROM \"4613Det\" WHERE nCuit = ?", {kCuitBase + 7}).toInt(), 2);

    // The window's record now is the saved one: a change saves without any message.
    datos.razonSocial = QStringLiteral("ALTA 7 CAMBIADA");
    EXPECT_EQ(registry::Grabar(a, kVentana, datos, filas(7)), registry::ResultadoGrabar::Hecho);
    EXPECT_EQ(razon(db, 7), "ALTA 7 CAMBIADA");
}

// Several processes save at once on one file with a short busy wait, so that they meet each
// other's locks and retry: half of them add taxpayers of their own, the other half add one to
// the same taxpayer's street number (read, add, save; after "changed by another user" they read
// again). Every save reported done is there exactly once, whole; every count reported is a
// different number and the last is the number of counts: none lost, none repeated.
TEST(Conflictos, EscritoresEnParaleloNoPierdenNiRepiten) {
    const int procesos = Cuantos(3, 8);
    const int operaciones = Cuantos(8, 150);
    QTemporaryDir dir;
    const QString carpeta = dir.path();
    vkrtest::CrearBase(store::RutaEn(carpeta, store::kArchivoBase), true);
    {
        auto db = Database::open(store::RutaEn(carpeta, store::kArchivoBase), store::ClaveBase());
        CrearContador(*db, 0);
    }
    const QMap<QString, QString> espera{{"VKR_OBRERO_ESPERA_MS", "5"}};
    std::vector<std::unique_ptr<Obrero>> altas, contadores;
    for (int p = 0; p < procesos; ++p) {
        altas.push_back(std::make_unique<Obrero>("altas", carpeta,
                                                 QList<int>{1000 * (p + 1), operaciones}, espera));
        contadores.push_back(
            std::make_unique<Obrero>("contador", carpeta, QList<int>{0, operaciones}, espera));
    }
    QSet<qint64> altasHechas, altasNoHechas;
    QList<qint64> cuentas;
    int bloqueos = 0, cambios = 0;
    auto mirar = [&](Obrero& o) {
        EXPECT_TRUE(o.esperarFin(600000));
        EXPECT_TRUE(o.terminoBien()) << o.lineas().join("\n").toStdString();
        for (const QString& m : o.mensajes()) {
            if (m == kBloqueado) {
                ++bloqueos;
            } else if (m == kCambiada) {
                ++cambios;
            } else {
                ADD_FAILURE() << "mensaje inesperado: " << m.toStdString();
            }
        }
    };
    for (auto& o : altas) {
        mirar(*o);
        for (qint64 n : o->hechos())
            altasHechas.insert(n);
        for (qint64 n : o->noHechos())
            altasNoHechas.insert(n);
    }
    for (auto& o : contadores) {
        mirar(*o);
        cuentas += o->hechos();
    }

    Database& db = AbrirComoAlIniciar(carpeta);
    EXPECT_TRUE(Sana(db));
    EXPECT_EQ(Defectos(db), QStringList());
    int perdidas = 0, repetidas = 0;
    for (qint64 n : altasHechas)
        if (db.scalar("SELECT count(*) FROM \"4613Con\" WHERE nCuit = ?", {kCuitBase + n})
                .toInt() != 1)
            ++perdidas;
    for (qint64 n : altasNoHechas)
        if (db.scalar("SELECT count(*) FROM \"4613Con\" WHERE nCuit = ?", {kCuitBase + n})
                .toInt() != 0)
            ++repetidas; // reported as not done, yet written
    for (const char* t : {"4613Det", "4613ParAgen", "InicioActiv"})
        repetidas += Repetidas(db, QLatin1String(t),
                               QLatin1String(qstrcmp(t, "4613Det") == 0 ? "nCuit, nCodDpcia, nRubro"
                                                                        : "nCuit, nCodDpcia"));
    const QSet<qint64> distintas(cuentas.begin(), cuentas.end());
    const qint64 final =
        db.scalar("SELECT nNroDom FROM \"4613Con\" WHERE nCuit = ?", {kCuitBase}).toLongLong();
    const int cuentasPerdidas = int(cuentas.size() - final);
    const int cuentasRepetidas = int(cuentas.size() - distintas.size());
    EXPECT_EQ(altasHechas.size(), procesos * operaciones) << "every new taxpayer was saved";
    EXPECT_EQ(cuentas.size(), procesos * operaciones);
    EXPECT_EQ(perdidas, 0);
    EXPECT_EQ(repetidas, 0);
    EXPECT_EQ(distintas.size(), cuentas.size()) << "two saves wrote the same count";
    EXPECT_EQ(final, cuentas.size());
    EXPECT_GT(bloqueos + cambios, 0) << "the processes never met";
    Informar("EscritoresEnParalelo",
             QStringLiteral("%1 procesos x %2 grabaciones (altas) + %1 x %2 (sumas sobre un "
                            "contribuyente): %3 altas y %4 sumas hechas; %5 perdidas, %6 "
                            "duplicadas; %7 sumas perdidas y %8 valores grabados dos veces; avisos "
                            "%9 \"Imposible grabar\", %10 \"cambiada por otro usuario\"")
                 .arg(procesos)
                 .arg(operaciones)
                 .arg(altasHechas.size())
                 .arg(cuentas.size())
                 .arg(perdidas)
                 .arg(repetidas)
                 .arg(cuentasPerdidas)
                 .arg(cuentasRepetidas)
                 .arg(bloqueos)
                 .arg(cambios));
    Cerrar();
}
