#include "settings/Calendario.h"

#include "store/Aplicacion.h"

#include <QLocale>

namespace settings {

QDate FechaVencimiento(int periodo, int concepto, int digito, int impuesto) {
    store::Statement st = store::BaseDatos().query(
        QStringLiteral("SELECT CalVtoPag FROM \"4613CalFis\" WHERE ImpCod = ? AND cptoCod = ? "
                       "AND calPerFisc = ? AND calUltDig = ?"),
        {impuesto, concepto, periodo, digito});
    return st.next() ? st.toDate(0) : QDate();
}

QString CalVtoPag(int periodo, int concepto, int digito, int impuesto) {
    const QDate d = FechaVencimiento(periodo, concepto, digito, impuesto);
    return d.isValid() ? QLocale::system().toString(d, QLocale::ShortFormat) : QString();
}

}  // namespace settings
