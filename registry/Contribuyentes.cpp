/*
 * Implements the direct-taxpayer record: reference lookups (localities, streets, admitted
 * activities, the category tree), conversions of texts, keys and periods, and the Contribuyente
 * object that opens one 4613Con row by CUIT, dependency and type "D" and then reads and writes its
 * related rows. Buscar has to run first, because every other member uses the CUIT and dependency
 * it stores, and Datos and GrabarContribuyente also use the editable row it opens. GrabarParAgen,
 * GrabarActividades and RegistraInicioActiv each open a transaction and first check through
 * exigirContribuyente that the 4613Con row is still there. Grabar chains the four save steps
 * through store::GrabarEnTransaccion so that they succeed or fail together.
 */
#include "registry/Contribuyentes.h"

#include "store/db/Reintentos.h"
#include "store/pickers/Selectores.h"

#include <QHash>

#include <cmath>

namespace registry {

QString TextoDe(const QVariant& v) {
    // A null value gives an empty QString. Any other value goes through QVariant's own string
    // conversion.
    return v.isNull() ? QString() : v.toString();
}

qint64 EnteroDe(const QVariant& v) {
    if (v.isNull()) return 0;
    bool ok = false;
    // The value is read through double so that decimal columns round to the nearest integer.
    const double d = v.toDouble(&ok);
    // llround rounds halves away from zero: 12.5 gives 13 and -2.5 gives -3. Text that is not a
    // number gives 0.
    return ok ? qint64(std::llround(d)) : 0;
}

namespace {

// The 4613Con table name already quoted. It is spliced in with arg() where the same statement also
// binds the type "D".
const QString kCon = QStringLiteral("\"4613Con\"");

// Texts that the record keeps as one blank when empty.
QString BlancoSiVacio(const QString& s) {
    // For example "  " becomes " " and " 3B " becomes "3B". GrabarContribuyente uses it for piso,
    // depto and barrio.
    return s.trimmed().isEmpty() ? QStringLiteral(" ") : s.trimmed();
}

} // namespace

const QStringList& FormasJuridicas() {
    // A function-local static, built once on first call and shared by reference. LeerFormaJuridica
    // uses its size, 17, as the upper bound of a valid nForJuridica.
    static const QStringList formas{
        QStringLiteral("1 - Unipersonal"),
        QStringLiteral("2 - Sociedad de hecho"),
        QStringLiteral("3 - Colectiva"),
        QStringLiteral("4 - Comandita simple"),
        QStringLiteral("5 - Sociedad Anónima"),
        QStringLiteral("6 - Capital e Industria"),
        QStringLiteral("7 - Responsabilidad Limitada"),
        QStringLiteral("8 - Asociación"),
        QStringLiteral("9 - Fundación"),
        QStringLiteral("10 - Cooperativa"),
        QStringLiteral("11 - Economía Mixta"),
        QStringLiteral("12 - En Formación"),
        QStringLiteral("13 - Empresa del estado"),
        QStringLiteral("14 - Organismo Público"),
        QStringLiteral("15 - UC/Participación Estatal Mayoritaria"),
        QStringLiteral("16 - U.T.E."),
        QStringLiteral("17 - Otros"),
    };
    return formas;
}

std::optional<Localidad> BuscarLocalidad(store::Database& db, qint64 codigo) {
    // The code is a 16-bit number: anything beyond is simply not a locality.
    if (codigo <= 0 || codigo > 32767) return std::nullopt;
    store::Statement st =
        db.query(QStringLiteral("SELECT nCodLoc, cNomLoc, nCodPost, cNomProv FROM \"4613Loca\" "
                                "WHERE nCodLoc = ?"),
                 {codigo});
    if (!st.next()) return std::nullopt;
    Localidad l;
    l.codigo = st.toInt(0);
    l.nombre = st.toText(1);
    // The postal code is stored as a number and turned into text here. A null gives an empty
    // string rather than "0".
    l.postal = st.isNull(2) ? QString() : QString::number(st.toInt(2));
    l.provincia = st.toText(3);
    return l;
}

// Unlike BuscarLocalidad there is no range check: any code is queried, and a missing row gives
// nullopt.
std::optional<QString> BuscarCalle(store::Database& db, qint64 codigo) {
    store::Statement st = db.query(
        QStringLiteral("SELECT CNomCalle FROM \"4613Call\" WHERE nCodCalle = ?"), {codigo});
    if (!st.next()) return std::nullopt;
    return st.toText(0);
}

std::optional<store::CajaMensaje> RevisaCodigoCalle(qint64 codigo, const QString& caption) {
    // Codes up to 9999 pass, including 0 and negatives. 10000 gets the critical message.
    if (codigo <= kCodigoCalleMaximo) return std::nullopt;
    return store::CajaMensaje{QStringLiteral("El código de calle no puede tener más de 4 dígitos."),
                              caption, store::Icono::Critico};
}

store::CajaMensaje PreguntaEliminar(const QString& razonSocial) {
    // Only builds the message. Showing it and acting on the answer is left to the caller.
    store::CajaMensaje m;
    m.texto = QStringLiteral("El contribuyente (%1) será eliminado.\n\n"
                             "¿Está seguro que desea eliminarlo?")
                  .arg(razonSocial);
    m.titulo = QStringLiteral("Confirmación");
    m.icono = store::Icono::Pregunta;
    m.botones = store::Botones::SiNo;
    return m;
}

std::optional<Rubro> BuscarRubroHabilitado(store::Database& db, qint64 codigo) {
    // The admitted codes are bound like the code typed: the condition has one marker per code.
    QStringList terminos;
    // The typed code goes first because its marker comes first in the SQL. Each admitted code
    // follows in order: with admitted {5, 7} and code 7 the condition is "nCodRubro = ? AND
    // (nCodRubro = ? OR nCodRubro = ?)" and the parameters are 7, 5, 7.
    QVariantList parametros{codigo};
    for (int c : store::CodigosRubrosHabilitados()) {
        terminos << QStringLiteral("nCodRubro = ?");
        parametros << c;
    }
    store::Statement st =
        db.query(QStringLiteral("SELECT nCodRubro, cNomExtend, nAlicuota FROM \"4613Rub\" "
                                "WHERE nCodRubro = ? AND (%1)")
                     .arg(terminos.join(QStringLiteral(" OR "))),
                 parametros);
    if (!st.next()) return std::nullopt;
    Rubro r;
    r.codigo = st.toInt(0);
    r.nombre = st.toText(1);
    r.alicuota = st.isNull(2) ? 0.0 : st.toDouble(2);
    return r;
}

bool AlicuotaValida(double alicuota) {
    // 99.99 typed is 99.99 read back; a hair above it from the binary form is still 99.99.
    return alicuota >= 0 && alicuota <= 99.99 + 1e-9;
}

// Counts activities over all divisions. An activity hanging under two divisions counts once per
// division.
int ArbolCategorias::hojas() const {
    int n = 0;
    for (const Categoria& c : categorias)
        for (const Division& d : c.divisiones)
            n += int(d.rubros.size());
    return n;
}

ArbolCategorias LeerCategorias(store::Database& db) {
    ArbolCategorias arbol;
    // Maps a category code to its index in arbol.categorias. Elements are only ever appended, so
    // recorded indexes stay valid.
    QHash<QString, size_t> categoria;
    {
        store::Statement st = db.query(
            QStringLiteral("SELECT cCategoria, tDescExten FROM Categorias ORDER BY cCategoria"));
        while (st.next()) {
            // The index is taken before push_back, so it equals the position the new category
            // gets.
            categoria.insert(st.toText(0), arbol.categorias.size());
            arbol.categorias.push_back({st.toText(0), st.toText(1), {}});
        }
    }
    // Where each division number hangs (a number listed under two categories hangs twice).
    QMultiHash<qint64, std::pair<size_t, size_t>> division;
    {
        store::Statement st = db.query(
            QStringLiteral("SELECT cCategoria, nDivCateg, tDescDivExten FROM DivisionCategorias "
                           "ORDER BY cCategoria, nDivCateg"));
        while (st.next()) {
            const auto it = categoria.constFind(st.toText(0));
            // A division whose category was not read in the first query is dropped.
            if (it == categoria.constEnd()) continue;
            auto& divisiones = arbol.categorias[*it].divisiones;
            // Stores (category index, division index) pairs rather than pointers, because later
            // push_backs can move the vectors' elements.
            division.insert(st.toInt(1), {*it, divisiones.size()});
            divisiones.push_back({st.toInt(1), st.toText(2), {}});
        }
    }
    {
        store::Statement st = db.query(QStringLiteral(
            "SELECT nCodRubro, cNomExtend, nDivCateg FROM \"4613Rub\" ORDER BY nCodRubro"));
        while (st.next()) {
            // Activities without a division are left out of the tree.
            if (st.isNull(2)) continue;
            // Equal keys in a QMultiHash are adjacent, so this loop walks every division with that
            // number. An activity whose division number is listed under two categories is
            // therefore added to both.
            for (auto it = division.constFind(st.toInt(2));
                 it != division.constEnd() && it.key() == st.toInt(2); ++it)
                arbol.categorias[it->first].divisiones[it->second].rubros.push_back(
                    {st.toInt(0), st.toText(1)});
        }
    }
    return arbol;
}

QString ClaveNodo(const QString& codigo) {
    // For example "0101" gives "0101 ID". CodigoDeClave strips those three characters again.
    return codigo + QStringLiteral(" ID");
}

std::optional<qint64> CodigoDeClave(const QString& clave) {
    // A key of three characters or fewer has no code part.
    if (clave.size() <= 3) return std::nullopt;
    bool ok = false;
    // "123 ID" becomes "123 ", which trims to "123" and gives 123. "A ID" fails the conversion and
    // gives nullopt.
    const qint64 n = clave.left(clave.size() - 3).trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

QString PeriodoACampo(qint64 periodo) {
    // Zero or a negative number means no period and gives an empty field.
    if (periodo <= 0) return {};
    // The value is padded to six digits: March 2024 is 3 * 10000 + 2024 = 32024, which gives
    // "032024".
    return QStringLiteral("%1").arg(periodo, 6, 10, QLatin1Char('0'));
}

qint64 CampoAPeriodo(const QString& digitos) {
    QString d = digitos;
    // Slashes from a masked field are dropped, so "03/2024" gives 32024. Empty or non-numeric text
    // gives 0.
    d.remove(QLatin1Char('/'));
    bool ok = false;
    const qint64 n = d.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

QVector<FilaActividad> FilasLlenas(const QVector<FilaActividad>& filas) {
    QVector<FilaActividad> out;
    for (const FilaActividad& f : filas)
        if (f.codigo > 0) out << f;
    return out;
}

// ------------------------------------------------------------------------------ Contribuyente

bool Contribuyente::Buscar(double cuit, int dependencia) {
    // Any previous taxpayer is released first, so a failed lookup leaves no stale row or agent
    // state.
    Liberar();
    cuit_ = cuit;
    dependencia_ = dependencia;
    // The editable row is keyed by the three key columns of 4613Con. GrabarContribuyente later
    // writes through this same row.
    fila_ = std::make_unique<store::EditableRow>(db_, QStringLiteral("4613Con"),
                                                 QStringList{QStringLiteral("nCuit"),
                                                             QStringLiteral("nCodDpcia"),
                                                             QStringLiteral("cTipoCont")},
                                                 QVariantList{cuit, dependencia, kTipoDirecto});
    return fila_->exists();
}

void Contribuyente::Liberar() {
    fila_.reset();
    // parAgen_ is cleared too, because it belonged to the previous CUIT and dependency.
    parAgen_ = {};
    cuit_ = 0;
    dependencia_ = 0;
}

DatosContribuyente Contribuyente::Datos() const {
    DatosContribuyente d;
    // Before a lookup, or when the row does not exist, every field keeps its default.
    if (!existe()) return d;
    auto v = [this](const char* c) { return fila_->value(QLatin1String(c)); };
    d.razonSocial = TextoDe(v("cRazSoc"));
    d.codCalle = EnteroDe(v("nCodCalle"));
    // Unlike the other texts, a null street name reads as one blank rather than empty.
    d.nomCalle = v("CNomCalle").isNull() ? QStringLiteral(" ") : v("CNomCalle").toString();
    d.nroDom = EnteroDe(v("nNroDom"));
    d.piso = TextoDe(v("cPisoDom"));
    d.depto = TextoDe(v("cDeptoDom"));
    d.barrio = TextoDe(v("cBarrioDom"));
    d.estPostal = TextoDe(v("cEstPostal"));
    d.tel = TextoDe(v("cTel"));
    d.codLoc = EnteroDe(v("nCodLoc"));
    return d;
}

ParametrosAgente Contribuyente::LeerParAgen() {
    // Reset first: when no 4613ParAgen row exists, the result has existe false and zero periods.
    parAgen_ = {};
    store::Statement st =
        db_.query(QStringLiteral("SELECT nCodEstR, nPeriRet, nPeriPer FROM \"4613ParAgen\" "
                                 "WHERE nCuit = ? AND nCodDpcia = ?"),
                  {cuit_, dependencia_});
    if (st.next()) {
        parAgen_.existe = true;
        parAgen_.codEstR = EnteroDe(st.value(0));
        parAgen_.periRet = EnteroDe(st.value(1));
        parAgen_.periPer = EnteroDe(st.value(2));
    }
    // When no row exists, GrabarParAgen inserts periRet and periPer from this cached copy.
    return parAgen_;
}

QVector<Actividad> Contribuyente::CargarActividades() {
    QVector<Actividad> out;
    // The inner join drops detail rows whose activity code is missing from 4613Rub.
    store::Statement st =
        db_.query(QStringLiteral("SELECT d.nCodRubro, r.cNomExtend, d.nAlicuota FROM \"4613Det\" d "
                                 "INNER JOIN \"4613Rub\" r ON d.nCodRubro = r.nCodRubro "
                                 "WHERE d.nCuit = ? AND d.nCodDpcia = ? ORDER BY d.nRubro"),
                  {cuit_, dependencia_});
    while (st.next())
        out << Actividad{st.toInt(0), st.toText(1), st.isNull(2) ? 0.0 : st.toDouble(2)};
    return out;
}

int Contribuyente::LeerFormaJuridica() {
    const QVariant v = db_.scalar(
        QStringLiteral("SELECT nForJuridica FROM InicioActiv WHERE nCuit = ? AND nCodDpcia = ?"),
        {cuit_, dependencia_});
    const qint64 n = EnteroDe(v);
    // Out-of-range values fall back to 1, so 0, null, 18 or text all give 1, while 5 gives 5.
    return n >= 1 && n <= FormasJuridicas().size() ? int(n) : 1;
}

void Contribuyente::exigirContribuyente() {
    // The row is read fresh instead of trusting fila_, so a deletion by another process after the
    // lookup is still caught.
    const QVariant hay = db_.scalar(
        QStringLiteral("SELECT 1 FROM %1 WHERE nCuit = ? AND nCodDpcia = ? AND cTipoCont = ?")
            .arg(kCon),
        {cuit_, dependencia_, kTipoDirecto});
    // No row gives an invalid QVariant. It is turned into RegistroEliminado, which stops the step
    // inside its transaction.
    if (!hay.isValid())
        throw store::DbError(store::err::RegistroEliminado,
                             QStringLiteral("El registro fue eliminado por otro usuario."));
}

void Contribuyente::GrabarContribuyente(const DatosContribuyente& d) {
    // Without an earlier Buscar there is no row to insert or edit.
    if (!fila_)
        throw store::DbError(store::err::RegistroEliminado,
                             QStringLiteral("No hay contribuyente cargado."));
    // Every column is set, including the key columns nCodDpcia and cTipoCont, so the same sequence
    // serves both insert and update. Empty piso, depto and barrio are stored as one blank, and the
    // other texts are stored trimmed.
    auto set = [this](const char* c, const QVariant& v) { fila_->set(QLatin1String(c), v); };
    set("cRazSoc", d.razonSocial.trimmed());
    set("nCodDpcia", dependencia_);
    set("nNroDom", d.nroDom);
    set("cBarrioDom", BlancoSiVacio(d.barrio));
    set("cEstPostal", d.estPostal.trimmed());
    set("cTel", d.tel.trimmed());
    set("cPisoDom", BlancoSiVacio(d.piso));
    set("nCodCalle", d.codCalle);
    set("cDeptoDom", BlancoSiVacio(d.depto));
    set("nCodLoc", d.codLoc);
    set("cTipoCont", kTipoDirecto);
    set("CNomCalle", d.nomCalle.trimmed());
    fila_->save();
}

void Contribuyente::GrabarParAgen() {
    // exigirContribuyente runs inside the transaction, so the existence check and the write see
    // the same data.
    store::Transaction t(db_);
    exigirContribuyente();
    const QVariant hay = db_.scalar(
        QStringLiteral("SELECT 1 FROM \"4613ParAgen\" WHERE nCuit = ? AND nCodDpcia = ?"),
        {cuit_, dependencia_});
    if (hay.isValid()) {
        // The declared-period mark (nCodEstR, nPeriRet) and the perception period belong to the
        // declarations: they stay as they are. The other regimes are reset, as always.
        db_.exec(QStringLiteral("UPDATE \"4613ParAgen\" SET nCodEstP = 0, nCodEstPC = 0, "
                                "nCorrePCta = 0, nPeriPCta = 0 "
                                "WHERE nCuit = ? AND nCodDpcia = ?"),
                 {cuit_, dependencia_});
    } else {
        // A new row starts with every state and counter at 0 and takes its two periods from the
        // last LeerParAgen.
        db_.exec(QStringLiteral("INSERT INTO \"4613ParAgen\" (nCodEstR, nCodEstP, nCodEstPC, "
                                "nCuit, nCodDpcia, nCorrePCta, nPeriPCta, nPeriRet, nPeriPer) "
                                "VALUES (0, 0, 0, ?, ?, 0, 0, ?, ?)"),
                 {cuit_, dependencia_, parAgen_.periRet, parAgen_.periPer});
    }
    // The flag is deferred through db_.alConfirmar instead of being set here, so the cached state
    // follows the commit rather than the statement.
    db_.alConfirmar([this] { parAgen_.existe = true; });
    t.commit();
}

void Contribuyente::GrabarActividades(const QVector<FilaActividad>& filas) {
    store::Transaction t(db_);
    exigirContribuyente();
    // The amounts of the last declaration stay with the activities that are kept.
    struct Montos {
        QVariant monto, impuesto;
    };
    // Keyed by activity code. When a code was saved twice, only the first row read keeps its
    // amounts.
    QHash<qint64, Montos> montos;
    {
        store::Statement st =
            db_.query(QStringLiteral("SELECT nCodRubro, nMontoImp, nImpuesto FROM \"4613Det\" "
                                     "WHERE nCuit = ? AND nCodDpcia = ?"),
                      {cuit_, dependencia_});
        while (st.next())
            if (!montos.contains(st.toInt(0)))
                montos.insert(st.toInt(0), {st.value(1), st.value(2)});
    }
    // All detail rows are deleted and written again. nRubro is renumbered 1, 2, 3 and so on in the
    // order of the filled rows.
    db_.exec(QStringLiteral("DELETE FROM \"4613Det\" WHERE nCuit = ? AND nCodDpcia = ?"),
             {cuit_, dependencia_});
    store::Statement ins = db_.prepare(
        QStringLiteral("INSERT INTO \"4613Det\" (nCuit, nCodDpcia, nRubro, nCodRubro, nAlicuota, "
                       "nMontoImp, nImpuesto) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    int rubro = 0;
    for (const FilaActividad& f : FilasLlenas(filas)) {
        // A new activity is not in the hash, so value() gives default Montos and the amounts are
        // written as null.
        const Montos m = montos.value(f.codigo);
        ins.bindAll({cuit_, dependencia_, ++rubro, f.codigo, f.alicuota, m.monto, m.impuesto});
        ins.run();
        // reset lets the one prepared statement be bound again for the next row.
        ins.reset();
    }
    t.commit();
}

void Contribuyente::RegistraInicioActiv() {
    store::Transaction t(db_);
    exigirContribuyente();
    const QVariant hay =
        db_.scalar(QStringLiteral("SELECT 1 FROM InicioActiv WHERE nCuit = ? AND nCodDpcia = ?"),
                   {cuit_, dependencia_});
    // An existing row already holds these two values: nothing to write.
    if (!hay.isValid())
        db_.exec(QStringLiteral("INSERT INTO InicioActiv (nCuit, nCodDpcia) VALUES (?, ?)"),
                 {cuit_, dependencia_});
    t.commit();
}

void Contribuyente::Eliminar() {
    // Detail rows go before the 4613Con row, then the optional tables follow, all in one
    // transaction. Unlike the save steps there is no existence check, so rows already gone simply
    // delete nothing.
    store::Transaction t(db_);
    const QVariantList clave{cuit_, dependencia_};
    db_.exec(QStringLiteral("DELETE FROM \"4613Bol\" WHERE nCuit = ? AND nCodDpcia = ?"), clave);
    db_.exec(QStringLiteral("DELETE FROM \"4613Det\" WHERE nCuit = ? AND nCodDpcia = ?"), clave);
    db_.exec(QStringLiteral("DELETE FROM %1 WHERE nCuit = ? AND nCodDpcia = ? AND cTipoCont = ?")
                 .arg(kCon),
             {cuit_, dependencia_, kTipoDirecto});
    // Older databases may lack some of these tables.
    for (const char* tabla :
         {"4613ParAgen", "4613Reten", "InicioActiv", "ContSocio", "ContribImpuesto", "UltRet"}) {
        const QString nombre = QString::fromLatin1(tabla);
        if (!db_.existeTabla(nombre)) continue;
        // These table names begin with a digit, so they are passed through quoteId as identifiers.
        db_.exec(QStringLiteral("DELETE FROM %1 WHERE nCuit = ? AND nCodDpcia = ?")
                     .arg(store::Database::quoteId(nombre)),
                 clave);
    }
    t.commit();
    // Re-reading the editable row lets existe() reflect the deletion.
    if (fila_) fila_->reload();
}

// ------------------------------------------------------------------------------------- Grabar

ResultadoGrabar Grabar(Contribuyente& c, const QString& caption, const DatosContribuyente& datos,
                       const QVector<FilaActividad>& filas) {
    // The steps run in this order inside one transaction, with the 4613Con row first because the
    // later steps check for it. The lambdas capture by reference, so a rerun works on the same
    // datos and filas.
    const store::Resultado r = store::GrabarEnTransaccion(
        c.db(), caption,
        {{QStringLiteral("GrabarContribuyente"), [&] { c.GrabarContribuyente(datos); }},
         {QStringLiteral("GrabarParAgen"), [&] { c.GrabarParAgen(); }},
         {QStringLiteral("GrabarActividades"), [&] { c.GrabarActividades(filas); }},
         {QStringLiteral("RegistraInicioActiv"), [&] { c.RegistraInicioActiv(); }}});
    // Every outcome other than Abandonado is reported as Hecho.
    return r == store::Resultado::Abandonado ? ResultadoGrabar::Abandonado : ResultadoGrabar::Hecho;
}

} // namespace registry
