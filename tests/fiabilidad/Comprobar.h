#pragma once
// The data the workers write and what "whole" means for it. A worker's taxpayer n carries its
// version in its business name ("ALTA n" for a new one, "VERSION k" for the k-th save of an
// existing one) and the same version in its street number and in its activities (1 + k % 3 rows,
// rate k % 90 + 0.5), with its agent row and its start-of-activities row; a declaration of
// version k has base k and amount k in each of its three activity rows. Anything else is a save
// cut in half.

#include "store/db/Database.h"

#include <QString>
#include <QStringList>

namespace fiabilidad {

// Taxpayer n, whole, at version k ("VERSION k"); k = 0 is "VERSION 0".
void CrearContribuyente(store::Database& db, int n, int k);
// Taxpayer n for the counter: business name "CONTADOR", street number 0, activities of version 1.
void CrearContador(store::Database& db, int n);
// Taxpayer n with the three activity rows the declaration worker writes, and no declaration.
void CrearDeclarante(store::Database& db, int n);

// Everything wrong with the workers' taxpayers, one line each; empty when every one is whole and
// no row is left of a taxpayer that is not there.
QStringList Defectos(store::Database& db);
// The version of taxpayer n ("VERSION k" -> k), -1 when it is not there or not a version.
int Version(store::Database& db, int n);
// Everything wrong with the declaration of taxpayer n; `version` gets its version (0: none).
QStringList DefectosDeclaracion(store::Database& db, int n, int* version);

// Rows of a table, and the rows of a table that are there more than once by these columns.
int Filas(store::Database& db, const QString& tabla);
int Repetidas(store::Database& db, const QString& tabla, const QString& columnas);

} // namespace fiabilidad

#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
