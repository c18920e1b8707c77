/*
 * Upgrades the schema of an older database in place. Each upgrade reads the table's columns with
 * CamposDe and checks whether the change is still needed. Only then does it rebuild the table
 * through ReconstruirTabla or alter it by SQL. The start-up sequence wraps the first two upgrades
 * separately in SaltandoCampos.
 */
#include "app/Actualizaciones.h"

#include "app/BaseDeDatos.h"

#include "store/db/Esquema.h"
#include "store/core/Mensajes.h"

namespace app {

using store::Database;
using store::DbError;

namespace {

// Returns the column's spelling as the table has it, matched without regard to case, so the
// rebuilt key names existing columns; a name not found comes back unchanged.
QString nombreEn(const QList<Campo>& campos, const QString& nombre) {
    for (const Campo& c : campos)
        if (c.nombre.compare(nombre, Qt::CaseInsensitive) == 0) return c.nombre;
    return nombre;
}

} // namespace

void AjustarContribuyentes(Database& db) {
    QList<Campo> campos = CamposDe(db, QStringLiteral("4613Con"));
    bool cambia = false;
    for (Campo& c : campos) {
        if (c.nombre.compare(QLatin1String("cEstPostal"), Qt::CaseInsensitive) != 0 &&
            c.nombre.compare(QLatin1String("cTel"), Qt::CaseInsensitive) != 0)
            continue;
        // Only a required flag that is still set counts as a change, so an already upgraded table
        // is never rebuilt.
        if (c.requerido) {
            c.requerido = false;
            cambia = true;
        }
    }
    if (cambia) ReconstruirTabla(db, QStringLiteral("4613Con"), campos, ClaveDe(campos));
}

void AjustarClavePercepciones(Database& db) {
    const QList<Campo> campos = CamposDe(db, QStringLiteral("4613Percep"));
    // After the rebuild the key has four columns, so later starts return here.
    if (ClaveDe(campos).size() != 3) return;
    QStringList clave;
    for (const char* c : {"nCuit", "cTipoComp", "cComp", "nCodConcepto"})
        clave << nombreEn(campos, QLatin1String(c));
    ReconstruirTabla(db, QStringLiteral("4613Percep"), campos, clave);
}

void CrearUltRet(Database& db) {
    try {
        if (db.existeTabla(QStringLiteral("UltRet"))) return;
        // The creation and the copy share one transaction, so UltRet never exists without its
        // rows.
        store::Transaction t(db);
        db.exec(store::DefinicionTabla(QStringLiteral("UltRet")));
        db.exec(QStringLiteral(
            "INSERT INTO \"UltRet\" (nCuit, nCodDpcia, nSucursal, nCorrela) "
            "SELECT nCuit, nCodDpcia, 0, nCorrela FROM \"4613ParAgen\" WHERE nCorrela > 0"));
        t.commit();
    } catch (const DbError& e) {
        store::MsgBox(e.description(), store::Icono::Informacion, QStringLiteral("Error"));
    }
}

void AgregarOrdenPago(Database& db) {
    if (db.existeCampo(QStringLiteral("4613Reten"), QStringLiteral("nOrdenPago"))) return;
    store::Transaction t(db);
    db.exec(QStringLiteral("ALTER TABLE \"4613Reten\" ADD COLUMN nOrdenPago VARCHAR(7)"));
    db.exec(QStringLiteral("UPDATE \"4613Reten\" SET nOrdenPago = '  00000'"));
    t.commit();
}

void ActualizarAlIniciar(Database& db) {
    // Each upgrade gets its own SaltandoCampos call, so each one is wrapped by itself.
    SaltandoCampos([&] { AjustarContribuyentes(db); });
    SaltandoCampos([&] { AjustarClavePercepciones(db); });
    CrearUltRet(db);
}

} // namespace app
