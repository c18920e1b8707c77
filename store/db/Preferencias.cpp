/*
 * Builds the preferences record from a lookup that gives a column's value by name, reading any
 * column the lookup reports as missing as NULL. LeerPreferencias runs that lookup over the first
 * row of "4613Pref".
 */
#include "store/db/Preferencias.h"

namespace store {

Preferencias PreferenciasDe(const std::function<QVariant(const QString&)>& columna) {
    // Only ElementoNoEncontrado is swallowed and read as an invalid QVariant; any other DbError
    // from the lookup reaches the caller.
    auto valor = [&](const char* nombre) -> QVariant {
        try {
            return columna(QString::fromLatin1(nombre));
        } catch (const DbError& e) {
            if (e.number() != err::ElementoNoEncontrado) throw;
            return {};
        }
    };
    Preferencias p;
    // An invalid or NULL QVariant converts to 0, so a missing or NULL column gives 0 or false
    // here.
    p.nPorcRec = valor("nPorcRec").toDouble();
    p.nGastoAdm = valor("nGastoAdm").toDouble();
    p.lBoleta2044 = valor("lBoleta2044").toInt() != 0;
    p.lRetYPer = valor("lRetYPer").toInt() != 0;
    p.lPagCta = valor("lPagCta").toInt() != 0;
    p.lSellos = valor("lSellos").toInt() != 0;
    // A NULL or missing nRedondeo reads as 0, not the struct's default of 1.
    p.nRedondeo = valor("nRedondeo").toInt();
    return p;
}

std::optional<Preferencias> LeerPreferencias(Database& db) {
    Statement st = db.query(QStringLiteral("SELECT * FROM \"4613Pref\" LIMIT 1"));
    // An empty table gives nullopt rather than a record of defaults.
    if (!st.next()) return std::nullopt;
    return PreferenciasDe([&](const QString& nombre) { return st.value(nombre); });
}

} // namespace store
