/*
 * Turns a Declaracion601 into the fixed-width texts of form 601 and prints it. The field helpers
 * throw Desborde when a value does not fit. The public wrappers turn that into an empty string,
 * and Imprimir601 turns it into Fallo601::Desborde. Imprimir601 checks the activity rows and
 * encodes the content. Then, in one isolated build, it stores the picture, rewrites the saved
 * query with the bar text and payment digits as parameters, and checks that the query yields rows;
 * the copies are emitted afterwards. It keeps r.paso on the current step so the window can choose
 * the message and retry policy.
 */
#include "direct/Formulario601.h"

#include "store/db/Aplicacion.h"
#include "store/db/Ayudas.h"
#include "store/print/Barras.h"
#include "store/db/Database.h"
#include "store/db/DbError.h"
#include "store/print/Informe.h"
#include "store/values/Redondeo.h"
#include "store/values/Windows1252.h"

namespace direct {

namespace {

// A value that does not fit its fixed-width field: the form's own "overflow".
struct Desborde {};

// Digits of a whole number, zero-padded to the field's width.
QString ceros(qint64 valor, int ancho) {
    // A negative value or one with too many digits throws instead of being cut, because a shorter
    // or longer field would shift every later one. Example: ceros(7, 2) gives "07", and ceros(123,
    // 2) throws.
    const QString s = QString::number(valor);
    if (valor < 0 || s.size() > ancho) throw Desborde{};
    return s.rightJustified(ancho, QLatin1Char('0'));
}

// An amount as written in the content and the payment code: value x 100, halves away from zero.
QString importe(double valor, int ancho) {
    // Example: 12.5 at width 11 gives "00000001250". A rate of 3.5 at width 4 gives "0350", while
    // 100 percent becomes 10000, which has five digits and throws.
    return ceros(store::Centavos(valor), ancho);
}

QString cuit11(double cuit) {
    return ceros(store::Escalado(cuit, 0), 11);
}

// Only a non-empty run of ASCII digits passes; a sign, a space or a decimal point makes the row
// count as uncoded.
bool esNumero(const QString& texto) {
    if (texto.isEmpty()) return false;
    for (QChar c : texto)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// The fields in order: 3+11+4+2+1+8+30 = 59 header characters, ten rows of 32 (320), then 112 of
// totals, 491 in all, which is the size reserved here.
QString contenido(const Declaracion601& d) {
    QString s;
    s.reserve(491);
    s += QStringLiteral("601");
    s += cuit11(d.cuit);
    s += ceros(d.ano, 4);
    s += ceros(d.mes, 2);
    s += d.original ? QLatin1Char('0') : QLatin1Char('1');
    // An invalid due date leaves eight spaces here, while the payment code writes eight zeros in
    // the same case.
    s += d.vencimiento.isValid()
             ? ceros(d.vencimiento.toString(QStringLiteral("yyyyMMdd")).toLongLong(), 8)
             : QString(8, QLatin1Char(' '));
    // One byte per character: what the code page cannot hold is already "?" here, so the
    // name takes exactly its 30 positions.
    s += store::DeWindows1252(store::AWindows1252(d.razonSocial))
             .leftJustified(30, QLatin1Char(' '), true);
    // All ten rows are written, coded or not, so the totals that follow stay at fixed offsets.
    for (const FilaActividad& f : d.filas) {
        const QString codigo = f.codigo.trimmed();
        if (!esNumero(codigo)) {
            // Six blanks for the code, and 26 zeros for amount (11), rate (4) and tax (11).
            s += QString(6, QLatin1Char(' ')) + QString(26, QLatin1Char('0'));
            continue;
        }
        if (codigo.size() > 6) throw Desborde{};
        // The code is padded with spaces, not zeros, unlike the numeric fields.
        s += codigo.rightJustified(6, QLatin1Char(' '));
        s += importe(f.monto, 11);
        s += importe(f.alicuota, 4);
        s += importe(f.impuesto, 11);
    }
    s += importe(d.baseFSP, 11);
    s += QString(44, QLatin1Char('0')); // gross income, additional, retentions, perceptions
    s += importe(d.pagoACuenta, 11);
    s += importe(d.fondo, 11);
    s += importe(d.saldoAnterior, 11);
    s += QString(11, QLatin1Char('0'));
    s += ceros(d.dependencia, 2);
    s += importe(d.total, 11);
    return s;
}

// 3+11+4+2+11+8+2 = 41 digits: form, CUIT, year, month, total, due date, dependency.
QString digitos(const Declaracion601& d) {
    return QStringLiteral("601") + cuit11(d.cuit) + ceros(d.ano, 4) + ceros(d.mes, 2) +
           importe(d.total, 11) +
           (d.vencimiento.isValid()
                ? ceros(d.vencimiento.toString(QStringLiteral("yyyyMMdd")).toLongLong(), 8)
                : QString(8, QLatin1Char('0'))) +
           ceros(d.dependencia, 2);
}

// Builds name='value' with each apostrophe doubled, so a value a'b becomes 'a''b' and cannot close
// the literal early.
QString formula(const QString& nombre, const QString& valor) {
    return nombre + QStringLiteral("='") + store::DuplicaApostrofes(valor) + QLatin1Char('\'');
}

// The query the template reads: the saved header joined with the coded activity rows, the
// taxpayer's address and the picture; the Code 128 text and its digits as constant columns.
const QString kSqlConsulta = QStringLiteral(
    "SELECT \"4613Bol\".nCuit, \"4613Bol\".nCodDpcia, \"4613Con\".cRazSoc, "
    "\"4613Bol\".nAnoDec, \"4613Bol\".nMesDec, \"4613Bol\".FecVenc, \"4613Bol\".nTipoDDJJ, "
    "\"4613Con\".cNomCalle, \"4613Con\".nNroDom, \"4613Con\".cPisoDom, \"4613Con\".cDeptoDom, "
    "\"4613Loca\".nCodPost, \"4613Loca\".cNomLoc, \"4613Loca\".cNomProv, "
    "\"4613Bol\".nCheque, \"4613Bol\".cBanco, \"4613Bol\".cLocaBco, \"4613Bol\".FecChq, "
    "\"4613Det\".nCodRubro, \"4613Rub\".cNomRubro, \"4613Det\".nMontoImp, "
    "\"4613Det\".nAlicuota, \"4613Det\".nImpuesto, \"PDF\".PDFCode, "
    "? AS BarCode, ? AS cCodigoPago "
    "FROM \"4613Bol\" "
    "INNER JOIN \"4613Det\" ON \"4613Det\".nCuit = \"4613Bol\".nCuit "
    "AND \"4613Det\".nCodDpcia = \"4613Bol\".nCodDpcia "
    "INNER JOIN \"4613Rub\" ON \"4613Rub\".nCodRubro = \"4613Det\".nCodRubro "
    "INNER JOIN \"4613Con\" ON \"4613Con\".nCuit = \"4613Bol\".nCuit "
    "AND \"4613Con\".nCodDpcia = \"4613Bol\".nCodDpcia "
    "INNER JOIN \"4613Loca\" ON \"4613Loca\".nCodLoc = \"4613Con\".nCodLoc "
    "INNER JOIN \"PDF\" ON \"PDF\".nCuit = \"4613Bol\".nCuit "
    "WHERE \"4613Bol\".nCuit = ? AND \"4613Det\".nCodRubro <> 0 "
    "AND \"4613Con\".cTipoCont = ? AND \"4613Con\".nCodDpcia = ? "
    "ORDER BY \"4613Det\".nRubro");

// The inner join counts coded rows only when a header row of the same CUIT and dependency exists.
bool tieneRubros(store::Database& db, const Declaracion601& d) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"4613Det\" INNER JOIN \"4613Bol\" "
                                    "ON \"4613Bol\".nCuit = \"4613Det\".nCuit "
                                    "AND \"4613Bol\".nCodDpcia = \"4613Det\".nCodDpcia "
                                    "WHERE \"4613Det\".nCuit = ? AND \"4613Det\".nCodDpcia = ? "
                                    "AND \"4613Det\".nCodRubro <> 0"),
                     {d.cuit, d.dependencia})
               .toLongLong() > 0;
}

} // namespace

QString ContenidoPDF601(const Declaracion601& d) {
    try {
        return contenido(d);
    } catch (const Desborde&) {
        return {};
    }
}

QString DigitosPago601(const Declaracion601& d) {
    try {
        return digitos(d);
    } catch (const Desborde&) {
        return {};
    }
}

// The index order is what the template reads; the bare '' entry keeps the later formulas at their
// positions.
QStringList Formulas601(const Declaracion601& d, bool segundaCopia) {
    using store::FormatoImporte;
    QString leyenda = d.leyendaSaldo.trimmed();
    // Only one trailing colon is dropped: "Saldo a favor de la V.K.R.:" becomes "Saldo a favor de
    // la V.K.R.".
    if (leyenda.endsWith(QLatin1Char(':'))) leyenda.chop(1);
    return {
        QStringLiteral("lblIngresos='0'"),
        QStringLiteral("lblAdicional='0'"),
        formula(QStringLiteral("txtSaldoAnterior"), FormatoImporte(d.saldoAnterior)),
        formula(QStringLiteral("txtPagoACuenta"), FormatoImporte(d.pagoACuenta)),
        QStringLiteral("lblRetenciones='0'"),
        QStringLiteral("lblPercepciones='0'"),
        formula(QStringLiteral("lblSaldo"), FormatoImporte(d.saldo)),
        formula(QStringLiteral("txtFSP"), FormatoImporte(d.baseFSP)),
        formula(QStringLiteral("lblFondoSP"), FormatoImporte(d.fondo)),
        formula(QStringLiteral("lblTotal"), FormatoImporte(d.total)),
        formula(QStringLiteral("Letras"), store::ImporteEnLetras(d.total)),
        QStringLiteral("''"),
        segundaCopia ? QStringLiteral("Destinatario='P/Contribuyente'")
                     : QStringLiteral("Destinatario='Para VKR'"),
        formula(QStringLiteral("aFavor"), leyenda),
        QStringLiteral("AporteSolidario='0'"),
    };
}

Resultado601 Imprimir601(const Declaracion601& d, int destino) {
    Resultado601 r;
    // Sets the failure and returns a copy of r, keeping whatever step r.paso holds at that moment.
    auto fallo = [&](Fallo601 f) {
        r.fallo = f;
        return r;
    };
    try {
        store::Database& db = store::BaseDatos();
        // Checked before the content is encoded, so a taxpayer without coded rows writes nothing.
        if (!tieneRubros(db, d)) return fallo(Fallo601::SinRubros);

        QString texto;
        try {
            texto = contenido(d);
        } catch (const Desborde&) {
            return fallo(Fallo601::Desborde);
        }
        if (!store::CodificarPDF(texto)) return fallo(Fallo601::SinCodigoPDF);

        const QString pago = DigitosPago601(d);
        const QString barras = store::Codigo128(pago);
        // An empty bar text does not stop the print; the flag lets the window warn about it.
        r.desbordePago = barras.isEmpty();

        store::PedidoInforme pedido;
        pedido.plantilla = kPlantilla601;
        pedido.consulta = kConsulta601;
        pedido.destino = destino == store::Impresora ? store::Impresora : store::VentanaPrevia;
        pedido.tituloVentana = kTituloVistaPrevia601;
        pedido.formulas = Formulas601(d, false);
        std::vector<store::PedidoInforme> pedidos{pedido};
        // Only the printer gets the second copy, which is identical except for its formulas.
        if (pedido.destino == store::Impresora) {
            pedidos.push_back(pedido);
            pedidos.back().formulas = Formulas601(d, true);
        }

        // One write transaction: what another workstation prints meanwhile waits for it, so
        // neither the picture nor the saved query can change under this form.
        std::vector<store::Documento> documentos;
        // Set before the build, so an error while starting the transaction or storing the picture
        // is reported as ImagenPDF.
        r.paso = Paso601::ImagenPDF;
        bool sinImagen = false;
        store::ResultadoInforme armado =
            store::ArmarInformesAislados(db, pedidos, [&] {
                if (!store::GuardarImagenPDF(db, d.cuit)) {
                    sinImagen = true;
                    return false;
                }
                r.paso = Paso601::BorrarConsulta;
                db.borrarQuery(kConsulta601);
                r.paso = Paso601::Consulta;
                // The parameters follow the ? marks of kSqlConsulta in order: bar text, payment
                // digits, CUIT, taxpayer type, dependency.
                db.crearQuery(kConsulta601, kSqlConsulta,
                              {barras, pago, d.cuit, QStringLiteral("D"), d.dependencia});
                // The joins drop the rows of a taxpayer without a known locality, or of
                // activities no longer in the activity table: an empty form must not go out.
                r.paso = Paso601::Lectura;
                const bool hayFilas =
                    db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1")
                                  .arg(store::Database::quoteId(kConsulta601)))
                        .toLongLong() > 0;
                r.paso = Paso601::Consulta; // what is left is the commit
                return hayFilas;
            }, documentos);
        r.paso = Paso601::Lectura;
        // A cancel from the callback is mapped, through sinImagen, to the check that declined.
        if (armado.numero == store::errinf::Cancelado)
            return fallo(sinImagen ? Fallo601::SinImagen : Fallo601::FaltanDatos);
        // Other engine results come back with fallo Ninguno and the error in informe.
        if (!armado.ok()) {
            r.informe = armado;
            return r;
        }

        // Rows already read: the output, and any preview waiting for the user, holds no lock.
        for (size_t i = 0; i < documentos.size(); ++i) {
            // Documents pair with requests by index. A failed copy stops the loop, and if only the
            // second copy failed, impreso is already true.
            const store::ResultadoInforme emitido = store::EmitirInforme(documentos[i], pedidos[i]);
            if (!emitido.ok()) {
                r.informe = emitido;
                break;
            }
            r.impreso = true;
        }
        return r;
    } catch (const store::ErrorNumerado&) {
        // r.paso still names the step that threw, and that step chooses the window's retry policy.
        r.fallo = Fallo601::BaseDeDatos;
        r.error = std::current_exception();
        return r;
    }
}

} // namespace direct
