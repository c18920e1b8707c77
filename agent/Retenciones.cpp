/*
 * Reads and writes an agent's retention vouchers in table 4613Reten: lookups for the window
 * (agents, concepts, products), numbering per branch through UltRet, the tax computation, entry
 * validation, loading a voucher and saving it. ColumnasRetencion is the single list of written
 * columns, shared by MemVarToBD, which writes them, and MismosDatos, which compares them.
 * RetencionActual holds one voucher's EditableRow: guardar rereads it if it was discarded, refuses
 * a deleted or annulled voucher, applies a change and saves it. Agregar, Modificar, Anular and
 * MarcarImpresa run these under ConPasos' retry policy and discard the row on failure, so the next
 * save reads it afresh.
 */
#include "agent/Retenciones.h"

#include "store/db/Reintentos.h"
#include "store/values/Validacion.h"

namespace agent {

namespace {

const QString kTablaRetenciones = QStringLiteral("4613Reten");

// Not annulled: an empty state counts as not annulled.
const QString kNoAnulada = QStringLiteral("(cCodComp IS NULL OR cCodComp <> 'A')");

// A null numeric column reads as 0.
double numero(const store::Statement& st, int columna) {
    return st.isNull(columna) ? 0.0 : st.toDouble(columna);
}

// A null text column reads as an empty string.
QString texto(const store::Statement& st, int columna) {
    return st.isNull(columna) ? QString() : st.toText(columna);
}

// Blank texts are stored as a single blank, as the register always did.
QVariant textoOBlanco(const QString& t) {
    // Text is trimmed first, so "" and "   " both store " ", while "x " stores "x".
    const QString s = t.trimmed();
    return s.isEmpty() ? QStringLiteral(" ") : s;
}

double centavos(double importe) {
    // Keeps the amount at whole cents, as store::Centavos rounds it, so stored figures carry two
    // decimals.
    return double(store::Centavos(importe)) / 100.0;
}

} // namespace

const QStringList& TiposOrdenPago() {
    // The empty first entry stands for "no type". PartirOrdenPago accepts a stored prefix only if
    // it appears in this list.
    static const QStringList tipos{QString(),          QStringLiteral("OC"), QStringLiteral("OH"),
                                   QStringLiteral("OP"), QStringLiteral("OT"), QStringLiteral("OV"),
                                   QStringLiteral("OW"), QStringLiteral("OX"), QStringLiteral("OY")};
    return tipos;
}

// ---------------------------------------------------------------- what the window offers

std::vector<Agente> LeerAgentes(store::Database& db) {
    // Agents are parameter rows whose contact has type 'D'. DISTINCT removes repeats of the join,
    // and the list is ordered by name, then CUIT, then dependency.
    store::Statement st = db.query(QStringLiteral(
        "SELECT DISTINCT p.nCuit, p.nCodDpcia, p.nPeriRet, c.cRazSoc FROM \"4613ParAgen\" p "
        "INNER JOIN \"4613Con\" c ON c.nCuit = p.nCuit AND c.nCodDpcia = p.nCodDpcia "
        "WHERE c.cTipoCont = 'D' ORDER BY c.cRazSoc, p.nCuit, p.nCodDpcia"));
    std::vector<Agente> agentes;
    while (st.next())
        agentes.push_back({st.toDouble(0), int(st.toInt(1)), int(st.toInt(2)), texto(st, 3)});
    return agentes;
}

std::optional<QString> RazonSocialAgente(store::Database& db, double cuit, int dependencia) {
    // nullopt when the key has no type 'D' contact; a null name gives an empty string.
    store::Statement st = db.query(QStringLiteral("SELECT cRazSoc FROM \"4613Con\" WHERE "
                                                  "cTipoCont = 'D' AND nCuit = ? AND nCodDpcia = ?"),
                                   {cuit, dependencia});
    if (!st.next()) return std::nullopt;
    return texto(st, 0);
}

std::vector<Concepto> LeerConceptos(store::Database& db) {
    // Only concepts of type 'R' are listed, ordered by name; a null rate reads as 0.
    store::Statement st = db.query(
        QStringLiteral("SELECT nCodCptoRP, cNomConcepto, nAlicuota FROM \"4613Conceptos\" "
                       "WHERE cTipoConcepto = 'R' ORDER BY cNomConcepto"));
    std::vector<Concepto> conceptos;
    while (st.next()) conceptos.push_back({int(st.toInt(0)), texto(st, 1), numero(st, 2)});
    return conceptos;
}

std::optional<double> AlicuotaConcepto(store::Database& db, int concepto) {
    // nullopt when the concept is not of type 'R' or does not exist.
    store::Statement st = db.query(QStringLiteral("SELECT nAlicuota FROM \"4613Conceptos\" "
                                                  "WHERE cTipoConcepto = 'R' AND nCodCptoRP = ?"),
                                   {concepto});
    if (!st.next()) return std::nullopt;
    return numero(st, 0);
}

std::vector<Producto> LeerProductos(store::Database& db) {
    store::Statement st = db.query(QStringLiteral(
        "SELECT nCodProd, cDesProd, nImpUnit FROM \"PRODUCTO\" ORDER BY nCodProd"));
    std::vector<Producto> productos;
    while (st.next()) productos.push_back({int(st.toInt(0)), texto(st, 1), numero(st, 2)});
    return productos;
}

QString TextoProducto(int codigo, const QString& descripcion) {
    // Code 4 with "Té elaborado" gives "0004 - Té elaborado".
    return QStringLiteral("%1 - %2").arg(codigo, 4, 10, QLatin1Char('0')).arg(descripcion);
}

// ---------------------------------------------------------------- numbering

QString FormatoComprobante(qint64 nRet) {
    // The branch is zero-padded to 2 digits and the correlative to 6.
    return QStringLiteral("%1-%2")
        .arg(SucursalDe(nRet), 2, 10, QLatin1Char('0'))
        .arg(CorrelativoDe(nRet), 6, 10, QLatin1Char('0'));
}

int CorrelativoSiguiente(std::optional<int> ultimo) {
    // A branch with no UltRet row, or a negative last correlative, starts at 1.
    if (!ultimo || *ultimo < 0) return 1;
    return int(CorrelativoTras(*ultimo));
}

std::optional<int> UltimoCorrelativo(store::Database& db, double cuit, int dependencia,
                                     int sucursal) {
    store::Statement st = db.query(QStringLiteral("SELECT nCorrela FROM \"UltRet\" WHERE "
                                                  "nCuit = ? AND nCodDpcia = ? AND nSucursal = ?"),
                                   {cuit, dependencia, sucursal});
    if (!st.next()) return std::nullopt;
    // A row with a null correlative counts as 0, not as missing.
    return int(st.isNull(0) ? 0 : st.toInt(0));
}

int ProximoCorrelativo(store::Database& db, double cuit, int dependencia, int sucursal) {
    return CorrelativoSiguiente(UltimoCorrelativo(db, cuit, dependencia, sucursal));
}

std::optional<Ocupante> ExisteRetencion(store::Database& db, double cuit, int dependencia,
                                        qint64 nRet) {
    // There is no state filter here, so an annulled voucher still occupies its number.
    store::Statement st = db.query(QStringLiteral("SELECT FecRet FROM \"4613Reten\" WHERE "
                                                  "nCuit = ? AND nCodDpcia = ? AND nRet = ?"),
                                   {cuit, dependencia, nRet});
    if (!st.next()) return std::nullopt;
    return Ocupante{st.toDate(0)};
}

QString MensajeNumeroOcupado(const Ocupante& o) {
    // A date of 15 March 2004 shows as "03/2004".
    return QStringLiteral("Imposible agregar retención.\n\nCierre períodos anteriores (%1).")
        .arg(o.fecha.toString(QStringLiteral("MM/yyyy")));
}

// ---------------------------------------------------------------- the computation

Calculo CalculaRetencion(int concepto, double monto, double tasa,
                         const store::clsRound& redondeo) {
    Calculo c;
    // For kConceptoProduccionPrimaria the rate multiplies the amount directly; for every other
    // concept it is a percentage. Amount 1000 at rate 3 gives tax 30, or 3000 for that concept.
    c.impuesto = concepto == kConceptoProduccionPrimaria ? redondeo.Redondear(monto * tasa)
                                                         : redondeo.Redondear(monto * tasa / 100.0);
    // The additional is taken on the tax as shown, with two decimals.
    c.adicional = redondeo.Redondear(centavos(c.impuesto) * 0.1);
    // Tax 30 gives an additional of 3 and a total of 33.
    c.total = redondeo.Redondear(c.impuesto + c.adicional);
    return c;
}

// ---------------------------------------------------------------- the retained party

std::optional<Proveedor> DatosProveedor(store::Database& db, double cuit) {
    store::Statement st = db.query(
        QStringLiteral("SELECT cRazSoc, CNomCalle, nNroDom, cPisoDom, cDeptoDom, cBarrioDom "
                       "FROM \"4613Con\" WHERE cTipoCont = 'I' AND nCuit = ? "
                       "ORDER BY nCodDpcia"),
        {cuit});
    if (!st.next()) return std::nullopt;
    Proveedor p;
    p.razonSocial = texto(st, 0);
    p.domicilio = QStringList{texto(st, 1), st.isNull(2) ? QString() : QString::number(st.toInt(2)),
                              texto(st, 3), texto(st, 4), texto(st, 5)}
                      .join(QLatin1Char(' '));
    return p;
}

CuitRetenido VerificarCuitRetenido(const QString& digitos, double cuitAgente) {
    // An all-zero CUIT made only of digits is accepted before the check-digit test. A valid CUIT
    // equal to the agent's own CUIT is refused as self-retention.
    if (digitos.toLongLong() == 0 && store::SoloDigitos(digitos)) return CuitRetenido::Valido;
    if (!store::ValidaCuit(digitos)) return CuitRetenido::Invalido;
    if (digitos.toDouble() == cuitAgente) return CuitRetenido::Autorretencion;
    return CuitRetenido::Valido;
}

// ---------------------------------------------------------------- a voucher

bool HayPagos(const Retencion& r) {
    // Any nonzero cash or cheque amount counts as a payment, and that chooses form S.I. 2213.
    return r.pagoEfectivo != 0 || r.pagoCheque != 0;
}

QString OrdenPago(const QString& tipo, const QString& numero) {
    // A blank type becomes two spaces; otherwise its first two characters are used. The number is
    // zero-padded to 5 and cut to its first 5 characters: "OP" and "42" give "OP00042", and ""
    // with "00000" gives "  00000".
    const QString t = tipo.trimmed().isEmpty() ? QStringLiteral("  ") : tipo.trimmed().left(2);
    const QString n = numero.trimmed();
    return t + n.rightJustified(5, QLatin1Char('0'), true);
}

void PartirOrdenPago(const QString& orden, QString& tipo, QString& numero) {
    const QString prefijo = orden.left(2);
    // "OP00042" splits into "OP" and "00042". A prefix not in TiposOrdenPago, such as "  ", leaves
    // the type empty.
    tipo = TiposOrdenPago().contains(prefijo) ? prefijo : QString();
    numero = orden.mid(2).trimmed();
}

std::optional<Retencion> CargaRetencion(store::Database& db, double cuit, int dependencia,
                                        qint64 nRet) {
    // Only a voucher that is not annulled loads. Cheque texts are trimmed because blanks are
    // stored as a single " ".
    store::Statement st = db.query(
        QStringLiteral("SELECT nCuit3, cRazSoc, cDomicilio, FecRet, nCodConcepto, nValor, "
                       "nCantUnit, nImpuesto, nAdicional, nRecargo, nImpEvo, nImpCheq, nCheque, "
                       "FecChq, cBanco, cLocaBco, nCodProd, nOrdenPago, cCodComp "
                       "FROM \"4613Reten\" WHERE nCuit = ? AND nCodDpcia = ? AND nRet = ? AND ") +
            kNoAnulada,
        {cuit, dependencia, nRet});
    if (!st.next()) return std::nullopt;
    Retencion r;
    r.cuit = cuit;
    r.dependencia = dependencia;
    r.nRet = nRet;
    r.cuit3 = numero(st, 0);
    r.razonSocial = texto(st, 1);
    r.domicilio = texto(st, 2);
    r.fecha = st.toDate(3);
    r.concepto = int(st.isNull(4) ? 0 : st.toInt(4));
    r.valor = numero(st, 5);
    r.cantUnit = numero(st, 6);
    r.impuesto = numero(st, 7);
    r.adicional = numero(st, 8);
    r.recargo = numero(st, 9);
    r.pagoEfectivo = numero(st, 10);
    r.pagoCheque = numero(st, 11);
    r.cheque = texto(st, 12).trimmed();
    r.fechaCheque = st.toDate(13);
    r.banco = texto(st, 14).trimmed();
    r.localidadBanco = texto(st, 15).trimmed();
    r.producto = int(st.isNull(16) ? 0 : st.toInt(16));
    // A null or blank order leaves the type and number empty.
    if (!st.isNull(17) && !texto(st, 17).trimmed().isEmpty())
        PartirOrdenPago(texto(st, 17), r.tipoOrden, r.numeroOrden);
    r.estado = texto(st, 18);
    return r;
}

std::optional<Falta> ValidarTodo(const Entrada& e) {
    using store::Icono;
    auto falta = [](Campo c, const char* m, Icono i = Icono::Ninguno) {
        return std::optional<Falta>(Falta{c, QString::fromUtf8(m), i});
    };
    // A computed figure the forms cannot hold: the amount that gave it is the field to change.
    auto excede = [](const char* nombre, double valor) -> std::optional<Falta> {
        // A figure is refused if it is negative or above store::kImporteMaximo, compared in cents.
        // The message points at Monto.
        if (valor >= 0 && store::Centavos(valor) <= store::Centavos(store::kImporteMaximo))
            return std::nullopt;
        return Falta{Campo::Monto,
                     QStringLiteral("%1 inválido (%2): debe estar entre %3 y %4.")
                         .arg(QString::fromUtf8(nombre), store::FormatoImporte(valor),
                              store::FormatoImporte(0),
                              store::FormatoImporte(store::kImporteMaximo)),
                     Icono::Critico};
    };
    // Checks run in the window's field order, and only the first missing field is returned, with
    // the field the window should focus.
    if (e.razonSocial.trimmed().isEmpty())
        return falta(Campo::RazonSocial, "Ingrese Nombre o Razón Social del Proveedor");
    // No order: number "00000". An order: a number other than that (an empty number is none).
    const QString tipo = e.tipoOrden.trimmed();
    const QString numero = e.numeroOrden.trimmed();
    // "" with "00000" means no order, and "OP" with "00042" is an order. "OP" with "00000", or ""
    // with "00042", is incomplete.
    const bool sinOrden = tipo.isEmpty() && numero == QStringLiteral("00000");
    const bool conOrden = !tipo.isEmpty() && !numero.isEmpty() && numero.toInt() != 0;
    if (!sinOrden && !conOrden)
        return falta(Campo::TipoOrden, "Orden de Pago incompleta.", Icono::Critico);
    if (e.domicilio.trimmed().isEmpty())
        return falta(Campo::Domicilio, "Ingrese Domicilio del Proveedor");
    if (!e.fecha.isValid()) return falta(Campo::Fecha, "Ingrese Fecha de Retención");
    if (e.monto == 0) return falta(Campo::Monto, "Ingrese Monto");
    if (auto f = excede("Impuesto", e.impuesto)) return f;
    if (auto f = excede("Adicional 10%", e.adicional)) return f;
    if (auto f = excede("Total", e.total)) return f;
    // The cheque fields are checked only when a cheque amount was entered.
    if (e.pagoCheque == 0) return std::nullopt;
    if (e.cheque.trimmed().isEmpty()) return falta(Campo::Cheque, "Ingrese Nro. de Cheque");
    // The cheque date, a text here, is required only when cash and cheque are both positive; fewer
    // than 8 characters counts as missing.
    if (e.pagoEfectivo > 0 && e.pagoCheque > 0 && e.fechaCheque.size() < 8)
        return falta(Campo::FechaCheque, "Ingrese Fecha de Cheque");
    if (e.banco.trimmed().isEmpty()) return falta(Campo::Banco, "Ingrese Nombre del Banco");
    if (e.localidadBanco.trimmed().isEmpty()) return falta(Campo::Localidad, "Ingrese Localidad");
    return std::nullopt;
}

bool TotalesCoinciden(double totalRetencion, double totalPago) {
    // A zero payment total means no payment was recorded, and any retention total is accepted.
    // Otherwise the two totals must be equal to the cent.
    if (store::Centavos(totalPago) == 0) return true;
    return store::Centavos(totalPago) == store::Centavos(totalRetencion);
}

// ---------------------------------------------------------------- writes

namespace {

using Columnas = std::vector<std::pair<const char*, QVariant>>;

// The columns MemVarToBD writes, with the values it writes (the state aside).
Columnas ColumnasRetencion(const Retencion& r) {
    // The order of entries matters: MismosDatos compares the two lists position by position. Texts
    // are cut to the widths of their columns (30, 50, 10, 15).
    Columnas c;
    auto poner = [&c](const char* columna, const QVariant& valor) {
        c.emplace_back(columna, valor);
    };
    const bool conCheque = r.pagoCheque != 0;
    poner("nCuit3", r.cuit3);
    poner("cRazSoc", r.razonSocial.left(30));
    poner("cDomicilio", r.domicilio.left(50));
    poner("FecRet", r.fecha.isValid() ? QVariant(r.fecha) : QVariant());
    poner("nValor", centavos(r.valor));
    poner("nCantUnit", centavos(r.cantUnit));
    poner("nImpuesto", centavos(r.impuesto));
    poner("nAdicional", centavos(r.adicional));
    poner("nImpEvo", centavos(r.pagoEfectivo));
    poner("nImpCheq", centavos(r.pagoCheque));
    // Without a cheque payment nothing of the cheque is kept.
    poner("nCheque", textoOBlanco(conCheque ? r.cheque.left(10) : QString()));
    poner("FecChq", conCheque && r.fechaCheque.isValid() ? QVariant(r.fechaCheque) : QVariant());
    poner("cBanco", textoOBlanco(conCheque ? r.banco.left(10) : QString()));
    poner("cLocaBco", textoOBlanco(conCheque ? r.localidadBanco.left(15) : QString()));
    poner("nCodConcepto", r.concepto);
    // A product is stored only for kConceptoProduccionPrimaria; any other concept stores 0.
    poner("nCodProd", r.concepto == kConceptoProduccionPrimaria ? r.producto : 0);
    poner("nOrdenPago", OrdenPago(r.tipoOrden, r.numeroOrden));
    return c;
}

} // namespace

void MemVarToBD(store::EditableRow& fila, const Retencion& r) {
    for (const auto& [columna, valor] : ColumnasRetencion(r))
        fila.set(QString::fromLatin1(columna), valor);
    // Each write sets the state back to " ", so a modified voucher loses its printed mark until it
    // is printed again.
    fila.set(QStringLiteral("cCodComp"), QStringLiteral(" "));
}

bool MismosDatos(const Retencion& a, const Retencion& b) {
    // Values are compared as they would be stored, after cutting and rounding to cents. Inputs
    // that differ only in digits that are not kept count as the same. Null is checked separately
    // from value, and the state is not compared.
    const Columnas x = ColumnasRetencion(a), y = ColumnasRetencion(b);
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i].second != y[i].second || x[i].second.isNull() != y[i].second.isNull())
            return false;
    return true;
}

qint64 AgregarRetencion(store::Database& db, const Retencion& r, int sucursal, int correlativo) {
    const qint64 nRet = NumeroRetencion(sucursal, correlativo);
    const QString otro = QStringLiteral("El comprobante %1 ya fue dado de alta.")
                             .arg(FormatoComprobante(nRet));
    // Nothing is committed until the voucher and its UltRet counter are both written.
    store::Transaction t(db);
    // The number is taken here, under the write lock: what the window proposed may have gone to
    // another workstation since.
    if (ProximoCorrelativo(db, r.cuit, r.dependencia, sucursal) != correlativo ||
        ExisteRetencion(db, r.cuit, r.dependencia, nRet))
        throw store::DbError(store::err::ClaveDuplicada, otro);
    store::EditableRow fila(db, kTablaRetenciones,
                            {QStringLiteral("nCuit"), QStringLiteral("nCodDpcia"),
                             QStringLiteral("nRet")},
                            {r.cuit, r.dependencia, nRet});
    MemVarToBD(fila, r);
    fila.save();
    const int cambiadas = db.exec(QStringLiteral("UPDATE \"UltRet\" SET nCorrela = ? WHERE "
                                                 "nCuit = ? AND nCodDpcia = ? AND nSucursal = ?"),
                                  {correlativo, r.cuit, r.dependencia, sucursal});
    // No row was updated, so this is the branch's first voucher and its counter row is created.
    if (cambiadas == 0)
        db.exec(QStringLiteral("INSERT INTO \"UltRet\" (nCuit, nCodDpcia, nSucursal, nCorrela) "
                               "VALUES (?, ?, ?, ?)"),
                {r.cuit, r.dependencia, sucursal, correlativo});
    t.commit();
    return nRet;
}

RetencionActual::RetencionActual(store::Database& db, double cuit, int dependencia, qint64 nRet)
    : db_(db), cuit_(cuit), dependencia_(dependencia), nRet_(nRet) {
    // The row is read at construction; the constructor lets any read error through.
    Releer();
}

bool RetencionActual::existe() const {
    // False after a discard that failed to reread, or when no row has the key.
    return fila_ && fila_->exists();
}

void RetencionActual::Releer() {
    // The old row is destroyed before the new one is read.
    fila_.reset();
    fila_ = std::make_unique<store::EditableRow>(
        db_, kTablaRetenciones,
        QStringList{QStringLiteral("nCuit"), QStringLiteral("nCodDpcia"), QStringLiteral("nRet")},
        QVariantList{cuit_, dependencia_, nRet_});
}

void RetencionActual::Descartar() {
    try {
        Releer();
    } catch (const store::ErrorNumerado&) {
        // The file is still held by another workstation: the next save reads it first.
        fila_.reset();
    }
}

void RetencionActual::guardar(const std::function<void(store::EditableRow&)>& cambios) {
    if (!fila_) Releer();
    if (!existe())
        throw store::DbError(store::err::RegistroEliminado,
                             QStringLiteral("El registro fue eliminado por otro usuario."));
    // An annulled voucher cannot be changed or printed, whoever annulled it.
    if (fila_->value(QStringLiteral("cCodComp")).toString() == QStringLiteral("A"))
        throw store::DbError(store::err::RegistroEliminado,
                             QStringLiteral("El comprobante está anulado."));
    cambios(*fila_);
    fila_->save();
}

void RetencionActual::Modificar(const Retencion& r) {
    guardar([&](store::EditableRow& f) { MemVarToBD(f, r); });
}

void RetencionActual::Anular() {
    guardar([](store::EditableRow& f) { f.set(QStringLiteral("cCodComp"), QStringLiteral("A")); });
}

void RetencionActual::MarcarImpresa() {
    guardar([](store::EditableRow& f) {
        // The stored payment, never the fields on screen: the print chooses the form from it.
        const bool conPago = f.value(QStringLiteral("nImpEvo")).toDouble() != 0 ||
                             f.value(QStringLiteral("nImpCheq")).toDouble() != 0;
        // B marks a voucher printed with a payment, C one printed without.
        f.set(QStringLiteral("cCodComp"), conPago ? QStringLiteral("B") : QStringLiteral("C"));
    });
}

// ---------------------------------------------------------------- saves under the retry policy

namespace {

// Runs the save under the retry policy; the title of an unknown error names the step that failed.
bool ConPasos(const QString& caption, const QString& primerPaso,
              const std::function<void(store::Operacion&)>& guardar, int* error = nullptr) {
    // Each attempt resets the step name to primerPaso, so a step reached in a failed attempt does
    // not name the next one. ultimo keeps the last DbError number, and a success reports error 0.
    store::Operacion op{caption, primerPaso, store::Marcador::Titulo};
    int ultimo = 0;
    const store::Resultado r = store::ConReintentos(op, [&] {
        op.nombre = primerPaso;
        try {
            guardar(op);
        } catch (const store::DbError& e) {
            ultimo = e.number();
            throw;
        }
    });
    if (error) *error = r == store::Resultado::Hecho ? 0 : ultimo;
    return r == store::Resultado::Hecho;
}

} // namespace

Alta Agregar(store::Database& db, const Retencion& r, int sucursal, int correlativo,
             const QString& caption) {
    Alta alta;
    alta.hecho = ConPasos(
        caption, QStringLiteral("cmdAgregar"),
        [&](store::Operacion& op) {
            // A failure after this point is titled MemVarToBD rather than cmdAgregar.
            op.nombre = QStringLiteral("MemVarToBD");
            alta.nRet = AgregarRetencion(db, r, sucursal, correlativo);
        },
        &alta.error);
    // A failed add reports voucher number 0.
    if (!alta.hecho) alta.nRet = 0;
    return alta;
}

bool Modificar(RetencionActual& actual, const Retencion& r, const QString& caption) {
    const bool hecho = ConPasos(caption, QStringLiteral("MemVarToBD"),
                                [&](store::Operacion&) { actual.Modificar(r); });
    // A failed save leaves the row unsure, so it is discarded and the next save reads it again.
    // Anular and MarcarImpresa do the same.
    if (!hecho) actual.Descartar();
    return hecho;
}

bool Anular(RetencionActual& actual, const QString& caption) {
    const bool hecho =
        ConPasos(caption, QStringLiteral("cmdAnular"), [&](store::Operacion&) { actual.Anular(); });
    if (!hecho) actual.Descartar();
    return hecho;
}

bool MarcarImpresa(RetencionActual& actual, const QString& caption) {
    const bool hecho = ConPasos(caption, QStringLiteral("cmdImprimir"),
                                [&](store::Operacion&) { actual.MarcarImpresa(); });
    if (!hecho) actual.Descartar();
    return hecho;
}

} // namespace agent
