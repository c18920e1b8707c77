/*
 * Keeps the single "4613Pref" row as an EditableRow, converts its columns into Preferencias and
 * writes them back. ActualizarPreferencias wraps the save in the retry policy and, only when it
 * succeeds, pushes the rounding mode and the module flags into the running program. Alongside this
 * are the rounding list's items and the reading of the amount fields.
 */
#include "settings/Parametros.h"

#include "store/db/Aplicacion.h"
#include "store/values/Redondeo.h"
#include "store/db/Reintentos.h"
#include "store/core/Servicios.h"

namespace settings {

FilaPreferencias::FilaPreferencias(store::Database& db) : db_(db) {
    // The row is loaded at construction, so existe() and valores() can answer at once.
    releer();
}

FilaPreferencias::~FilaPreferencias() = default;

void FilaPreferencias::releer() {
    // The table holds one row and has no key: the row is the table's only one.
    fila_ = std::make_unique<store::EditableRow>(db_, QStringLiteral("4613Pref"), QStringList{},
                                                 QVariantList{});
}

bool FilaPreferencias::existe() const {
    return fila_ && fila_->exists();
}

Preferencias FilaPreferencias::valores() const {
    if (!existe()) return {};
    // Each column is read by name through the lambda. With no row, the defaults of Preferencias
    // are returned.
    return store::PreferenciasDe([this](const QString& columna) { return fila_->value(columna); });
}

void FilaPreferencias::grabar(const Preferencias& p) {
    // Without a row there is nothing to update, so it throws the same DbError type the engine uses
    // and callers handle both alike.
    if (!existe())
        throw store::DbError(store::err::RegistroEliminado,
                             QStringLiteral("El registro fue eliminado por otro usuario."));
    fila_->set(QStringLiteral("nPorcRec"), p.nPorcRec);
    fila_->set(QStringLiteral("nGastoAdm"), p.nGastoAdm);
    fila_->set(QStringLiteral("lBoleta2044"), p.lBoleta2044);
    fila_->set(QStringLiteral("lRetYPer"), p.lRetYPer);
    fila_->set(QStringLiteral("lPagCta"), p.lPagCta);
    fila_->set(QStringLiteral("lSellos"), p.lSellos);
    fila_->set(QStringLiteral("nRedondeo"), p.nRedondeo);
    fila_->save();
}

QList<QPair<int, QString>> FormasDeRedondeo() {
    return {{1, QStringLiteral("Bancos")}, {2, QStringLiteral("Jurisdicciones")}};
}

int ItemDeRedondeo(int nRedondeo) {
    // Any value other than 1, including 0, maps to item 1, "Jurisdicciones".
    return nRedondeo == 1 ? 0 : 1;
}

std::optional<double> ImporteDelCampo(const QString& texto, const QString& mostrado,
                                      double cargado) {
    // Unchanged, non-blank text keeps the loaded value: a field showing "3.13" for a stored 3.125
    // returns 3.125. A field that was blank at load and is still blank falls through to nullopt.
    if (texto == mostrado && !mostrado.trimmed().isEmpty()) return cargado;
    if (texto.trimmed().isEmpty()) return std::nullopt;
    return store::LeerImporte(texto);
}

QString DescripcionErrorTipos() {
    return QStringLiteral("No coinciden los tipos.");
}

void AplicarPreferencias(const Preferencias& p) {
    auto& a = store::app();
    // An existing shared clsRound is updated in place, so every holder of the shared_ptr sees the
    // new mode. A new one is created only when none exists.
    if (a.Redondeo)
        a.Redondeo->setModo(p.nRedondeo);
    else
        a.Redondeo = std::make_shared<store::clsRound>(p.nRedondeo);
    store::HabilitarMenues(p.lBoleta2044, p.lRetYPer);
}

bool ActualizarPreferencias(FilaPreferencias& fila, const Preferencias& p, const QString& caption) {
    const store::Operacion op{caption, QStringLiteral("Actualizar")};
    // Any result other than Hecho returns before applying, so the running program keeps its old
    // settings.
    if (store::ConReintentos(op, [&] { fila.grabar(p); }) != store::Resultado::Hecho) return false;
    AplicarPreferencias(p);
    return true;
}

} // namespace settings
