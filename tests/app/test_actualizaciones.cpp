// Schema versions: a database of every earlier version reaches the current one at start-up with
// every row it had; a database at the current version is not touched; a step that fails leaves
// the version where it was.

#include "Arranque.h"

#include "app/Inicio.h"

#include "store/db/Actualizaciones.h"
#include "store/db/Aplicacion.h"
#include "store/db/Esquema.h"
#include "support/Entorno.h"
#include "support/Guion.h"

#include <QMap>

#include <gtest/gtest.h>

#include <set>

using store::Database;
using vkrtest::Entorno;

namespace {

const double kAgente = 30500000007.0;
const double kOtroAgente = 30500000014.0;

// Undoing each step on a database of the current schema (still empty): the tables as they were
// before the step. Applied from the last step back.
const QMap<int, QStringList> kDeshacer = {
    {1,
     {"DROP TABLE \"4613Con\"",
      "CREATE TABLE \"4613Con\" (nCuit DOUBLE PRECISION NOT NULL, nCodDpcia SMALLINT NOT NULL, "
      "cTipoCont VARCHAR(1) NOT NULL, cRazSoc VARCHAR(50), nCodCalle INTEGER, CNomCalle "
      "VARCHAR(30), nNroDom INTEGER, cPisoDom VARCHAR(2), cDeptoDom VARCHAR(3), cBarrioDom "
      "VARCHAR(15), nCodLoc SMALLINT, cEstPostal VARCHAR(6) NOT NULL, cTel VARCHAR(15) NOT NULL, "
      "CONSTRAINT PrimaryKey PRIMARY KEY (nCuit, nCodDpcia, cTipoCont))"}},
    {2,
     {"DROP TABLE \"4613Percep\"",
      "CREATE TABLE \"4613Percep\" (nCuit DOUBLE PRECISION NOT NULL, nCodDpcia SMALLINT, "
      "cTipoComp VARCHAR(1) NOT NULL, cComp VARCHAR(20) NOT NULL, FecPer DATE, nCuit3 DOUBLE "
      "PRECISION, nTipDocum SMALLINT, nDocum INTEGER, cRazSoc VARCHAR(50), nCodConcepto INTEGER "
      "NOT NULL, nMontoImp DOUBLE PRECISION, nAlicuota DOUBLE PRECISION, nImpuesto DOUBLE "
      "PRECISION, nAdicional DOUBLE PRECISION, "
      "CONSTRAINT PrimaryKey PRIMARY KEY (nCuit, cTipoComp, cComp))"}},
    {3, {"DROP TABLE \"UltRet\""}},
    {4,
     {"DROP TABLE \"4613Pref\"",
      "CREATE TABLE \"4613Pref\" (nPorcRec DOUBLE PRECISION, nGastoAdm DOUBLE PRECISION, "
      "lBoleta2044 SMALLINT, lRetYPer SMALLINT, lPagCta SMALLINT, lSellos SMALLINT, "
      "FecVencRet DATE, FecVencPer DATE, nAlicPCta DOUBLE PRECISION)"}},
    {5,
     {"DROP TABLE \"4613Reten\"",
      "CREATE TABLE \"4613Reten\" (nCuit DOUBLE PRECISION NOT NULL, nCodDpcia SMALLINT NOT NULL, "
      "nRet INTEGER NOT NULL, FecRet DATE, nCuit3 DOUBLE PRECISION, cRazSoc VARCHAR(50), "
      "cDomicilio VARCHAR(80), nCodConcepto INTEGER, nValor DOUBLE PRECISION, nCantUnit DOUBLE "
      "PRECISION, nCodProd INTEGER, nImpuesto DOUBLE PRECISION, nAdicional DOUBLE PRECISION, "
      "nRecargo DOUBLE PRECISION, cCodComp VARCHAR(1), FecPago DATE, nImpCheq DOUBLE PRECISION, "
      "nImpEvo DOUBLE PRECISION, nCheque INTEGER, cBanco VARCHAR(30), cLocaBco VARCHAR(30), "
      "FecChq DATE, nCodAgru INTEGER, CONSTRAINT PrimaryKey PRIMARY KEY (nCuit, nCodDpcia, "
      "nRet))"}},
};

// The database of the shared state as a file with these steps undone and this version, holding
// a few rows of every table the steps touch. Values of columns a step adds, when the file has
// them already, are not the step's own, so that a step run twice would show.
void Preparar(Database& db, const std::set<int>& deshechos, int version) {
    for (auto it = kDeshacer.constEnd(); it != kDeshacer.constBegin();) {
        --it;
        if (deshechos.count(it.key()))
            for (QString sql : it.value()) {
                // On the server a key's name is unique in the whole schema.
                if (db.esServidor()) {
                    const QString tabla = sql.section(QLatin1Char('"'), 1, 1).toLower();
                    sql.replace(QStringLiteral("CONSTRAINT PrimaryKey"),
                                QStringLiteral("CONSTRAINT \"%1_pk\"").arg(tabla));
                }
                db.exec(sql);
            }
    }
    for (int i = 0; i < 3; ++i)
        db.exec("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, nCodCalle, "
                "CNomCalle, nNroDom, cEstPostal, cTel) VALUES (?, ?, ?, ?, 10, 'Mitre', ?, '3300', "
                "'4420000')",
                {i == 2 ? kOtroAgente : kAgente, i + 1, i == 1 ? "I" : "D",
                 QStringLiteral("Contribuyente %1").arg(i), 100 + i});
    db.exec("INSERT INTO \"4613ParAgen\" (nCuit, nCodDpcia, nCodEstR, nPeriRet, nCorrela) "
            "VALUES (?, 1, 1, 32024, 12)",
            {kAgente});
    db.exec("INSERT INTO \"4613ParAgen\" (nCuit, nCodDpcia, nCorrela) VALUES (?, 3, 0)",
            {kOtroAgente});
    db.exec("INSERT INTO \"4613Pref\" (nPorcRec, nGastoAdm, lBoleta2044, lRetYPer, lPagCta, "
            "lSellos) VALUES (2.5, 5, 0, 1, 0, 1)");
    for (int k = 1; k <= 2; ++k)
        db.exec("INSERT INTO \"4613Percep\" (nCuit, nCodDpcia, cTipoComp, cComp, FecPer, "
                "nCodConcepto, nMontoImp) VALUES (?, 1, 'F', ?, '2024-03-11', 1, ?)",
                {kAgente, QStringLiteral("0001-0000000%1").arg(k), 500.25 * k});
    for (const qint64 nRet : {5, 12, 1000003})
        db.exec("INSERT INTO \"4613Reten\" (nCuit, nCodDpcia, nRet, FecRet, nCuit3, cRazSoc, "
                "nCodConcepto, nValor, nImpuesto, cCodComp) VALUES (?, 1, ?, '2024-03-10', "
                "20111111112, 'Proveedor', 11, 1000.5, 30.02, 'C')",
                {kAgente, nRet});
    db.exec("INSERT INTO \"4613Bol\" (nCuit, nCodDpcia, nMesDec, nAnoDec, nRetenc) VALUES "
            "(?, 1, 3, 2024, 10.5)",
            {kAgente});
    if (!deshechos.count(3)) db.exec("INSERT INTO \"UltRet\" VALUES (?, 1, 0, 500)", {kAgente});
    if (!deshechos.count(4)) db.exec("UPDATE \"4613Pref\" SET nRedondeo = 2");
    if (!deshechos.count(5)) db.exec("UPDATE \"4613Reten\" SET nOrdenPago = '0000077'");
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// Every row of every table, by column name; each row as one text, sorted.
using Foto = QMap<QString, QPair<QStringList, QStringList>>;

QStringList filasDe(Database& db, const QString& tabla, const QStringList& columnas) {
    QStringList quoted;
    for (const QString& c : columnas)
        quoted << Database::quoteId(c);
    QStringList filas;
    store::Statement st = db.query(
        QStringLiteral("SELECT %1 FROM %2").arg(quoted.join(','), Database::quoteId(tabla)));
    while (st.next()) {
        QStringList valores;
        for (const QVariant& v : st.row())
            valores << (v.isNull() ? QStringLiteral("NULL")
                                   : QStringLiteral("%1:%2").arg(v.typeName(), v.toString()));
        filas << valores.join(QStringLiteral(" | "));
    }
    filas.sort();
    return filas;
}

Foto fotografiar(Database& db) {
    Foto f;
    for (const QString& t : db.tablas()) {
        const QStringList columnas = db.columnas(t);
        f[t] = {columnas, filasDe(db, t, columnas)};
    }
    return f;
}

// Name, type, required, default and place in the key of every column of every table.
QMap<QString, QStringList> estructura(Database& db) {
    QMap<QString, QStringList> out;
    for (const QString& t : db.tablas()) {
        QStringList columnas;
        store::Statement st =
            db.query(QStringLiteral("PRAGMA table_info(%1)").arg(Database::quoteId(t)));
        while (st.next())
            columnas << QStringLiteral("%1 %2 notnull=%3 default=%4 pk=%5")
                            .arg(st.toText(1), st.toText(2), st.toText(3), st.toText(4),
                                 st.toText(5));
        columnas.sort();
        out[t.toLower()] = columnas;
    }
    return out;
}

QMap<QString, QStringList> estructuraActual() {
    QTemporaryDir dir;
    auto db = Database::create(dir.filePath("actual.mdb"), "x");
    store::CrearEsquema(*db);
    return estructura(*db);
}

} // namespace

TEST(Esquema, CadaVersionAnteriorLlegaALaActualConTodasSusFilas) {
    ASSERT_EQ(kDeshacer.size(), store::VersionEsquemaActual())
        << "every step needs its undoing in the table above";
    const QMap<QString, QStringList> actual = estructuraActual();

    struct Caso {
        std::string nombre;
        std::set<int> deshechos;
        int version;
    };
    QList<Caso> casos;
    // Files of the releases before the numbers: version 0 whatever they have.
    for (int hechos = 0; hechos <= store::VersionEsquemaActual(); ++hechos) {
        Caso c{"sin número, hasta el paso " + std::to_string(hechos), {}, 0};
        for (int p = hechos + 1; p <= store::VersionEsquemaActual(); ++p)
            c.deshechos.insert(p);
        casos.append(c);
    }
    // Numbered files: the schema of their version.
    for (int v = 1; v < store::VersionEsquemaActual(); ++v) {
        Caso c{"versión " + std::to_string(v), {}, v};
        for (int p = v + 1; p <= store::VersionEsquemaActual(); ++p)
            c.deshechos.insert(p);
        casos.append(c);
    }
    // A start whose UltRet failed went on with the later steps without raising the version.
    casos.append({"versión 2, con los pasos 4 y 5 hechos", {3}, 2});

    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        Entorno e(false);
        Preparar(e.db(), c.deshechos, c.version);
        const Foto antes = fotografiar(e.db());

        vkrtest::Guion g;
        app::PrepararBase();
        Database& db = store::BaseDatos();
        EXPECT_TRUE(g.mostrados().empty());

        EXPECT_EQ(store::VersionEsquema(db), store::VersionEsquemaActual());
        EXPECT_EQ(estructura(db), actual);
        for (auto it = antes.constBegin(); it != antes.constEnd(); ++it)
            EXPECT_EQ(filasDe(db, it.key(), it.value().first), it.value().second)
                << it.key().toStdString();

        // What the steps put into the columns and tables they add, or the file's own values.
        EXPECT_EQ(db.scalar("SELECT nRedondeo FROM \"4613Pref\"").toInt(),
                  c.deshechos.count(4) ? 1 : 2);
        EXPECT_EQ(filasDe(db, "4613Reten", {"nOrdenPago"}),
                  QStringList(3, c.deshechos.count(5) ? "QString:  00000" : "QString:0000077"));
        // Only the agent with a last number gets one, as branch 0.
        EXPECT_EQ(
            filasDe(db, "UltRet", {"nCodDpcia", "nSucursal", "nCorrela"}),
            QStringList({c.deshechos.count(3) ? "qlonglong:1 | qlonglong:0 | qlonglong:12"
                                              : "qlonglong:1 | qlonglong:0 | qlonglong:500"}));
        // Optional postal code and telephone; one voucher with perceptions of two concepts.
        db.exec("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont) VALUES (1, 1, 'D')");
        db.exec("INSERT INTO \"4613Percep\" (nCuit, cTipoComp, cComp, nCodConcepto) "
                "SELECT nCuit, cTipoComp, cComp, 2 FROM \"4613Percep\" LIMIT 1");
    }
}

TEST(Esquema, UnaBaseAlDiaNoSeToca) {
    for (const bool instalacion : {false, true}) {
        SCOPED_TRACE(instalacion ? "VKR-Provi.mdb" : "CrearEsquema");
        Entorno e(instalacion);
        EXPECT_EQ(store::VersionEsquema(e.db()), store::VersionEsquemaActual());
        e.db().exec("INSERT INTO \"4613Pref\" (nPorcRec) VALUES (3)");
        // At its version the file is trusted: not even a missing table is looked for.
        e.db().exec("DROP TABLE \"UltRet\"");
        store::app().BaseDatos.reset();
        const QByteArray huella = prueba::Huella(e.archivoBase());

        app::PrepararBase();
        EXPECT_FALSE(store::BaseDatos().existeTabla("UltRet"));
        store::app().BaseDatos.reset();
        EXPECT_EQ(prueba::Huella(e.archivoBase()), huella);
    }
}

// A step that fails leaves the file as it was before the step, its version included; the steps
// before it stay done, the ones after it wait. The next start goes on from there.
TEST(Esquema, UnPasoFallidoDejaLaVersionYSeReintenta) {
    Entorno e(false);
    std::set<int> todos;
    for (int p = 1; p <= store::VersionEsquemaActual(); ++p)
        todos.insert(p);
    Preparar(e.db(), todos, 0);
    const Foto antes = fotografiar(e.db());
    e.db().exec("CREATE TRIGGER sinCambios BEFORE UPDATE ON \"4613Pref\" "
                "BEGIN SELECT RAISE(ABORT, 'bloqueado'); END");

    EXPECT_THROW(app::PrepararBase(), store::DbError);
    Database& db = store::BaseDatos();
    EXPECT_EQ(store::VersionEsquema(db), 3);
    EXPECT_TRUE(db.existeTabla("UltRet"));
    EXPECT_FALSE(db.existeCampo("4613Pref", "nRedondeo"));
    EXPECT_FALSE(db.existeCampo("4613Reten", "nOrdenPago"));

    db.exec("DROP TRIGGER sinCambios");
    app::PrepararBase();
    EXPECT_EQ(store::VersionEsquema(store::BaseDatos()), store::VersionEsquemaActual());
    EXPECT_EQ(store::BaseDatos().scalar("SELECT nRedondeo FROM \"4613Pref\"").toInt(), 1);
    for (auto it = antes.constBegin(); it != antes.constEnd(); ++it)
        EXPECT_EQ(filasDe(store::BaseDatos(), it.key(), it.value().first), it.value().second)
            << it.key().toStdString();
}
