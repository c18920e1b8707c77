/*
 * Test fixtures for the retention code: constants for an agent, a second agent and a supplier,
 * helpers that write their rows into the test database, and two ready-made retentions. CrearAgente
 * and CrearProveedor add the parties, FijarUltimo sets the last voucher number of a branch, and
 * Ejemplo or ConPago build a Retencion in memory that Insertar then stores under a chosen number
 * and state, bypassing the numbering. The helpers only issue SQL through store::Database::exec, so
 * each test must call them on its own database before the code under test reads it.
 */
#pragma once
// An agent with its parameters row, a supplier, and ready-made retentions, on the installation
// database of a test (concepts and products as installed: concept 11 at 3.00 %, concept 22
// "Producción primaria", product 4 "Té elaborado" at 38.00 per tonne).

#include "agent/Retenciones.h"
#include "store/db/Database.h"

#include <QString>

#include <ostream>

namespace retenciones_test {

// CUITs are kept as doubles, the type bound to nCuit; the Texto variants hold the same 11 digits
// as text for comparing printed or encoded output.
constexpr double kAgente = 20123456786.0;
inline const QString kAgenteTexto = QStringLiteral("20123456786");
inline const QString kRazonAgente = QStringLiteral("AGROPECUARIA EL CEIBO S.A.");
constexpr double kOtroAgente = 30500000003.0;
inline const QString kRazonOtroAgente = QStringLiteral("COOPERATIVA TEALERA LTDA.");
// The supplier's CUIT and name are what Ejemplo copies into cuit3 and razonSocial.
constexpr double kProveedor = 30700000008.0;
inline const QString kProveedorTexto = QStringLiteral("30700000008");
inline const QString kRazonProveedor = QStringLiteral("YERBATERA O'HIGGINS S.R.L.");
// The address fields CrearProveedor stores (street, number, floor, flat, neighbourhood), joined
// with single spaces.
inline const QString kDomicilioProveedor = QStringLiteral("RIVADAVIA 455 1 A CENTRO");

// The agent (own record "D" with its address, parameters row) at that dependency.
inline void CrearAgente(store::Database& db, double cuit = kAgente, int dependencia = 0,
                        const QString& razon = kRazonAgente) {
    // The agent's own record, type 'D', with a fixed address and locality; every agent created
    // here shares that address.
    db.exec(QStringLiteral("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, "
                           "nCodCalle, CNomCalle, nNroDom, cPisoDom, cDeptoDom, cBarrioDom, "
                           "nCodLoc) VALUES (?, ?, 'D', ?, 12, 'AV. MITRE', 1234, '2', 'B', "
                           "'CENTRO', 101)"),
            {cuit, dependencia, razon});
    // The parameters row is keyed like the record above, so a second agent needs its own call with
    // another CUIT or dependency.
    db.exec(QStringLiteral("INSERT INTO \"4613ParAgen\" (nCuit, nCodDpcia, nPeriRet) "
                           "VALUES (?, ?, 32004)"),
            {cuit, dependencia});
}

// The supplier is a type 'I' record at dependency 0, with no street or locality codes.
inline void CrearProveedor(store::Database& db) {
    db.exec(QStringLiteral("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, "
                           "CNomCalle, nNroDom, cPisoDom, cDeptoDom, cBarrioDom) "
                           "VALUES (?, 0, 'I', ?, 'RIVADAVIA', 455, '1', 'A', 'CENTRO')"),
            {kProveedor, kRazonProveedor});
}

// Replaces any last number for that agent, dependency and branch: the delete first means calling
// it twice still leaves a single row.
inline void FijarUltimo(store::Database& db, int sucursal, int correlativo, double cuit = kAgente,
                        int dependencia = 0) {
    db.exec(QStringLiteral("DELETE FROM \"UltRet\" WHERE nCuit = ? AND nCodDpcia = ? AND "
                           "nSucursal = ?"),
            {cuit, dependencia, sucursal});
    db.exec(QStringLiteral("INSERT INTO \"UltRet\" (nCuit, nCodDpcia, nSucursal, nCorrela) "
                           "VALUES (?, ?, ?, ?)"),
            {cuit, dependencia, sucursal, correlativo});
}

// A retention of 1.000,00 at 3.50 % (concept 11) dated 15/03/2004, no payment.
inline agent::Retencion Ejemplo(double cuit = kAgente, int dependencia = 0) {
    agent::Retencion r;
    r.cuit = cuit;
    r.dependencia = dependencia;
    r.cuit3 = kProveedor;
    r.razonSocial = kRazonProveedor;
    r.domicilio = kDomicilioProveedor;
    r.fecha = QDate(2004, 3, 15);
    r.concepto = 11;
    // Tax 35.00 is 3.50 % of 1,000.00 and the additional 3.50 is a tenth of it, so the total the
    // forms show is 38.50.
    r.valor = 1000;
    r.cantUnit = 3.5;
    r.impuesto = 35;
    r.adicional = 3.5;
    // No payment order: the number is all zeros and tipoOrden stays empty.
    r.numeroOrden = QStringLiteral("00000");
    return r;
}

// The same with a payment of 38.50: 20.00 in cash, 18.50 by cheque.
inline agent::Retencion ConPago(double cuit = kAgente, int dependencia = 0) {
    agent::Retencion r = Ejemplo(cuit, dependencia);
    // Cash plus cheque, 20.00 + 18.50, equals the 38.50 total.
    r.pagoEfectivo = 20;
    r.pagoCheque = 18.5;
    r.cheque = QStringLiteral("4455");
    r.fechaCheque = QDate(2004, 3, 16);
    r.banco = QStringLiteral("NACION");
    r.localidadBanco = QStringLiteral("POSADAS");
    r.tipoOrden = QStringLiteral("OP");
    r.numeroOrden = QStringLiteral("00123");
    return r;
}

// Stores a retention directly, with that state.
inline void Insertar(store::Database& db, const agent::Retencion& r, qint64 nRet,
                     const QVariant& estado = QStringLiteral(" ")) {
    // The number is stored exactly as given; the state goes into cCodComp (" " by default, "A" or
    // "B" in other tests), an empty cheque number is written as a single space, and an invalid
    // cheque date as NULL.
    db.exec(QStringLiteral("INSERT INTO \"4613Reten\" (nCuit, nCodDpcia, nRet, FecRet, nCuit3, "
                           "cRazSoc, cDomicilio, nCodConcepto, nValor, nCantUnit, nImpuesto, "
                           "nAdicional, nImpEvo, nImpCheq, cCodComp, nOrdenPago, nCodProd, nCheque, FecChq, "
                           "cBanco, cLocaBco) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {r.cuit, r.dependencia, nRet, r.fecha, r.cuit3, r.razonSocial, r.domicilio,
             r.concepto, r.valor, r.cantUnit, r.impuesto, r.adicional, r.pagoEfectivo,
             r.pagoCheque, estado, agent::OrdenPago(r.tipoOrden, r.numeroOrden), r.producto,
             r.cheque.isEmpty() ? QVariant(" ") : QVariant(r.cheque),
             r.fechaCheque.isValid() ? QVariant(r.fechaCheque) : QVariant(), r.banco, r.localidadBanco});
}

} // namespace retenciones_test

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
