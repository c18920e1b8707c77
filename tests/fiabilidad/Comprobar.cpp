/*
 * Writes the workers' taxpayers in a known shape and checks a database against that shape.
 * CrearContribuyente, CrearContador and CrearDeclarante each wrap their inserts in one
 * store::Transaction, committed only after every insert has run. Defectos reads back each worker
 * taxpayer in kRango and derives its version from cRazSoc. It then compares that taxpayer's child
 * rows with what actividades gives for the version, and counts child rows that have no 4613Con
 * row. Version, DefectosDeclaracion, Filas and Repetidas are narrower checks, each built on a few
 * queries through contar or scalar.
 */
#include "Comprobar.h"

#include "Obrero.h"

#include "store/pickers/Selectores.h"

#include <cmath>

namespace fiabilidad {

namespace {

// Defectos limits its taxpayer read and its orphan counts to rows whose nCuit falls in this range,
// so rows outside it are never reported.
const QString kRango = QStringLiteral("nCuit >= 20000000000 AND nCuit < 20010000000");

struct Actividad {
    qint64 codigo;
    double alicuota;
};

// Both the writers and Defectos call this, so what is written and what is expected agree by
// construction. A version gets 1 + version % 3 rows, taking CodigosRubrosHabilitados in order, all
// at rate version % 90 + 0.5. Example: version 4 gives 2 rows (at(0), at(1)) at 4.5; version 92
// gives 3 rows at 2.5.
QList<Actividad> actividades(int version) {
    QList<Actividad> out;
    for (int i = 0; i < 1 + version % 3; ++i)
        out << Actividad{store::CodigosRubrosHabilitados().at(i), version % 90 + 0.5};
    return out;
}

// nRubro is numbered 1, 2, ... in the order actividades returns, and exactly one 4613ParAgen row
// and one InicioActiv row are written. Defectos expects precisely this: consecutive nRubro from 1,
// and one row in each of the other two tables.
void escribirPartes(store::Database& db, int n, int version) {
    const double cuit = kCuitBase + n;
    int rubro = 0;
    for (const Actividad& a : actividades(version))
        db.exec(QStringLiteral("INSERT INTO \"4613Det\" (nCuit, nCodDpcia, nRubro, nCodRubro, "
                               "nAlicuota) VALUES (?, 0, ?, ?, ?)"),
                {cuit, ++rubro, a.codigo, a.alicuota});
    db.exec(QStringLiteral("INSERT INTO \"4613ParAgen\" (nCodEstR, nCodEstP, nCodEstPC, nCuit, "
                           "nCodDpcia, nCorrePCta, nPeriPCta, nPeriRet, nPeriPer) "
                           "VALUES (0, 0, 0, ?, 0, 0, 0, 0, 0)"),
            {cuit});
    db.exec(QStringLiteral("INSERT INTO InicioActiv (nCuit, nCodDpcia) VALUES (?, 0)"), {cuit});
}

void escribirContribuyente(store::Database& db, int n, const QString& razon, int numero,
                           int version) {
    // commit is reached only after the 4613Con row and all of escribirPartes' rows are written; if
    // an exec throws, commit is skipped.
    store::Transaction t(db);
    db.exec(QStringLiteral("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, "
                           "CNomCalle, nNroDom, nCodLoc, nCodCalle, cBarrioDom, cPisoDom, "
                           "cDeptoDom, cEstPostal, cTel) "
                           "VALUES (?, 0, 'D', ?, 'CALLE', ?, 101, 0, ' ', ' ', ' ', '', '')"),
            {kCuitBase + n, razon, numero});
    escribirPartes(db, n, version);
    t.commit();
}

// Reads a single-value query as int; every count(*) query here goes through it.
int contar(store::Database& db, const QString& sql, const QVariantList& params = {}) {
    return db.scalar(sql, params).toInt();
}

} // namespace

void CrearContribuyente(store::Database& db, int n, int k) {
    // The name, the street number and the activities all carry k, which is what Defectos
    // cross-checks. Example: k = 5 writes 'VERSION 5', nNroDom 5, and 3 activities at 5.5.
    escribirContribuyente(db, n, QStringLiteral("VERSION %1").arg(k), k, k);
}

void CrearContador(store::Database& db, int n) {
    // Street number 0 and version 1 match the CONTADOR branch of Defectos, which sets version 1
    // for that name and does not compare nNroDom.
    escribirContribuyente(db, n, QStringLiteral("CONTADOR"), 0, 1);
}

// Writes what DefectosDeclaracion accepts before any declaration: three activity rows with nRubro
// 1 to 3 and nMontoImp 0. The name 'DECLARANTE' is excluded by Defectos, so the absent 4613ParAgen
// and InicioActiv rows are not reported.
void CrearDeclarante(store::Database& db, int n) {
    store::Transaction t(db);
    const double cuit = kCuitBase + n;
    db.exec(QStringLiteral("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, "
                           "CNomCalle, nNroDom, nCodLoc) VALUES (?, 0, 'D', 'DECLARANTE', 'CALLE', "
                           "1, 101)"),
            {cuit});
    int rubro = 0;
    for (int codigo : {751100, 401300, 652110})
        db.exec(QStringLiteral("INSERT INTO \"4613Det\" (nCuit, nCodDpcia, nRubro, nCodRubro, "
                               "nAlicuota, nMontoImp, nImpuesto) VALUES (?, 0, ?, ?, 1, 0, 0)"),
                {cuit, ++rubro, codigo});
    t.commit();
}

QStringList Defectos(store::Database& db) {
    QStringList d;
    struct Fila {
        double cuit;
        QString razon;
        qint64 numero;
    };
    QList<Fila> filas;
    {
        // All rows are collected into filas inside this block, so the statement ends before the
        // per-taxpayer queries below run.
        store::Statement st = db.query(
            QStringLiteral("SELECT nCuit, cRazSoc, nNroDom FROM \"4613Con\" WHERE cTipoCont = 'D' "
                           "AND %1 AND cRazSoc <> 'DECLARANTE' AND cRazSoc NOT LIKE 'CARRERA %'")
                .arg(kRango));
        while (st.next())
            filas.append({st.toDouble(0), st.toText(1), st.toInt(2)});
    }
    for (const Fila& f : filas) {
        // The taxpayer number is recovered from the double CUIT; llround absorbs any rounding in
        // the value read back.
        const qint64 n = qint64(std::llround(f.cuit - kCuitBase));
        int version = -1;
        if (f.razon == QLatin1String("CONTADOR")) {
            version = 1;
        } else if (f.razon.startsWith(QLatin1String("ALTA "))) {
            if (f.razon != QStringLiteral("ALTA %1").arg(n) || f.numero != n)
                d << QStringLiteral("%1: '%2' con número %3").arg(n).arg(f.razon).arg(f.numero);
            version = int(n);
        } else if (f.razon.startsWith(QLatin1String("VERSION "))) {
            // The version is the text after the 8-character prefix 'VERSION '. For 'VERSION 7',
            // nNroDom must be 7.
            version = f.razon.mid(8).toInt();
            if (f.numero != version)
                d << QStringLiteral("%1: '%2' con número %3").arg(n).arg(f.razon).arg(f.numero);
        } else {
            // A name that fits no scheme cannot yield a version, so only the name is reported and
            // its rows are skipped.
            d << QStringLiteral("%1: razón social '%2'").arg(n).arg(f.razon);
            continue;
        }
        QList<Actividad> hay;
        store::Statement st = db.query(
            QStringLiteral("SELECT nRubro, nCodRubro, nAlicuota FROM \"4613Det\" WHERE nCuit = ? "
                           "AND nCodDpcia = 0 ORDER BY nRubro"),
            {f.cuit});
        // enOrden stays true only if nRubro reads 1, 2, 3, ... with no gap or repeat; rows
        // numbered 1, 3 turn it false at the second row.
        int esperado = 0;
        bool enOrden = true;
        while (st.next()) {
            hay << Actividad{st.toInt(1), st.toDouble(2)};
            enOrden = enOrden && st.toInt(0) == ++esperado;
        }
        const QList<Actividad> deber = actividades(version);
        // Equal means the same count, the same codes in nRubro order, and rates within 1e-9. A
        // partial set of activities, or one mixed from two versions, fails.
        bool iguales = enOrden && hay.size() == deber.size();
        for (int i = 0; iguales && i < hay.size(); ++i)
            iguales = hay[i].codigo == deber[i].codigo &&
                      std::abs(hay[i].alicuota - deber[i].alicuota) < 1e-9;
        if (!iguales)
            d << QStringLiteral("%1 ('%2'): %3 actividades, se esperaban %4")
                     .arg(n)
                     .arg(f.razon)
                     .arg(hay.size())
                     .arg(deber.size());
        // Each of these tables must hold exactly one row for the taxpayer; both 0 and 2 are
        // reported.
        for (const char* tabla : {"4613ParAgen", "InicioActiv"}) {
            const int c = contar(db,
                                 QStringLiteral("SELECT count(*) FROM %1 WHERE nCuit = ? AND "
                                                "nCodDpcia = 0")
                                     .arg(store::Database::quoteId(QLatin1String(tabla))),
                                 {f.cuit});
            if (c != 1) d << QStringLiteral("%1: %2 filas en %3").arg(n).arg(c).arg(tabla);
        }
    }
    // Rows in kRango whose (nCuit, nCodDpcia) has no 4613Con row are counted per table and
    // reported as rows without a taxpayer.
    for (const char* tabla : {"4613Det", "4613ParAgen", "InicioActiv"}) {
        const int huerfanas =
            contar(db, QStringLiteral(
                           "SELECT count(*) FROM %1 x WHERE x.%2 AND NOT EXISTS (SELECT 1 FROM "
                           "\"4613Con\" c WHERE c.nCuit = x.nCuit AND c.nCodDpcia = x.nCodDpcia)")
                           .arg(store::Database::quoteId(QLatin1String(tabla)), kRango));
        if (huerfanas)
            d << QStringLiteral("%1 filas de %2 sin contribuyente").arg(huerfanas).arg(tabla);
    }
    return d;
}

// Only a name starting with 'VERSION ' gives a number; 'ALTA n', 'CONTADOR' or any other name
// gives -1.
int Version(store::Database& db, int n) {
    const QVariant r = db.scalar(
        QStringLiteral("SELECT cRazSoc FROM \"4613Con\" WHERE nCuit = ? AND nCodDpcia = 0"),
        {kCuitBase + n});
    const QString razon = r.toString();
    if (!razon.startsWith(QLatin1String("VERSION "))) return -1;
    return razon.mid(8).toInt();
}

QStringList DefectosDeclaracion(store::Database& db, int n, int* version) {
    QStringList d;
    const double cuit = kCuitBase + n;
    *version = 0;
    // This count ignores nCodDpcia, so a second declaration under any nCodDpcia is reported.
    if (contar(db, QStringLiteral("SELECT count(*) FROM \"4613Bol\" WHERE nCuit = ?"), {cuit}) > 1)
        d << QStringLiteral("más de una declaración");
    store::Statement st = db.query(
        QStringLiteral(
            "SELECT nMontoFSP, nMesDec FROM \"4613Bol\" WHERE nCuit = ? AND nCodDpcia = 0"),
        {cuit});
    if (st.next()) {
        *version = int(std::llround(st.toDouble(0)));
        if (st.toInt(1) != 1 + *version % 12)
            d << QStringLiteral("versión %1 con el mes %2").arg(*version).arg(st.toInt(1));
    }
    store::Statement det = db.query(
        QStringLiteral("SELECT nCodRubro, COALESCE(nMontoImp, 0) FROM \"4613Det\" WHERE nCuit = ? "
                       "AND nCodDpcia = 0 ORDER BY nRubro"),
        {cuit});
    // Each activity's amount, with NULL read as 0, must equal the version. The three rows from
    // CrearDeclarante therefore pass at version 0, and any count other than three is reported.
    int filas = 0;
    while (det.next()) {
        ++filas;
        if (std::llround(det.toDouble(1)) != *version)
            d << QStringLiteral("actividad %1 con el monto %2 en la versión %3")
                     .arg(det.toInt(0))
                     .arg(det.toDouble(1))
                     .arg(*version);
    }
    if (filas != 3) d << QStringLiteral("%1 actividades").arg(filas);
    return d;
}

int Filas(store::Database& db, const QString& tabla) {
    // quoteId allows table names that start with a digit, such as 4613Con.
    return contar(db,
                  QStringLiteral("SELECT count(*) FROM %1").arg(store::Database::quoteId(tabla)));
}

int Repetidas(store::Database& db, const QString& tabla, const QString& columnas) {
    // This counts duplicated groups, not rows: two taxpayers each present twice give 2. columnas
    // is inserted into the SQL exactly as given.
    return contar(db, QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 GROUP BY %2 "
                                     "HAVING count(*) > 1)")
                          .arg(store::Database::quoteId(tabla), columnas));
}

} // namespace fiabilidad
