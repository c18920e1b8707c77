/*
 * Reads the tax calendar table "4613CalFis" in two shapes: one due date for a period, digit, tax
 * and obligation, and a whole year pivoted into one row per month with a date for each last CUIT
 * digit. It also supplies the code and text lists for the calendar window's two combo boxes and
 * the "dd/mmm/yyyy" text its grid shows. Queries go through store::BaseDatos(), and engine errors
 * are not caught here.
 */
#include "settings/Calendario.h"

#include "store/db/Aplicacion.h"

namespace settings {

QDate FechaVencimiento(int periodo, int concepto, int digito, int impuesto) {
    store::Statement st = store::BaseDatos().query(
        QStringLiteral("SELECT CalVtoPag FROM \"4613CalFis\" WHERE ImpCod = ? AND cptoCod = ? "
                       "AND calPerFisc = ? AND calUltDig = ?"),
        {impuesto, concepto, periodo, digito});
    // Only the first matching row is read. No row gives a null QDate, which callers take as "no
    // due date".
    return st.next() ? st.toDate(0) : QDate();
}

QString CalVtoPag(int periodo, int concepto, int digito, int impuesto) {
    const QDate d = FechaVencimiento(periodo, concepto, digito, impuesto);
    // An invalid date gives an empty string, so no locale text is produced for a missing date.
    return d.isValid() ? QLocale::system().toString(d, QLocale::ShortFormat) : QString();
}

QList<QPair<int, QString>> ImpuestosDelCalendario() {
    return {{cal::ImpIngresosBrutos, QStringLiteral("Ingresos Brutos")},
            {cal::ImpFondoSaludPublica, QStringLiteral("Fondo de Salud Pública")},
            {cal::ImpSellos, QStringLiteral("Sellos")}};
}

QList<QPair<int, QString>> ConceptosDelCalendario() {
    return {
        {cal::CptoDDJJAgentesRetencion, QStringLiteral("DDJJ Agentes de Retención")},
        {cal::CptoDDJJAgentesPercepcion, QStringLiteral("DDJJ Agentes de Percepción")},
        {cal::CptoDDJJMensualDirectos, QStringLiteral("DDJJ Mensual Contribuyentes Directos")},
        {cal::CptoDetallePercepciones,
         QStringLiteral("Detalles de Percepciones Agente de Percepción")},
        {cal::CptoDetalleRetenciones, QStringLiteral("Detalles de Retención Agente de Retención")}};
}

std::vector<MesCalendario> CalendarioDelAno(int ano, int impuesto, int concepto) {
    // One column per digit by conditional aggregation. The year is a range of calPerFisc
    // (the same as calPerFisc / 100 = year) so that the primary key serves the search.
    QString sql = QStringLiteral("SELECT calPerFisc");
    // MAX over a CASE picks, within each month's group, the date of one digit and leaves NULL
    // where no row has that digit.
    for (int d = 0; d < 10; ++d)
        sql += QStringLiteral(", MAX(CASE WHEN calUltDig = %1 THEN CalVtoPag END)").arg(d);
    sql += QStringLiteral(" FROM \"4613CalFis\" WHERE ImpCod = ? AND cptoCod = ? "
                          "AND calPerFisc >= ? AND calPerFisc < ? "
                          "GROUP BY calPerFisc ORDER BY calPerFisc");
    // For example, ano 2020 binds 202000 and 202100, so every period from 202000 to 202099
    // matches, including 202001 to 202012.
    store::Statement st =
        store::BaseDatos().query(sql, {impuesto, concepto, ano * 100, (ano + 1) * 100});
    std::vector<MesCalendario> meses;
    while (st.next()) {
        MesCalendario m;
        m.periodo = int(st.toInt(0));
        for (int d = 0; d < 10; ++d)
            m.vencimientos[std::size_t(d)] = st.toDate(d + 1);
        meses.push_back(m);
    }
    return meses;
}

QString MesAbreviado(int mes, const QLocale& regional) {
    QString nombre = regional.monthName(mes, QLocale::ShortFormat);
    // This keeps a short month name that some locales end with a full stop from showing as "feb."
    // between the slashes of a date.
    if (nombre.endsWith(QLatin1Char('.'))) nombre.chop(1);
    return nombre;
}

QString FechaCalendario(const QDate& fecha, const QLocale& regional) {
    if (!fecha.isValid()) return {};
    // The day is padded to two digits and the year to four, so day 5 shows as "05".
    return QStringLiteral("%1/%2/%3")
        .arg(fecha.day(), 2, 10, QLatin1Char('0'))
        .arg(MesAbreviado(fecha.month(), regional))
        .arg(fecha.year(), 4, 10, QLatin1Char('0'));
}

} // namespace settings
