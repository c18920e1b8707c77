#pragma once
// Databases written by older releases stay in use after an update: at every start the program
// brings their schema up to date, one small upgrade at a time. Each upgrade looks first and
// changes nothing when the database has it already; each runs in one transaction, so a start
// after a failed upgrade simply tries it again.

#include "store/db/Database.h"
#include "store/values/Redondeo.h"

namespace app {

// cEstPostal and cTel of 4613Con become optional.
void AjustarContribuyentes(store::Database& db);
// The primary key of 4613Percep becomes (nCuit, cTipoComp, cComp, nCodConcepto) when it has
// three columns.
void AjustarClavePercepciones(store::Database& db);
// Creates UltRet when missing, with the last number of each agent (nCorrela > 0 of 4613ParAgen)
// as branch 0. Shows an error's description (title "Error") and lets start-up go on.
void CrearUltRet(store::Database& db);
// (AgregarRedondeo, the fourth, belongs to the rounding service: store/values/Redondeo.h.)
// Adds nOrdenPago to 4613Reten when missing; the retentions already there read "  00000".
void AgregarOrdenPago(store::Database& db);

// The three upgrades that start-up runs right after opening the database, in their order; an
// upgrade that fails only on a column that exists already or is missing lets the next one run.
void ActualizarAlIniciar(store::Database& db);

} // namespace app
