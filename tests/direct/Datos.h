#pragma once
// A direct taxpayer with address and activities, on the installation database of a test.

#include "store/db/Database.h"

#include <QString>

namespace direct_test {

constexpr double kCuit = 20123456786.0; // check digit 6: the calendar's column 6
inline const QString kCuitTexto = QStringLiteral("20123456786");
inline const QString kRazonSocial = QStringLiteral("FARMACIA SOSA S.R.L.");

// The taxpayer (type "D", dependency 0) in Posadas, with three activity rows in this order:
//   751100 (amount 0, stored rate 9: the activity's 1.00 applies),
//   401300 (amount 1000, stored rate 4),
//   652110 (no amount yet: the activity's 5.00),
// and a row with code 0 that never shows.
inline void CrearContribuyente(store::Database& db, double cuit = kCuit, int dependencia = 0) {
    db.exec(QStringLiteral("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, "
                           "nCodCalle, CNomCalle, nNroDom, cPisoDom, cDeptoDom, nCodLoc) "
                           "VALUES (?, ?, 'D', ?, 12, 'AV. MITRE', 1234, '2', 'B', 101)"),
            {cuit, dependencia, kRazonSocial});
    const char* sql = "INSERT INTO \"4613Det\" (nCuit, nCodDpcia, nRubro, nCodRubro, nAlicuota, "
                      "nMontoImp, nImpuesto) VALUES (?, ?, ?, ?, ?, ?, ?)";
    db.exec(QString::fromLatin1(sql), {cuit, dependencia, 1, 751100, 9.0, 0.0, 0.0});
    db.exec(QString::fromLatin1(sql), {cuit, dependencia, 2, 401300, 4.0, 1000.0, 40.0});
    db.exec(QString::fromLatin1(sql), {cuit, dependencia, 3, 0, 2.0, 50.0, 1.0});
    db.exec(QString::fromLatin1(sql), {cuit, dependencia, 4, 652110, 7.0, QVariant(), QVariant()});
}

inline void AgregarPagoACuenta(store::Database& db, const QString& fecha, QVariant impuesto,
                               QVariant adicional, int dependencia = 0, double cuit = kCuit) {
    db.exec(QStringLiteral("INSERT INTO \"4613PagCta\" (nCuit, nCodDpcia, FecFact, nImpuesto, "
                           "nAdicional) VALUES (?, ?, ?, ?, ?)"),
            {cuit, dependencia, fecha, impuesto, adicional});
}

} // namespace direct_test

#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
