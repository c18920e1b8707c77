#pragma once
// Builders of import lines and the taxpayers they refer to, shared by the import tests, the
// fuzz loop and the benchmark.

#include "store/db/Database.h"
#include "store/values/Redondeo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "{\n";
    for (const QString& s : l) *os << "  \"" << s.toStdString() << "\"\n";
    *os << "}";
}

namespace vkrtest {

// Ten digits plus their check digit (bases whose remainder is 1 are not valid CUITs).
QByteArray Cuit(const char* diez);

struct LineaRet {
    QByteArray agente;
    QByteArray sujeto;
    int sucursal = 0;
    qint64 numero = 1;
    QByteArray razon = "PROVEEDOR DEL NORTE SRL";
    QByteArray domicilio = "SAN MARTIN 1234";
    QByteArray fecha = "15032024";
    int concepto = 11;
    qint64 base = 100000;  // 1000.00
    qint64 tasa = 300;     // 3.00 %
    int producto = 0;
    int dependencia = 1;
    QByteArray orden = "OP00001";
    qint64 total = -1;     // -1: computed right for the mode

    QByteArray armar(int modo = 1) const;
};

struct LineaPer {
    QByteArray agente;
    char tipo = '1';
    QByteArray comprobante = "000100000123";
    QByteArray cliente;
    QByteArray tipoDoc = "0";
    QByteArray documento = "00000000";
    QByteArray razon = "CLIENTE MOSTRADOR";
    QByteArray fecha = "10032024";
    qint64 total = -1;
    int concepto = 1;
    qint64 base = 200000;  // 2000.00
    qint64 tasa = 150;     // 1.50 %

    QByteArray armar() const;
};

// The agent ('D', dependency 1) and one registered supplier ('I', dependency 1) of the tests.
struct Padron {
    QByteArray agente = Cuit("3071234567");
    QByteArray proveedor = Cuit("2012345678");   // registered 'I'
    QByteArray otro = Cuit("2733333333");        // not registered
    void cargar(store::Database& db) const;
};

}  // namespace vkrtest
