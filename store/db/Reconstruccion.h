#pragma once
// The columns of a table as the engine describes them, and the table rebuilds that stand in for
// the column changes this engine cannot make in place (a column made optional, a new primary
// key, a column dropped).

#include "store/db/Database.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace store {

// One column of a table as the engine describes it.
struct Campo {
    QString nombre;
    QString tipo;           // declared type, e.g. "VARCHAR(6)"
    bool requerido = false; // NOT NULL
    QString porDefecto;     // SQL text of the default, empty when none
    int posicionClave = 0;  // 1-based position in the primary key, 0 when not in it
};
// The columns of a table of the main file or of an attached one (`esquema` = its alias).
QList<Campo> CamposDe(Database& db, const QString& tabla, const QString& esquema = {});
// The primary key's columns in key order.
QStringList ClaveDe(const QList<Campo>& campos);

// Rebuilds the table with these columns and primary key, keeping every row (columns are matched
// by name; a new column starts empty) and the table's own indexes. One transaction (a savepoint
// inside a running one).
void ReconstruirTabla(Database& db, const QString& tabla, const QList<Campo>& campos,
                      const QStringList& clave);
// ALTER TABLE ... DROP COLUMN by a rebuild; DbError 3381 when the table has no such column.
void EliminarCampo(Database& db, const QString& tabla, const QString& campo);

// Whether an error only says that a column exists already (3380) or is missing (3381): what
// start-up and the data transfer skip with every statement.
inline bool EsErrorDeCampo(const DbError& e) {
    return e.number() == err::CampoExiste || e.number() == err::CampoNoExiste;
}

// Runs `f`, skipping an error of EsErrorDeCampo.
template <typename F> void SaltandoCampos(F&& f) {
    try {
        f();
    } catch (const DbError& e) {
        if (!EsErrorDeCampo(e)) throw;
    }
}

} // namespace store
