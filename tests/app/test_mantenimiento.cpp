// Start-time upgrades, compaction and repair.

#include "Arranque.h"

#include "app/BaseDeDatos.h"

#include "store/db/Actualizaciones.h"
#include "store/db/Aplicacion.h"
#include "store/core/Archivos.h"
#include "store/db/Configuracion.h"
#include "store/core/Mensajes.h"
#include "support/Entorno.h"
#include "support/Guion.h"
#include "support/Par.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace app;
using prueba::BaseVieja;
using vkrtest::Entorno;
using vkrtest::Guion;
using vkrtest::Par;

namespace {

// Every statement the connection runs, as the engine reports it.
class Traza {
public:
    explicit Traza(store::Database& db) : db_(db) {
        sqlite3_trace_v2(db_.handle(), SQLITE_TRACE_STMT, &Traza::anotar, this);
    }
    ~Traza() { sqlite3_trace_v2(db_.handle(), 0, nullptr, nullptr); }
    // Statements that change the schema or the data, or open a transaction to do so.
    QStringList cambios() const {
        QStringList out;
        for (const QString& s : sentencias_) {
            const QString u = s.trimmed().toUpper();
            for (const char* v : {"CREATE", "ALTER", "DROP", "INSERT", "UPDATE", "DELETE", "BEGIN",
                                  "SAVEPOINT", "REPLACE"})
                if (u.startsWith(QLatin1String(v))) out << s;
        }
        return out;
    }
    int cuantas() const { return int(sentencias_.size()); }

private:
    static int anotar(unsigned, void* ctx, void* p, void*) {
        auto* self = static_cast<Traza*>(ctx);
        self->sentencias_ << QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(p)));
        return 0;
    }
    store::Database& db_;
    QStringList sentencias_;
};

// Replaces the database of the environment by an old release's, opened as BaseDatos.
void usarBaseVieja(const BaseVieja& o = {}) {
    const QString archivo = store::app().ArchivoBase;
    store::app().BaseDatos.reset();
    prueba::CrearBaseVieja(archivo, o, store::ClaveBase());
    store::app().BaseDatos = store::Database::open(archivo, store::ClaveBase());
}

void todas(store::Database& db) {
    store::ActualizarEsquema(db);
}

// Overwrites `paginas` pages of the file from page `desde` (1-based, 1,024-byte pages).
void danar(const QString& archivo, int desde, int paginas) {
    QFile f(archivo);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    for (int p = desde; p < desde + paginas; ++p) {
        f.seek(qint64(p - 1) * 1024 + 100);
        f.write(QByteArray(300, '\x5a'));
    }
}

void insertarRetenciones(store::Database& db, int cuantas) {
    store::Transaction t(db);
    store::Statement ins = db.prepare(
        "INSERT INTO \"4613Reten\" (nCuit, nCodDpcia, nRet, FecRet, cRazSoc, nValor) VALUES "
        "(30500000000, 1, ?, '2024-03-01', 'Proveedor con un nombre largo', ?)");
    for (int i = 1; i <= cuantas; ++i) {
        ins.reset();
        ins.bindAll({i, 100.0 + i}).run();
    }
    t.commit();
}

} // namespace

// ------------------------------------------------------------ upgrades

TEST(Actualizaciones, UnaBaseViejaQuedaAlDiaYUnaAlDiaNoEjecutaNada) {
    Entorno e(false);
    usarBaseVieja();
    auto& db = e.db();
    // Before: required postal code and telephone, a three-column key of perceptions, no UltRet,
    // no rounding mode, no payment order.
    EXPECT_NE(vkrtest::NumeroDeError([&] {
                  db.exec(
                      "INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont) VALUES (1, 1, 'D')");
              }),
              0);
    EXPECT_EQ(ClaveDe(CamposDe(db, "4613Percep")).size(), 3);
    ASSERT_FALSE(db.existeTabla("UltRet"));

    todas(db);

    db.exec("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cEstPostal, cTel) VALUES "
            "(1, 1, 'D', NULL, '')");
    EXPECT_EQ(prueba::Filas(db, "4613Con"), 6) << "the old rows stay";
    EXPECT_EQ(ClaveDe(CamposDe(db, "4613Percep")),
              QStringList({"nCuit", "cTipoComp", "cComp", "nCodConcepto"}));
    EXPECT_EQ(prueba::Filas(db, "4613Percep"), 2);
    // The same voucher with another concept is now a row of its own.
    db.exec("INSERT INTO \"4613Percep\" (nCuit, cTipoComp, cComp, nCodConcepto) "
            "SELECT nCuit, cTipoComp, cComp, 2 FROM \"4613Percep\" LIMIT 1");
    // Only the agent with a last number gets one, as branch 0.
    store::Statement st = db.query("SELECT nCodDpcia, nSucursal, nCorrela FROM \"UltRet\"");
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.row(), QVariantList({qlonglong(1), qlonglong(0), qlonglong(12)}));
    EXPECT_FALSE(st.next());
    EXPECT_EQ(db.scalar("SELECT nRedondeo FROM \"4613Pref\"").toInt(), 1);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM \"4613Reten\" WHERE nOrdenPago = '  00000'").toInt(),
              prueba::RetencionesViejas({}).size());

    // Up to date: looking is all that is done.
    Traza traza(db);
    todas(db);
    EXPECT_GT(traza.cuantas(), 0);
    EXPECT_EQ(traza.cambios(), QStringList());
}

TEST(Actualizaciones, LaBaseDeUnaInstalacionNuevaNoCambia) {
    Entorno e;
    Traza traza(e.db());
    todas(e.db());
    EXPECT_EQ(traza.cambios(), QStringList());
}

// A failed UltRet shows its description and leaves nothing half done: the next start tries again.
TEST(Actualizaciones, CrearUltRetFallidoSeReintentaAlSiguienteInicio) {
    Entorno e(false);
    auto& db = e.db();
    db.exec("DROP TABLE \"UltRet\"");
    db.exec("PRAGMA user_version = 2");
    db.exec("ALTER TABLE \"4613ParAgen\" RENAME TO guardada");
    Guion g;
    g.responder(store::Aceptar);
    todas(db);
    EXPECT_EQ(g.ultimo().icono, store::Icono::Informacion);
    EXPECT_EQ(g.ultimo().titulo, QStringLiteral("Error"));
    EXPECT_TRUE(g.ultimo().texto.contains("4613ParAgen")) << g.ultimo().texto.toStdString();
    EXPECT_FALSE(db.existeTabla("UltRet"));
    EXPECT_EQ(store::VersionEsquema(db), 2);

    db.exec("ALTER TABLE guardada RENAME TO \"4613ParAgen\"");
    db.exec("INSERT INTO \"4613ParAgen\" (nCuit, nCodDpcia, nCorrela) VALUES (30500000000, 3, 41)");
    todas(db);
    EXPECT_EQ(db.scalar("SELECT nCorrela FROM \"UltRet\" WHERE nCodDpcia = 3").toInt(), 41);
    EXPECT_EQ(store::VersionEsquema(db), store::VersionEsquemaActual());
}

// ------------------------------------------------------------ compaction

TEST(Compactar, CompactaEnSuLugarYVuelveAAbrir) {
    Entorno e;
    insertarRetenciones(e.db(), 4000);
    e.db().exec("DELETE FROM \"4613Reten\" WHERE nRet > 10");
    const qint64 antes = QFileInfo(e.archivoBase()).size();
    const int localidades = prueba::Filas(e.db(), "4613Loca");

    // The compacted file opens for the same users as before.
    const auto modo = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup;
    ASSERT_TRUE(QFile::setPermissions(e.archivoBase(), modo));

    Guion g;
    EXPECT_TRUE(CompactarBase());
    EXPECT_EQ(QFile::permissions(e.archivoBase()) & 0x7077, modo & 0x7077);
    EXPECT_LT(QFileInfo(e.archivoBase()).size(), antes);
    ASSERT_TRUE(store::app().BaseDatos);
    auto& db = store::BaseDatos();
    EXPECT_EQ(db.mode(), store::OpenMode::Shared);
    EXPECT_EQ(db.scalar("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(prueba::Filas(db, "4613Reten"), 10);
    EXPECT_EQ(prueba::Filas(db, "4613Loca"), localidades);
    EXPECT_EQ(prueba::Carpetas::archivos(e.carpeta()), QStringList({"VKR-NELCA.mdb"}));
    // Still encrypted with its password.
    EXPECT_EQ(vkrtest::NumeroDeError([&] { store::Database::open(e.archivoBase(), "otra"); }),
              store::err::NoEsBaseDatos);
    // Another process sees the compacted file.
    Par par(e.archivoBase(), store::ClaveBase());
    EXPECT_EQ(par.enviar("query SELECT count(*) FROM \"4613Reten\""), "ok 10");
}

// While another process has the file open, compaction and repair refuse with the engine's error
// and leave the database open and usable.
TEST(Compactar, OtroProcesoConLaBaseAbierta) {
    Entorno e;
    Par par(e.archivoBase(), store::ClaveBase());
    ASSERT_EQ(par.apertura(), "ready");
    const QString enUso =
        QStringLiteral("El archivo '%1' está abierto por otro usuario.").arg(e.archivoBase());
    struct Caso {
        const char* nombre;
        bool (*operacion)();
        QString texto;
    } casos[] = {
        {"compactar", &CompactarBase,
         "No se pudo compactar la Base de Datos.\nNúmero de error: 3045\n" + enUso},
        {"reparar", &RepararBase,
         "No se pudo reparar la bases de datos\nNúmero de error: 3045\n" + enUso},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        Guion g;
        g.responder(store::Aceptar, c.texto);
        EXPECT_FALSE(c.operacion());
        EXPECT_EQ(g.ultimo().icono, store::Icono::Critico);
        EXPECT_EQ(g.ultimo().titulo, store::TituloAplicacion());
        ASSERT_TRUE(store::app().BaseDatos);
        auto& db = store::BaseDatos();
        db.exec("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont) VALUES (?, 1, 'D')",
                {c.texto.size()});
        EXPECT_EQ(
            par.enviar(QStringLiteral("query SELECT count(*) FROM \"4613Con\" WHERE nCuit = %1")
                           .arg(c.texto.size())),
            "ok 1");
        EXPECT_EQ(prueba::Carpetas::archivos(e.carpeta()), QStringList({"VKR-NELCA.mdb"}));
    }
}

// ------------------------------------------------------------ opening

// Another station busy with the file when this one opens it: the open waits as for any lock and
// then offers Retry, instead of failing at once (which at start-up would end the program).
TEST(Abrir, OcupadaPorOtroEsperaYOfreceReintentar) {
    Entorno e;
    store::app().BaseDatos.reset();
    struct Espera {
        int antes = store::Database::defaultBusyTimeoutMs();
        Espera() { store::Database::setDefaultBusyTimeoutMs(150); }
        ~Espera() { store::Database::setDefaultBusyTimeoutMs(antes); }
    } espera;
    const QString ocupada = QStringLiteral("Imposible grabar en este momento.");
    Guion g;
    {
        Par otro(e.archivoBase(), store::ClaveBase());
        auto ocupar = [&] {
            // A transaction far beyond the engine's cache takes the whole file.
            EXPECT_EQ(otro.enviar("begin"), "ok");
            EXPECT_TRUE(otro.enviar("exec INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, "
                                    "cRazSoc) WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT "
                                    "x + 1 FROM c WHERE x < 60000) SELECT 30000000000 + x, 1, 'I', "
                                    "'una razón social bastante larga' FROM c")
                            .startsWith("ok"));
        };
        ocupar();
        g.responder([&](const store::CajaMensaje& m) {
            EXPECT_EQ(m.texto, ocupada);
            EXPECT_EQ(m.botones, store::Botones::ReintentarCancelar);
            EXPECT_EQ(otro.enviar("rollback"), "ok");
            return int(store::Reintentar);
        });
        AbrirBaseDatos(false);
        ASSERT_TRUE(store::app().BaseDatos);
        EXPECT_EQ(prueba::Filas(store::BaseDatos(), "4613Con"), 0);

        // Cancel: the caller gets the error (start-up shows it and ends).
        store::app().BaseDatos.reset();
        ocupar();
        g.responder(store::Cancelar, ocupada);
        EXPECT_EQ(vkrtest::NumeroDeError([] { AbrirBaseDatos(false); }), store::err::RegistroBloqueado);
        EXPECT_EQ(otro.enviar("rollback"), "ok");
    }

    // Held exclusively by another station (a compaction): the same choice.
    store::app().BaseDatos.reset();
    auto exclusivo = std::make_unique<Par>(e.archivoBase(), store::ClaveBase(), true);
    ASSERT_EQ(exclusivo->apertura(), "ready");
    g.responder([&](const store::CajaMensaje& m) {
        EXPECT_EQ(m.texto, QStringLiteral("El archivo '%1' está en uso exclusivo por otro usuario.")
                               .arg(e.archivoBase()));
        EXPECT_EQ(m.botones, store::Botones::ReintentarCancelar);
        exclusivo.reset();
        return int(store::Reintentar);
    });
    AbrirBaseDatos(false);
    EXPECT_TRUE(store::app().BaseDatos);
}

// What a compaction or a repair cut short left beside the database goes at the next open.
TEST(Abrir, BorraLoQueDejoUnaCompactacionOReparacionCortada) {
    Entorno e;
    store::app().BaseDatos.reset();
    const QStringList restos{".compactada", ".compactada-journal", ".compactada-lock",
                             ".reparada", ".reparada-journal", ".reparada-lock"};
    for (const QString& r : restos) {
        QFile f(e.archivoBase() + r);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    Guion g;
    AbrirBaseDatos(false);
    EXPECT_EQ(prueba::Carpetas::archivos(e.carpeta()), QStringList({"VKR-NELCA.mdb"}));
}

// ------------------------------------------------------------ repair

TEST(Reparar, BaseSanaNoSeToca) {
    Entorno e;
    e.db().exec("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont) VALUES (1, 1, 'D')");
    store::app().BaseDatos.reset();
    const QByteArray huella = prueba::Huella(e.archivoBase());
    Guion g;
    EXPECT_TRUE(RepararBase());
    EXPECT_EQ(prueba::Huella(e.archivoBase()), huella);
    ASSERT_TRUE(store::app().BaseDatos);
    EXPECT_EQ(prueba::Filas(store::BaseDatos(), "4613Con"), 1);
}

TEST(Reparar, RescataLoQueSePuedeLeerYGuardaElArchivoDanado) {
    Entorno e(false);
    e.db().exec("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc) VALUES "
                "(30500000000, 1, 'D', 'Agente')");
    insertarRetenciones(e.db(), 3000);
    store::app().BaseDatos.reset();
    const int paginas = int(QFileInfo(e.archivoBase()).size() / 1024);
    danar(e.archivoBase(), paginas * 2 / 3, 6);
    const QByteArray danado = prueba::Huella(e.archivoBase());
    {
        auto db = store::Database::open(e.archivoBase(), store::ClaveBase());
        EXPECT_EQ(vkrtest::NumeroDeError([&] { db->scalar("SELECT sum(nValor) FROM \"4613Reten\""); }),
                  store::err::ArchivoDanado);
    }

    Guion g;
    g.responder(store::Aceptar);
    EXPECT_TRUE(RepararBase());
    const QString texto = g.ultimo().texto;
    EXPECT_EQ(g.ultimo().icono, store::Icono::Advertencia);
    EXPECT_TRUE(texto.startsWith("La base de datos estaba dañada.\nNo se pudieron leer todos los "
                                 "registros de: 4613Reten."))
        << texto.toStdString();

    ASSERT_TRUE(store::app().BaseDatos);
    auto& db = store::BaseDatos();
    EXPECT_EQ(db.scalar("PRAGMA integrity_check").toString(), "ok");
    const int rescatadas = prueba::Filas(db, "4613Reten");
    EXPECT_GT(rescatadas, 2500);
    EXPECT_LT(rescatadas, 3000);
    EXPECT_EQ(db.scalar("SELECT cRazSoc FROM \"4613Con\"").toString(), "Agente");
    // The key survives the rescue.
    EXPECT_EQ(vkrtest::NumeroDeError([&] {
                  db.exec("INSERT INTO \"4613Reten\" (nCuit, nCodDpcia, nRet) SELECT nCuit, "
                          "nCodDpcia, nRet FROM \"4613Reten\" LIMIT 1");
              }),
              store::err::ClaveDuplicada);

    // The damaged file is kept, as it was, under the name the message gives.
    const QStringList archivos = prueba::Carpetas::archivos(e.carpeta());
    ASSERT_EQ(archivos.size(), 2) << archivos.join(", ").toStdString();
    const QString copia = archivos.at(0) == "VKR-NELCA.mdb" ? archivos.at(1) : archivos.at(0);
    EXPECT_TRUE(copia.startsWith("VKR-NELCA.mdb.") && copia.endsWith(".dañada"))
        << copia.toStdString();
    EXPECT_TRUE(texto.contains(copia));
    EXPECT_EQ(prueba::Huella(store::RutaEn(e.carpeta(), copia)), danado);
}

// Damage in the table of tables shows at the open: the repair is tried, says why it could not,
// and the open reports the damage to its caller. A file that is not a database is never "repaired".
TEST(Reparar, AbrirUnaBaseDanadaIntentaRepararla) {
    Entorno e(false);
    const QString archivo = e.archivoBase();
    store::app().BaseDatos.reset();
    QFile::remove(archivo);
    {
        auto db = store::Database::create(archivo, store::ClaveBase());
        QStringList columnas;
        for (int i = 0; i < 300; ++i)
            columnas << QStringLiteral("columna_numero_%1 VARCHAR(30)").arg(i);
        db->exec(QStringLiteral("CREATE TABLE ancha (%1)").arg(columnas.join(", ")));
    }
    danar(archivo, 3, 1); // an overflow page of the table's definition
    const QByteArray huella = prueba::Huella(archivo);

    Guion g;
    g.responder([](const store::CajaMensaje& m) {
        EXPECT_TRUE(
            m.texto.startsWith("No se pudo reparar la bases de datos\nNúmero de error: 3049\n"))
            << m.texto.toStdString();
        return store::Aceptar;
    });
    EXPECT_EQ(vkrtest::NumeroDeError([] { AbrirBaseDatos(false); }), store::err::ArchivoDanado);
    EXPECT_EQ(g.mostrados().size(), 1u);
    EXPECT_EQ(prueba::Huella(archivo), huella);

    QFile f(archivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    EXPECT_EQ(vkrtest::NumeroDeError([] { AbrirBaseDatos(false); }), store::err::NoEsBaseDatos);
    EXPECT_EQ(g.mostrados().size(), 1u) << "no repair for a wrong password or another file";
}
