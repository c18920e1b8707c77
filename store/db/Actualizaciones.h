#pragma once
// Databases written by older releases stay in use after an update: at every start the program
// brings their schema up to date with one ordered list of numbered steps (Actualizaciones.cpp
// says how to add one). The file records the number of the last step it has in its header
// (PRAGMA user_version); a file of a release before the numbers reads 0.

#include "store/db/Database.h"

#include <span>

namespace store {

struct PasoEsquema {
    int numero;         // 1, 2, 3...: the version a database has once this step is done
    const char* nombre; // the upgrade's name
    // Looks first and changes nothing when the database has the change already (a file of
    // version 0 may have it). Runs inside the step's transaction: it opens none of its own.
    void (*aplicar)(Database& db);
    // A failure shows its description (information icon, title "Error") and start-up goes on,
    // instead of ending start-up.
    bool avisaYSigue = false;
};

// Every step, in order; numbered 1 to VersionEsquemaActual() without gaps.
std::span<const PasoEsquema> PasosEsquema();
// The version of the schema this release creates: the number of the last step.
int VersionEsquemaActual();

// The version recorded in the file (0 when none).
int VersionEsquema(Database& db);

// What start-up runs right after opening the database: every step above the file's version,
// in order. Each step runs in one transaction with the raise of the version, so a step that
// fails leaves the file as it was and the version below it: the next start tries it again.
// A failure ends the list and goes to the caller, except two kinds that let the later steps
// run (without raising the version past the failed step): one that only says that a column
// exists already or is missing (3380, 3381), skipped as start-up has always done, and any
// failure of a step that avisaYSigue, shown first. A file at the current version is only read.
void ActualizarEsquema(Database& db);

} // namespace store
