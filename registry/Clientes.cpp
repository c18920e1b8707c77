/*
 * Keeps the clients and suppliers, rows of 4613Con of type "I". ValidaCuitCliente runs a modulo-11
 * check digit, and LeerClientes lists the rows for the grid. A Cliente holds one editable row:
 * Buscar opens it for a CUIT, Datos reads it, AddNewPer inserts or updates it, and Eliminar
 * deletes the client together with its dependent rows in one transaction. AddNewPer throws unless
 * Buscar was called first.
 */
#include "registry/Clientes.h"

#include <cmath>

namespace registry {

namespace {

QString BlancoSiVacio(const QString& s) {
    // Blank texts are stored as a single space; any other text is kept untrimmed.
    return s.trimmed().isEmpty() ? QStringLiteral(" ") : s;
}

int DigitoVerificador(const QString& diez) {
    // Modulo 11 over weights 5 4 3 2 7 6 5 4 3 2: "2012345678" sums to 148, 148 % 11 = 5, so the
    // digit is 11 − 5 = 6.
    static const int pesos[10] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
    int suma = 0;
    for (int i = 0; i < 10; ++i)
        suma += diez[i].digitValue() * pesos[i];
    const int resto = suma % 11;
    // A remainder of 0 gives 0, so the result runs from 0 to 10, and 10 is no single digit.
    return resto == 0 ? 0 : 11 - resto;
}

} // namespace

CuitCliente ValidaCuitCliente(const QString& digitos) {
    const QString d = digitos.trimmed();
    // Fewer than ten characters after trimming is Corto; from ten on, any non-digit is
    // DigitoErroneo.
    if (d.size() < 10) return CuitCliente::Corto;
    for (QChar c : d)
        if (!c.isDigit()) return CuitCliente::DigitoErroneo;
    int control = DigitoVerificador(d.left(10));
    // A digit of 10 is computed again over "23" and digits three to ten.
    if (control == 10) control = DigitoVerificador(QStringLiteral("23") + d.mid(2, 8));
    // Only exactly eleven digits can be valid; ten or twelve digits give DigitoErroneo even when
    // the first ten check out.
    if (d.size() == 11 && control == d[10].digitValue()) return CuitCliente::Valido;
    return CuitCliente::DigitoErroneo;
}

QString MensajeCuitCliente(CuitCliente resultado) {
    switch (resultado) {
    case CuitCliente::Corto:
        return QStringLiteral("Ingrese Nro.Correcto");
    case CuitCliente::DigitoErroneo:
        return QStringLiteral("Dígito erróneo.");
    case CuitCliente::Valido:
        break;
    }
    // Valido has no message, so it gives an empty string.
    return {};
}

QVector<FilaCliente> LeerClientes(store::Database& db) {
    QVector<FilaCliente> out;
    store::Statement st = db.query(QStringLiteral("SELECT nCuit, cRazSoc FROM \"4613Con\" "
                                                  "WHERE cTipoCont = ? ORDER BY nCuit"),
                                   {kTipoCliente});
    while (st.next())
        out << FilaCliente{st.toDouble(0), st.toText(1)};
    return out;
}

bool Cliente::Buscar(double cuit) {
    // Any row held before is dropped first, so a failed lookup never leaves an old client loaded.
    Liberar();
    cuit_ = cuit;
    // The row is found by CUIT and type alone, with no dependency in the key.
    fila_ = std::make_unique<store::EditableRow>(
        db_, QStringLiteral("4613Con"),
        QStringList{QStringLiteral("nCuit"), QStringLiteral("cTipoCont")},
        QVariantList{cuit, kTipoCliente});
    return fila_->exists();
}

void Cliente::Liberar() {
    fila_.reset();
    cuit_ = 0;
}

DatosContribuyente Cliente::Datos() const {
    DatosContribuyente d;
    // With no row, every field keeps its default.
    if (!existe()) return d;
    auto v = [this](const char* c) { return fila_->value(QLatin1String(c)); };
    d.razonSocial = TextoDe(v("cRazSoc"));
    d.codCalle = EnteroDe(v("nCodCalle"));
    // A null or empty street name is given as a single space, like the blanks that AddNewPer
    // stores.
    d.nomCalle = v("CNomCalle").isNull() || TextoDe(v("CNomCalle")).isEmpty()
                     ? QStringLiteral(" ")
                     : v("CNomCalle").toString();
    d.nroDom = EnteroDe(v("nNroDom"));
    d.piso = TextoDe(v("cPisoDom"));
    d.depto = TextoDe(v("cDeptoDom"));
    d.barrio = TextoDe(v("cBarrioDom"));
    d.estPostal = TextoDe(v("cEstPostal"));
    d.tel = TextoDe(v("cTel"));
    d.codLoc = EnteroDe(v("nCodLoc"));
    return d;
}

void Cliente::AddNewPer(const DatosContribuyente& d) {
    // Without Buscar there is no row to write, and this throws RegistroEliminado.
    if (!fila_)
        throw store::DbError(store::err::RegistroEliminado,
                             QStringLiteral("No hay cliente cargado."));
    auto set = [this](const char* c, const QVariant& v) { fila_->set(QLatin1String(c), v); };
    // The CUIT is written only on a new row; an existing row keeps its key.
    if (!fila_->exists()) set("nCuit", cuit_);
    set("cRazSoc", d.razonSocial);
    set("nCodDpcia", 0);
    set("nNroDom", d.nroDom);
    set("cBarrioDom", BlancoSiVacio(d.barrio));
    set("cPisoDom", BlancoSiVacio(d.piso));
    set("cDeptoDom", BlancoSiVacio(d.depto));
    set("nCodCalle", d.codCalle);
    set("nCodLoc", d.codLoc);
    set("cTipoCont", kTipoCliente);
    set("CNomCalle", d.nomCalle.trimmed().isEmpty() ? QString() : d.nomCalle);
    fila_->save();
}

void Cliente::Eliminar() {
    store::Transaction t(db_);
    // The declaration and activity rows are keyed by CUIT and dependency 0.
    const QVariantList clave{cuit_, 0};
    // A direct taxpayer with the same CUIT owns those rows: deleting a supplier must not take
    // away its declaration and activities.
    const bool directo =
        db_.scalar(QStringLiteral("SELECT 1 FROM \"4613Con\" WHERE nCuit = ? AND nCodDpcia = ? "
                                  "AND cTipoCont = ?"),
                   {cuit_, 0, kTipoDirecto})
            .isValid();
    // Those rows go only when no direct taxpayer with dependency 0 holds the same CUIT.
    if (!directo) {
        db_.exec(QStringLiteral("DELETE FROM \"4613Bol\" WHERE nCuit = ? AND nCodDpcia = ?"),
                 clave);
        db_.exec(QStringLiteral("DELETE FROM \"4613Det\" WHERE nCuit = ? AND nCodDpcia = ?"),
                 clave);
    }
    // The client row is deleted by CUIT and type "I" alone, leaving the direct taxpayer's row in
    // place.
    db_.exec(QStringLiteral("DELETE FROM \"4613Con\" WHERE nCuit = ? AND cTipoCont = ?"),
             {cuit_, kTipoCliente});
    t.commit();
    // After the commit, the loaded row is read again from the database.
    if (fila_) fila_->reload();
}

} // namespace registry
