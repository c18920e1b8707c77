/*
 * Builds fixed-width retention and perception lines from field structs and loads the test agent
 * and supplier into the database. Numbers are zero-padded on the left, texts blank-padded on the
 * right, and both are cut to their width.
 */
#include "exchange/Lineas.h"

#include <cstdio>

namespace vkrtest {

namespace {

QByteArray Ceros(qint64 v, int ancho) {
    return QByteArray::number(v).rightJustified(ancho, '0', true);
}
QByteArray Blancos(const QByteArray& s, int ancho) {
    return s.leftJustified(ancho, ' ', true);
}

}  // namespace

// Each of the ten digits is weighted and summed modulo 11. Remainder 0 gives check digit 0,
// remainder 1 returns an empty array, and any other remainder r gives 11 - r.
QByteArray Cuit(const char* diez) {
    static const int pesos[10] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
    int suma = 0;
    for (int i = 0; i < 10; ++i) suma += (diez[i] - '0') * pesos[i];
    const int resto = suma % 11;
    if (resto == 1) return {};
    return QByteArray(diez) + char('0' + (resto == 0 ? 0 : 11 - resto));
}

// With the defaults, 300/10000 × 1000.00 = 30.00 and 30.00 × 1.1 = 33.00, so the total is 3300
// cents. Concept 22 divides the rate by 100 instead. Mode 2 appends the order field.
QByteArray LineaRet::armar(int modo) const {
    qint64 t = total;
    if (t < 0) {
        const store::clsRound r(modo);
        const double imp = r.Redondear(double(tasa) / (concepto == 22 ? 100.0 : 10000.0) *
                                       (double(base) / 100.0));
        t = store::Centavos(r.Redondear(imp * 1.1));
    }
    QByteArray l = Blancos(agente, 11) + Ceros(sucursal, 2) + Ceros(numero, 6) +
                   Blancos(sujeto, 11) + Blancos(razon, 30) + Blancos(domicilio, 50) +
                   Blancos(fecha, 8) + Ceros(t, 11) + Ceros(concepto, 2) + Ceros(base, 11) +
                   Ceros(tasa, 11) + Ceros(producto, 3) + Ceros(dependencia, 2);
    if (modo == 2) l += Blancos(orden, 7);
    return l;
}

// The computed total is not rounded: 150/10000 × 2000.00 = 30.00, giving 3000.
QByteArray LineaPer::armar() const {
    qint64 t = total;
    if (t < 0) t = store::Centavos(double(tasa) / 10000.0 * (double(base) / 100.0));
    return Blancos(agente, 11) + QByteArray(1, tipo) + Blancos(comprobante, 12) +
           Blancos(cliente, 11) + Blancos(tipoDoc, 1) + Blancos(documento, 8) +
           Blancos(razon, 30) + Blancos(fecha, 8) + Ceros(t, 11) + Ceros(concepto, 1) +
           Ceros(base, 11) + Ceros(tasa, 4);
}

// Only the agent ('D') and the supplier ('I') are inserted, both with dependency 1, and their
// CUITs are passed as doubles.
void Padron::cargar(store::Database& db) const {
    db.exec(QStringLiteral("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, "
                           "CNomCalle, nNroDom) VALUES (?, 1, 'D', 'AGENTE DE PRUEBA SA', "
                           "'Av. Mitre', 100)"),
            {agente.toDouble()});
    db.exec(QStringLiteral("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, "
                           "CNomCalle, nNroDom, cPisoDom, cDeptoDom, cBarrioDom) VALUES "
                           "(?, 1, 'I', 'Yerbatera Peña SRL', 'Bolívar', 1520, '2', 'B', "
                           "'Centro')"),
            {proveedor.toDouble()});
}

}  // namespace vkrtest
