#pragma once
// An agent with the retentions of March 2024 that the file for the agency and the export are
// tested with, and the golden files their output is compared with.

#include "exchange/Generacion.h"
#include "store/db/Database.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

namespace archivos_test {

constexpr double kAgente = 20123456786.0;
inline const QString kAgenteTexto = QStringLiteral("20123456786");
inline const QString kRazonAgente = QStringLiteral("AGRO DEL SUR S.A.");
constexpr double kRetenido1 = 30700000016.0;
constexpr double kRetenido2 = 30712345671.0;
constexpr double kRetenido3 = 27000000014.0;

struct Retencion {
    qint64 nRet;
    QVariant FecRet, nCuit3, cRazSoc, cDomicilio, nCodConcepto, nValor, nCantUnit, nCodProd,
        nImpuesto, nAdicional, cCodComp, nOrdenPago, nCodAgru;
    int dependencia = 1;
};

inline void Agregar(store::Database& db, const Retencion& r, double agente = kAgente) {
    db.exec(QStringLiteral(
                "INSERT INTO \"4613Reten\" (nCuit, nCodDpcia, nRet, FecRet, nCuit3, cRazSoc, "
                "cDomicilio, nCodConcepto, nValor, nCantUnit, nCodProd, nImpuesto, nAdicional, "
                "nRecargo, cCodComp, nOrdenPago, nCodAgru) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?)"),
            {agente, r.dependencia, r.nRet, r.FecRet, r.nCuit3, r.cRazSoc, r.cDomicilio,
             r.nCodConcepto, r.nValor, r.nCantUnit, r.nCodProd, r.nImpuesto, r.nAdicional,
             r.cCodComp, r.nOrdenPago, r.nCodAgru});
}

// The agent (dependency 1) with its March 2024 declared, and these retentions:
//   01000001  5 Mar  0.05 taxable, printed as voucher ("C")
//   01000002 12 Mar  1,000,000.00 taxable, on the payment form ("B")
//   01000003 15 Mar  annulled ("A")
//   01000004 20 Mar  no voucher mark at all (null)
//   02000001 31 Mar  concept 22: 12.5 tonnes at 150.75, product 7 of group 3, recorded (" ")
//   01000005  1 Apr  another month
//   01000001 10 Mar  dependency 2
inline void CrearRetenciones(store::Database& db) {
    db.exec(QStringLiteral("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc) "
                           "VALUES (?, 1, 'D', ?)"),
            {kAgente, kRazonAgente});
    db.exec(QStringLiteral("INSERT INTO \"4613ParAgen\" (nCuit, nCodDpcia, nCodEstR, nPeriRet) "
                           "VALUES (?, 1, 1, 32024)"),
            {kAgente});
    const QString muñoz = QStringLiteral("MUÑOZ Y CÍA. S.A.");
    Agregar(db, {1000001, "2024-03-05", kRetenido1, muñoz, "AV. MITRE 1234 2 B CENTRO", 1, 0.05,
                 2.5, 0, 0.0, 0.0, "C", "123", 0});
    Agregar(db, {1000002, "2024-03-12", kRetenido2, "EL ÑANDÚ S.R.L.", "RUTA 12 KM 5", 1,
                 1000000.0, 2.5, 0, 25000.0, 2500.0, "B", "4567890", 0});
    Agregar(db, {1000003, "2024-03-15", kRetenido3, "PÉREZ JUAN", "SAN MARTÍN 99", 1, 300.0,
                 2.5, 0, 7.5, 0.75, "A", "1", 0});
    Agregar(db, {1000004, "2024-03-20", kRetenido1, muñoz, "AV. MITRE 1234 2 B CENTRO", 1,
                 1234.5, 2.5, 0, 30.86, 3.09, QVariant(), QVariant(), QVariant()});
    Agregar(db, {2000001, "2024-03-31", kRetenido3, "PÉREZ JUAN", "SAN MARTÍN 99", 22, 12.5,
                 150.75, 7, 18.84, 1.88, " ", "77", 3});
    Agregar(db, {1000005, "2024-04-01", kRetenido2, "EL ÑANDÚ S.R.L.", "RUTA 12 KM 5", 1, 99.0,
                 2.5, 0, 2.48, 0.25, " ", "", 0});
    Agregar(db, {1000001, "2024-03-10", kRetenido2, "EL ÑANDÚ S.R.L.", "RUTA 12 KM 5", 1, 50.0,
                 2.5, 0, 1.25, 0.13, " ", "", 0, 2});
}

inline exchange::Seleccion Marzo2024(int dependencia = 1) {
    return {kAgente, dependencia, 2024, 3, {QDate(2024, 3, 1), QDate(2024, 3, 31)}};
}

inline QByteArray Leer(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The committed golden file; a missing one fails the test. VKR_REGENERAR_DORADOS=1 writes it
// from the output instead (then look at it before committing).
inline void CompararConDorado(const QByteArray& salida, const QString& nombre) {
    const QString ruta = QStringLiteral(VKR_TESTDATA_DIR "/") + nombre;
    if (qEnvironmentVariableIntValue("VKR_REGENERAR_DORADOS") == 1) {
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(salida);
    }
    ASSERT_TRUE(QFile::exists(ruta)) << "missing golden file " << ruta.toStdString();
    EXPECT_EQ(salida, Leer(ruta)) << "differs from " << ruta.toStdString();
}

} // namespace archivos_test
