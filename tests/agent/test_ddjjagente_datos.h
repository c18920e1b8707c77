#pragma once
// An agent with retentions on the installation database of a test (declaration, listing and
// closing tests).

#include "store/db/Database.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace agent_test {

constexpr double kAgente = 20123456786.0; // last digit 6: the calendar's column 6
inline const QString kAgenteTexto = QStringLiteral("20123456786");
inline const QString kNombreAgente = QStringLiteral("YERBATERA OBERÁ S.A.");

// The agent (type "D") in Posadas, with its parameters row, for dependencies 0 and 1.
inline void CrearAgente(store::Database& db, double cuit = kAgente) {
    for (int dep : {0, 1}) {
        db.exec(QStringLiteral("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, "
                               "nCodCalle, CNomCalle, nNroDom, cPisoDom, cDeptoDom, cBarrioDom, "
                               "nCodLoc) VALUES (?, ?, 'D', ?, 12, 'AV. MITRE', 1234, '2', 'B', "
                               "'CENTRO', 101)"),
                {cuit, dep, kNombreAgente});
        db.exec(QStringLiteral("INSERT INTO \"4613ParAgen\" (nCuit, nCodDpcia, nCodEstR, nPeriRet) "
                               "VALUES (?, ?, 0, 0)"),
                {cuit, dep});
    }
}

struct Retencion {
    int nRet;
    QString fecha; // ISO
    int concepto;
    double valor, alicuota, impuesto, adicional;
    QVariant estado; // " ", "B", "C", "A" or null
    int dependencia = 0;
    int producto = 0;
    double cuit3 = 30500010912.0;
    QString razon = QStringLiteral("PROVEEDOR S.R.L.");
};

inline void Agregar(store::Database& db, const Retencion& r, double cuit = kAgente) {
    db.exec(QStringLiteral(
                "INSERT INTO \"4613Reten\" (nCuit, nCodDpcia, nRet, FecRet, nCuit3, cRazSoc, "
                "cDomicilio, nCodConcepto, nValor, nCantUnit, nCodProd, nImpuesto, nAdicional, "
                "nRecargo, cCodComp, nOrdenPago) VALUES (?, ?, ?, ?, ?, ?, 'SAN MARTÍN 100', ?, "
                "?, ?, ?, ?, ?, 0, ?, 'OP00012')"),
            {cuit, r.dependencia, r.nRet, r.fecha, r.cuit3, r.razon, r.concepto, r.valor,
             r.alicuota, r.producto, r.impuesto, r.adicional, r.estado});
}

// The month of the example: two retentions of concept 11 at 3 % (the second deposited on form
// S.I. 2213) and one of concept 22; plus what must not count: an annulled one, another
// dependency and another month.
inline void RetencionesMarzo2004(store::Database& db) {
    Agregar(db, {1, "2004-03-05", 11, 1000, 3, 30, 3, "C"});
    Agregar(db, {2, "2004-03-10", 11, 1500, 3, 45, 4.5, "B"});
    Agregar(db, {3, "2004-03-31", 22, 12.5, 4, 50, 5, " ", 0, 2});
    Agregar(db, {4, "2004-03-15", 11, 10000, 3, 300, 30, "A"});
    Agregar(db, {1, "2004-03-15", 11, 1000, 3, 999, 99.9, "C", 1});
    Agregar(db, {5, "2004-04-01", 11, 1000, 3, 777, 77.7, QVariant()});
    Agregar(db, {6, "2004-02-29", 11, 1000, 3, 555, 55.5, "C"});
}

// The due date of March 2004 for the agent's digit (declaration: obligation 1; listing: 8).
inline void Calendario(store::Database& db, int concepto, const QString& fecha = "2004-04-15") {
    db.exec(QStringLiteral("INSERT INTO \"4613CalFis\" (ImpCod, cptoCod, calPerFisc, calUltDig, "
                           "CalVtoPag) VALUES (1, ?, 200403, 6, ?)"),
            {concepto, fecha});
}

} // namespace agent_test
