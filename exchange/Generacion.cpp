/*
 * Holds the helpers shared by the file generators, and the windowless run that drives a Generador
 * through counting, writing, checking and publishing in that fixed order. The output stays in a
 * SalidaAtomica until publicar.
 */
#include "exchange/Generacion.h"

#include <cmath>

namespace exchange {

QString CuitConGuiones(double cuit) {
    // The CUIT is rounded and zero-padded to 11 digits, so 301234567 becomes 00-30123456-7.
    const QString d = QStringLiteral("%1").arg(qint64(std::llround(cuit)), 11, 10, QLatin1Char('0'));
    return d.left(2) + QLatin1Char('-') + d.mid(2, 8) + QLatin1Char('-') + d.mid(10);
}

std::optional<QString> RazonSocialAgente(store::Database& db, double cuit, int dependencia) {
    store::Statement q = db.query(QStringLiteral("SELECT cRazSoc FROM \"4613Con\" WHERE nCuit = ? "
                                                 "AND cTipoCont = 'D' AND nCodDpcia = ?"),
                                  {cuit, dependencia});
    // Only the first matching row is used. No row gives nullopt, not empty text.
    if (!q.next()) return std::nullopt;
    return q.toText(0);
}

void Generador::verificar(const QString&) const {}

QString GenerarArchivo(Generador& generador, store::Database& db, const QString& carpeta,
                       const Progreso& progreso) {
    // A count of zero returns before any SalidaAtomica exists, so no file appears.
    if (generador.contar(db) == 0) return {};
    SalidaAtomica salida(carpeta, generador.nombreArchivo());
    generador.escribir(db, salida, progreso);
    salida.terminar();
    // The check reads the finished temporary file after terminar and before publicar.
    generador.verificar(salida.rutaTemporal());
    salida.publicar();
    return salida.destino();
}

} // namespace exchange
