/*
 * Holds the logic of the start-of-activities form: fixed lists, the closing-date and slash
 * encodings, the checks, the save steps and the loading. ValidarInicio runs its checks in a fixed
 * order and mostly stops at the first failure. GrabarInicio takes one write transaction under the
 * retry policy, runs the four Grabar steps inside it and commits, rolling everything back if any
 * step is abandoned. CargarInicio reads the same four sources back. ColumnasInicioActiv and
 * ValoresInicioActiv must stay aligned element for element, because the INSERT pairs them by
 * position.
 */
#include "registry/InicioActividades.h"

#include "store/db/Reintentos.h"
#include "store/values/Redondeo.h"
#include "store/values/Validacion.h"

#include <cmath>
#include <functional>

namespace registry {

namespace {

const QString kError = QStringLiteral("Error");

// The digits of a field as a number; nullopt for empty or anything that is not a number.
std::optional<qint64> Numero(const QString& texto) {
    const QString t = texto.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

// Digits or 0 when empty, as the masked fields are written.
qint64 CeroSiVacio(const QString& texto) {
    // Any text that is not a number becomes 0, not only empty text: both "" and "abc" give 0.
    return Numero(texto).value_or(0);
}

// An invalid date is stored as SQL NULL rather than as an invalid date value.
QVariant FechaONulo(const QDate& d) {
    return d.isValid() ? QVariant(d) : QVariant();
}

QVariant NumeroONulo(const QString& texto) {
    const auto n = Numero(texto);
    return n ? QVariant(*n) : QVariant();
}

// Builds the critical boxes, titled "Error". The plain boxes with no icon are built inline with
// the program title instead.
FalloInicio Fallo(const QString& mensaje, PestanaInicio pestana, const QString& campo) {
    return FalloInicio{mensaje, store::Icono::Critico, kError, pestana, campo};
}

// Values in the order of the "nCuit = ? AND nCodDpcia = ?" filters used by the DELETEs.
const QVariantList Clave(const FormularioInicio& f) {
    return {f.cuit.toDouble(), f.dependencia.toInt()};
}

} // namespace

const QStringList& TiposDocumento() {
    static const QStringList l{QStringLiteral("1 - DNI"), QStringLiteral("2 - LC"),
                               QStringLiteral("3 - LE"), QStringLiteral("4 - Otros")};
    return l;
}

const QStringList& RegimenesIva() {
    static const QStringList l{QStringLiteral("1 - Responsable Inscripto"),
                               QStringLiteral("2 - Responsable No Inscripto"),
                               QStringLiteral("3 - Exento"), QStringLiteral("4 - Monotributista")};
    return l;
}

// Codes start at 1: TiposDocumento() gives (1, "1 - DNI") through (4, "4 - Otros").
QList<QPair<int, QString>> ItemsDeLista(const QStringList& lista) {
    QList<QPair<int, QString>> items;
    for (int i = 0; i < lista.size(); ++i)
        items << qMakePair(i + 1, lista[i]);
    return items;
}

QVector<ImpuestoDeLista> LeerImpuestos(store::Database& db) {
    QVector<ImpuestoDeLista> out;
    store::Statement st =
        db.query(QStringLiteral("SELECT nImpuesto, cDescImpu FROM Impuesto WHERE nImpuesto <> ? "
                                "ORDER BY nImpuesto"),
                 {kImpuestoExcluido});
    while (st.next())
        out << ImpuestoDeLista{int(st.toInt(0)), st.toText(1)};
    return out;
}

// Validity is checked against a leap year, so 29 February is accepted. Example: (31, 12) gives
// 3112, while (31, 4) gives nullopt because April has 30 days.
std::optional<int> CodificarCierre(int dia, int mes) {
    // Any year will do that has a 29 February.
    if (!QDate(2000, mes, dia).isValid()) return std::nullopt;
    return dia * 100 + mes;
}

std::optional<QPair<int, int>> DecodificarCierre(const QVariant& valor) {
    if (valor.isNull()) return std::nullopt;
    bool ok = false;
    // The value is trimmed, so a stored text such as "3112 " still decodes.
    const int n = valor.toString().trimmed().toInt(&ok);
    if (!ok || n <= 0) return std::nullopt;
    // 3112 splits into day 31 and month 12, and 101 into day 1 and month 1. A stored 1 gives day
    // 0, which fails the date check below.
    const int dia = n / 100, mes = n % 100;
    if (!QDate(2000, mes, dia).isValid()) return std::nullopt;
    return qMakePair(dia, mes);
}

QString ConBarra(const QString& digitos) {
    // Slashes are stripped first, so input that already has a slash is re-formatted rather than
    // doubled.
    const QString d = SinBarra(digitos);
    // "0000" counts as zero and gives "". A single digit "5" gives "/5".
    if (d.isEmpty() || d.toLongLong() == 0) return {};
    return d.left(d.size() - 1) + QLatin1Char('/') + d.right(1);
}

QString SinBarra(const QString& texto) {
    QString d = texto.trimmed();
    // Removes every slash, not only the one before the check digit.
    d.remove(QLatin1Char('/'));
    return d;
}

// Whitespace-only fields count as empty. A row that is neither vacio nor completo is the partial
// row that ValidarInicio rejects.
bool Socio::vacio() const {
    return nombre.trimmed().isEmpty() && cuit.trimmed().isEmpty() && funcion.trimmed().isEmpty() &&
           domicilio.trimmed().isEmpty();
}

bool Socio::completo() const {
    return !nombre.trimmed().isEmpty() && !cuit.trimmed().isEmpty() &&
           !funcion.trimmed().isEmpty() && !domicilio.trimmed().isEmpty();
}

std::vector<FalloInicio> ValidarInicio(const FormularioInicio& f) {
    using P = PestanaInicio;
    // Title for the plain boxes, those with no icon, below.
    const QString programa = store::TituloAplicacion();
    if (!store::SoloDigitos(f.cuit))
        return {Fallo(QStringLiteral("Contribuyente no seleccionado."), P::Ninguna,
                      QStringLiteral("mskCuit"))};
    if (!store::SoloDigitos(f.dependencia))
        return {Fallo(QStringLiteral("Dependencia no especificada."), P::Ninguna,
                      QStringLiteral("mskDependencia"))};
    if (!f.fInicioAct.isValid())
        return {Fallo(QStringLiteral("Falta fecha de inicio de actividades."), P::Ninguna,
                      QStringLiteral("fudfInicioAct"))};
    if (f.nomCalleR.trimmed().isEmpty())
        return {FalloInicio{QStringLiteral("Falta nombre de la calle."), store::Icono::Ninguno,
                            programa, P::Domicilio, QStringLiteral("txtcNomCalleR")}};
    // An empty street code is checked as 0. The message comes from RevisaCodigoCalle itself.
    if (const auto aviso = RevisaCodigoCalle(CeroSiVacio(f.codCalleR), kError))
        return {Fallo(aviso->texto, P::Domicilio, QStringLiteral("msknCodCalleR"))};
    bool actividad = false;
    for (const FilaActividad& a : f.actividades)
        actividad = actividad || a.codigo > 0;
    if (!actividad)
        return {FalloInicio{QStringLiteral("Falta ingresar alguna actividad."),
                            store::Icono::Ninguno, programa, P::Actividades,
                            QStringLiteral("msknCodRubro_0")}};
    if (CeroSiVacio(f.codLocR) == 0)
        return {Fallo(QStringLiteral("Falta Código de la Localidad."), P::Domicilio,
                      QStringLiteral("msknCodLocR"))};
    const auto locales = Numero(f.qLocales);
    // An empty or non-numeric count lands here as missing.
    if (!locales || *locales == 0)
        return {Fallo(QStringLiteral("Falta cantidad de locales."), P::FormaJuridica,
                      QStringLiteral("msknQLocales"))};
    // Only a negative count reaches this point, for example "-3", since Numero accepts a sign.
    if (*locales < 1)
        return {Fallo(QStringLiteral("Debe existir por lo menos un local."), P::FormaJuridica,
                      QStringLiteral("msknQLocales"))};
    if (f.lContab && f.lugConta.trimmed().isEmpty())
        return {Fallo(QStringLiteral("Falta lugar donde lleva la contabilidad."), P::Actividades,
                      QStringLiteral("txtcLugConta"))};
    if (f.impuestos.isEmpty())
        return {Fallo(QStringLiteral("Impuesto(s) no seleccionado(s)."), P::FormaJuridica,
                      QStringLiteral("lstImpuesto"))};
    // An empty or unreadable employee count is treated as 0.
    if (f.impuestos.contains(kImpuestoConEmpleados) && Numero(f.qEmpl).value_or(0) <= 0)
        return {Fallo(QStringLiteral("Cantidad de empleados debe ser mayor que cero."),
                      P::FormaJuridica, QStringLiteral("msknQEmpl"))};
    // A unipersonal form needs a document number that parses.
    if (f.formaJuridica == kUnipersonal && !Numero(f.documento))
        return {Fallo(QStringLiteral("Falta número de documento."), P::Ninguna,
                      QStringLiteral("msknDocum"))};

    std::vector<FalloInicio> fallos;
    // This failure does not return early, so a register-date failure below can be added to it.
    if (f.fContSocial.isValid() && f.fContSocial > f.fInicioAct)
        fallos.push_back(Fallo(QStringLiteral("Fecha de contrato social debe ser anterior\n"
                                              "a la fecha de inicio de actividad."),
                               P::FormaJuridica, QStringLiteral("fudfContSocial")));
    // The register checks run only when a register date is set. They form an else-if chain, so a
    // date after the start date hides a missing number or locality.
    if (f.fInscRegCom.isValid()) {
        if (f.fInscRegCom > f.fInicioAct)
            fallos.push_back(Fallo(QStringLiteral("Fecha de Inscripción en el Registro Público "
                                                  "debe ser anterior\n"
                                                  "a la fecha de inicio de actividad."),
                                   P::FormaJuridica, QStringLiteral("fudfInscRegCom")));
        else if (f.inscRegCom.trimmed().isEmpty())
            fallos.push_back(
                Fallo(QStringLiteral("Falta Número de Inscripción en el Registro Público."),
                      P::FormaJuridica, QStringLiteral("txtcInscRegCom")));
        else if (CeroSiVacio(f.locaRegCom) == 0)
            fallos.push_back(Fallo(QStringLiteral("Falta localidad del Registro Público."),
                                   P::FormaJuridica, QStringLiteral("msknLocaRegCom")));
    }
    // Up to two date failures come back together, before any partner check.
    if (!fallos.empty()) return fallos;

    for (int i = 0; i < kSocios; ++i) {
        const Socio& s = f.socios[size_t(i)];
        if (!s.vacio() && !s.completo())
            return {Fallo(QStringLiteral("Socio con datos incompletos."), P::Socios,
                          QStringLiteral("txtcAyNSoc_%1").arg(i))};
    }
    // A CUIT refused when its field was left may still be there (the user clicked elsewhere):
    // it would be saved and printed on the form.
    for (int i = 0; i < kSocios; ++i) {
        const Socio& s = f.socios[size_t(i)];
        // This runs only after every partner row passed the completeness loop.
        if (!s.cuit.trimmed().isEmpty() && !store::ValidaCuit(s.cuit.trimmed()))
            return {Fallo(QStringLiteral("Cuit inválido."), P::Socios,
                          QStringLiteral("msknCuitSoc_%1").arg(i))};
    }
    return {};
}

QStringList ColumnasInicioActiv() {
    // 28 columns, split on ", ". Reordering them without reordering ValoresInicioActiv would store
    // values in the wrong columns.
    return QStringLiteral(
               "nCuit, nCodDpcia, fInicioAct, nCodCalleR, cNomCalleR, cBarrioDomR, nNroDomR, "
               "cPisoDomR, cDeptoDomR, cEstPostalR, cTelR, nCodLocR, nForJuridica, nQLocales, "
               "fContSocial, nAnoDura, cCierreEjer, fInscRegCom, cInscRegCom, nLocaRegCom, nQEmpl, "
               "LContab, cLugConta, nTipoDocum, nDocum, nCtaCte, nTipoIva, nInscripcion")
        .split(QStringLiteral(", "));
}

QVariantList ValoresInicioActiv(const FormularioInicio& f) {
    // Empty masked numbers are stored as 0. The document, account and registration numbers, an
    // unchosen document type and an unset closing date are stored as NULL instead.
    return {
        f.cuit.toDouble(),
        f.dependencia.toInt(),
        FechaONulo(f.fInicioAct),
        CeroSiVacio(f.codCalleR),
        f.nomCalleR,
        f.barrioDomR,
        CeroSiVacio(f.nroDomR),
        f.pisoDomR,
        f.deptoDomR,
        f.estPostalR.trimmed(),
        f.telR,
        CeroSiVacio(f.codLocR),
        f.formaJuridica,
        CeroSiVacio(f.qLocales),
        FechaONulo(f.fContSocial),
        CeroSiVacio(f.anoDura),
        f.cierreEjer ? QVariant(*f.cierreEjer) : QVariant(),
        FechaONulo(f.fInscRegCom),
        f.inscRegCom,
        CeroSiVacio(f.locaRegCom),
        CeroSiVacio(f.qEmpl),
        f.lContab,
        f.lugConta,
        f.tipoDocum > 0 ? QVariant(f.tipoDocum) : QVariant(),
        NumeroONulo(f.documento),
        NumeroONulo(SinBarra(f.ctaCte)),
        f.tipoIva,
        NumeroONulo(SinBarra(f.inscripcion)),
    };
}

void GrabarInicioActiv(store::Database& db, const FormularioInicio& f) {
    store::Transaction t(db);
    // Registration data of a taxpayer deleted meanwhile would be left without its owner.
    if (!BuscarContribuyenteDirecto(db, f.cuit.toDouble(), f.dependencia.toInt()))
        throw store::DbError(store::err::RegistroEliminado,
                             QStringLiteral("El contribuyente fue eliminado por otro usuario."));
    // Deleting the key's row first keeps at most one InicioActiv row per taxpayer.
    db.exec(QStringLiteral("DELETE FROM InicioActiv WHERE nCuit = ? AND nCodDpcia = ?"), Clave(f));
    const QStringList columnas = ColumnasInicioActiv();
    // One placeholder per column, so the VALUES list always matches the column count.
    QStringList marcas;
    for (int i = 0; i < columnas.size(); ++i)
        marcas << QStringLiteral("?");
    db.exec(QStringLiteral("INSERT INTO InicioActiv (%1) VALUES (%2)")
                .arg(columnas.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))),
            ValoresInicioActiv(f));
    t.commit();
}

void Grabar4613Det(store::Database& db, const FormularioInicio& f) {
    // The taxpayer window's own step: the rows are one list for both windows.
    Contribuyente c(db);
    // Looks the taxpayer up by the form's key, then hands the activity rows to that Contribuyente
    // object.
    c.Buscar(f.cuit.toDouble(), f.dependencia.toInt());
    c.GrabarActividades(f.actividades);
}

void GrabarContSocio(store::Database& db, const FormularioInicio& f) {
    store::Transaction t(db);
    db.exec(QStringLiteral("DELETE FROM ContSocio WHERE nCuit = ? AND nCodDpcia = ?"), Clave(f));
    store::Statement ins = db.prepare(
        QStringLiteral("INSERT INTO ContSocio (nCuit, nCodDpcia, nSocio, cAyNSoc, nCuitSoc, "
                       "cFuncSoc, cDomiSoc) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < kSocios; ++i) {
        const Socio& s = f.socios[size_t(i)];
        // Rows without a name are skipped. nSocio is the slot number, so gaps survive: slots 2 and
        // 4 are stored as 2 and 4.
        if (s.nombre.trimmed().isEmpty()) continue;
        // An empty CUIT is written as 0. CargarInicio turns 0 back into an empty CUIT.
        ins.bindAll({f.cuit.toDouble(), f.dependencia.toInt(), i + 1, s.nombre,
                     s.cuit.trimmed().isEmpty() ? QVariant(0.0) : QVariant(s.cuit.toDouble()),
                     s.funcion, s.domicilio});
        ins.run();
        // Resetting lets the same prepared statement be bound again for the next slot.
        ins.reset();
    }
    t.commit();
}

void GrabarContribImpuesto(store::Database& db, const FormularioInicio& f) {
    store::Transaction t(db);
    db.exec(QStringLiteral("DELETE FROM ContribImpuesto WHERE nCuit = ? AND nCodDpcia = ?"),
            Clave(f));
    QList<int> codigos = f.impuestos.values();
    // A set has no order, so the codes are sorted and the rows go in in code order.
    std::sort(codigos.begin(), codigos.end());
    for (int n : codigos)
        db.exec(QStringLiteral("INSERT INTO ContribImpuesto (nCuit, nCodDpcia, nImpuesto) "
                               "VALUES (?, ?, ?)"),
                {f.cuit.toDouble(), f.dependencia.toInt(), n});
    t.commit();
}

ResultadoInicio GrabarInicio(store::Database& db, const QString& caption,
                             const FormularioInicio& f) {
    using Paso = std::pair<QString, std::function<void()>>;
    const std::vector<Paso> pasos{
        {QStringLiteral("GrabarInicioActiv"), [&] { GrabarInicioActiv(db, f); }},
        {QStringLiteral("Grabar4613Det"), [&] { Grabar4613Det(db, f); }},
        {QStringLiteral("GrabarContSocio"), [&] { GrabarContSocio(db, f); }},
        {QStringLiteral("GrabarContribImpuesto"), [&] { GrabarContribImpuesto(db, f); }},
    };
    // True only when the policy reports Hecho. The Operacion carries the caption and the step name
    // for the retry messages.
    auto bajoPolitica = [&caption](const QString& nombre, const std::function<void()>& accion) {
        return store::ConReintentos(store::Operacion{caption, nombre}, accion) ==
               store::Resultado::Hecho;
    };
    // The write lock is taken before the first step: waiting for another workstation is the
    // first step's wait, with its title.
    std::optional<store::Transaction> t;
    // Giving up while waiting for the lock returns before anything was begun, so there is nothing
    // to roll back.
    if (!bajoPolitica(pasos.front().first, [&] { t.emplace(db); }))
        return ResultadoInicio::Abandonado;
    for (const Paso& p : pasos) {
        // Each step is its own savepoint: a Retry starts it again from clean.
        if (!bajoPolitica(p.first, p.second)) {
            // Rolls back the outer transaction, undoing the steps that already finished.
            t->rollback();
            return ResultadoInicio::Abandonado;
        }
    }
    // The commit runs under the last step's name. If the commit is abandoned, the whole save is
    // rolled back as well.
    if (!bajoPolitica(pasos.back().first, [&] { t->commit(); })) {
        t->rollback();
        return ResultadoInicio::Abandonado;
    }
    return ResultadoInicio::Grabado;
}

InicioGuardado CargarInicio(store::Database& db, double cuit, int dependencia) {
    // Each query sits in its own scope, so its Statement is released before the next query starts.
    InicioGuardado g;
    {
        store::Statement st =
            db.query(QStringLiteral(
                         "SELECT nImpuesto FROM ContribImpuesto WHERE nCuit = ? AND nCodDpcia = ?"),
                     {cuit, dependencia});
        while (st.next())
            g.impuestos.insert(int(st.toInt(0)));
    }
    {
        store::Statement st =
            db.query(QStringLiteral("SELECT * FROM InicioActiv WHERE nCuit = ? AND nCodDpcia = ?"),
                     {cuit, dependencia});
        // Only the first matching row is read. Columns keep the order in which the query returns
        // them.
        if (st.next())
            for (int i = 0; i < st.columnCount(); ++i)
                g.columnas << qMakePair(st.columnName(i), st.value(i));
    }
    {
        store::Statement st =
            db.query(QStringLiteral("SELECT cAyNSoc, nCuitSoc, cFuncSoc, cDomiSoc FROM ContSocio "
                                    "WHERE nCuit = ? AND nCodDpcia = ? ORDER BY nSocio"),
                     {cuit, dependencia});
        while (st.next()) {
            // A stored 0, as GrabarContSocio writes for an empty CUIT, comes back as an empty
            // text.
            const qint64 c = EnteroDe(st.value(1));
            g.socios << Socio{st.toText(0), c > 0 ? QString::number(c) : QString(), st.toText(2),
                              st.toText(3)};
        }
    }
    Contribuyente c(db);
    c.Buscar(cuit, dependencia);
    // Activities are loaded through Contribuyente, the same object that Grabar4613Det uses to
    // write them.
    g.actividades = c.CargarActividades();
    return g;
}

std::optional<QString> BuscarContribuyenteDirecto(store::Database& db, double cuit,
                                                  int dependencia) {
    store::Statement st =
        db.query(QStringLiteral("SELECT cRazSoc FROM \"4613Con\" WHERE nCuit = ? AND "
                                "cTipoCont = ? AND nCodDpcia = ?"),
                 {cuit, kTipoDirecto, dependencia});
    if (!st.next()) return std::nullopt;
    return st.toText(0);
}

} // namespace registry
