/*
 * Prints one retention voucher in one of two forms: SI2213 when the retention has payments, SI2214
 * otherwise. Both go through imprimir, which builds one print request per recipient (only the
 * first for the preview). Inside ArmarInformesAislados it then reads the voucher, builds the bar
 * code digits and, for SI2213, the fixed-width PDF content and its image, and saves the form's
 * query with these values as positional parameters. Fixed-width fields come from CifrasFijas,
 * ImporteFijo and texto, and a value that does not fit throws Desborde naming its field. Failures
 * are recorded as a Fallo, turned into messages after the layout, and the documents are emitted
 * one by one.
 */
#include "agent/ImpresionRetenciones.h"

#include "store/core/Mensajes.h"
#include "store/core/Servicios.h"
#include "store/db/Ayudas.h"
#include "store/db/Reintentos.h"
#include "store/print/Barras.h"
#include "store/values/Windows1252.h"

#include <QCoreApplication>

namespace agent {

namespace {

using store::Icono;

QString ceros(qint64 valor, int ancho, const QString& campo) {
    return CifrasFijas(valor, ancho, campo);
}

QString importe(double valor, int ancho, const QString& campo) {
    return ImporteFijo(valor, ancho, campo);
}

// A name as the code page writes it (one byte per character), cut or blank-padded to its width.
QString texto(const QString& valor, int ancho) {
    // Converting through Windows-1252 makes the width count characters as the code page writes
    // them. The true argument truncates longer text, so the result always has exactly ancho
    // characters.
    return store::DeWindows1252(store::AWindows1252(valor)).leftJustified(ancho, QLatin1Char(' '),
                                                                           true);
}

QString fecha(const QDate& f) {
    // An invalid date throws before its parts are used, since an invalid QDate reports year 0 and
    // would otherwise pad silently to zeros. A valid date always gives eight characters.
    if (!f.isValid()) throw Desborde{QStringLiteral("Fecha de Retención inválida.")};
    return f.toString(QStringLiteral("yyyyMMdd"));
}

const QString kCuitAgente = QStringLiteral("C.U.I.T. del agente");
const QString kFechaRetencion = QStringLiteral("Fecha de Retención");
const QString kComprobante = QStringLiteral("Comprobante");
const QString kDependencia = QStringLiteral("Dependencia");
const QString kTotal = QStringLiteral("Total");

QString formula(const QString& nombre, const QString& valor) {
    // Produces a report formula assignment, with the value placed between single quotes after
    // DuplicaApostrofes.
    return nombre + QStringLiteral("='") + store::DuplicaApostrofes(valor) + QLatin1Char('\'');
}

// The classic overflow number, for a value too large for its field.
constexpr int kDesbordamiento = 6;

// Rows of the voucher: the retention of the agent (with its parameters row), the agent's own
// record and the concept. The values the window computes are constant columns.
const QString kJoin = QStringLiteral(
    "FROM \"4613Reten\" r "
    "INNER JOIN \"4613ParAgen\" p ON p.nCuit = r.nCuit AND p.nCodDpcia = r.nCodDpcia "
    "INNER JOIN \"4613Con\" c ON c.nCuit = r.nCuit AND c.nCodDpcia = r.nCodDpcia "
    "INNER JOIN \"4613Conceptos\" k ON k.nCodCptoRP = r.nCodConcepto ");
// Binds CUIT, dependency and nRet. Annulled vouchers ('A') are left out, while a NULL cCodComp
// still counts as a live voucher.
const QString kWhere = QStringLiteral(
    "WHERE r.nCuit = ? AND r.nCodDpcia = ? AND r.nRet = ? AND c.cTipoCont = 'D' "
    "AND k.cTipoConcepto = 'R' AND (r.cCodComp IS NULL OR r.cCodComp <> 'A')");

// Takes eight values: B, Producto, BarCode, cCodigoPago and Total, then the three of kWhere. M
// adds tax, additional and surcharge, treating NULL as 0.
const QString kSqlSI2214 =
    QStringLiteral(
        "SELECT c.CNomCalle AS Calle, r.nCodDpcia AS nCodDpcia, r.FecRet AS A, ? AS B, "
        "c.cRazSoc AS C, p.nCuit AS D, r.nCuit3 AS E, c.CNomCalle AS cNomCalle, "
        "c.nNroDom AS nNroDom, c.cPisoDom AS cPisoDom, c.cDeptoDom AS cDeptoDom, "
        "c.cBarrioDom AS cBarrioDom, k.cNomConcepto AS F, r.nCantUnit AS G, r.cRazSoc AS H, "
        "r.cDomicilio AS I, r.nValor AS J, r.nImpuesto AS K, r.nAdicional AS L, "
        "r.nRecargo AS nRecargo, "
        "COALESCE(r.nAdicional, 0) + COALESCE(r.nImpuesto, 0) + COALESCE(r.nRecargo, 0) AS M, "
        "? AS Producto, r.nCodConcepto AS nCodConcepto, ? AS BarCode, r.nOrdenPago AS nOrdenPago, "
        "? AS cCodigoPago, ? AS Total ") +
    kJoin + kWhere;

// Takes ten values: BarCode, Total, nRet, Producto, FechaVenc, cCodigoPago and nTotal, then the
// three of kWhere. The inner join on "PDF" keeps the voucher only when the agent's CUIT has a row
// there.
const QString kSqlSI2213 =
    QStringLiteral(
        "SELECT c.CNomCalle AS Calle, p.nCodDpcia AS nCodDpcia, c.cRazSoc AS A, p.nCuit AS B, "
        "r.nCuit3 AS C, k.cNomConcepto AS D, r.nCantUnit AS E, r.cRazSoc AS F, "
        "c.nNroDom AS nNroDom, c.cPisoDom AS cPisoDom, c.cDeptoDom AS cDeptoDom, "
        "c.cBarrioDom AS cBarrioDom, c.CNomCalle AS cNomCalle, r.nCodConcepto AS nCodConcepto, "
        "r.cDomicilio AS G, r.nImpuesto AS H, r.nAdicional AS nAdicional, r.nRecargo AS J, "
        "r.nImpEvo AS L, r.nCheque AS M, r.nImpCheq AS N, r.cBanco AS S, r.FecChq AS P, "
        "r.cLocaBco AS Q, ? AS BarCode, ? AS Total, r.FecRet AS FecRet, ? AS nRet, "
        "r.nValor AS nValor, \"PDF\".PDFCode AS PDFCode, ? AS Producto, ? AS FechaVenc, "
        "r.nOrdenPago AS nOrdenPago, ? AS cCodigoPago, ? AS nTotal ") +
    kJoin + QStringLiteral("INNER JOIN \"PDF\" ON \"PDF\".nCuit = r.nCuit ") + kWhere;

// Records which step stopped the layout callback; Ninguno means it went through.
enum class Fallo { Ninguno, SinComprobante, Contenido, Codificar, Imagen };

store::CajaMensaje noExiste(const QString& caption) {
    return {QStringLiteral("No Existe el Comprobante o se encuentra anulado."), caption,
            Icono::Informacion};
}

} // namespace

namespace {

// A value that does not fit names its field, the value as the clerk knows it and the largest
// one the field holds.
[[noreturn]] void desborde(const QString& campo, const QString& valor, const QString& maximo) {
    // Width 4 with the value 12345 reports maximum 9999, in the wording of the campo given by the
    // caller.
    throw Desborde{QStringLiteral("Desbordamiento: %1 %2 no cabe en el formulario (máximo %3).")
                       .arg(campo, valor, maximo)};
}

// Gives the largest value that fits in ancho decimal digits, 10^ancho - 1: width 4 gives 9999 and
// width 11 gives 99999999999.
qint64 mayor(int ancho) {
    qint64 m = 1;
    for (int i = 0; i < ancho; ++i)
        m *= 10;
    return m - 1;
}

} // namespace

QString CifrasFijas(qint64 valor, int ancho, const QString& campo) {
    const QString s = QString::number(valor);
    // Negative values and values with more digits than the field throw. Otherwise the number is
    // left-padded with zeros, so 42 in width 4 becomes 0042.
    if (valor < 0 || s.size() > ancho)
        desborde(campo, QString::number(valor), QString::number(mayor(ancho)));
    return s.rightJustified(ancho, QLatin1Char('0'));
}

QString ImporteFijo(double importe, int ancho, const QString& campo) {
    const qint64 c = store::Centavos(importe);
    // The integer from store::Centavos is checked against the field's largest integer. The message
    // shows that maximum divided by 100, so width 11 reports 999999999.99.
    if (c < 0 || c > mayor(ancho))
        desborde(campo, store::FormatoImporte(importe),
                 store::FormatoImporte(double(mayor(ancho)) / 100));
    return QString::number(c).rightJustified(ancho, QLatin1Char('0'));
}

// Order matters: printing emits the copies in this order, and the preview uses only the first.
QStringList DestinatariosSI2213() {
    return {QStringLiteral("P/ Agente Retención"), QStringLiteral("P/ Contribuyente Retenido"),
            QStringLiteral("P/ V.K.R.")};
}

QStringList DestinatariosSI2214() {
    return {QStringLiteral("P/ Agente Retención"), QStringLiteral("P/ Contribuyente Retenido")};
}

std::optional<DatosComprobante> LeerComprobante(store::Database& db, double cuit,
                                                int dependencia, qint64 nRet) {
    // CargaRetencion supplies the amounts, and the second query adds the names through the same
    // joins and filter. An annulled voucher, or one without its agent record or concept, therefore
    // returns nullopt even when the retention loads.
    std::optional<Retencion> r = CargaRetencion(db, cuit, dependencia, nRet);
    if (!r) return std::nullopt;
    store::Statement st = db.query(
        QStringLiteral("SELECT c.cRazSoc, k.cNomConcepto, "
                       "(SELECT x.cDesProd FROM \"PRODUCTO\" x WHERE x.nCodProd = r.nCodProd) ") +
            kJoin + kWhere,
        {cuit, dependencia, nRet});
    if (!st.next()) return std::nullopt;
    DatosComprobante d;
    d.retencion = std::move(*r);
    d.razonSocialAgente = st.isNull(0) ? QString() : st.toText(0);
    d.nombreConcepto = st.isNull(1) ? QString() : st.toText(1);
    // A product code without a PRODUCTO row, or with a NULL description, leaves the description
    // empty.
    d.descripcionProducto = st.isNull(2) ? QString() : st.toText(2);
    return d;
}

QString TextoProductoDe(const DatosComprobante& d) {
    // Only the primary-production concept carries a product text; every other concept gets an
    // empty string.
    if (d.retencion.concepto != kConceptoProduccionPrimaria) return {};
    return TextoProducto(d.retencion.producto, d.descripcionProducto);
}

QString DigitosBarCode(const DatosComprobante& d, const store::clsRound& redondeo) {
    const Retencion& r = d.retencion;
    const QString vence = fecha(r.fecha.addDays(10)); // an empty date first: its own message
    // The digits are 3 + 11 + 4 + 2 + 11 + 8 + 6 + 2 = 47 characters: prefix, agent CUIT, year,
    // month, total, the due date ten days after the retention, correlative and dependency.
    return QStringLiteral("613") + ceros(store::Escalado(r.cuit, 0), 11, kCuitAgente) +
           ceros(r.fecha.year(), 4, kFechaRetencion) + ceros(r.fecha.month(), 2, kFechaRetencion) +
           importe(redondeo.Redondear(r.total()), 11, kTotal) + vence +
           ceros(CorrelativoDe(r.nRet), 6, kComprobante) + ceros(r.dependencia, 2, kDependencia);
}

QString BarCode(const DatosComprobante& d, const store::clsRound& redondeo) {
    return store::Codigo128(DigitosBarCode(d, redondeo));
}

QString GenerarCodigoPDFBoleta(const DatosComprobante& d, const store::clsRound& redondeo) {
    const Retencion& r = d.retencion;
    QString s;
    // The fixed offsets add up to the reserved 212 characters: 3 + 11 + 4 + 2 + 8 + 8 + 30 + 11 +
    // 30 + 50 + 3 + 6 + 11 + 11 + 11 + 11 + 2.
    s.reserve(212);
    const bool primaria = r.concepto == kConceptoProduccionPrimaria;
    s += QStringLiteral("613");
    s += ceros(store::Escalado(r.cuit, 0), 11, kCuitAgente);
    // The full date is formatted before year and month are appended, so an invalid date raises its
    // own message.
    const QString dia = fecha(r.fecha);
    s += ceros(r.fecha.year(), 4, kFechaRetencion);
    s += ceros(r.fecha.month(), 2, kFechaRetencion);
    s += dia;
    s += ceros(CorrelativoDe(r.nRet), 8, kComprobante);
    s += texto(d.razonSocialAgente, 30);
    // A party without CUIT keeps its eleven places: every later field stays where the agency
    // reads it.
    s += ceros(store::Escalado(r.cuit3, 0), 11, QStringLiteral("C.U.I.T. del retenido"));
    s += texto(r.razonSocial, 30);
    s += texto(r.domicilio, 50);
    s += ceros(r.concepto, 3, QStringLiteral("Concepto"));
    // For the primary-production concept, these two amounts are named per-ton amount and quantity
    // in any overflow message.
    s += importe(r.cantUnit, 6,
                 primaria ? QStringLiteral("Importe por Tn.") : QStringLiteral("Tasa %"));
    s += importe(r.valor, 11,
                 primaria ? QStringLiteral("Cantidad") : QStringLiteral("Monto imponible"));
    s += importe(r.impuesto, 11, QStringLiteral("Impuesto"));
    s += importe(r.adicional, 11, QStringLiteral("Adicional 10%"));
    // This total is tax plus additional only, rounded by redondeo, whereas the bar code uses
    // r.total().
    s += importe(redondeo.Redondear(r.impuesto + r.adicional), 11, kTotal);
    s += ceros(r.dependencia, 2, kDependencia);
    return s;
}

namespace {

ResultadoComprobante imprimir(store::Database& db, const PedidoComprobante& pedido,
                              const store::clsRound& redondeo, Formulario formulario) {
    ResultadoComprobante res;
    res.formulario = formulario;
    const bool pago = formulario == Formulario::SI2213;
    const bool impresora = pedido.destino == store::Impresora;

    std::vector<store::PedidoInforme> pedidos;
    const QStringList destinatarios = pago ? DestinatariosSI2213() : DestinatariosSI2214();
    for (const QString& destinatario : destinatarios) {
        store::PedidoInforme p;
        p.plantilla = pago ? kPlantillaSI2213 : kPlantillaSI2214;
        p.consulta = pago ? kConsultaSI2213 : kConsultaSI2214;
        p.destino = impresora ? store::Impresora : store::VentanaPrevia;
        p.tituloVentana = pago ? kTituloSI2213 : kTituloSI2214;
        p.formulas = {formula(QStringLiteral("Destinatario"), destinatario)};
        pedidos.push_back(p);
        if (!impresora) break; // the preview shows one copy
    }

    Fallo fallo = Fallo::Ninguno;
    bool sinBarras = false;
    QString desbordeBarras, desbordeContenido;
    // A caught error reports this name and the Titulo marker. op aliases res.operacion so the
    // callback can rename the step while it runs.
    res.operacion = {pedido.caption, QStringLiteral("Imprimir"), store::Marcador::Titulo};
    store::Operacion& op = res.operacion;
    try {
        // Each false return first records its Fallo, which the switch below turns into a message.
        res.informe = store::ArmarInformesAislados(db, pedidos, [&] {
            const std::optional<DatosComprobante> d =
                LeerComprobante(db, pedido.cuit, pedido.dependencia, pedido.nRet);
            if (!d) {
                fallo = Fallo::SinComprobante;
                return false;
            }
            QString digitos, barras;
            try {
                digitos = DigitosBarCode(*d, redondeo);
                barras = store::Codigo128(digitos);
            } catch (const Desborde& x) {
                sinBarras = true; // printed without the payment code, as the message says
                desbordeBarras = x.texto;
                // With the digits cleared, cCodigoPago goes out empty alongside the missing bar
                // code.
                digitos.clear();
            }
            const Retencion& ret = d->retencion;
            const double total = redondeo.Redondear(ret.total());
            if (pago) {
                QString contenido;
                try {
                    contenido = GenerarCodigoPDFBoleta(*d, redondeo);
                } catch (const Desborde& x) {
                    fallo = Fallo::Contenido;
                    desbordeContenido = x.texto;
                    return false;
                }
                if (!store::CodificarPDF(contenido)) {
                    fallo = Fallo::Codificar;
                    return false;
                }
                // The name is ImagenPDF only around the image step, so a database error there is
                // reported under that operation. The name is restored before the query is saved.
                op.nombre = QStringLiteral("ImagenPDF");
                if (!store::GuardarImagenPDF(db, ret.cuit)) {
                    fallo = Fallo::Imagen;
                    return false;
                }
                op.nombre = QStringLiteral("Imprimir");
                db.crearQuery(kConsultaSI2213, kSqlSI2213,
                              {barras, store::ImporteEnLetras(total), FormatoComprobante(ret.nRet),
                               TextoProductoDe(*d), ret.fecha.addDays(10), digitos, total,
                               pedido.cuit, pedido.dependencia, pedido.nRet});
            } else {
                // SI2214 adds recargo to total() before rounding the amount in words, while SI2213
                // uses the rounded total() alone.
                db.crearQuery(kConsultaSI2214, kSqlSI2214,
                              {FormatoComprobante(ret.nRet), TextoProductoDe(*d), barras, digitos,
                               store::ImporteEnLetras(redondeo.Redondear(
                                   ret.total() + ret.recargo)),
                               pedido.cuit, pedido.dependencia, pedido.nRet});
            }
            return true;
        }, res.documentos);
    } catch (const store::ErrorNumerado&) {
        res.error = std::current_exception();
        return res;
    }
    // The bar code notice is queued first and kept even when a later failure adds its own message.
    if (sinBarras)
        res.avisos.push_back(
            {QStringLiteral("Error No. %1\n%2\n«BarCode»").arg(kDesbordamiento).arg(desbordeBarras),
             QString()});
    switch (fallo) {
    case Fallo::Ninguno: break;
    case Fallo::SinComprobante:
        res.avisos.push_back(noExiste(pedido.caption));
        return res;
    case Fallo::Contenido:
        res.avisos.push_back({QStringLiteral("Error %1\n%2\n=> GenerarCodigoPDFBoleta")
                                  .arg(kDesbordamiento)
                                  .arg(desbordeContenido),
                              QString()});
        return res;
    case Fallo::Codificar:
        res.avisos.push_back({QStringLiteral("No se pudo generar Código PDF."),
                              QStringLiteral("Atención"), Icono::Critico});
        return res;
    case Fallo::Imagen:
        res.avisos.push_back({QStringLiteral("No se pudo generar Imagen."),
                              QStringLiteral("Atención"), Icono::Critico});
        return res;
    }
    if (!res.informe.ok()) {
        res.avisos.push_back(store::AvisoImpresion(res.informe, pedido.caption));
        return res;
    }
    // Out of the transaction: the preview may wait for the user as long as it likes.
    for (size_t i = 0; i < res.documentos.size(); ++i) {
        // Document i is emitted with request i. copias counts only the copies that went out, so
        // after a failure it tells how many printed before it.
        res.informe = store::EmitirInforme(res.documentos[i], pedidos[i]);
        if (!res.informe.ok()) {
            res.avisos.push_back(store::AvisoImpresion(res.informe, pedido.caption));
            return res;
        }
        ++res.copias;
    }
    res.impreso = true;
    return res;
}

} // namespace

ResultadoComprobante ImpresionSI2213(store::Database& db, const PedidoComprobante& pedido,
                                     const store::clsRound& redondeo) {
    return imprimir(db, pedido, redondeo, Formulario::SI2213);
}

ResultadoComprobante ImpresionSI2214(store::Database& db, const PedidoComprobante& pedido,
                                     const store::clsRound& redondeo) {
    return imprimir(db, pedido, redondeo, Formulario::SI2214);
}

ResultadoComprobante ImpresionComprobante(store::Database& db, const PedidoComprobante& pedido,
                                          const store::clsRound& redondeo) {
    std::optional<Retencion> r;
    try {
        // The retention is read here only to choose the form; imprimir reads it again inside its
        // layout step. A database error at this point reports operation Imprimir without the
        // Titulo marker.
        r = CargaRetencion(db, pedido.cuit, pedido.dependencia, pedido.nRet);
    } catch (const store::ErrorNumerado&) {
        ResultadoComprobante res;
        res.error = std::current_exception();
        res.operacion = {pedido.caption, QStringLiteral("Imprimir")};
        return res;
    }
    if (!r) {
        ResultadoComprobante res;
        res.avisos.push_back(noExiste(pedido.caption));
        return res;
    }
    // A retention with payments gets SI2213 and its three copies; any other gets SI2214 and two.
    return HayPagos(*r) ? ImpresionSI2213(db, pedido, redondeo)
                        : ImpresionSI2214(db, pedido, redondeo);
}

} // namespace agent
