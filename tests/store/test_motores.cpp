// The two engines behind Database (the encrypted file and the database server) give the rules
// the same answers: values, transactions and savepoints, error numbers, locks between
// connections, rows edited in place, saved queries, the schema, and a copy from one to the other.

#include "store/db/Configuracion.h"
#include "store/db/Database.h"
#include "store/db/Esquema.h"
#include "store/db/Actualizaciones.h"
#include "store/db/Migracion.h"
#include "store/db/Servidor.h"
#include "support/Entorno.h"
#include "support/Servidor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace store;

namespace {

// A fresh database of one engine, and more connections on it.
class Motores : public ::testing::TestWithParam<TipoMotor> {
protected:
    // On the server engine the test first needs a reachable server and then gets a fresh database
    // from the support helper. On the file engine it creates a new encrypted file with the default
    // key inside the temporary directory. Both paths then open db_ in shared mode through abrir,
    // so every test starts on an empty database.
    void SetUp() override {
        if (GetParam() == TipoMotor::Servidor) {
            VKR_REQUIERE_SERVIDOR();
            servidor_ = vkrtest::NuevaBaseServidor(false);
        } else {
            archivo_ = dir_.filePath(QStringLiteral("m.mdb"));
            Database::create(archivo_, ClaveBasePorDefecto());
        }
        db_ = abrir();
    }
    // Each call opens a new connection to the database that SetUp chose, so a test can act as two
    // users at once. Shared is the default mode; only the lock test asks for Exclusive.
    std::unique_ptr<Database> abrir(OpenMode modo = OpenMode::Shared) {
        if (GetParam() == TipoMotor::Servidor) return Database::openServer(servidor_, modo);
        return Database::open(archivo_, ClaveBasePorDefecto(), modo);
    }
    Database& db() { return *db_; }

    // dir_ is declared before db_, so it is destroyed after it. The connection therefore closes
    // before the temporary directory and its file are removed.
    QTemporaryDir dir_;
    QString archivo_;
    // Only one of servidor_ and archivo_ is filled, depending on the engine parameter.
    DatosServidor servidor_;
    std::unique_ptr<Database> db_;
};

// Gives the suffix of each instantiated test name, for example
// Ambos/Motores.TransaccionesYPuntosDeGuardado/Archivo.
std::string nombreMotor(const ::testing::TestParamInfo<TipoMotor>& i) {
    return i.param == TipoMotor::Servidor ? "Servidor" : "Archivo";
}

TEST_P(Motores, LosValoresVuelvenComoSeGuardaron) {
    // Only the binary column type differs between the engines: BYTEA on the server and BLOB in the
    // file. The rest of the statement is shared.
    db().exec(QStringLiteral("CREATE TABLE \"Valores\" (nId INTEGER NOT NULL, nReal DOUBLE "
                             "PRECISION, cTexto VARCHAR(40), fFecha DATE, bDatos %1, "
                             "CONSTRAINT \"Valores_pk\" PRIMARY KEY (nId))")
                  .arg(db().esServidor() ? QStringLiteral("BYTEA") : QStringLiteral("BLOB")));
    // The explicit length of 5 keeps the leading zero byte. The quote and the question mark inside
    // the bytes must not be taken as SQL syntax or as a marker.
    const QByteArray binario("\x00\x01\xff'?", 5);
    db().exec(QStringLiteral("INSERT INTO \"Valores\" VALUES (?, ?, ?, ?, ?)"),
              {1, 20123456789.0, QStringLiteral("Peña '?' \"x\""), QDate(2024, 2, 29), binario});
    db().exec(QStringLiteral("INSERT INTO \"Valores\" (nId, nReal) VALUES (?, ?)"), {2, 0.1});
    db().exec(QStringLiteral("INSERT INTO \"Valores\" (nId) VALUES (?)"), {3});

    // The literal '?' in the select list is not a marker, so the single bound value belongs to
    // nId.
    Statement st = db().query(QStringLiteral("SELECT nId, nReal, cTexto, fFecha, bDatos, '?' AS "
                                             "marca FROM \"Valores\" WHERE nId = ?"),
                              {1});
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.value(0).typeId(), QMetaType::LongLong);
    // The column is found by the name "NID" although it was created as nId, so lookup by name
    // ignores case.
    EXPECT_EQ(st.value(QStringLiteral("NID")).toLongLong(), 1);
    EXPECT_EQ(st.value(1).typeId(), QMetaType::Double);
    EXPECT_EQ(st.toDouble(1), 20123456789.0);
    EXPECT_EQ(st.toText(2), QStringLiteral("Peña '?' \"x\""));
    EXPECT_EQ(st.toDate(3), QDate(2024, 2, 29));
    // The date read as a plain value converts to text in ISO form.
    EXPECT_EQ(st.value(3).toString(), QStringLiteral("2024-02-29"));
    EXPECT_EQ(st.toBlob(4), binario);
    EXPECT_EQ(st.toText(5), QStringLiteral("?"));
    EXPECT_FALSE(st.next());

    // The comparison allows a few units in the last place instead of demanding exact equality.
    EXPECT_DOUBLE_EQ(db().scalar(QStringLiteral("SELECT nReal FROM \"Valores\" WHERE nId = 2"))
                         .toDouble(),
                     0.1);
    // A marker nothing around gives a type, and NULLs read as nothing.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM \"Valores\" WHERE ? IS NULL OR "
                                         "nId = ?"),
                          {QVariant(), 3})
                  .toInt(),
              3);
    // Row 3 was inserted with only nId, so nReal, cTexto and fFecha are all NULL.
    Statement nulos = db().query(QStringLiteral("SELECT nReal, cTexto, fFecha FROM \"Valores\" "
                                                "WHERE nId = 3"));
    ASSERT_TRUE(nulos.next());
    for (int c = 0; c < 3; ++c) {
        EXPECT_TRUE(nulos.isNull(c));
        EXPECT_FALSE(nulos.value(c).isValid());
    }
    // A NULL date comes back as an invalid QDate rather than a default date.
    EXPECT_FALSE(nulos.toDate(2).isValid());
    // Whole sums stay whole, as the file gives them.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT sum(nId) FROM \"Valores\"")).typeId(),
              QMetaType::LongLong);
    // One prepared statement run again with new values.
    Statement ins = db().prepare(QStringLiteral("INSERT INTO \"Valores\" (nId) VALUES (?)"));
    // reset is called before each new binding so the same prepared statement can run again.
    // Positions count from 1, and run returns the number of rows written.
    for (int i = 10; i < 13; ++i) {
        ins.reset();
        ins.bindInt(1, i);
        EXPECT_EQ(ins.run(), 1);
    }
    // Three earlier rows plus 10, 11 and 12 give 6.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM \"Valores\"")).toInt(), 6);
    // Two values for a single marker must fail with error number 25.
    EXPECT_EQ(vkrtest::NumeroDeError([&] { db().exec(QStringLiteral("SELECT ?"), {1, 2}); }), 25);
}

// The inner Transaction opened while one is active becomes a savepoint. Rolling it back undoes row
// 2 and also drops the action registered with alConfirmar, so the outer commit does not run it.
TEST_P(Motores, TransaccionesYPuntosDeGuardado) {
    db().exec(QStringLiteral("CREATE TABLE t (k INTEGER NOT NULL PRIMARY KEY, v VARCHAR(10))"));
    bool confirmado = false;
    {
        Transaction t(db());
        db().exec(QStringLiteral("INSERT INTO t VALUES (1, 'a')"));
        {
            Transaction sp(db());  // a savepoint
            db().exec(QStringLiteral("INSERT INTO t VALUES (2, 'b')"));
            db().alConfirmar([&] { confirmado = true; });
            sp.rollback();
        }
        // A failed statement leaves the transaction as it was: the rules catch 3022 and go on.
        EXPECT_EQ(vkrtest::NumeroDeError([&] { db().exec(QStringLiteral("INSERT INTO t VALUES (1, 'x')")); }),
                  err::ClaveDuplicada);
        EXPECT_EQ(vkrtest::NumeroDeError([&] { db().exec(QStringLiteral("SELECT nada FROM t")); }),
                  err::CampoNoExiste);
        // This insert succeeds after the two failures, which shows the transaction survived them.
        db().exec(QStringLiteral("INSERT INTO t VALUES (3, 'c')"));
        EXPECT_TRUE(db().inTransaction());
        t.commit();
    }
    EXPECT_FALSE(confirmado) << "la acción de un punto deshecho no corre";
    EXPECT_FALSE(db().inTransaction());
    Statement st = db().query(QStringLiteral("SELECT k FROM t ORDER BY k"));
    QList<int> ks;
    while (st.next()) ks << int(st.toInt(0));
    // Row 2 went with the savepoint, and rows 1 and 3 were committed.
    EXPECT_EQ(ks, (QList<int>{1, 3}));
    {
        // A Transaction that goes out of scope without commit rolls back.
        Transaction t(db());
        db().exec(QStringLiteral("DELETE FROM t"));
    }  // not committed
    // The DELETE was undone, so both rows remain.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 2);
}

TEST_P(Motores, ErroresConLosNumerosDelPrograma) {
    db().exec(QStringLiteral("CREATE TABLE t (k INTEGER NOT NULL PRIMARY KEY)"));
    db().exec(QStringLiteral("INSERT INTO t VALUES (1)"));
    // Each statement must fail with the program's own error number rather than the engine's. The
    // SQL is added to any failure message so the failing case can be identified.
    const struct {
        const char* sql;
        int numero;
    } casos[] = {
        {"INSERT INTO t VALUES (1)", err::ClaveDuplicada},
        {"SELECT * FROM noexiste", err::TablaNoEncontrada},
        {"SELECT otra FROM t", err::CampoNoExiste},
        {"ALTER TABLE t ADD COLUMN k INTEGER", err::CampoExiste},
    };
    for (const auto& c : casos)
        EXPECT_EQ(vkrtest::NumeroDeError([&] { db().exec(QString::fromUtf8(c.sql)); }), c.numero) << c.sql;
    // After the failures, outside a transaction, the connection works.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
}

TEST_P(Motores, UnSoloEscritorALaVezYAperturaExclusiva) {
    db().exec(QStringLiteral("CREATE TABLE t (k INTEGER NOT NULL PRIMARY KEY)"));
    auto otra = abrir();
    // A 200 ms wait keeps the expected lock failures short.
    otra->setBusyTimeout(200);
    {
        Transaction t(db());
        db().exec(QStringLiteral("INSERT INTO t VALUES (1)"));
        // Another writer waits for the lock and then gives up with 3260; readers read.
        EXPECT_EQ(vkrtest::NumeroDeError([&] { Transaction t2(*otra); }), err::RegistroBloqueado);
        EXPECT_EQ(vkrtest::NumeroDeError([&] { otra->exec(QStringLiteral("INSERT INTO t VALUES (2)")); }),
                  err::RegistroBloqueado);
        // The other connection can still read, and it does not see the uncommitted row.
        EXPECT_EQ(otra->scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
        t.commit();
    }
    // Once the first transaction commits, the lock is free and the other connection writes.
    otra->exec(QStringLiteral("INSERT INTO t VALUES (2)"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 2);
    // While others have it open, no one gets it exclusively; while one has it so, no one else.
    const int espera = Database::defaultBusyTimeoutMs();
    Database::setDefaultBusyTimeoutMs(200);
    // db_ and otra are both still open, so an exclusive open must fail.
    EXPECT_EQ(vkrtest::NumeroDeError([&] { abrir(OpenMode::Exclusive); }), err::ArchivoEnUso);
    // Both shared connections are closed before the exclusive open.
    otra.reset();
    db_.reset();
    {
        auto sola = abrir(OpenMode::Exclusive);
        EXPECT_EQ(vkrtest::NumeroDeError([&] { abrir(); }), err::ArchivoEnUso);
    }
    Database::setDefaultBusyTimeoutMs(espera);
    // db_ again holds a shared connection for the rest of the fixture.
    db_ = abrir();
}

TEST_P(Motores, FilaEditadaDetectaCambiosYBorradosDeOtro) {
    // The table name starts with digits, so every statement quotes it.
    db().exec(QStringLiteral("CREATE TABLE \"4613Rub\" (nCodRubro INTEGER NOT NULL, cNomRubro "
                             "VARCHAR(30), CONSTRAINT \"r_pk\" PRIMARY KEY (nCodRubro))"));
    db().exec(QStringLiteral("INSERT INTO \"4613Rub\" VALUES (1, 'uno'), (2, 'dos')"));
    auto otra = abrir();
    EditableRow mia(db(), QStringLiteral("4613Rub"), {QStringLiteral("nCodRubro")}, {1});
    ASSERT_TRUE(mia.exists());
    EXPECT_EQ(mia.value(QStringLiteral("cNomRubro")).toString(), QStringLiteral("uno"));
    otra->exec(QStringLiteral("UPDATE \"4613Rub\" SET cNomRubro = 'otro' WHERE nCodRubro = 1"));
    mia.set(QStringLiteral("cNomRubro"), QStringLiteral("mío"));
    // The row changed underneath this EditableRow after it was read, so the save fails.
    EXPECT_EQ(vkrtest::NumeroDeError([&] { mia.save(); }), err::CambiadoPorOtro);
    // The same edit saved again goes through, and the other connection then reads it.
    mia.save();  // the user's Retry
    EXPECT_EQ(otra->scalar(QStringLiteral("SELECT cNomRubro FROM \"4613Rub\" WHERE nCodRubro = "
                                          "1"))
                  .toString(),
              QStringLiteral("mío"));

    // Row 2 is loaded first and only then deleted by the other connection. The save must then
    // report the deletion with RegistroEliminado rather than succeed.
    EditableRow dos(db(), QStringLiteral("4613Rub"), {QStringLiteral("nCodRubro")}, {2});
    otra->exec(QStringLiteral("DELETE FROM \"4613Rub\" WHERE nCodRubro = 2"));
    dos.set(QStringLiteral("cNomRubro"), QStringLiteral("x"));
    EXPECT_EQ(vkrtest::NumeroDeError([&] { dos.save(); }), err::RegistroEliminado);
}

TEST_P(Motores, EsquemaConsultasGuardadasYVersion) {
    // The equal count below, together with the loop, shows that the tables match the schema list
    // exactly, with none extra.
    CrearEsquema(db());
    const QStringList tablas = db().tablas();
    for (const QString& t : TablasDelEsquema()) EXPECT_TRUE(db().existeTabla(t)) << t.toStdString();
    EXPECT_EQ(tablas.size(), TablasDelEsquema().size());
    EXPECT_EQ(VersionEsquema(db()), VersionEsquemaActual());
    ActualizarEsquema(db());  // nothing to do
    EXPECT_TRUE(db().existeCampo(QStringLiteral("4613Pref"), QStringLiteral("nRedondeo")));
    EXPECT_FALSE(db().existeCampo(QStringLiteral("4613Pref"), QStringLiteral("nada")));

    db().exec(QStringLiteral("INSERT INTO \"4613Rub\" (nCodRubro, cNomRubro) VALUES (?, ?)"),
              {5, QStringLiteral("O'Higgins")});
    // The query is saved with a bound value containing an apostrophe. It is then read by its
    // quoted name as if it were a table, and it finds code 5.
    db().crearQuery(QStringLiteral("Rubros"),
                    QStringLiteral("SELECT nCodRubro FROM \"4613Rub\" WHERE cNomRubro = ?"),
                    {QStringLiteral("O'Higgins")});
    EXPECT_TRUE(db().existeQuery(QStringLiteral("Rubros")));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT nCodRubro FROM \"Rubros\"")).toInt(), 5);
    db().borrarQuery(QStringLiteral("Rubros"));
    EXPECT_FALSE(db().existeQuery(QStringLiteral("Rubros")));
    // An empty result from ComprobarIntegridad means the check found nothing to report.
    EXPECT_TRUE(ComprobarIntegridad(db()).isEmpty());
}

// Every TEST_P above runs twice, once per engine, and nombreMotor names each run.
INSTANTIATE_TEST_SUITE_P(Ambos, Motores,
                         ::testing::Values(TipoMotor::Archivo, TipoMotor::Servidor), nombreMotor);

TEST(Migracion, ArchivoAServidorYDeVueltaSinPerderNada) {
    VKR_REQUIERE_SERVIDOR();
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("o.mdb"));
    vkrtest::CrearBase(original);
    auto archivo = Database::open(original, ClaveBasePorDefecto());
    // Values that must survive: accents, quotes, a picture, a date, a CUIT.
    archivo->exec(QStringLiteral("INSERT INTO \"PDF\" (nCuit, PDFCode) VALUES (?, ?)"),
                  {20123456786.0, QByteArray("\x00\x10%PDF", 6)});
    // The CUIT is passed as a double because 20123456786 is larger than 2147483647 and so does not
    // fit in a 32-bit int.
    archivo->exec(QStringLiteral("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc) "
                                 "VALUES (?, ?, ?, ?)"),
                  {20123456786.0, 1, QStringLiteral("R"), QStringLiteral("Ñandú \"S.A.\" 'x'")});

    auto servidor = Database::openServer(vkrtest::NuevaBaseServidor(true, false));
    // One entry is expected per schema table, and each must report as many rows written as read.
    const QList<TablaCopiada> ida = CopiarTablas(*archivo, *servidor);
    EXPECT_EQ(ida.size(), TablasDelEsquema().size());
    qint64 total = 0;
    for (const TablaCopiada& t : ida) {
        EXPECT_EQ(t.origen, t.destino) << t.tabla.toStdString();
        total += t.origen;
    }
    // More than 100 rows in all shows that the copy moved real data, not only empty tables.
    EXPECT_GT(total, 100);
    // A second copy into a table that is no longer empty writes nothing.
    EXPECT_EQ(vkrtest::NumeroDeError([&] { CopiarTablas(*archivo, *servidor); }), err::ClaveDuplicada);

    const QString vuelta = dir.filePath(QStringLiteral("v.mdb"));
    // The copy back goes into a second file. ContenidoBase must then match across all three
    // databases, so nothing is lost in either direction.
    vkrtest::CrearBase(vuelta, false);
    auto regreso = Database::open(vuelta, ClaveBasePorDefecto());
    CopiarTablas(*servidor, *regreso);
    EXPECT_EQ(vkrtest::ContenidoBase(*archivo), vkrtest::ContenidoBase(*servidor));
    EXPECT_EQ(vkrtest::ContenidoBase(*archivo), vkrtest::ContenidoBase(*regreso));
}

}  // namespace
