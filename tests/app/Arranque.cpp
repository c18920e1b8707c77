/*
 * Scaffolding for the start-up and data-transfer tests. Carpetas makes a temporary tree with
 * "programa", "otra" and "runtime" folders, and for its lifetime points VKR_WININI and
 * XDG_RUNTIME_DIR into it, restoring both when destroyed. It also writes and reads that WIN.INI,
 * copies the built program in, and builds the environment for child processes. CrearBaseVieja
 * writes an old-format database whose content is chosen by BaseVieja options, and
 * VerificarTraslado checks a transferred database against the same options and the same
 * RetencionesViejas list. Huella fingerprints a file so tests can tell whether it changed.
 */
#include "Arranque.h"

#include "store/db/Aplicacion.h"
#include "store/core/Archivos.h"
#include "store/db/Configuracion.h"
#include "store/db/Esquema.h"
#include "store/core/Servicios.h"
#include "support/Entorno.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace prueba {

using store::Database;

Carpetas::Carpetas() {
    // An invalid QTemporaryDir means nothing was created; throwing stops the test before any path
    // under it is used.
    if (!dir_.isValid()) throw std::runtime_error("sin carpeta temporal");
    QDir(dir_.path()).mkpath(QStringLiteral("programa"));
    QDir(dir_.path()).mkpath(QStringLiteral("otra"));
    QDir(dir_.path()).mkpath(QStringLiteral("runtime"));
    // Owner-only access, as the XDG base directory rules require of a runtime folder.
    QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Saved before overwriting. The destructor unsets a variable whose saved value is null and
    // otherwise puts the old value back.
    winIniAnterior_ = qgetenv("VKR_WININI");
    runtimeAnterior_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("VKR_WININI", winIni().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime().toLocal8Bit());
}

Carpetas::~Carpetas() {
    // Runs in the destructor body, so shared state is cleared while the environment still points
    // at this tree and before dir_ deletes it.
    vkrtest::LimpiarEstado();
    if (winIniAnterior_.isNull())
        qunsetenv("VKR_WININI");
    else
        qputenv("VKR_WININI", winIniAnterior_);
    if (runtimeAnterior_.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", runtimeAnterior_);
}

QString Carpetas::programa() const {
    return dir_.filePath(QStringLiteral("programa"));
}
QString Carpetas::otra() const {
    return dir_.filePath(QStringLiteral("otra"));
}
QString Carpetas::enPrograma(const QString& nombre) const {
    return store::RutaEn(programa(), nombre);
}
QString Carpetas::enOtra(const QString& nombre) const {
    return store::RutaEn(otra(), nombre);
}
QString Carpetas::winIni() const {
    return dir_.filePath(QStringLiteral("WIN.INI"));
}
QString Carpetas::runtime() const {
    return dir_.filePath(QStringLiteral("runtime"));
}

void Carpetas::fijarPath(const QString& carpeta) const {
    // An empty folder writes nothing, so any existing WIN.INI stays as it was.
    if (carpeta.isEmpty()) return;
    QFile f(winIni());
    // WriteOnly truncates, so each call replaces the whole file: a [windows] section and a
    // [VKR-JURISDICCIONES] Path, with CRLF line ends.
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("no se pudo escribir WIN.INI");
    f.write(QStringLiteral("[windows]\r\nload=\r\n\r\n[VKR-JURISDICCIONES]\r\nPath=%1\r\n")
                .arg(carpeta)
                .toUtf8());
}

QString Carpetas::textoIni() const {
    QFile f(winIni());
    // A missing file reads as an empty string, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// File names sorted by name, leaving out any ending in "-lock", so folder listings compare the
// same whether or not such a file is present.
QStringList Carpetas::archivos(const QString& carpeta) {
    QStringList out;
    for (const QString& n : QDir(carpeta).entryList(QDir::Files, QDir::Name))
        if (!n.endsWith(QLatin1String("-lock"))) out << n;
    return out;
}

QString Carpetas::copiarPrograma() const {
    const QString destino = enPrograma(QStringLiteral("VKR-Nelca"));
    // QFile::copy refuses to overwrite an existing file, so any earlier copy is removed first.
    QFile::remove(destino);
    if (!QFile::copy(QStringLiteral(VKR_PROGRAM_DIR "/VKR-Nelca"), destino))
        throw std::runtime_error("no se pudo copiar el programa");
    QFile::setPermissions(destino, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return destino;
}

// The child gets the offscreen platform, this process's WIN.INI and runtime folder, and console
// messages. The two removed variables are dropped so a value left in the outer environment cannot
// change how the child starts.
QProcessEnvironment Carpetas::entorno() const {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("VKR_WININI"), winIni());
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
    e.insert(QStringLiteral("VKR_MENSAJES"), QStringLiteral("consola"));
    e.remove(QStringLiteral("VKR_PRUEBA_CORTE_TRASLADO"));
    e.remove(QStringLiteral("VKR_ARRANQUE"));
    return e;
}

// ------------------------------------------------------------ the old user's database

namespace {

const double kCuitBase = 30500000000.0;

// Seven apart from the base: cuitDe(0) is 30500000000 and cuitDe(2) is 30500000014.
double cuitDe(int i) {
    return kCuitBase + i * 7;
}
// Cycles 1, 2, 3: i = 0 gives 1, i = 2 gives 3, i = 3 gives 1 again.
int dependenciaDe(int i) {
    return i % 3 + 1;
}

} // namespace

// Four fixed retentions, plus retencionesExtra consecutive ones from 13 for taxpayer 0. With two
// extra, 13 and 14 are added, and the highest small number becomes 14.
QList<Retencion> RetencionesViejas(const BaseVieja& o) {
    QList<Retencion> r = {{cuitDe(0), dependenciaDe(0), 5},
                          {cuitDe(0), dependenciaDe(0), 12},
                          {cuitDe(0), dependenciaDe(0), 1000003},
                          {cuitDe(1), dependenciaDe(1), 2000100}};
    for (int i = 0; i < o.retencionesExtra; ++i)
        r.append({cuitDe(0), dependenciaDe(0), qint64(13 + i)});
    return r;
}

void CrearBaseVieja(const QString& ruta, const BaseVieja& o, const QString& clave) {
    QFile::remove(ruta);
    // A file left by an earlier run is removed so create starts from nothing.
    auto db = Database::create(ruta, clave);
    // Everything goes in one transaction, committed only at the end.
    store::Transaction t(*db);
    db->exec(QStringLiteral(
        "CREATE TABLE \"4613Con\" (nCuit DOUBLE PRECISION NOT NULL, nCodDpcia SMALLINT NOT NULL, "
        "cTipoCont VARCHAR(1) NOT NULL, cRazSoc VARCHAR(50), nCodCalle INTEGER, CNomCalle "
        "VARCHAR(30), nNroDom INTEGER, cPisoDom VARCHAR(2), cDeptoDom VARCHAR(3), cBarrioDom "
        "VARCHAR(15), nCodLoc SMALLINT, cEstPostal VARCHAR(6) NOT NULL, cTel VARCHAR(15) NOT NULL, "
        "CONSTRAINT PrimaryKey PRIMARY KEY (nCuit, nCodDpcia, cTipoCont))"));
    db->exec(store::DefinicionTabla(QStringLiteral("4613ParAgen")));
    db->exec(store::DefinicionTabla(QStringLiteral("4613Call")));
    db->exec(QStringLiteral(
        "CREATE TABLE \"4613Pref\" (nPorcRec DOUBLE PRECISION, nGastoAdm DOUBLE PRECISION, "
        "lBoleta2044 SMALLINT, lRetYPer SMALLINT, lPagCta SMALLINT, lSellos SMALLINT)"));
    // With conRecargo, 4613Bol has the old layout, with nRecargo and nGastoAdm between
    // nSaldoAntFavor and nFSP; otherwise it has the current definition. VerificarTraslado expects
    // nRecargo gone and each value in its own column either way.
    if (o.conRecargo)
        db->exec(QStringLiteral(
            "CREATE TABLE \"4613Bol\" (nCuit DOUBLE PRECISION NOT NULL, nCodDpcia SMALLINT NOT "
            "NULL, nMesDec INTEGER, nAnoDec INTEGER, nTipoDDJJ INTEGER, FecVenc DATE, FecPago "
            "DATE, "
            "nRetenc DOUBLE PRECISION, nPagCta DOUBLE PRECISION, nSaldoAntFavor DOUBLE PRECISION, "
            "nRecargo DOUBLE PRECISION, nGastoAdm DOUBLE PRECISION, nFSP DOUBLE PRECISION, "
            "nMontoFSP DOUBLE PRECISION, nCheque INTEGER, cBanco VARCHAR(30), cLocaBco "
            "VARCHAR(30), "
            "FecChq DATE, CONSTRAINT PrimaryKey PRIMARY KEY (nCuit, nCodDpcia))"));
    else
        db->exec(store::DefinicionTabla(QStringLiteral("4613Bol")));
    db->exec(QStringLiteral(
        "CREATE TABLE \"4613Reten\" (nCuit DOUBLE PRECISION NOT NULL, nCodDpcia SMALLINT NOT NULL, "
        "nRet INTEGER NOT NULL, FecRet DATE, nCuit3 DOUBLE PRECISION, cRazSoc VARCHAR(50), "
        "cDomicilio VARCHAR(80), nCodConcepto INTEGER, nValor DOUBLE PRECISION, nCantUnit DOUBLE "
        "PRECISION, nCodProd INTEGER, nImpuesto DOUBLE PRECISION, nAdicional DOUBLE PRECISION, "
        "nRecargo DOUBLE PRECISION, cCodComp VARCHAR(1), FecPago DATE, nImpCheq DOUBLE PRECISION, "
        "nImpEvo DOUBLE PRECISION, nCheque INTEGER, cBanco VARCHAR(30), cLocaBco VARCHAR(30), "
        "FecChq DATE, CONSTRAINT PrimaryKey PRIMARY KEY (nCuit, nCodDpcia, nRet))"));
    db->exec(QStringLiteral(
        "CREATE TABLE \"4613Percep\" (nCuit DOUBLE PRECISION NOT NULL, nCodDpcia SMALLINT, "
        "cTipoComp VARCHAR(1) NOT NULL, cComp VARCHAR(20) NOT NULL, FecPer DATE, nCuit3 DOUBLE "
        "PRECISION, nTipDocum SMALLINT, nDocum INTEGER, cRazSoc VARCHAR(50), nCodConcepto INTEGER "
        "NOT NULL, nMontoImp DOUBLE PRECISION, nAlicuota DOUBLE PRECISION, nImpuesto DOUBLE "
        "PRECISION, nAdicional DOUBLE PRECISION, "
        "CONSTRAINT PrimaryKey PRIMARY KEY (nCuit, cTipoComp, cComp))"));
    if (o.conUltRet) db->exec(store::DefinicionTabla(QStringLiteral("UltRet")));
    if (o.conOpcionales)
        for (const char* t : {"4613Det", "4613PagCta", "4613Pagos", "InicioActiv", "ContSocio",
                              "ContribImpuesto", "4613Rep"})
            db->exec(store::DefinicionTabla(QLatin1String(t)));

    // Street 10 carries an old name. Only taxpayer 0 points at it, and the check expects the new
    // installation's name; the others use 99999 and keep their own "Calle i".
    db->exec(QStringLiteral("INSERT INTO \"4613Call\" VALUES (10, 'Mitre (nombre viejo)')"));
    db->exec(QStringLiteral("INSERT INTO \"4613Pref\" VALUES (2.5, 5, 0, 1, 0, 0)"));
    // The first three taxpayers are type 'D', the rest 'I'.
    for (int i = 0; i < o.contribuyentes; ++i) {
        db->exec(QStringLiteral("INSERT INTO \"4613Con\" VALUES (?, ?, ?, ?, ?, ?, ?, NULL, NULL, "
                                "'Centro', 101, '3300', '4420000')"),
                 {cuitDe(i), dependenciaDe(i), i < 3 ? QStringLiteral("D") : QStringLiteral("I"),
                  QStringLiteral("Contribuyente %1").arg(i), i == 0 ? 10 : 99999,
                  QStringLiteral("Calle %1").arg(i), 100 + i});
    }
    // Only the 'D' taxpayers get an agent row and a declaration; fewer than three taxpayers stops
    // the loop early. Taxpayer 0 has last number 12.
    for (int i = 0; i < 3 && i < o.contribuyentes; ++i) {
        db->exec(
            QStringLiteral("INSERT INTO \"4613ParAgen\" (nCuit, nCodDpcia, nCodEstR, nPeriRet, "
                           "nCorrela) VALUES (?, ?, 1, 32024, ?)"),
            {cuitDe(i), dependenciaDe(i), i == 0 ? 12 : 0});
        // The month is i + 2 written after a "0", so i = 2 gives "2024-04-20". That stays a valid
        // date only because i never passes 2.
        QVariantList v = {
            cuitDe(i),  dependenciaDe(i), i + 1, 2024, 1, QStringLiteral("2024-0%1-20").arg(i + 2),
            QVariant(), 10.5 + i,         20.25, 0.0};
        if (o.conRecargo) v << 99.99 << 88.88;
        v << 1.5 << 1000.0 + i << 123 << QStringLiteral("Banco") << QStringLiteral("Posadas")
          << QVariant();
        QStringList marcas;
        // One "?" per value, so the statement fits whether or not the two recargo values were
        // added.
        for (int k = 0; k < v.size(); ++k)
            marcas << QStringLiteral("?");
        db->exec(QStringLiteral("INSERT INTO \"4613Bol\" VALUES (%1)").arg(marcas.join(',')), v);
    }
    // Prepared once; reset before each bind so the same statement runs again for every retention.
    store::Statement ins = db->prepare(QStringLiteral(
        "INSERT INTO \"4613Reten\" (nCuit, nCodDpcia, nRet, FecRet, nCuit3, cRazSoc, cDomicilio, "
        "nCodConcepto, nValor, nImpuesto, nAdicional, nRecargo, cCodComp) VALUES (?, ?, ?, "
        "'2024-03-10', 20111111112, 'Proveedor', 'Calle 1', 11, 1000, 30, 3, 0, 'C')"));
    for (const Retencion& r : RetencionesViejas(o)) {
        ins.reset();
        ins.bindAll({r.cuit, r.dependencia, r.nRet}).run();
    }
    // Two perceptions for taxpayer 0, differing only in cComp: "0001-00000001" and
    // "0001-00000002".
    for (int k = 1; k <= 2; ++k)
        db->exec(QStringLiteral("INSERT INTO \"4613Percep\" (nCuit, nCodDpcia, cTipoComp, cComp, "
                                "FecPer, nCodConcepto, nMontoImp) VALUES (?, ?, 'F', ?, "
                                "'2024-03-11', 1, 500)"),
                 {cuitDe(0), dependenciaDe(0), QStringLiteral("0001-0000000%1").arg(k)});
    // With an old UltRet table, its single row is the one the transfer must keep.
    if (o.conUltRet)
        db->exec(QStringLiteral("INSERT INTO \"UltRet\" VALUES (?, ?, 0, 500)"),
                 {cuitDe(0), dependenciaDe(0)});
    if (o.conOpcionales) {
        for (int k = 1; k <= 2; ++k)
            db->exec(
                QStringLiteral("INSERT INTO \"4613Det\" VALUES (?, ?, ?, 751100, 3.0, 100, 3)"),
                {cuitDe(0), dependenciaDe(0), k});
        db->exec(QStringLiteral("INSERT INTO \"4613PagCta\" (nCuit, nCodDpcia, cNombre) VALUES "
                                "(?, ?, 'Comprador')"),
                 {cuitDe(0), dependenciaDe(0)});
        db->exec(
            QStringLiteral("INSERT INTO \"4613Pagos\" (nCuit, nMes, nAno) VALUES (?, 3, 2024)"),
            {cuitDe(0)});
        db->exec(QStringLiteral("INSERT INTO \"InicioActiv\" (nCuit, nCodDpcia, nQEmpl) VALUES "
                                "(?, ?, 4)"),
                 {cuitDe(0), dependenciaDe(0)});
        db->exec(QStringLiteral("INSERT INTO \"ContSocio\" (nCuit, nCodDpcia, nSocio, cAyNSoc) "
                                "VALUES (?, ?, 1, 'Socia')"),
                 {cuitDe(0), dependenciaDe(0)});
        db->exec(QStringLiteral("INSERT INTO \"ContribImpuesto\" VALUES (?, ?, 2)"),
                 {cuitDe(0), dependenciaDe(0)});
        db->exec(QStringLiteral("INSERT INTO \"4613Rep\" VALUES (?, 20111111112, 'R', 32024, 45)"),
                 {cuitDe(0)});
    }
    t.commit();
}

int Filas(Database& db, const QString& tabla) {
    // quoteId is needed because several table names begin with a digit.
    return int(db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(Database::quoteId(tabla)))
                   .toLongLong());
}

void VerificarTraslado(Database& db, const BaseVieja& o) {
    // Every taxpayer; the street name completed from the street table of the new installation.
    EXPECT_EQ(Filas(db, QStringLiteral("4613Con")), o.contribuyentes);
    EXPECT_EQ(
        db.scalar(QStringLiteral("SELECT CNomCalle FROM \"4613Con\" WHERE nCuit = ?"), {cuitDe(0)})
            .toString(),
        QStringLiteral("Av. Mitre"));
    EXPECT_EQ(
        db.scalar(QStringLiteral("SELECT CNomCalle FROM \"4613Con\" WHERE nCuit = ?"), {cuitDe(1)})
            .toString(),
        QStringLiteral("Calle 1"));

    // One agent row per own taxpayer, at its defaults (the old rows are not copied).
    EXPECT_EQ(Filas(db, QStringLiteral("4613ParAgen")), 3);
    // Only the three 'D' taxpayers have agent rows, and all three must be at zero, including
    // taxpayer 0 whose old row had 12.
    EXPECT_EQ(
        db.scalar(QStringLiteral(
                      "SELECT count(*) FROM \"4613ParAgen\" p JOIN \"4613Con\" c ON c.nCuit = "
                      "p.nCuit AND c.nCodDpcia = p.nCodDpcia AND c.cTipoCont = 'D' WHERE "
                      "p.nCodEstR = 0 AND p.nPeriRet = 0 AND p.nCorrela = 0"))
            .toInt(),
        3);

    // Declarations: every value in its own column, whatever the old column order.
    EXPECT_FALSE(db.existeCampo(QStringLiteral("4613Bol"), QStringLiteral("nRecargo")));
    EXPECT_EQ(Filas(db, QStringLiteral("4613Bol")), 3);
    for (int i = 0; i < 3; ++i) {
        store::Statement st = db.query(
            QStringLiteral("SELECT nMesDec, nRetenc, nPagCta, nFSP, nMontoFSP, nCheque, cBanco, "
                           "FecVenc FROM \"4613Bol\" WHERE nCuit = ? AND nCodDpcia = ?"),
            {cuitDe(i), dependenciaDe(i)});
        ASSERT_TRUE(st.next()) << i;
        EXPECT_EQ(st.toInt(0), i + 1);
        EXPECT_DOUBLE_EQ(st.toDouble(1), 10.5 + i);
        EXPECT_DOUBLE_EQ(st.toDouble(2), 20.25);
        EXPECT_DOUBLE_EQ(st.toDouble(3), 1.5);
        EXPECT_DOUBLE_EQ(st.toDouble(4), 1000.0 + i);
        EXPECT_EQ(st.toInt(5), 123);
        EXPECT_EQ(st.toText(6), QStringLiteral("Banco"));
        EXPECT_EQ(st.toDate(7), QDate(2024, i + 2, 20));
    }

    // Retentions, with the payment order of retentions recorded before it existed.
    const QList<Retencion> ret = RetencionesViejas(o);
    EXPECT_EQ(Filas(db, QStringLiteral("4613Reten")), ret.size());
    // Every retention, old numbers included, must end with the same payment order value.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM \"4613Reten\" WHERE nOrdenPago = "
                                       "'  00000'"))
                  .toInt(),
              ret.size());
    EXPECT_EQ(Filas(db, QStringLiteral("4613Percep")), 2);

    // Last numbers: copied when the old file had them, else the highest of each branch.
    QStringList ultimos;
    store::Statement st = db.query(QStringLiteral(
        "SELECT nCuit, nCodDpcia, nSucursal, nCorrela FROM \"UltRet\" ORDER BY nCuit, nSucursal"));
    while (st.next())
        ultimos << QStringLiteral("%1/%2/%3/%4")
                       .arg(qint64(st.toDouble(0)))
                       .arg(st.toInt(1))
                       .arg(st.toInt(2))
                       .arg(st.toInt(3));
    const QString a = QString::number(qint64(cuitDe(0))), b = QString::number(qint64(cuitDe(1)));
    // Without UltRet, the expected rows split each old number by branch. For taxpayer 0, 5 and 12
    // give branch 0, last 12 (or 12 + extra), and 1000003 gives branch 1, last 3. For taxpayer 1,
    // 2000100 gives branch 2, last 100.
    if (o.conUltRet)
        EXPECT_EQ(ultimos, QStringList({a + "/1/0/500"}));
    else
        EXPECT_EQ(ultimos,
                  QStringList({a + QStringLiteral("/1/0/%1").arg(
                                       o.retencionesExtra > 0 ? 12 + o.retencionesExtra : 12),
                               a + "/1/1/3", b + "/2/2/100"}));

    // Each optional table holds one row when created, except 4613Det with two, and none otherwise.
    const int opcionales = o.conOpcionales ? 1 : 0;
    EXPECT_EQ(Filas(db, QStringLiteral("4613Det")), 2 * opcionales);
    for (const char* t :
         {"4613PagCta", "4613Pagos", "InicioActiv", "ContSocio", "ContribImpuesto", "4613Rep"})
        EXPECT_EQ(Filas(db, QLatin1String(t)), opcionales) << t;

    // The reference data and preferences are the new installation's.
    EXPECT_GT(Filas(db, QStringLiteral("4613Loca")), 100);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT nRedondeo FROM \"4613Pref\"")).toInt(), 1);
}

QByteArray Huella(const QString& archivo) {
    QFile f(archivo);
    // An unreadable or missing file gives an empty fingerprint, which never equals a real one.
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    // The hex SHA-256 of the whole content, so any change to the file alters it.
    return h.result().toHex();
}

} // namespace prueba
