// How to change the schema: add a step at the end of kPasos with the next number, a name and a
// function that first looks whether the database has the change already (files of version 0
// may) and, when it has, changes nothing. The list runs the step in one transaction with the raise
// of the version, so the step opens no transaction and catches nothing. Write its SQL out in full
// (not through DefinicionTabla) and never edit, renumber or remove a shipped step: later
// changes to the same table are new steps. Then give Esquema.cpp the table as the step leaves
// it (new files are born at the last number), and add the step's undoing to the table of
// versions in tests/app/test_actualizaciones.cpp.

#include "store/db/Actualizaciones.h"

#include "store/core/Mensajes.h"
#include "store/db/Esquema.h"
#include "store/db/Reconstruccion.h"

namespace store {

namespace {

QString nombreEn(const QList<Campo>& campos, const QString& nombre) {
    for (const Campo& c : campos)
        if (c.nombre.compare(nombre, Qt::CaseInsensitive) == 0) return c.nombre;
    return nombre;
}

// cEstPostal and cTel of 4613Con become optional.
void AjustarContribuyentes(Database& db) {
    QList<Campo> campos = CamposDe(db, QStringLiteral("4613Con"));
    bool cambia = false;
    for (Campo& c : campos) {
        if (c.nombre.compare(QLatin1String("cEstPostal"), Qt::CaseInsensitive) != 0 &&
            c.nombre.compare(QLatin1String("cTel"), Qt::CaseInsensitive) != 0)
            continue;
        if (c.requerido) {
            c.requerido = false;
            cambia = true;
        }
    }
    if (cambia) ReconstruirTabla(db, QStringLiteral("4613Con"), campos, ClaveDe(campos));
}

// The primary key of 4613Percep becomes (nCuit, cTipoComp, cComp, nCodConcepto) when it has
// three columns: one voucher may carry perceptions of several concepts.
void AjustarClavePercepciones(Database& db) {
    const QList<Campo> campos = CamposDe(db, QStringLiteral("4613Percep"));
    if (ClaveDe(campos).size() != 3) return;
    QStringList clave;
    for (const char* c : {"nCuit", "cTipoComp", "cComp", "nCodConcepto"})
        clave << nombreEn(campos, QLatin1String(c));
    ReconstruirTabla(db, QStringLiteral("4613Percep"), campos, clave);
}

// UltRet when missing, with the last number of each agent (nCorrela > 0 of 4613ParAgen) as
// branch 0.
void CrearUltRet(Database& db) {
    if (db.existeTabla(QStringLiteral("UltRet"))) return;
    // The schema's own definition: on the server a key's name must be unique in the schema.
    db.exec(DefinicionTabla(db, QStringLiteral("UltRet")));
    db.exec(QStringLiteral(
        "INSERT INTO \"UltRet\" (nCuit, nCodDpcia, nSucursal, nCorrela) "
        "SELECT nCuit, nCodDpcia, 0, nCorrela FROM \"4613ParAgen\" WHERE nCorrela > 0"));
}

// The rounding mode of the preferences; installations from before it used the bank rule. The
// column and its value go together: a column without its value would turn a bank-rule
// installation into the jurisdiction rule.
void AgregarRedondeo(Database& db) {
    if (db.existeCampo(QStringLiteral("4613Pref"), QStringLiteral("nRedondeo"))) return;
    db.exec(QStringLiteral("ALTER TABLE \"4613Pref\" ADD COLUMN nRedondeo SMALLINT"));
    db.exec(QStringLiteral("UPDATE \"4613Pref\" SET nRedondeo = 1"));
}

// The payment order of a retention; the retentions already there read "  00000".
void AgregarOrdenPago(Database& db) {
    if (db.existeCampo(QStringLiteral("4613Reten"), QStringLiteral("nOrdenPago"))) return;
    db.exec(QStringLiteral("ALTER TABLE \"4613Reten\" ADD COLUMN nOrdenPago VARCHAR(7)"));
    db.exec(QStringLiteral("UPDATE \"4613Reten\" SET nOrdenPago = '  00000'"));
}

const PasoEsquema kPasos[] = {
    {1, "AjustarContribuyentes", &AjustarContribuyentes},
    {2, "AjustarClavePercepciones", &AjustarClavePercepciones},
    {3, "CrearUltRet", &CrearUltRet, true},
    {4, "AgregarRedondeo", &AgregarRedondeo},
    {5, "AgregarOrdenPago", &AgregarOrdenPago},
};

void fijarVersion(Database& db, int version) {
    db.fijarVersionEsquema(version);
}

// Inside the step's transaction: the version is read again there, since another workstation
// may have done the step since this one looked.
void aplicar(Database& db, const PasoEsquema& paso) {
    Transaction t(db);
    const int version = VersionEsquema(db);
    if (version < paso.numero) {
        paso.aplicar(db);
        if (version == paso.numero - 1) fijarVersion(db, paso.numero);
    }
    t.commit();
}

} // namespace

std::span<const PasoEsquema> PasosEsquema() {
    return kPasos;
}

int VersionEsquemaActual() {
    return kPasos[std::size(kPasos) - 1].numero;
}

int VersionEsquema(Database& db) {
    return db.versionEsquema();
}

void ActualizarEsquema(Database& db) {
    const int inicial = VersionEsquema(db);
    if (inicial >= VersionEsquemaActual()) return;
    for (const PasoEsquema& paso : kPasos) {
        if (paso.numero <= inicial) continue;
        try {
            aplicar(db, paso);
        } catch (const DbError& e) {
            // The version stays below this step, so the next start tries it again; the later
            // steps still run (without raising the version).
            if (paso.avisaYSigue)
                MsgBox(e.description(), Icono::Informacion, QStringLiteral("Error"));
            else if (!EsErrorDeCampo(e))
                throw;
        }
    }
}

} // namespace store
