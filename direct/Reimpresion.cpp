/*
 * Answers the reprint window's two reads: a taxpayer's business name, and whether the saved header
 * is of the asked period.
 */
#include "direct/Reimpresion.h"

#include "direct/Declaracion.h"

namespace direct {

std::optional<QString> RazonSocialDe(store::Database& db, double cuit, int dependencia) {
    // The ORDER BY puts an own taxpayer's row first, and only the first row is read.
    store::Statement st =
        db.query(QStringLiteral("SELECT cRazSoc FROM \"4613Con\" WHERE nCuit = ? AND nCodDpcia = ? "
                                "ORDER BY CASE WHEN cTipoCont = 'D' THEN 0 ELSE 1 END"),
                 {cuit, dependencia});
    if (!st.next()) return std::nullopt;
    return st.toText(0);
}

bool HayDeclaracionGrabada(store::Database& db, double cuit, int dependencia, int ano, int mes) {
    return CargarBoleta(db, cuit, dependencia, ano, mes).has_value();
}

} // namespace direct
