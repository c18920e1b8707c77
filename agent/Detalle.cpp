/*
 * Builds and prints the monthly listing of one agent's retentions for one dependency.
 * PrepararListado checks the typed fields, the issued declaration and the page range, then counts
 * the month's retentions. ImprimirDetalle rewrites the saved query Q350 inside its layout callback
 * and outputs the copies, and AvisosDetalle turns the resulting state into messages. Q350 is one
 * of two queries: a UNION ALL of the two halves from seleccion (concept 22, then every other
 * concept), ordered by the raw voucher number, or, for a month without retentions, the nil listing
 * built from the agent's parameters rows. The sums and the count use the same joins and filter as
 * the listing halves.
 */
#include "agent/Detalle.h"

#include "store/core/Mensajes.h"
#include "store/db/Reintentos.h"
#include "store/values/Redondeo.h"
#include "store/values/Validacion.h"

namespace agent {

namespace {

// FROM and WHERE shared by the sums and the count. A retention qualifies only when its agent
// record has type 'D' and its concept has type 'R'. The placeholders bind, in order, to the CUIT,
// the dependency and the month bounds m.desde and m.hasta.
const QString kDesde = QStringLiteral(
    " FROM \"4613Reten\" r "
    "INNER JOIN \"4613Con\" c ON c.nCuit = r.nCuit AND c.nCodDpcia = r.nCodDpcia "
    "AND c.cTipoCont = 'D' "
    "INNER JOIN \"4613Conceptos\" k ON k.nCodCptoRP = r.nCodConcepto AND k.cTipoConcepto = 'R' "
    "WHERE r.nCuit = ? AND r.nCodDpcia = ? AND r.FecRet BETWEEN ? AND ? ");

// Marks an annulled voucher. Annulled rows stay in the count and in the listing, blanked there,
// but the sums leave them out.
const QString kAnulada = QStringLiteral("r.cCodComp = 'A'");

// A text column blanked on annulled rows.
QString blanco(const QString& expresion, const QString& alias, const QString& enAnulada = QStringLiteral("''")) {
    // blanco("r.nValor", "nValor", "NULL") yields CASE WHEN r.cCodComp = 'A' THEN NULL ELSE
    // r.nValor END AS nValor.
    return QStringLiteral("CASE WHEN ") + kAnulada + QStringLiteral(" THEN ") + enAnulada +
           QStringLiteral(" ELSE ") + expresion + QStringLiteral(" END AS ") + alias;
}

// One half of Q350: the retentions of concept 22 (with their product) or of any other concept.
QString seleccion(bool produccionPrimaria) {
    // "00-00000#": the branch and the six-digit correlative of a number below 10^8.
    const QString numero = QStringLiteral(
        "SUBSTR(CAST(100000000 + r.nRet AS TEXT), 2, 2) || '-' || "
        "SUBSTR(CAST(100000000 + r.nRet AS TEXT), 4, 6)");
    // Reads the stored date as year-month-day text. Characters 9-10, 6-7 and 1-4 give the day,
    // month and year of the dd/mm/yyyy shown.
    const QString fecha = QStringLiteral(
        "SUBSTR(CAST(r.FecRet AS TEXT), 9, 2) || '/' || SUBSTR(CAST(r.FecRet AS TEXT), 6, 2) || '/' || "
        "SUBSTR(CAST(r.FecRet AS TEXT), 1, 4)");
    // Only the concept-22 half joins PRODUCTO. A retention with no matching product still lists,
    // with nothing after the dash.
    const QString concepto = produccionPrimaria
                                 ? QStringLiteral("k.cNomConcepto || ' - ' || COALESCE(pr.cDesProd, '')")
                                 : QStringLiteral("k.cNomConcepto");
    // Adding 10^8 pads nRet to nine digits with a leading 1 that SUBSTR skips: nRet 1234567
    // becomes 101234567 and shows as 01-234567. The raw nRet is selected again as nOrden for the
    // final ORDER BY. Each half takes ten positional values: six constant columns (minPeriRet,
    // miFechaVenc and the four totals), then CUIT, dependency and the two month bounds.
    return QStringLiteral("SELECT r.nCuit AS nCuit, a.nPeriRet AS nPeriRet, "
                          "r.nCodDpcia AS nCodDpcia, ") +
           blanco(QStringLiteral("r.nCuit3"), QStringLiteral("nCuit3"), QStringLiteral("NULL")) +
           QStringLiteral(", ") + numero + QStringLiteral(" AS nRet, ") +
           blanco(QStringLiteral("r.cRazSoc"), QStringLiteral("BcRazSoc"),
                  store::Database::literal(kAnulado)) +
           QStringLiteral(", r.cDomicilio AS cDomicilio, ") +
           blanco(fecha, QStringLiteral("FecRet")) + QStringLiteral(", ") +
           blanco(QStringLiteral("r.nImpuesto"), QStringLiteral("nImpuesto"), QStringLiteral("0")) +
           QStringLiteral(", ") +
           blanco(QStringLiteral("r.nAdicional"), QStringLiteral("nAdicional"), QStringLiteral("0")) +
           QStringLiteral(", r.nRecargo AS nRecargo, r.nCodConcepto AS nCodConcepto, "
                          "r.FecPago AS FecPago, r.cCodComp AS cCodComp, ") +
           blanco(QStringLiteral("r.nValor"), QStringLiteral("nValor"), QStringLiteral("NULL")) +
           QStringLiteral(", ") +
           blanco(QStringLiteral("r.nCantUnit"), QStringLiteral("nCantUnit"), QStringLiteral("NULL")) +
           QStringLiteral(", c.CNomCalle AS Calle, c.cTipoCont AS cTipoCont, c.cRazSoc AS cRazSoc, "
                          "c.nCodCalle AS nCodCalle, c.nNroDom AS nNroDom, c.cPisoDom AS cPisoDom, "
                          "c.cDeptoDom AS cDeptoDom, c.cBarrioDom AS cBarrioDom, "
                          "c.nCodLoc AS nCodLoc, l.cNomLoc AS cNomLoc, l.cNomProv AS cNomProv, "
                          "l.nCodPost AS nCodPost, k.cTipoConcepto AS cTipoConcepto, "
                          "k.nCodCptoRP AS nCodCptoRP, ") +
           blanco(concepto, QStringLiteral("cNomConcepto")) +
           QStringLiteral(", k.nAlicuota AS nAlicuota, "
                          "(SELECT MAX(FecVencRet) FROM \"4613Pref\") AS FecVencRet, "
                          "? AS minPeriRet, ? AS miFechaVenc, "
                          "CASE WHEN r.cCodComp = 'B' THEN 'RI' ELSE '' END AS RI, "
                          "? AS TotalImpuestos, ? AS Adicional, ? AS Retenciones, ? AS Total, "
                          "r.nOrdenPago AS nOrdenPago, r.nRet AS nOrden "
                          "FROM \"4613Reten\" r "
                          "INNER JOIN \"4613Con\" c ON c.nCuit = r.nCuit "
                          "AND c.nCodDpcia = r.nCodDpcia AND c.cTipoCont = 'D' "
                          "INNER JOIN \"4613Conceptos\" k ON k.nCodCptoRP = r.nCodConcepto "
                          "AND k.cTipoConcepto = 'R' ") +
           (produccionPrimaria
                ? QStringLiteral("LEFT JOIN \"PRODUCTO\" pr ON pr.nCodProd = r.nCodProd ")
                : QString()) +
           QStringLiteral("LEFT JOIN \"4613ParAgen\" a ON a.nCuit = r.nCuit "
                          "AND a.nCodDpcia = r.nCodDpcia "
                          "LEFT JOIN \"4613Loca\" l ON l.nCodLoc = c.nCodLoc "
                          "WHERE r.nCuit = ? AND r.nCodDpcia = ? AND r.FecRet BETWEEN ? AND ? ") +
           (produccionPrimaria ? QStringLiteral("AND r.nCodConcepto = 22")
                               : QStringLiteral("AND r.nCodConcepto <> 22"));
}

// The nil listing: one row per parameters row of the agent, no retention.
const QString kSeleccionNula = QStringLiteral(
    "SELECT a.nCuit AS nCuit, a.nPeriRet AS nPeriRet, a.nCodDpcia AS nCodDpcia, "
    "NULL AS nCuit3, 0 AS nRet, '' AS BcRazSoc, '' AS cDomicilio, '' AS FecRet, "
    "0 AS nImpuesto, 0 AS nAdicional, 0 AS nRecargo, 0 AS nCodConcepto, '' AS FecPago, "
    "'' AS cCodComp, 0 AS nValor, 0 AS nCantUnit, c.CNomCalle AS Calle, "
    "c.cTipoCont AS cTipoCont, c.cRazSoc AS cRazSoc, c.nCodCalle AS nCodCalle, "
    "c.nNroDom AS nNroDom, c.cPisoDom AS cPisoDom, c.cDeptoDom AS cDeptoDom, "
    "c.cBarrioDom AS cBarrioDom, c.nCodLoc AS nCodLoc, l.cNomLoc AS cNomLoc, "
    "l.cNomProv AS cNomProv, l.nCodPost AS nCodPost, '' AS cTipoConcepto, "
    "'' AS nCodCptoRP, '---' AS cNomConcepto, 0 AS nAlicuota, "
    "(SELECT MAX(FecVencRet) FROM \"4613Pref\") AS FecVencRet, "
    "? AS minPeriRet, ? AS miFechaVenc, '' AS RI, "
    "? AS TotalImpuestos, ? AS Adicional, ? AS Retenciones, ? AS Total, "
    "'  00000' AS nOrdenPago "
    "FROM \"4613ParAgen\" a "
    "INNER JOIN \"4613Con\" c ON c.nCuit = a.nCuit AND c.nCodDpcia = a.nCodDpcia "
    "AND c.cTipoCont = 'D' "
    "LEFT JOIN \"4613Loca\" l ON l.nCodLoc = c.nCodLoc "
    "WHERE a.nCuit = ? AND a.nCodDpcia = ?");

} // namespace

bool DDJJEmitida(store::Database& db, double cuit, int ano, int mes) {
    // The period is coded as mes * 10000 + ano, so month 7 of year 2005 is looked up as 72005.
    // Only rows with nCodEstR above 0 count, and the dependency is not part of the filter.
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"4613ParAgen\" WHERE nCuit = ? "
                                    "AND nPeriRet = ? AND nCodEstR > 0"),
                     {cuit, mes * 10000 + ano})
               .toLongLong() > 0;
}

// Text that is not all digits falls back to page 1. A digit string too long for an int makes toInt
// return 0, and the later range checks reject a start below 1.
int PaginaInicial(const QString& desde) {
    const QString t = desde.trimmed();
    return store::SoloDigitos(t) ? t.toInt() : 1;
}

// Text that is not all digits falls back to kUltimaPagina. An overflowing digit string gives 0,
// which puts the end before any valid start.
int PaginaFinal(const QString& hasta) {
    const QString t = hasta.trimmed();
    return store::SoloDigitos(t) ? t.toInt() : kUltimaPagina;
}

std::optional<FallaCampo> ValidaDetalle(store::Database& db, const QString& cuit,
                                        const QString& ano, const QString& mes,
                                        const QDate& vencimiento) {
    // The checks stop at the first failure and run in this order: the typed agent and period, the
    // due date, and only then the database query for the issued declaration.
    if (auto f = ValidaAgentePeriodo(cuit, ano, mes)) return f;
    if (!vencimiento.isValid())
        return FallaCampo{CampoPeriodo::Vencimiento, QStringLiteral("Fecha Inválida.")};
    if (!DDJJEmitida(db, cuit.toDouble(), ano.toInt(), mes.toInt()))
        return FallaCampo{CampoPeriodo::Ninguno, kNoEmitioDDJJ};
    return std::nullopt;
}

SumasDetalle SumasDelDetalle(store::Database& db, const DatosDetalle& d) {
    const Mes m = Mes::de(d.ano, d.mes);
    SumasDetalle s;
    // An invalid year or month returns all zeros without querying.
    if (!m.valido()) return s;
    store::Statement st = db.query(
        QStringLiteral(
            "SELECT SUM(CASE WHEN r.cCodComp = 'A' THEN 0 ELSE COALESCE(r.nImpuesto, 0) END), "
            "SUM(CASE WHEN r.cCodComp = 'A' THEN 0 ELSE COALESCE(r.nAdicional, 0) END), "
            "SUM(CASE WHEN r.cCodComp = 'B' THEN COALESCE(r.nImpuesto, 0) + "
            "COALESCE(r.nAdicional, 0) ELSE 0 END)") +
            kDesde,
        {d.cuit, d.dependencia, m.desde, m.hasta});
    // Annulled rows add nothing to impuesto or adicional, and depositadas holds tax plus
    // additional of the 'B' rows. With no rows, SUM yields NULL, which is read as 0.
    if (st.next()) {
        s.impuesto = store::RedondeoBancos(st.isNull(0) ? 0 : st.toDouble(0));
        s.adicional = store::RedondeoBancos(st.isNull(1) ? 0 : st.toDouble(1));
        // Each sum is rounded on its own, so total() works on rounded parts: impuesto 100,
        // adicional 10 and depositadas 30 give 80.
        s.depositadas = store::RedondeoBancos(st.isNull(2) ? 0 : st.toDouble(2));
    }
    return s;
}

int RetencionesDelDetalle(store::Database& db, const DatosDetalle& d) {
    const Mes m = Mes::de(d.ano, d.mes);
    // An invalid month gives 0 without querying. Annulled vouchers are counted because they are
    // listed, blanked.
    if (!m.valido()) return 0;
    return int(db.scalar(QStringLiteral("SELECT COUNT(*)") + kDesde,
                         {d.cuit, d.dependencia, m.desde, m.hasta})
                   .toLongLong());
}

int GuardarConsultaDetalle(store::Database& db, const DatosDetalle& d) {
    const Mes m = Mes::de(d.ano, d.mes);
    // The count decides the query's shape before anything is written. Q350 is dropped if present
    // and recreated, so each call replaces the previous listing.
    const int filas = RetencionesDelDetalle(db, d);
    // An invalid due date goes out as an empty string.
    const QString vence =
        d.vencimiento.isValid() ? d.vencimiento.toString(QStringLiteral("dd/MM/yyyy")) : QString();
    if (db.existeQuery(kConsulta350)) db.borrarQuery(kConsulta350);
    if (filas == 0) {
        // As the full listing writes its totals, in the separators of the page's other amounts.
        const QString cero = store::FormatoImporte(0);
        db.crearQuery(kConsulta350, kSeleccionNula,
                      {m.desde, vence, cero, cero, cero, cero, d.cuit, d.dependencia});
        return 0;
    }
    const SumasDetalle s = SumasDelDetalle(db, d);
    QVariantList v;
    // The union's placeholders are positional, so the ten values are appended once per half. The
    // concept-22 half takes the first ten and the other half the next ten; the nil listing instead
    // takes eight.
    for (int mitad = 0; mitad < 2; ++mitad)
        v << m.desde << vence << store::FormatoImporte(s.impuesto)
          << store::FormatoImporte(s.adicional) << store::FormatoImporte(s.depositadas)
          << store::FormatoImporte(store::RedondeoBancos(s.total())) << d.cuit << d.dependencia
          << m.desde << m.hasta;
    // Listed by voucher number, whatever the concept. The order is the stored number, which each
    // half reads from the key in order: the two halves are merged as they are read, instead of
    // both being sorted in memory (a sort's temporary storage is kept in memory, so it would grow
    // with the month's retentions).
    db.crearQuery(kConsulta350,
                  seleccion(true) + QStringLiteral(" UNION ALL ") + seleccion(false) +
                      QStringLiteral(" ORDER BY nOrden"),
                  v);
    // The returned count includes annulled vouchers, matching RetencionesDelDetalle.
    return filas;
}

ResultadoDetalle ImprimirDetalle(store::Database& db, const DatosDetalle& d, int destino,
                                 const QString& caption) {
    ResultadoDetalle r;
    // A bad range returns before Q350 is rewritten or anything is laid out.
    if (d.paginaInicial < 1 || d.paginaFinal < d.paginaInicial) {
        r.estado = ResultadoDetalle::IntervaloInvalido;
        return r;
    }
    const bool impresora = destino == store::Impresora;
    std::vector<store::PedidoInforme> pedidos;
    store::PedidoInforme p;
    p.plantilla = kPlantilla612;
    p.consulta = kConsulta350;
    p.destino = impresora ? store::Impresora : store::VentanaPrevia;
    p.tituloVentana = kTituloVistaPrevia612;
    p.formulas = {kCopiaAgencia612};
    p.paginaInicial = d.paginaInicial;
    p.paginaFinal = d.paginaFinal;
    pedidos.push_back(p);
    // The printer gets a second request that differs only in its formula, so the agent's copy is
    // laid out from the same Q350.
    if (impresora) {
        p.formulas = {kCopiaAgente612};
        pedidos.push_back(p);
    }

    std::vector<store::Documento> documentos;
    int filas = 0;
    try {
        // The callback rewrites Q350 inside ArmarInformesAislados and always returns true. filas
        // is captured by reference so the nil case is known afterwards.
        r.informe = store::ArmarInformesAislados(db, pedidos, [&] {
            filas = GuardarConsultaDetalle(db, d);
            return true;
        }, documentos);
    } catch (const store::ErrorNumerado&) {
        r.estado = ResultadoDetalle::Abandonado;
        r.error = std::current_exception();
        r.operacion = {caption, QStringLiteral("ImprimirDetalle")};
        return r;
    }
    r.nulo = filas == 0;
    if (!r.informe.ok()) {
        r.estado = ResultadoDetalle::ErrorImpresion;
        return r;
    }
    // The page count is read from the first laid-out copy. With no documents it stays 0, and any
    // start page (at least 1) then yields SinPaginas.
    r.paginas = documentos.empty() ? 0 : documentos.front().cantidadPaginas();
    // Asking to start at page 5 of a 3-page listing returns SinPaginas with nothing emitted.
    if (d.paginaInicial > r.paginas) {
        r.estado = ResultadoDetalle::SinPaginas;
        return r;
    }
    // Both copies to files are written at the same time.
    for (store::ResultadoInforme& emitido : store::EmitirInformes(documentos, pedidos)) {
        // Each result replaces r.informe while the file names accumulate. The first failure ends
        // the loop, so r.informe then describes that failure.
        r.informe = std::move(emitido);
        r.archivos += r.informe.archivos;
        if (!r.informe.ok()) {
            r.estado = ResultadoDetalle::ErrorImpresion;
            return r;
        }
    }
    return r;
}

// Abandonado, Rechazado and Impreso produce no message here; they carry their error or failed
// field in the result instead.
std::vector<store::CajaMensaje> AvisosDetalle(const ResultadoDetalle& r, const QString& caption) {
    if (r.estado == ResultadoDetalle::IntervaloInvalido)
        return {{kTextoIntervalo, QStringLiteral("Error"), store::Icono::Critico}};
    if (r.estado == ResultadoDetalle::SinPaginas)
        return {{kTextoSinPaginas, caption, store::Icono::Informacion}};
    if (r.estado == ResultadoDetalle::ErrorImpresion)
        return {store::AvisoImpresion(r.informe, caption,
                                      QStringLiteral("Error de impresión en «Detalle de Retenciones».")) };
    return {};
}

PreparacionDetalle PrepararListado(store::Database& db, const PedidoDetalle& p,
                                   const QString& caption) {
    PreparacionDetalle r;
    ResultadoDetalle& res = r.resultado;
    // The operation is set before each read, so a caught error names the step that raised it:
    // ValidaDetalle first, then ImprimirDetalle for the count.
    r.operacion = {caption, QStringLiteral("ValidaDetalle")};
    try {
        res.falla = ValidaDetalle(db, p.cuit, p.ano, p.mes, p.vencimiento);
    } catch (const store::ErrorNumerado&) {
        res.estado = ResultadoDetalle::Abandonado;
        r.error = std::current_exception();
        return r;
    }
    if (res.falla) {
        res.estado = ResultadoDetalle::Rechazado;
        return r;
    }
    DatosDetalle& d = r.datos;
    // The typed strings are converted only after ValidaDetalle accepted them.
    d.cuit = p.cuit.toDouble();
    d.dependencia = p.dependencia;
    d.ano = p.ano.toInt();
    d.mes = p.mes.toInt();
    d.razonSocial = p.razonSocial;
    d.vencimiento = p.vencimiento;
    d.paginaInicial = PaginaInicial(p.desde);
    d.paginaFinal = PaginaFinal(p.hasta);
    // Unlike ImprimirDetalle, this check queues the range message directly in avisos.
    if (d.paginaInicial < 1 || d.paginaFinal < d.paginaInicial) {
        r.avisos.push_back({kTextoIntervalo, QStringLiteral("Error"), store::Icono::Critico});
        res.estado = ResultadoDetalle::IntervaloInvalido;
        return r;
    }
    r.operacion = {caption, QStringLiteral("ImprimirDetalle")};
    int filas = 0;
    try {
        filas = RetencionesDelDetalle(db, d);
    } catch (const store::ErrorNumerado&) {
        res.estado = ResultadoDetalle::Abandonado;
        r.error = std::current_exception();
        return r;
    }
    // A month without retentions only adds a notice. estado stays Impreso, so imprimir() is true
    // and the nil listing still prints.
    if (filas == 0)
        r.avisos.push_back({TextoSinRetenciones(d.razonSocial, p.mes, p.ano), caption,
                            store::Icono::Informacion});
    return r;
}

} // namespace agent
