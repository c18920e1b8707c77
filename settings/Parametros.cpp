#include "settings/Parametros.h"

#include "store/db/Aplicacion.h"
#include "store/values/Redondeo.h"
#include "store/db/Reintentos.h"
#include "store/core/Servicios.h"

namespace settings {

namespace {

const QString kLeerFila = QStringLiteral("SELECT * FROM \"4613Pref\" LIMIT 1");

} // namespace

FilaPreferencias::FilaPreferencias(store::Database& db) : db_(db) {
    releer();
}

void FilaPreferencias::releer() {
    store::Statement st = db_.query(kLeerFila);
    columnas_.clear();
    for (int i = 0; i < st.columnCount(); ++i)
        columnas_ << st.columnName(i);
    existe_ = st.next();
    original_ = existe_ ? st.row() : QVariantList();
}

Preferencias FilaPreferencias::valores() const {
    Preferencias p;
    if (!existe_) return p;
    auto valor = [this](const char* nombre) -> QVariant {
        for (int i = 0; i < columnas_.size(); ++i)
            if (columnas_[i].compare(QLatin1String(nombre), Qt::CaseInsensitive) == 0)
                return original_.value(i);
        return {};
    };
    p.nPorcRec = valor("nPorcRec").toDouble();
    p.nGastoAdm = valor("nGastoAdm").toDouble();
    p.lBoleta2044 = valor("lBoleta2044").toInt() != 0;
    p.lRetYPer = valor("lRetYPer").toInt() != 0;
    p.lPagCta = valor("lPagCta").toInt() != 0;
    p.lSellos = valor("lSellos").toInt() != 0;
    // Anything but 1 (NULL included) rounds by the jurisdiction rule.
    p.nRedondeo = valor("nRedondeo").toInt();
    return p;
}

void FilaPreferencias::grabar(const Preferencias& p) {
    store::Transaction t(db_);
    {
        store::Statement st = db_.query(kLeerFila);
        if (!st.next())
            throw store::DbError(store::err::RegistroEliminado,
                                 QStringLiteral("El registro fue eliminado por otro usuario."));
        const QVariantList ahora = st.row();
        if (ahora != original_) {
            original_ = ahora;
            throw store::DbError(store::err::CambiadoPorOtro,
                                 QStringLiteral("Los datos fueron cambiados por otro usuario."));
        }
    }
    // The table holds one row: no key to select it by.
    db_.exec(
        QStringLiteral("UPDATE \"4613Pref\" SET nPorcRec = ?, nGastoAdm = ?, "
                       "lBoleta2044 = ?, lRetYPer = ?, lPagCta = ?, lSellos = ?, "
                       "nRedondeo = ?"),
        {p.nPorcRec, p.nGastoAdm, p.lBoleta2044, p.lRetYPer, p.lPagCta, p.lSellos, p.nRedondeo});
    // Read back while the transaction holds the file: a read after the commit could meet another
    // station's lock and report as failed a save that was made.
    QVariantList guardada;
    {
        store::Statement st = db_.query(kLeerFila);
        if (st.next()) guardada = st.row();
    }
    t.commit();
    original_ = guardada;
    existe_ = !guardada.isEmpty();
}

QList<QPair<int, QString>> FormasDeRedondeo() {
    return {{1, QStringLiteral("Bancos")}, {2, QStringLiteral("Jurisdicciones")}};
}

int ItemDeRedondeo(int nRedondeo) {
    return nRedondeo == 1 ? 0 : 1;
}

std::optional<double> ImporteDelCampo(const QString& texto, const QString& mostrado,
                                      double cargado) {
    if (texto == mostrado && !mostrado.trimmed().isEmpty()) return cargado;
    if (texto.trimmed().isEmpty()) return std::nullopt;
    return store::LeerImporte(texto);
}

QString DescripcionErrorTipos() {
    return QStringLiteral("No coinciden los tipos.");
}

void AplicarPreferencias(const Preferencias& p) {
    auto& a = store::app();
    if (a.Redondeo)
        a.Redondeo->setModo(p.nRedondeo);
    else
        a.Redondeo = std::make_shared<store::clsRound>(p.nRedondeo);
    store::HabilitarMenues(p.lBoleta2044, p.lRetYPer);
}

bool ActualizarPreferencias(FilaPreferencias& fila, const Preferencias& p, const QString& caption) {
    const store::Operacion op{caption, QStringLiteral("Actualizar")};
    if (store::ConReintentos(op, [&] { fila.grabar(p); }) != store::Resultado::Hecho) return false;
    AplicarPreferencias(p);
    return true;
}

} // namespace settings
