#pragma once
// The closing of an agent's month, without widgets: the checks, the confirmation text, the
// deletion of the month's retentions (one transaction) and the summary.

#include "agent/DeclaracionAgente.h"
#include "store/db/Database.h"

#include <QString>

#include <optional>

namespace agent {

// ValidaCierre: CUIT, year, month and the kind of closing ("Tipo de cierre inválido.").
std::optional<FallaCampo> ValidaCierre(const QString& cuit, const QString& ano, const QString& mes,
                                       bool retenciones);

// The question asked before anything is deleted (month and year as the fields show them).
QString TextoConfirmacionCierre(const QString& mes, const QString& ano);

// CerrarRetenciones: deletes the agent's retentions of that dependency dated in the month,
// annulled ones included, in one transaction; returns how many. Throws DbError (rolled back).
int CerrarRetenciones(store::Database& db, double cuit, int dependencia, int ano, int mes);

struct ResultadoCierre {
    int borradas = 0;
    // An error the retry policy does not know (0: none); nothing was deleted.
    int error = 0;
    QString descripcion;
};
// CerrarPeriodo: CerrarRetenciones under the retry policy (locked or changed rows are offered
// for Retry or Cancel); a failure deletes nothing and counts 0.
ResultadoCierre CerrarPeriodo(store::Database& db, double cuit, int dependencia, int ano, int mes);

// "Se eliminaron: ..." with the count.
QString TextoResumenCierre(int borradas);
// The message of an error of the deletion.
QString TextoErrorCierre(int numero, const QString& descripcion);

} // namespace agent
