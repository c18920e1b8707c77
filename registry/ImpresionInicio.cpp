/*
 * Prints form 651 for one direct taxpayer. GenerarCodigoPDF reads InicioActiv, 4613Con, the
 * activities, the taxes and the partners and writes them out as one fixed-width text. When a value
 * is too wide for its place, a Desborde exception carries the user-readable name of that value.
 * Imprimir651 builds that text and checks that it encodes. Then, inside
 * store::ArmarInformesAislados, it stores the PDF image, rebuilds three lookup tables, recreates
 * the report query and computes the formulas, and only afterwards emits the report. Numbered
 * database errors come back in Resultado651::error and the other failures come back as messages in
 * avisos.
 */
#include "registry/ImpresionInicio.h"

#include "registry/Contribuyentes.h"
#include "registry/InicioActividades.h"
#include "store/core/Mensajes.h"
#include "store/core/Servicios.h"
#include "store/db/Aplicacion.h"
#include "store/db/Ayudas.h"
#include "store/db/Reintentos.h"
#include "store/print/Barras.h"
#include "store/values/Redondeo.h"
#include "store/values/Windows1252.h"

#include <QCoreApplication>

#include <cmath>

namespace registry {

namespace {

const QString kError = QStringLiteral("Error");
// Lookup tables rebuilt before each print. The report query joins cbonForJuridica and
// cbonTipoDocum by Code.
const QString kTablaFormas = QStringLiteral("cbonForJuridica");
const QString kTablaDocumentos = QStringLiteral("cbonTipoDocum");
const QString kTablaIva = QStringLiteral("cbonTipoIVA");

// A value that does not fit its place in the content: which one, and why, as the user reads it
// ("Código de calle del domicilio real: 12345 no cabe en 4 dígitos.").
struct Desborde {
    QString motivo;
};

// A value counts as missing when it is null, blank text or numerically zero. Text is never checked
// as a number, so the string "0" counts as present, while the number 0.0 is missing.
bool Falta(const QVariant& v) {
    if (v.isNull()) return true;
    if (v.typeId() == QMetaType::QString) return v.toString().trimmed().isEmpty();
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && d == 0;
}

// Rounds to the nearest integer with halves away from zero. Text that is not a number raises
// Desborde naming the field.
qint64 Entero(const QVariant& v, const QString& campo) {
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok) throw Desborde{QStringLiteral("%1: «%2» no es un número.").arg(campo, v.toString())};
    return qint64(std::llround(d));
}

// The fixed-width content, one writer for every kind of field. `campo` names the value for the
// message when it does not fit.
class Contenido {
public:
    void literal(const QString& s) { s_ += s; }
    void texto(const QVariant& v, int ancho, const QString& campo) {
        // One byte per character: what the code page cannot hold is "?" already here.
        const QString t = Falta(v)
                              ? QString()
                              : store::DeWindows1252(store::AWindows1252(v.toString().trimmed()));
        // Length is measured after the code-page round trip, so a character that became "?" still
        // counts as one.
        if (t.size() > ancho)
            throw Desborde{QStringLiteral("%1: «%2» no cabe en %3 caracteres.")
                               .arg(campo, v.toString().trimmed())
                               .arg(ancho)};
        // Left-aligned and padded with spaces to exactly ancho characters. A missing value becomes
        // all spaces.
        s_ += t.leftJustified(ancho, QLatin1Char(' '));
    }
    void numero(const QVariant& v, int ancho, const QString& campo) {
        // A missing value writes zeros.
        numero(Falta(v) ? 0 : Entero(v, campo), ancho, campo);
    }
    void numero(qint64 n, int ancho, const QString& campo) {
        const QString t = QString::number(n);
        // Negatives are refused because the field holds only digits. For example, 123 in width 5
        // gives "00123", while 123456 in width 5 throws.
        if (n < 0 || t.size() > ancho)
            throw Desborde{
                QStringLiteral("%1: %2 no cabe en %3 dígitos.").arg(campo, t).arg(ancho)};
        s_ += t.rightJustified(ancho, QLatin1Char('0'));
    }
    void fecha(const QVariant& v) {
        // Takes the first ten characters as an ISO date and writes it as YYYYMMDD. A missing or
        // unparsable value writes eight zeros.
        const QDate d = Falta(v) ? QDate() : QDate::fromString(v.toString().left(10), Qt::ISODate);
        s_ += d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString(8, QLatin1Char('0'));
    }
    const QString& texto() const { return s_; }

private:
    QString s_;
};

QString CuitConGuiones(qint64 cuit) {
    // Zero or a negative number gives an empty text.
    if (cuit <= 0) return {};
    // Pads to 11 digits and splits them 2-8-1, so 12345678901 gives "12-34567890-1".
    const QString d = QString::number(cuit).rightJustified(11, QLatin1Char('0'));
    return d.left(2) + QLatin1Char('-') + d.mid(2, 8) + QLatin1Char('-') + d.right(1);
}

QString Formula(const QString& nombre, const QString& valor) {
    // The value passes through store::DuplicaApostrofes before it is wrapped in single quotes
    // after "name=".
    return nombre + QStringLiteral("='") + store::DuplicaApostrofes(valor) + QLatin1Char('\'');
}

} // namespace

std::optional<QString> GenerarCodigoPDF(store::Database& db, double cuit, int dependencia,
                                        QString* desborde) {
    const QVariantList clave{cuit, dependencia};
    // All joins are inner joins. Without a type-"D" 4613Con row, a known locality, or at least one
    // activity found in 4613Rub, the query returns nothing and no content is produced.
    store::Statement st = db.query(
        QStringLiteral(
            "SELECT i.nCuit, i.fInicioAct, c.cRazSoc, i.nTipoDocum, i.nDocum, i.nTipoIva, "
            "i.nCtaCte, c.nCodCalle, c.CNomCalle, c.cBarrioDom, c.nNroDom, c.cPisoDom, "
            "c.cDeptoDom, c.cEstPostal, c.cTel, c.nCodLoc, i.nCodCalleR, i.cNomCalleR, "
            "i.cBarrioDomR, i.nNroDomR, i.cPisoDomR, i.cDeptoDomR, i.cEstPostalR, i.cTelR, "
            "i.nCodLocR, i.nForJuridica, i.nQLocales, i.fContSocial, i.nAnoDura, i.cCierreEjer, "
            "i.fInscRegCom, i.cInscRegCom, i.nLocaRegCom, i.nQEmpl, i.LContab, i.cLugConta, "
            "i.nInscripcion, i.nCodDpcia, d.nCodRubro, d.nAlicuota "
            "FROM InicioActiv i "
            "INNER JOIN \"4613Con\" c ON c.nCuit = i.nCuit AND c.nCodDpcia = i.nCodDpcia "
            "AND c.cTipoCont = ? "
            "INNER JOIN \"4613Loca\" l ON l.nCodLoc = c.nCodLoc "
            "INNER JOIN \"4613Det\" d ON d.nCuit = i.nCuit AND d.nCodDpcia = i.nCodDpcia "
            "INNER JOIN \"4613Rub\" r ON r.nCodRubro = d.nCodRubro "
            "WHERE i.nCuit = ? AND i.nCodDpcia = ? ORDER BY d.nRubro"),
        {kTipoDirecto, cuit, dependencia});
    if (!st.next()) return std::nullopt;
    // Taxpayer columns are taken from the first row only. Each row repeats them, once per
    // activity.
    const QVariantList f = st.row();
    QVariantList rubros;
    do {
        // Columns 38 and 39, the activity code and rate, are collected in pairs, so rubros holds
        // two entries per activity.
        rubros << st.value(38) << st.value(39);
    } while (st.next());

    QList<int> impuestos;
    {
        store::Statement t =
            db.query(QStringLiteral("SELECT nImpuesto FROM ContribImpuesto WHERE nCuit = ? AND "
                                    "nCodDpcia = ? ORDER BY nImpuesto"),
                     clave);
        while (t.next())
            impuestos << int(t.toInt(0));
    }
    // A taxpayer with no registered tax gets no content at all.
    if (impuestos.isEmpty()) return std::nullopt;

    // A taxpayer without partners (a one-person business never has any) prints five empty slots.
    QList<QVariantList> socios;
    {
        store::Statement s =
            db.query(QStringLiteral("SELECT cAyNSoc, nCuitSoc, cFuncSoc, cDomiSoc FROM ContSocio "
                                    "WHERE nCuit = ? AND nCodDpcia = ? ORDER BY nSocio"),
                     clave);
        while (s.next())
            socios << s.row();
    }

    // Any Desborde raised while writing ends the attempt, and its text goes to *desborde when
    // given.
    try {
        const QString legal = QStringLiteral(" del domicilio legal");
        const QString real = QStringLiteral(" del domicilio real");
        // Both addresses have the same nine fields in the same column order, starting at index k:
        // 7 for the legal address and 16 for the real one.
        auto domicilio = [&](Contenido& c, int k, const QString& cual) {
            c.numero(f[k], 4, QStringLiteral("Código de calle") + cual);
            c.texto(f[k + 1], 22, QStringLiteral("Calle") + cual);
            c.texto(f[k + 2], 15, QStringLiteral("Barrio") + cual);
            c.numero(f[k + 3], 5, QStringLiteral("Número") + cual);
            c.texto(f[k + 4], 2, QStringLiteral("Piso") + cual);
            c.texto(f[k + 5], 3, QStringLiteral("Departamento") + cual);
            c.texto(f[k + 6], 6, QStringLiteral("Estafeta postal") + cual);
            c.texto(f[k + 7], 15, QStringLiteral("Teléfono") + cual);
            c.numero(f[k + 8], 5, QStringLiteral("Localidad") + cual);
        };
        Contenido c;
        c.literal(QStringLiteral("651"));
        c.numero(f[0], 11, QStringLiteral("C.U.I.T."));
        c.fecha(f[1]);
        c.texto(f[2], 30, QStringLiteral("Razón social"));
        c.numero(f[3], 1, QStringLiteral("Tipo de documento"));
        c.numero(f[4], 8, QStringLiteral("Número de documento"));
        c.numero(f[5], 1, QStringLiteral("Régimen ante el IVA"));
        c.numero(f[6], 7, QStringLiteral("Cuenta corriente"));
        domicilio(c, 7, legal);
        domicilio(c, 16, real);
        c.numero(f[25], 2, QStringLiteral("Forma jurídica"));
        c.numero(f[26], 3, QStringLiteral("Cantidad de locales"));
        c.fecha(f[27]);
        c.numero(f[28], 3, QStringLiteral("Duración del contrato social"));
        c.numero(f[29], 4, QStringLiteral("Cierre del ejercicio comercial"));
        c.fecha(f[30]);
        c.texto(f[31], 15, QStringLiteral("Número de inscripción en el Registro Público"));
        c.numero(f[32], 5, QStringLiteral("Localidad del Registro Público"));
        // More than 10 taxes is an overflow. Fewer are padded with 0 in the two-digit slots.
        if (impuestos.size() > 10)
            throw Desborde{
                QStringLiteral("Impuestos: %1 no caben en 10 lugares.").arg(impuestos.size())};
        for (int i = 0; i < 10; ++i)
            c.numero(i < impuestos.size() ? impuestos[i] : 0, 2, QStringLiteral("Impuesto"));
        c.numero(f[33], 4, QStringLiteral("Cantidad de empleados"));
        // The accounting flag is "1" when LContab holds any non-missing value, and "0" otherwise.
        c.literal(!Falta(f[34]) ? QStringLiteral("1") : QStringLiteral("0"));
        c.texto(f[35], 25, QStringLiteral("Lugar donde lleva la contabilidad"));
        // Two entries per activity, so 20 entries mean 10 activities and the message halves the
        // count.
        if (rubros.size() > 20)
            throw Desborde{
                QStringLiteral("Actividades: %1 no caben en 10 lugares.").arg(rubros.size() / 2)};
        for (int i = 0; i < 10; ++i) {
            if (2 * i < rubros.size()) {
                const QString actividad = QStringLiteral("Actividad %1").arg(i + 1);
                c.numero(rubros[2 * i], 6, actividad);
                // A missing rate writes 0. Any other rate goes through store::Centavos and must
                // fit six digits.
                c.numero(Falta(rubros[2 * i + 1]) ? 0
                                                  : store::Centavos(rubros[2 * i + 1].toDouble()),
                         6, QStringLiteral("Alícuota de la actividad %1").arg(i + 1));
            } else {
                // An unused activity slot is twelve zeros, the width of a code plus a rate.
                c.numero(0, 12, {});
            }
        }
        // Partners beyond kSocios overflow. Missing slots use four null values, which print as
        // spaces and zeros.
        if (socios.size() > kSocios)
            throw Desborde{QStringLiteral("Socios: %1 no caben en %2 lugares.")
                               .arg(socios.size())
                               .arg(kSocios)};
        for (int i = 0; i < kSocios; ++i) {
            const QVariantList s = i < socios.size() ? socios[i] : QVariantList{{}, {}, {}, {}};
            const QString socio = QStringLiteral("Socio %1, ").arg(i + 1);
            c.texto(s[0], 30, socio + QStringLiteral("apellido y nombre"));
            c.numero(s[1], 11, socio + QStringLiteral("C.U.I.T."));
            c.texto(s[2], 15, socio + QStringLiteral("función"));
            c.texto(s[3], 35, socio + QStringLiteral("domicilio"));
        }
        c.numero(f[36], 7, QStringLiteral("Número de inscripción"));
        c.numero(f[37], 2, QStringLiteral("Dependencia"));
        // The finished content. Imprimir651 still passes it through store::CodificarPDF before
        // printing.
        return c.texto();
    } catch (const Desborde& d) {
        if (desborde) *desborde = d.motivo;
        return std::nullopt;
    }
}

QStringList FormulasInicio(store::Database& db, double cuit, int dependencia) {
    // Returns 40 formulas at fixed positions, each starting as "''". Partners fill four groups at
    // offsets 0, 5, 10 and 15 plus their number minus one, tax descriptions fill 26 to 32, and the
    // Sí/No marks fill 33 to 39.
    QStringList formulas;
    for (int i = 0; i < 40; ++i)
        formulas << QStringLiteral("''");
    // Partner slots by their saved position.
    for (int i = 1; i <= kSocios; ++i) {
        // Every partner slot first gets an empty value, so a slot with no saved partner still
        // names its variable.
        formulas[i - 1] = Formula(QStringLiteral("cAyNSoc%1").arg(i), {});
        formulas[i + 4] = Formula(QStringLiteral("nDocSoc%1").arg(i), {});
        formulas[i + 9] = Formula(QStringLiteral("cFuncSoc%1").arg(i), {});
        formulas[i + 14] = Formula(QStringLiteral("cDomiSoc%1").arg(i), {});
    }
    {
        store::Statement s = db.query(
            QStringLiteral("SELECT nSocio, cAyNSoc, nCuitSoc, cFuncSoc, cDomiSoc FROM ContSocio "
                           "WHERE nCuit = ? AND nCodDpcia = ? ORDER BY nSocio"),
            {cuit, dependencia});
        while (s.next()) {
            const int i = int(s.toInt(0));
            // Partner numbers outside 1..kSocios have no slot and are skipped.
            if (i < 1 || i > kSocios) continue;
            formulas[i - 1] = Formula(QStringLiteral("cAyNSoc%1").arg(i), s.toText(1));
            formulas[i + 4] = Formula(QStringLiteral("nDocSoc%1").arg(i),
                                      CuitConGuiones(s.isNull(2) ? 0 : qint64(s.toDouble(2))));
            formulas[i + 9] = Formula(QStringLiteral("cFuncSoc%1").arg(i), s.toText(3));
            formulas[i + 14] = Formula(QStringLiteral("cDomiSoc%1").arg(i), s.toText(4));
        }
    }
    QSet<int> inscripto;
    {
        store::Statement t =
            db.query(QStringLiteral(
                         "SELECT nImpuesto FROM ContribImpuesto WHERE nCuit = ? AND nCodDpcia = ?"),
                     {cuit, dependencia});
        while (t.next())
            inscripto.insert(int(t.toInt(0)));
    }
    // The form has room for taxes 1 to 7.
    for (const ImpuestoDeLista& imp : LeerImpuestos(db)) {
        const int n = imp.codigo;
        if (n < 1 || n > 7) continue;
        // Tax n takes positions 25 + n and 32 + n: tax 1 goes to 26 and 33, tax 7 to 32 and 39.
        formulas[25 + n] = Formula(QStringLiteral("cDescImpuesto%1").arg(n), imp.descripcion);
        formulas[32 + n] =
            Formula(QStringLiteral("nImpuesto%1").arg(n),
                    inscripto.contains(n) ? QStringLiteral("Sí") : QStringLiteral("No"));
    }
    return formulas;
}

void ListaATabla(store::Database& db, const QString& nombre,
                 const QList<QPair<int, QString>>& items) {
    // Rebuilds the table from scratch in one transaction: it is dropped, created with Code as
    // primary key, then filled from items. A duplicate code would violate that key.
    store::Transaction t(db);
    db.borrarTabla(nombre);
    // The key unnamed: on a server a constraint's name is unique in the whole schema.
    db.exec(QStringLiteral("CREATE TABLE %1 (Code INTEGER PRIMARY KEY, "
                           "\"Desc\" VARCHAR(255))")
                .arg(store::Database::quoteId(nombre)));
    store::Statement ins =
        db.prepare(QStringLiteral("INSERT INTO %1 (Code, \"Desc\") VALUES (?, ?)")
                       .arg(store::Database::quoteId(nombre)));
    for (const auto& [code, text] : items) {
        // reset before each bind, so the one prepared statement is reused for every item.
        ins.reset();
        ins.bindInt(1, code).bindText(2, text).run();
    }
    t.commit();
}

void CrearConsultaInicio(store::Database& db, double cuit, int dependencia) {
    // The closing day and month, and the VAT regime's text, as the saved form has them.
    QString cierre, iva;
    {
        store::Statement st = db.query(
            QStringLiteral("SELECT cCierreEjer, nTipoIva FROM InicioActiv WHERE nCuit = ? AND "
                           "nCodDpcia = ?"),
            {cuit, dependencia});
        if (st.next()) {
            // When the closing value decodes, it prints as two two-digit numbers, so 5 and 3 give
            // "05/03". Otherwise cierre stays empty.
            if (const auto dm = DecodificarCierre(st.value(0)))
                cierre = QStringLiteral("%1/%2")
                             .arg(dm->first, 2, 10, QLatin1Char('0'))
                             .arg(dm->second, 2, 10, QLatin1Char('0'));
            const int tipo = int(st.toInt(1));
            // nTipoIva counts from 1 into RegimenesIva. An out-of-range type leaves iva empty.
            if (tipo >= 1 && tipo <= RegimenesIva().size()) iva = RegimenesIva()[tipo - 1].mid(4);
        }
    }
    // The stored query is replaced on every print because it binds this taxpayer's key and the
    // computed closing and VAT texts.
    if (db.existeQuery(kConsultaInicio)) db.borrarQuery(kConsultaInicio);
    // Real address, register locality and document type may be missing: the row still prints.
    db.crearQuery(
        kConsultaInicio,
        QStringLiteral(
            "SELECT i.nCuit, i.nCodDpcia, i.fInicioAct, c.cRazSoc, td.\"Desc\" AS cTipoDocum, "
            "i.nDocum, i.nCtaCte, i.nInscripcion, c.CNomCalle AS cNomCalle, c.cBarrioDom, "
            "c.nNroDom, c.cPisoDom, c.cDeptoDom, c.cEstPostal, c.cTel, c.nCodLoc, l.cNomLoc, "
            "l.nCodPost, l.cNomProv, i.cNomCalleR, i.cBarrioDomR, i.nNroDomR, i.cPisoDomR, "
            "i.cDeptoDomR, i.cEstPostalR, i.cTelR, i.nCodLocR, l1.cNomLoc AS cNomLocR, "
            "l1.nCodPost AS nCodPostR, l1.cNomProv AS cNomProvR, fj.\"Desc\" AS cForJuridica, "
            "i.nQLocales, i.fContSocial, i.nAnoDura, ? AS cCierreEjer, i.fInscRegCom, "
            "i.cInscRegCom, i.nLocaRegCom, i.nQEmpl, d.nCodRubro, r.cNomExtend, d.nAlicuota, "
            "i.LContab, i.cLugConta, p.PDFCode, COALESCE(l2.cNomLoc, ' ') AS LocaRegCom, "
            "? AS TipoIVA "
            "FROM InicioActiv i "
            "INNER JOIN \"4613Con\" c ON c.nCuit = i.nCuit AND c.nCodDpcia = i.nCodDpcia "
            "AND c.cTipoCont = ? "
            "INNER JOIN \"4613Loca\" l ON l.nCodLoc = c.nCodLoc "
            "INNER JOIN \"PDF\" p ON p.nCuit = i.nCuit "
            "INNER JOIN \"cbonForJuridica\" fj ON fj.Code = i.nForJuridica "
            "INNER JOIN \"4613Det\" d ON d.nCuit = i.nCuit AND d.nCodDpcia = i.nCodDpcia "
            "INNER JOIN \"4613Rub\" r ON r.nCodRubro = d.nCodRubro "
            "LEFT JOIN \"4613Loca\" l1 ON l1.nCodLoc = i.nCodLocR "
            "LEFT JOIN \"4613Loca\" l2 ON l2.nCodLoc = i.nLocaRegCom "
            "LEFT JOIN \"cbonTipoDocum\" td ON td.Code = i.nTipoDocum "
            "WHERE i.nCuit = ? AND i.nCodDpcia = ? ORDER BY d.nRubro"),
        {cierre, iva, kTipoDirecto, cuit, dependencia});
}

Resultado651 Imprimir651(double cuit, int dependencia, const QString& caption,
                                int destino) {
    Resultado651 res;
    res.operacion = {caption, QStringLiteral("Imprimir"), store::Marcador::Texto};
    store::Database& db = store::BaseDatos();

    std::optional<QString> contenido;
    QString desborde;
    try {
        // Only numbered errors are caught and handed back in res.error. Any other exception
        // propagates.
        contenido = GenerarCodigoPDF(db, cuit, dependencia, &desborde);
    } catch (const store::ErrorNumerado&) {
        res.error = std::current_exception();
        return res;
    }
    // Missing content, or content that CodificarPDF rejects, stops the print here before anything
    // is written.
    if (!contenido || !store::CodificarPDF(*contenido)) {
        // A value too long for its place is named, so that it can be corrected.
        QString texto = QStringLiteral("Imposible generar código PDF.");
        if (!desborde.isEmpty()) texto += QLatin1Char('\n') + desborde;
        res.avisos.push_back({texto, kError, store::Icono::Critico});
        return res;
    }

    store::PedidoInforme pedido;
    pedido.plantilla = kPlantillaInicio;
    pedido.consulta = kConsultaInicio;
    // Any destino other than store::Impresora means the preview window.
    pedido.destino = destino == store::Impresora ? store::Impresora : store::VentanaPrevia;
    pedido.tituloVentana = kTituloVistaPreviaInicio;
    pedido.maximizada = true;

    // The formulas are read inside the transaction too: the same moment of the same data.
    std::vector<store::PedidoInforme> pedidos{pedido};
    std::vector<store::Documento> documentos;
    store::ResultadoInforme armado;
    // Set inside the callback when the image cannot be saved. The callback then returns false and
    // nothing more is prepared.
    bool sinImagen = false;
    try {
        armado = store::ArmarInformesAislados(
            db, pedidos,
            [&] {
                try {
                    if (!store::GuardarImagenPDF(db, cuit)) {
                        sinImagen = true;
                        return false;
                    }
                } catch (const store::DbError& e) {
                    // Another workstation's lock is for Retry; anything else means no picture.
                    if (e.number() == store::err::RegistroBloqueado ||
                        e.number() == store::err::BloqueadoPorOtro)
                        throw;
                    sinImagen = true;
                    return false;
                }
                // Lookup tables, the query and the formulas are prepared inside the same callback
                // as the image, after the image is saved.
                ListaATabla(db, kTablaFormas, ItemsDeLista(FormasJuridicas()));
                ListaATabla(db, kTablaDocumentos, ItemsDeLista(TiposDocumento()));
                ListaATabla(db, kTablaIva, ItemsDeLista(RegimenesIva()));
                CrearConsultaInicio(db, cuit, dependencia);
                // The formulas are written into pedidos[0], the same vector passed in, so they
                // reach the request emitted below.
                pedidos[0].formulas = FormulasInicio(db, cuit, dependencia);
                return true;
            },
            documentos);
    } catch (const store::ErrorNumerado&) {
        res.error = std::current_exception();
        return res;
    }
    // Checked before armado, so a missing image gets its own message rather than the generic print
    // notice.
    if (sinImagen) {
        res.avisos.push_back({QStringLiteral("Imposible generar imagen PDF."), kError,
                              store::Icono::Critico});
        return res;
    }
    if (!armado.ok()) {
        res.avisos.push_back(store::AvisoImpresion(armado, caption));
        return res;
    }
    // Nothing is held any more: the preview may wait for the user as long as it likes.
    const store::ResultadoInforme emitido = store::EmitirInforme(documentos.at(0), pedidos[0]);
    if (!emitido.ok()) {
        res.avisos.push_back(store::AvisoImpresion(emitido, caption));
        return res;
    }
    // Only reached when assembly and emission both succeeded.
    res.impreso = true;
    return res;
}

} // namespace registry
