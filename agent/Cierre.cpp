/*
 * Closes an agent's month without widgets. ValidaCierre checks the fields and
 * TextoConfirmacionCierre asks before anything is deleted. CerrarPeriodo then deletes the month's
 * retentions through CerrarRetenciones, under the multiuser retry policy. TextoResumenCierre or
 * TextoErrorCierre words the outcome. The deletion runs in one transaction, so a failure leaves
 * the month as it was.
 */
#include "agent/Cierre.h"

#include "store/core/Mensajes.h"
#include "store/db/Reintentos.h"

namespace agent {

std::optional<FallaCampo> ValidaCierre(const QString& cuit, const QString& ano, const QString& mes,
                                       bool retenciones) {
    if (auto f = ValidaAgentePeriodo(cuit, ano, mes)) return f;
    // Retentions are the only kind of closing, so a call with it unchecked fails on the
    // closing-type field.
    if (!retenciones)
        return FallaCampo{CampoPeriodo::TipoCierre, QStringLiteral("Tipo de cierre inválido.")};
    return std::nullopt;
}

QString TextoConfirmacionCierre(const QString& mes, const QString& ano) {
    return QStringLiteral("Esta operación eliminará todos los comprobantes seleccionados: \n"
                          "-. Retenciones\n"
                          "del período (") +
           mes + QLatin1Char('/') + ano +
           QStringLiteral("). \n"
                          "Asegúrese de haber emitido antes las DDJJ, planillas de detalles y "
                          "generado los diskettes.\n"
                          "¿Está seguro de cerrar el período?");
}

int CerrarRetenciones(store::Database& db, double cuit, int dependencia, int ano, int mes) {
    const Mes m = Mes::de(ano, mes);
    // An impossible month such as 0 or 13 deletes nothing and opens no transaction.
    if (!m.valido()) return 0;
    store::Transaction t(db);
    const int n = db.exec(QStringLiteral("DELETE FROM \"4613Reten\" WHERE nCuit = ? "
                                         "AND nCodDpcia = ? AND FecRet BETWEEN ? AND ?"),
                          {cuit, dependencia, m.desde, m.hasta});
    // Reached only when the delete did not throw; a DbError leaves before the commit.
    t.commit();
    return n;
}

ResultadoCierre CerrarPeriodo(store::Database& db, double cuit, int dependencia, int ano,
                              int mes) {
    ResultadoCierre r;
    for (;;) {
        try {
            r.borradas = CerrarRetenciones(db, cuit, dependencia, ano, mes);
            return r;
        } catch (const store::DbError& e) {
            // Each Reintentar runs the whole transaction again. A 0 from the policy means it did
            // not know the error, so its number and text are kept for TextoErrorCierre; any other
            // button cancels quietly.
            const int boton = store::ErrorMultiusuario(e);
            if (boton == store::Reintentar) continue;
            if (boton == 0) {
                r.error = e.number();
                r.descripcion = e.description();
            }
            r.borradas = 0;
            return r;
        }
    }
}

QString TextoResumenCierre(int borradas) {
    return QStringLiteral("Se eliminaron:\n") + QString::number(borradas) +
           QStringLiteral(" Retenciones,\n0 Percepciones y\n0 Pagos a cuenta.\n");
}

QString TextoErrorCierre(int numero, const QString& descripcion) {
    return QStringLiteral("Número de error: ") + QString::number(numero) + QLatin1Char('\n') +
           descripcion + QStringLiteral("\nCerrarRetenciones");
}

} // namespace agent
