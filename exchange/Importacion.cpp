/*
 * Imports retention and perception files of fixed-width lines into the register tables.
 * CargarArchivos picks each file's kind by its name, and ImportarArchivo loads the reference data
 * once and calls leerArchivo. leerArchivo validates each line with Validador, logs rejected lines
 * to Resultados.log, and stages accepted rows in "4613Reten1" or "4613Percep1" through batched
 * multi-row INSERTs. What follows depends on the kind and the rounding mode: mode 1 retentions go
 * to the register inside one transaction, guarded by checks of each branch's numbers against
 * UltRet; mode 2 retentions are merged with existing rows by fusionar; perceptions are copied over
 * whole by insertar. The loaded references, the per-file groups of seen numbers and the open log
 * file are state these steps share within one Importacion.
 */
#include "exchange/Importacion.h"

#include "agent/Retenciones.h"

#include "store/core/Archivos.h"
#include "store/values/Validacion.h"
#include "store/values/Windows1252.h"

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace exchange {

namespace {

// Register tables and their staging copies. Each staging table is recreated empty, with the
// register's columns, for every file.
const QString kReten = QStringLiteral("4613Reten");
const QString kReten1 = QStringLiteral("4613Reten1");
const QString kPercep = QStringLiteral("4613Percep");
const QString kPercep1 = QStringLiteral("4613Percep1");
const QString kBlanco = QStringLiteral(" ");

// The table names start with a digit, so every one goes through the database's own quoting.
QString Q(const QString& nombre) { return store::Database::quoteId(nombre); }

// Field `pos` (1-based) of `ancho` bytes; the line is long enough (checked by the caller).
inline const char* Campo(const QByteArray& l, int pos) { return l.constData() + pos - 1; }

// An unsigned digit string of exactly `n` bytes.
bool Numero(const char* p, int n, qint64& v) {
    // Only digits are accepted, with no sign or space, so "  12" fails. With n at most 12 here, v
    // stays far inside qint64.
    v = 0;
    for (int i = 0; i < n; ++i) {
        const char c = p[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    return true;
}
bool EsNumero(const char* p, int n) {
    qint64 v;
    return Numero(p, n, v);
}
// A field that is not all digits, blanks included, reads as 0. This is how a blank dependency or
// product comes out of LeerRetencion.
qint64 NumeroO0(const char* p, int n) {
    qint64 v;
    return Numero(p, n, v) ? v : 0;
}

bool EnBlanco(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ') return false;
    return true;
}

// Control bytes cannot be stored as text: a NUL would cut the name short in every report.
bool TextoLimpio(const char* p, int n) {
    // Bytes 0x80 and above pass, since they are Windows-1252 characters.
    for (int i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// ddmmyyyy: day 1-31, month 1-12, year above 1900, an existing date.
QDate LeerFecha(const char* p) {
    // For "31022001" every range check passes, but QDate(2001, 2, 31) is invalid, which the
    // validator reports as a bad date.
    qint64 d, m, a;
    if (!Numero(p, 2, d) || !Numero(p + 2, 2, m) || !Numero(p + 4, 4, a)) return {};
    if (d < 1 || d > 31 || m < 1 || m > 12 || a <= 1900) return {};
    return QDate(int(a), int(m), int(d));  // invalid when the day does not exist
}

QString Texto(const char* p, int n) { return store::DeWindows1252(QByteArray(p, n)); }

// Only spaces are trimmed; an all-blank field gives empty text.
QString Recortado(const char* p, int n) {
    while (n > 0 && *p == ' ') ++p, --n;
    while (n > 0 && p[n - 1] == ' ') --n;
    return Texto(p, n);
}

// The cut is made on the Windows-1252 bytes, so the result never exceeds the field it is copied
// into. A shorter value leaves the rest of a blank field as spaces.
QByteArray Acotado(const QString& texto, int ancho) {
    QByteArray b = store::AWindows1252(texto);
    if (b.size() > ancho) b.truncate(ancho);
    return b;
}

// The log key: bytes of the line as text, control bytes shown as "?".
QString Clave(const QByteArray& l, int pos, int n) {
    // A line shorter than the start gives empty text, and mid cuts n to what remains, so a
    // truncated line still yields a key.
    if (pos > l.size()) return {};
    QByteArray b = l.mid(pos - 1, n);
    for (char& c : b)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return store::DeWindows1252(b);
}

QString Guiones() { return QString(80, QLatin1Char('-')); }

// Reads a file as a stream of lines ended by LF (a CR before it is dropped); a line longer than
// kMax is cut to kMax + 1 bytes, which no layout accepts, so memory stays bounded.
class LectorLineas {
public:
    static constexpr qsizetype kMax = 4096;
    // 64 KiB read buffer; ini_ and fin_ mark the part not yet consumed.
    explicit LectorLineas(QFile& f) : f_(f), buf_(1 << 16, Qt::Uninitialized) {}

    bool siguiente(QByteArray& linea) {
        // resize(0) keeps the capacity the caller reserved, so lines do not reallocate.
        linea.resize(0);
        bool algo = false, larga = false;
        for (;;) {
            // At end of file a last line without LF is still returned; when nothing at all was
            // read, the stream ends.
            if (ini_ == fin_ && !llenar()) {
                if (!algo) return false;
                // A cut line keeps its kMax + 1 bytes, so it stays longer than any layout.
                if (!larga && linea.endsWith('\r')) linea.chop(1);
                return true;  // the last line, without its end
            }
            algo = true;
            const char* p = buf_.constData() + ini_;
            const auto* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(fin_ - ini_)));
            const qsizetype n = nl ? nl - p : fin_ - ini_;
            // Room left before the kMax + 1 cap. Past it the rest of the line is consumed but not
            // kept.
            const qsizetype cabe = std::max<qsizetype>(0, kMax + 1 - linea.size());
            if (n > cabe) larga = true;
            linea.append(p, std::min(n, cabe));
            // bytes_ counts everything consumed, skipped bytes and the LF included, so it can be
            // set against the file's size for progress.
            bytes_ += n + (nl ? 1 : 0);
            ini_ += n + (nl ? 1 : 0);
            if (nl) {
                if (!larga && linea.endsWith('\r')) linea.chop(1);
                return true;
            }
        }
    }
    qint64 bytes() const { return bytes_; }

private:
    bool llenar() {
        // A read error throws FileError 57; zero bytes read means end of file.
        const qint64 n = f_.read(buf_.data(), buf_.size());
        if (n < 0) throw store::FileError(57, QStringLiteral("Error de E/S del dispositivo (%1)")
                                                  .arg(f_.fileName()));
        ini_ = 0;
        fin_ = n;
        return n > 0;
    }
    QFile& f_;
    QByteArray buf_;
    qsizetype ini_ = 0, fin_ = 0;
    qint64 bytes_ = 0;
};

}  // namespace

TipoArchivo TipoDeArchivo(const QString& ruta) {
    // Only the first three letters of the file name decide, in any case: "retenc.txt" and
    // "RET01.TXT" are both retentions. Any other name gives Ninguno, and CargarArchivos skips that
    // file.
    const QString tres = QFileInfo(ruta).fileName().left(3).toUpper();
    if (tres == QLatin1String("RET")) return TipoArchivo::Retenciones;
    if (tres == QLatin1String("PER")) return TipoArchivo::Percepciones;
    return TipoArchivo::Ninguno;
}

QString TextoCodigo(int codigo) {
    // A code not listed, such as 3, gives empty text.
    switch (codigo) {
    case 1: return QStringLiteral("C.U.I.T. del Agente inválido.");
    case 2: return QStringLiteral("El contribuyente no está dado de alta.");
    case 4: return QStringLiteral("C.U.I.T. del cliente inválido.");
    case 5: return QStringLiteral("Razón Social del Agente en blanco.");
    case 6: return QStringLiteral("Domicilio del Agente en blanco.");
    case 7: return QStringLiteral("Fecha posterior a la actual.");
    case 8: return QStringLiteral("Código de concepto inexistente.");
    case 9: return QStringLiteral("Agente de retención no se puede autoretener.");
    case 10: return QStringLiteral("Comprobante inválido.");
    case 11: return QStringLiteral("Agente de percepción no se puede autopercibir.");
    case 12: return QStringLiteral("Documento del cliente inválido.");
    case 13: return QStringLiteral("Fecha inválida.");
    case 14: return QStringLiteral("Entrada de longitud inválida.");
    case 15: return QStringLiteral("Alicuota no coincide con el cálculo de los montos informados.");
    case 16: return QStringLiteral("Valor de Alicuota inválido.");
    case 17: return QStringLiteral("Correlativo de la retención inválido.");
    case 18: return QStringLiteral("Correlativo Inicial de la retención inválido.");
    case 19: return QStringLiteral("Código de producto erróneo.");
    case 20: return QStringLiteral("Importe por tonelada erróneo.");
    case 22: return QStringLiteral("Desconocido.");
    default: return {};
    }
}

QString RutaResultados(const QString& carpetaPrograma) {
    return store::RutaEn(carpetaPrograma, QStringLiteral("Resultados.log"));
}

// Every lookup the validator needs, keyed by integers. Agents and registered subjects use cuit x
// 100 + dependency, so CUIT 20123456789 with dependency 5 becomes 2012345678905.
Referencias CargarReferencias(store::Database& db) {
    Referencias r;
    store::Statement st = db.query(QStringLiteral(
        "SELECT nCuit, nCodDpcia, cTipoCont, cRazSoc, CNomCalle, nNroDom, cPisoDom, cDeptoDom, "
        "cBarrioDom FROM \"4613Con\" ORDER BY nCuit, nCodDpcia"));
    while (st.next()) {
        const qint64 cuit = qint64(std::llround(st.toDouble(0)));
        const qint64 dep = st.toInt(1);
        // Values that would not fit the x 100 key, such as a dependency of 100, are skipped so
        // they cannot collide with other keys.
        if (cuit < 0 || cuit > 99999999999LL || dep < 0 || dep > 99) continue;
        const QString tipo = st.toText(2).trimmed().toUpper();
        // 'D' rows are agents. 'I' rows are registered subjects whose name and address can fill
        // blanks in lines.
        if (tipo == QLatin1String("D")) {
            r.agentes.insert(cuit * 100 + dep);
            r.cuitsAgentes.insert(cuit);
        } else if (tipo == QLatin1String("I")) {
            r.cuitsRegistrados.insert(cuit);
            QStringList partes;
            // The non-empty values of columns 4 to 8 are joined with single spaces into the
            // address.
            for (int c = 4; c <= 8; ++c) {
                const QString s = st.isNull(c) ? QString() : st.value(c).toString().trimmed();
                if (!s.isEmpty()) partes << s;
            }
            const QString razon = st.toText(3).trimmed();
            // Stored already converted and cut to the line's 30 and 50 bytes, ready to be copied
            // into a line.
            r.registrados.insert(cuit * 100 + dep,
                                 {Acotado(razon, 30), Acotado(partes.join(kBlanco), 50)});
            // Perception lines carry no dependency, so one name per CUIT is kept. Rows come
            // ordered by CUIT and dependency, so it is the name under the lowest dependency.
            if (!r.nombreRegistrado.contains(cuit)) r.nombreRegistrado.insert(cuit, razon.left(30));
        }
    }
    store::Statement c = db.query(
        QStringLiteral("SELECT nCodCptoRP, cTipoConcepto, nAlicuota FROM \"4613Conceptos\""));
    while (c.next()) {
        const QString tipo = c.toText(1).trimmed().toUpper();
        // Concept code to rate, kept separately for 'R' and 'P' concepts.
        if (tipo == QLatin1String("R")) r.conceptosR.insert(int(c.toInt(0)), c.toDouble(2));
        else if (tipo == QLatin1String("P")) r.conceptosP.insert(int(c.toInt(0)), c.toDouble(2));
    }
    store::Statement p = db.query(QStringLiteral("SELECT nCodProd, nImpUnit FROM \"PRODUCTO\""));
    while (p.next()) r.productos.insert(int(p.toInt(0)), p.toDouble(1));
    return r;
}

Validador::Validador(const Referencias& refs, const store::clsRound& redondeo, QDate hoy)
    : refs_(refs), redondeo_(redondeo), hoy_(hoy) {}

// An exception thrown during validation is swallowed and the line counted as Desconocido, so one
// bad line does not stop the file.
int Validador::ValidarLinea(QByteArray& linea, TipoArchivo tipo) const {
    try {
        switch (tipo) {
        case TipoArchivo::Retenciones: return validarRetencion(linea);
        case TipoArchivo::Percepciones: return validarPercepcion(linea);
        case TipoArchivo::Ninguno: break;
        }
    } catch (...) {
    }
    return cod::Desconocido;
}

int Validador::validarRetencion(QByteArray& l) const {
    // Mode 1 and mode 2 each demand their own exact length; other modes take any length.
    const int modo = redondeo_.Modo();
    const qsizetype largo = l.size();
    if ((modo == 1 && largo != kLargoRetencionBancos) ||
        (modo == 2 && largo != kLargoRetencionJurisdicciones))
        return cod::Longitud;
    // In any other mode any length is taken; the fields a short line lacks read as blanks.
    if (largo < kLargoRetencionJurisdicciones) l.append(kLargoRetencionJurisdicciones - largo, ' ');
    struct Recorte {  // gives the line its length back whatever the outcome
        QByteArray& l;
        qsizetype n;
        ~Recorte() { l.truncate(n); }
    } recorte{l, std::max<qsizetype>(largo, 0)};

    qint64 cuit, dep, cuit3;
    // The order of the checks decides which code a line with several faults gets: first the
    // agent's CUIT, then the agent's registration, then the customer, down to the rate and the
    // amounts.
    if (!store::ValidaCuit(Campo(l, 1), 11)) return cod::CuitAgente;
    Numero(Campo(l, 1), 11, cuit);
    const bool depNumerica = Numero(Campo(l, 157), 2, dep);
    // The agent must be registered as 'D' under this very dependency.
    if (!depNumerica || !refs_.agentes.contains(cuit * 100 + dep)) return cod::NoEstaDeAlta;
    if (!store::ValidaCuit(Campo(l, 20), 11)) return cod::CuitCliente;
    // The raw 11 bytes of both CUITs are compared.
    if (std::memcmp(Campo(l, 1), Campo(l, 20), 11) == 0) return cod::Autoretencion;
    Numero(Campo(l, 20), 11, cuit3);
    const bool registrado = refs_.cuitsRegistrados.contains(cuit3);
    const bool sinNombre = EnBlanco(Campo(l, 31), 30);
    const bool sinDomicilio = EnBlanco(Campo(l, 61), 50);
    // A blank name or address is accepted only when the customer's CUIT is registered, because the
    // record fills it in below.
    if (sinNombre && !registrado) return cod::RazonSocial;
    if (sinDomicilio && !registrado) return cod::Domicilio;
    qint64 concepto;
    if (!Numero(Campo(l, 130), 2, concepto) || !refs_.conceptosR.contains(int(concepto)))
        return cod::Concepto;
    const QDate fecha = LeerFecha(Campo(l, 111));
    if (!fecha.isValid()) return cod::Fecha;
    if (fecha > hoy_) return cod::FechaPosterior;
    qint64 tasa;
    const bool tasaNumerica = Numero(Campo(l, 143), 11, tasa);
    // Concept 22 is checked against the product's unit amount instead of the concept's rate.
    const bool primaria = concepto == 22;
    if (!primaria) {
        // The field holds the rate in hundredths: 00000000250 is 2.50, and it must equal the
        // stored rate exactly.
        if (!tasaNumerica || double(tasa) / 100.0 != refs_.conceptosR.value(int(concepto)))
            return cod::Alicuota;
    } else {
        qint64 prod;
        if (!Numero(Campo(l, 154), 3, prod) || !refs_.productos.contains(int(prod)))
            return cod::Producto;
        if (!tasaNumerica || double(tasa) / 100.0 != refs_.productos.value(int(prod)))
            return cod::ImporteTonelada;
    }
    if (!depNumerica) return cod::Dependencia;
    qint64 base, total;
    if (!tasaNumerica || !Numero(Campo(l, 132), 11, base) || !Numero(Campo(l, 119), 11, total))
        return cod::Calculo;
    // Worked example: rate 250 (2.50) on base 00000100000 (1000.00) gives a tax of 25.00, so the
    // total field must read 2750 (27.50), the tax plus a tenth within 0.001 after rounding.
    const double impuesto = redondeo_.Redondear(double(tasa) / (primaria ? 100.0 : 10000.0) *
                                                (double(base) / 100.0));
    if (!(std::fabs(redondeo_.Redondear(impuesto * 1.1) - double(total) / 100.0) < 0.001))
        return cod::Calculo;
    // Control bytes in the name and address (80 bytes from position 31), or in the order number of
    // a line of at least 165 bytes, reject the line. These run last, so every other code takes
    // precedence.
    if (!TextoLimpio(Campo(l, 31), 80) || (largo >= 165 && !TextoLimpio(Campo(l, 159), 7)))
        return cod::Desconocido;

    // The subject's record fills in what the line left blank.
    if (sinNombre || sinDomicilio) {
        // Looked up by the customer's CUIT with the agent's dependency. Without a record the
        // blanks stay.
        const auto it = refs_.registrados.constFind(cuit3 * 100 + dep);
        if (it != refs_.registrados.constEnd()) {
            // Offsets 30 and 60 are positions 31 and 61, 0-based. The stored values fit their
            // fields, and the line is changed in place for LeerRetencion to read.
            if (sinNombre) std::memcpy(l.data() + 30, it->razon.constData(), size_t(it->razon.size()));
            if (sinDomicilio)
                std::memcpy(l.data() + 60, it->domicilio.constData(), size_t(it->domicilio.size()));
        }
    }
    return cod::Bueno;
}

int Validador::validarPercepcion(QByteArray& l) const {
    // Perceptions have one exact length whatever the rounding mode.
    if (l.size() != kLargoPercepcion) return cod::Longitud;
    qint64 cuit, cuit3 = 0;
    if (!store::ValidaCuit(Campo(l, 1), 11)) return cod::CuitAgente;
    Numero(Campo(l, 1), 11, cuit);
    // The agent's CUIT must be registered as 'D' under any dependency.
    if (!refs_.cuitsAgentes.contains(cuit)) return cod::NoEstaDeAlta;
    if (!EsNumero(Campo(l, 13), 12)) return cod::ComprobanteNoNumerico;
    const bool cuitNumerico = Numero(Campo(l, 25), 11, cuit3);
    const bool tipoDocNumerico = EsNumero(Campo(l, 36), 1);
    const bool docNumerico = EsNumero(Campo(l, 37), 8);
    // The customer may be named by CUIT or by document type and number. Only when all three fields
    // fail to be numeric is the document invalid.
    if (!cuitNumerico && !tipoDocNumerico && !docNumerico) return cod::Documento;
    if (!store::ValidaCuit(Campo(l, 25), 11) && !tipoDocNumerico && !docNumerico)
        return cod::CuitCliente;
    if (std::memcmp(Campo(l, 1), Campo(l, 25), 11) == 0) return cod::Autopercepcion;
    // Byte 12 is the voucher type: a non-digit gives Desconocido, and a digit outside 1 to 4 gives
    // Comprobante.
    const char tipoComp = l[11];
    if (tipoComp < '0' || tipoComp > '9') return cod::Desconocido;
    if (tipoComp < '1' || tipoComp > '4') return cod::Comprobante;
    if (!cuitNumerico && !docNumerico) return cod::Documento;
    // A blank name needs a numeric, registered CUIT, so the record can supply the name.
    if (EnBlanco(Campo(l, 45), 30)) {
        if (!cuitNumerico) return cod::Desconocido;  // the customer cannot be looked up
        if (!refs_.cuitsRegistrados.contains(cuit3)) return cod::RazonSocial;
    }
    qint64 concepto;
    if (!Numero(Campo(l, 94), 1, concepto) || !refs_.conceptosP.contains(int(concepto)))
        return cod::Concepto;
    const QDate fecha = LeerFecha(Campo(l, 75));
    if (!fecha.isValid()) return cod::Fecha;
    if (fecha > hoy_) return cod::FechaPosterior;
    qint64 tasa, base, total;
    const bool tasaNumerica = Numero(Campo(l, 106), 4, tasa);
    // The rate has 4 digits in hundredths: 0300 is 3.00, and it must match the concept's rate.
    if (!tasaNumerica || double(tasa) / 100.0 != refs_.conceptosP.value(int(concepto)))
        return cod::Alicuota;
    if (!Numero(Campo(l, 95), 11, base) || !Numero(Campo(l, 83), 11, total)) return cod::Calculo;
    // Worked example: rate 0300 and base 00000100000 give 0.03 x 1000.00 = 30.00, so the total
    // field must hold 3000 cents.
    if (store::Centavos(double(tasa) / 10000.0 * (double(base) / 100.0)) != total)
        return cod::Calculo;
    if (!TextoLimpio(Campo(l, 45), 30)) return cod::Desconocido;
    // A registered customer's blank name is taken from the record.
    if (EnBlanco(Campo(l, 45), 30)) {
        // At most 30 bytes, written over the blank field at offset 44, which is position 45.
        const QByteArray nombre = Acotado(refs_.nombreRegistrado.value(cuit3), 30);
        std::memcpy(l.data() + 44, nombre.constData(), size_t(nombre.size()));
    }
    return cod::Bueno;
}

FilaRetencion LeerRetencion(const QByteArray& linea, const store::clsRound& redondeo) {
    // Fields past the end of a short line read as blanks; the order number is read only from a
    // line that has it.
    QByteArray l = linea;
    if (l.size() < kLargoRetencionBancos) l.append(kLargoRetencionBancos - l.size(), ' ');
    FilaRetencion f;
    f.nCuit = double(NumeroO0(Campo(l, 1), 11));
    f.nRet = NumeroO0(Campo(l, 12), 8);
    f.nCuit3 = double(NumeroO0(Campo(l, 20), 11));
    f.cRazSoc = Texto(Campo(l, 31), 30);
    f.cDomicilio = Texto(Campo(l, 61), 50);
    f.FecRet = LeerFecha(Campo(l, 111));
    f.nCodConcepto = int(NumeroO0(Campo(l, 130), 2));
    const qint64 base = NumeroO0(Campo(l, 132), 11);
    const qint64 tasa = NumeroO0(Campo(l, 143), 11);
    f.nValor = double(base) / 100.0;
    f.nCantUnit = double(tasa) / 100.0;
    f.nCodProd = int(NumeroO0(Campo(l, 154), 3));
    f.nCodDpcia = int(NumeroO0(Campo(l, 157), 2));
    f.nOrdenPago = linea.size() >= kLargoRetencionJurisdicciones ? Texto(Campo(l, 159), 7) : QString();
    const bool primaria = f.nCodConcepto == 22;
    // The tax is recomputed from the rate and base as the validator did, and the additional is a
    // tenth of it, rounded.
    f.nImpuesto = redondeo.Redondear(double(tasa) / (primaria ? 100.0 : 10000.0) * (double(base) / 100.0));
    f.nAdicional = redondeo.Redondear(f.nImpuesto * 0.1);
    return f;
}

FilaPercepcion LeerPercepcion(const QByteArray& l) {
    FilaPercepcion f;
    f.nCuit = double(NumeroO0(Campo(l, 1), 11));
    f.cTipoComp = Recortado(Campo(l, 12), 1);
    f.cComp = Recortado(Campo(l, 13), 12);
    f.nCuit3 = double(NumeroO0(Campo(l, 25), 11));
    f.nTipDocum = int(NumeroO0(Campo(l, 36), 1));
    f.nDocum = NumeroO0(Campo(l, 37), 8);
    f.cRazSoc = Recortado(Campo(l, 45), 30);
    f.FecPer = LeerFecha(Campo(l, 75));
    const qint64 total = NumeroO0(Campo(l, 83), 11);
    // The total carries the tax plus a tenth: 110.00 splits into 100.00 of tax and 10.00 of
    // additional. The additional is taken as the remainder, so the two add back up to the total.
    f.nImpuesto = store::RedondeoBancos(double(total) / 100.0 / 1.1);
    f.nAdicional = store::RedondeoBancos(double(total) / 100.0 - f.nImpuesto);
    f.nCodConcepto = int(NumeroO0(Campo(l, 94), 1));
    f.nMontoImp = store::RedondeoBancos(double(NumeroO0(Campo(l, 95), 11)) / 100.0);
    f.nAlicuota = double(NumeroO0(Campo(l, 106), 4)) / 100.0;
    return f;
}

Importacion::Importacion(store::Database& db, QString carpetaPrograma,
                         const store::clsRound& redondeo, QDate hoy, Observador* observador)
    : db_(db), carpeta_(std::move(carpetaPrograma)), redondeo_(redondeo), hoy_(hoy),
      observador_(observador ? observador : &nadie_), rutaLog_(RutaResultados(carpeta_)) {}

Importacion::~Importacion() = default;

void Importacion::log(const QString& linea) {
    // The log opens on its first write, in append mode, so a run that logs nothing leaves no file.
    if (!log_) {
        auto f = std::make_unique<QFile>(rutaLog_);
        if (!f->open(QIODevice::WriteOnly | QIODevice::Append))
            throw store::FileError::fromErrno(errno ? errno : EACCES, rutaLog_);
        log_ = std::move(f);
    }
    // Each entry is UTF-8 and ends in CR LF.
    const QByteArray b = linea.toUtf8() + "\r\n";
    if (log_->write(b) != b.size())
        throw store::FileError::fromErrno(errno ? errno : EIO, rutaLog_);
}

// Closing puts the file's block on disk; the next log call reopens the file.
void Importacion::cerrarLog() {
    if (!log_) return;
    log_->close();
    log_.reset();
}

void Importacion::aviso(const QString& texto, const QString& titulo) {
    store::CajaMensaje c;
    c.texto = texto;
    c.titulo = titulo;
    c.icono = store::Icono::Critico;
    observador_->error(c);
}

ResultadoImportacion Importacion::CargarArchivos(const QStringList& rutas) {
    ResultadoImportacion res;
    res.log = rutaLog_;
    // The log holds the last run only; any spelling of its name goes.
    const QString viejo = store::BuscarArchivo(carpeta_, QStringLiteral("Resultados.log"));
    // The old log is deleted before any file is read, so Resultados.log holds only this run.
    if (!viejo.isEmpty()) QFile::remove(viejo);
    for (int i = 0; i < rutas.size(); ++i) {
        // Stopping is asked only between files, never before the first one.
        if (i > 0 && observador_->detener()) {
            res.detenida = true;
            break;
        }
        const TipoArchivo tipo = TipoDeArchivo(rutas[i]);
        // Files whose name does not start with RET or PER leave no result.
        if (tipo == TipoArchivo::Ninguno) continue;
        observador_->archivo(rutas[i], i, int(rutas.size()));
        res.archivos.push_back(ImportarArchivo(rutas[i], tipo));
    }
    // The log exists only if some file wrote to it.
    res.hayLog = store::ExisteArchivo(rutaLog_);
    return res;
}

void Importacion::crearStaging(TipoArchivo tipo) {
    const bool ret = tipo == TipoArchivo::Retenciones;
    const QString staging = ret ? kReten1 : kPercep1;
    // The drop and the create share one transaction.
    store::Transaction t(db_);
    if (db_.existeTabla(staging)) db_.borrarTabla(staging);
    // No key: a repeated agent, dependency and number is caught in memory (Grupo::marcar), and a
    // key that grows with the file would cost as much as the rows themselves.
    db_.exec(QStringLiteral("CREATE TABLE %1 AS SELECT * FROM %2 WHERE 1 = 0")
                 .arg(Q(staging), Q(ret ? kReten : kPercep)));
    t.commit();
}

// Each block holds one bit per number, and a block is allocated only when a number first lands in
// it. The function returns false for a number already marked: number 130, if its block holds it,
// is bit 2 of word 2.
bool Importacion::Grupo::marcar(qint64 numero) {
    const size_t b = size_t(numero / kBitsBloque);
    if (b >= vistos.size()) vistos.resize(b + 1);
    if (!vistos[b]) vistos[b] = std::make_unique<quint64[]>(kBitsBloque / 64);
    const qint64 i = numero % kBitsBloque;
    quint64& w = vistos[b][size_t(i / 64)];
    const quint64 m = quint64(1) << (i % 64);
    if (w & m) return false;
    w |= m;
    return true;
}

ResultadoArchivo Importacion::ImportarArchivo(const QString& ruta, TipoArchivo tipo) {
    ResultadoArchivo r;
    r.ruta = ruta;
    r.tipo = tipo;
    // Each file's block is on disk when its import ends.
    struct Cierre {
        Importacion& i;
        ~Cierre() { i.cerrarLog(); }
    } cierre{*this};
    try {
        // References load on the first file only and serve every later file of this Importacion.
        if (!refsCargadas_) {
            refs_ = CargarReferencias(db_);
            refsCargadas_ = true;
        }
        leerArchivo(ruta, tipo, r);
    } catch (const store::DbError& e) {
        aviso(QStringLiteral("Error %1\n%2").arg(e.number()).arg(e.description()),
              QStringLiteral("Error"));
        return r;
    } catch (const store::FileError& e) {
        aviso(QStringLiteral("Error %1\n%2").arg(e.number()).arg(e.description()),
              QStringLiteral("Error"));
        return r;
    } catch (const std::exception& e) {
        aviso(QStringLiteral("Error 0\n%1").arg(QString::fromLocal8Bit(e.what())),
              QStringLiteral("Error"));
        return r;
    }
    return r;
}

namespace {

// The columns a line does not carry get the same fixed values in every row: written in the
// statement, they are not bound again for each row.
const char* const kColumnasRetencion =
    "(nCuit, nCodDpcia, nRet, FecRet, nCuit3, cRazSoc, cDomicilio, nCodConcepto, nValor, "
    "nCantUnit, nCodProd, nImpuesto, nAdicional, nOrdenPago, nRecargo, cCodComp, FecPago, "
    "nImpCheq, nImpEvo, nCheque, cBanco, cLocaBco, FecChq, nCodAgru) VALUES "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?, 0.0, ' ', NULL, 0.0, 0.0, 0, ' ', ' ', NULL, 0)";

const char* const kColumnasPercepcion =
    "(nCuit, cTipoComp, cComp, FecPer, nCuit3, nTipDocum, nDocum, cRazSoc, nCodConcepto, "
    "nMontoImp, nAlicuota, nImpuesto, nAdicional) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)";

// A retention's and a perception's values, as the row `b` of a statement of many.
void LigarRetencion(store::Statement& st, int b, const FilaRetencion& x) {
    // Markers are 1-based and offset by b, the row's first marker, so row k = 2 of 14-value rows
    // starts at marker 29.
    st.bindDouble(b + 1, x.nCuit).bindInt(b + 2, x.nCodDpcia).bindInt(b + 3, x.nRet);
    st.bindDate(b + 4, x.FecRet);
    st.bindDouble(b + 5, x.nCuit3).bindText(b + 6, x.cRazSoc);
    st.bindText(b + 7, x.cDomicilio).bindInt(b + 8, x.nCodConcepto).bindDouble(b + 9, x.nValor);
    st.bindDouble(b + 10, x.nCantUnit).bindInt(b + 11, x.nCodProd).bindDouble(b + 12, x.nImpuesto);
    st.bindDouble(b + 13, x.nAdicional).bindText(b + 14, x.nOrdenPago);
}
void LigarPercepcion(store::Statement& st, int b, const FilaPercepcion& x) {
    st.bindDouble(b + 1, x.nCuit).bindText(b + 2, x.cTipoComp).bindText(b + 3, x.cComp);
    st.bindDate(b + 4, x.FecPer);
    st.bindDouble(b + 5, x.nCuit3).bindInt(b + 6, x.nTipDocum);
    st.bindInt(b + 7, x.nDocum).bindText(b + 8, x.cRazSoc).bindInt(b + 9, x.nCodConcepto);
    st.bindDouble(b + 10, x.nMontoImp).bindDouble(b + 11, x.nAlicuota);
    st.bindDouble(b + 12, x.nImpuesto).bindDouble(b + 13, x.nAdicional);
}

// The staging rows travel many to a statement: on a server every statement is a round trip, and
// in the file one statement of 64 rows costs much less than 64 statements of one (the staging
// insert is the larger part of an import). 64 rows of 14 values stay under the engine's smallest
// limit on markers in a statement (999).
template <typename Fila>
class Lote {
public:
    using Ligar = void (*)(store::Statement&, int, const Fila&);
    // `columnas`: "(a, b...) VALUES (?, ?...)", one row of values with `porFila` markers.
    Lote(store::Database& db, const QString& tabla, const QString& columnas, int porFila, Ligar ligar)
        : db_(db), porSentencia_(db.esServidor() ? 256 : 64), porFila_(porFila), ligar_(ligar) {
        // The pattern is split at " VALUES ", so the column list is written once and the row's
        // markers repeated: three rows give INSERT INTO t (a, b) VALUES (?,?),(?,?),(?,?). Batches
        // hold 256 rows on a server and 64 in the file.
        const qsizetype corte = columnas.indexOf(QLatin1String(" VALUES "));
        inicio_ = QStringLiteral("INSERT INTO %1 %2 VALUES ").arg(tabla, columnas.left(corte));
        fila_ = columnas.mid(corte + 8);
        filas_.reserve(porSentencia_);
    }
    void agregar(const Fila& f) {
        filas_.push_back(f);
        if (int(filas_.size()) == porSentencia_) vaciar();
    }
    void vaciar() {
        if (filas_.empty()) return;
        const int n = int(filas_.size());
        store::Statement resto;
        // The full-size statement is prepared once and reused. A shorter final batch gets a
        // statement of its own size.
        if (n == porSentencia_ && !preparadoLleno_) {
            lleno_ = preparar(n);
            preparadoLleno_ = true;
        }
        store::Statement& st = n == porSentencia_ ? lleno_ : (resto = preparar(n));
        st.reset();
        for (int k = 0; k < n; ++k) ligar_(st, k * porFila_, filas_[size_t(k)]);
        filas_.clear();  // a statement that fails takes its rows with it
        st.run();
    }
    // Drops the queued rows without writing them.
    void descartar() { filas_.clear(); }

private:
    store::Statement preparar(int n) {
        QString sql = inicio_;
        for (int k = 0; k < n; ++k) sql += (k ? QStringLiteral(",") : QString()) + fila_;
        return db_.prepare(sql);
    }
    store::Database& db_;
    const int porSentencia_;
    int porFila_;
    Ligar ligar_;
    QString inicio_, fila_;
    std::vector<Fila> filas_;
    store::Statement lleno_;
    bool preparadoLleno_ = false;
};

}  // namespace

void Importacion::leerArchivo(const QString& ruta, TipoArchivo tipo, ResultadoArchivo& r) {
    QFile f(ruta);
    // A file that cannot be opened throws to ImportarArchivo before anything is logged.
    if (!f.open(QIODevice::ReadOnly))
        throw store::FileError::fromErrno(errno ? errno : ENOENT, ruta);
    // The file's block in the log opens with its path and a blank line.
    log(ruta);
    log(kBlanco);
    try {
        // If the staging table cannot be made, this file ends with a message and nothing is read.
        crearStaging(tipo);
    } catch (const store::DbError& e) {
        aviso(QStringLiteral("%1 %2").arg(e.number()).arg(e.description()), QStringLiteral("Error"));
        return;
    }

    const bool ret = tipo == TipoArchivo::Retenciones;
    const int modo = redondeo_.Modo();
    // Mode 1 retentions: the whole file is one transaction, and each row goes to the register
    // as it is read, so no row is written a third time by an INSERT ... SELECT at the end. A
    // file that fails (a rejected line, a number already in the register, the checks on the
    // numbers) takes its register rows back out and keeps its staging rows; UltRet moves only
    // with a file that goes in.
    const bool unaTransaccion = ret && modo == 1;
    const Validador validador(refs_, redondeo_, hoy_);
    // Groups are per file, so the checks and the UltRet updates see only this file's numbers.
    grupos_.clear();
    const qint64 total = f.size();
    LectorLineas lector(f);
    QByteArray linea;
    // Room for the longest line the reader returns, so the buffer never grows.
    linea.reserve(LectorLineas::kMax + 2);

    std::optional<Lote<FilaRetencion>> loteReg;  // this file's rows on their way to the register
    // Outside mode 1 the staging is committed in batches of about half a second: other
    // stations wait at most that long for the write lock, and a long file is not paid for with
    // a commit every few lines.
    auto t = std::make_unique<store::Transaction>(db_);
    bool directo = unaTransaccion;
    bool repetidoEnRegistro = false;
    qint64 desde = 0, enRegistro = 0;  // this file's register rows: rowids above `desde`
    // The server has no row numbers to take a file's rows back out by: there the rows go from
    // the staging table to the register in one statement at the end.
    if (directo && db_.esServidor()) directo = false;
    if (directo) {
        // The highest rowid before the file. Rows with a rowid above it are the ones this import
        // writes to the register.
        desde = db_.scalar(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM %1").arg(Q(kReten)))
                    .toLongLong();
        // New rows take the rowids after the highest one, short of the very top.
        directo = desde < (qint64(1) << 62);
        if (directo)
            loteReg.emplace(db_, Q(kReten), QLatin1String(kColumnasRetencion), 14, LigarRetencion);
    }
    std::optional<Lote<FilaRetencion>> loteRet;
    std::optional<Lote<FilaPercepcion>> lotePer;
    // Every accepted row goes to staging, even when it is written straight to the register, so a
    // refused file still keeps its staging rows.
    if (ret) loteRet.emplace(db_, Q(kReten1), QLatin1String(kColumnasRetencion), 14, LigarRetencion);
    else lotePer.emplace(db_, Q(kPercep1), QLatin1String(kColumnasPercepcion), 13, LigarPercepcion);
    // Runs at most once: it clears directo, drops the queued register rows and deletes those
    // already written.
    auto sacarDelRegistro = [&] {
        if (!directo) return;
        directo = false;
        loteReg->descartar();
        borrarDelRegistro(desde);
    };
    // A number already in the register refuses the whole file: its rows come back out.
    auto alRegistro = [&](auto&& paso) {
        try {
            paso();
        } catch (const store::DbError& e) {
            // Any other database error still ends the file.
            if (e.number() != store::err::ClaveDuplicada) throw;
            repetidoEnRegistro = true;
            sacarDelRegistro();
        }
    };
    auto vaciarLotes = [&] {
        if (loteRet) loteRet->vaciar();
        if (lotePer) lotePer->vaciar();
        if (directo) alRegistro([&] { loteReg->vaciar(); });
    };

    {
        QElapsedTimer lote;
        lote.start();
        qint64 enLote = 0;
        Grupo* grupo = nullptr;
        ClaveGrupo claveGrupo;
        while (lector.siguiente(linea)) {
            ++r.lineas;
            // ValidarLinea may fill a blank name, address or customer name into linea before the
            // line is read.
            const int codigo = validador.ValidarLinea(linea, tipo);
            if (codigo != cod::Bueno) {
                ++r.rechazadas;
                // The dependency of a retention line; a perception line has none.
                const QString clave =
                    codigo == cod::CuitCliente
                        ? Clave(linea, ret ? 20 : 25, 11)
                        : Clave(linea, 1, 11) + QLatin1Char('/') +
                              (ret ? Clave(linea, 157, 2) : QString());
                // The line number is padded to five digits: [00042][20123456789/05]: Fecha
                // inválida.
                log(QStringLiteral("[%1][%2]: %3")
                        .arg(r.lineas, 5, 10, QLatin1Char('0'))
                        .arg(clave, TextoCodigo(codigo)));
                // From the first rejected line on, the register rows come back out and later rows
                // go to staging only.
                if (unaTransaccion) sacarDelRegistro();  // the file will not go in
            } else if (ret) {
                const FilaRetencion x = LeerRetencion(linea, redondeo_);
                // The branch is the number's millions: nRet 12000345 is branch 12, number 345.
                const ClaveGrupo k{qint64(x.nCuit), x.nCodDpcia, int(x.nRet / 1000000)};
                // The map is looked up only when the key changes from the previous line.
                if (!grupo || k != claveGrupo) {
                    grupo = &grupos_[k];
                    claveGrupo = k;
                }
                Grupo& g = *grupo;
                const qint64 c = x.nRet % 1000000;
                // A repeated agent, dependency and number stays out without a word.
                if (g.marcar(c)) {
                    loteRet->agregar(x);
                    if (directo) {
                        ++enRegistro;
                        alRegistro([&] { loteReg->agregar(x); });
                    }
                    // seguido stays true only while each number follows the one before it, as in
                    // 5, 6, 7. A sequence like 5, 7 clears it, and controlContinuidad then walks
                    // the bits.
                    if (g.filas > 0 && c != g.ultimo + 1) g.seguido = false;
                    if (g.filas == 0 || c < g.minimo) g.minimo = c;
                    if (c > g.maximo) g.maximo = c;
                    g.ultimo = c;
                    ++g.filas;
                }
            } else {
                lotePer->agregar(LeerPercepcion(linea));
            }
            // Every kLote lines, progress is reported; outside mode 1 the batch also commits once
            // kLoteMs have passed.
            if (++enLote == kLote) {
                enLote = 0;
                if (!unaTransaccion && lote.elapsed() >= kLoteMs) {
                    // Queued rows are written first so the commit covers them.
                    vaciarLotes();
                    t->commit();
                    t = std::make_unique<store::Transaction>(db_);
                    lote.restart();
                }
                observador_->avance(r.lineas, lector.bytes(), total);
            }
        }
        vaciarLotes();
        observador_->avance(r.lineas, lector.bytes(), total);
    }
    // The batches and their statements are released before the transaction is ended below.
    loteRet.reset();
    lotePer.reset();
    loteReg.reset();
    // In mode 1 the transaction stays open for the checks that follow.
    if (!unaTransaccion) t->commit();
    f.close();
    // completo marks that the whole file was read, whatever becomes of its rows.
    r.completo = true;
    log(Guiones());

    if (unaTransaccion) {
        // Continuity is checked only when the first numbers follow UltRet, so a bad start does not
        // also list every gap.
        r.correlativos = controlInicial() && controlContinuidad();
        qint64 n = -1;
        // The file goes in only with no rejected line and both checks passed.
        if (r.rechazadas == 0 && r.correlativos) {
            // Its register rows were removed in the loop. The commit keeps the staging rows and
            // moves no last number.
            if (repetidoEnRegistro) {
                avisoRepetidos();  // its register rows are already out
                t->commit();
            } else if (!directo) {
                // Reached when rows were not written straight to the register: on a server, or
                // with rowids near the top.
                n = insertar(tipo, true);  // a savepoint inside the file's transaction
                t->commit();
            } else {
                try {
                    // The rows are already in the register, so moving UltRet is the only step left
                    // before the commit.
                    actualizarUltRet();
                    t->commit();
                    n = enRegistro;
                } catch (const store::DbError& e) {
                    // The staging rows go back too: the register stays as it was.
                    try {
                        // A failed rollback is ignored; the message below is shown either way.
                        t->rollback();
                    } catch (const store::DbError&) {
                    }
                    avisoInsercion(e);
                }
            }
        } else {
            // Rejected lines or broken numbering: the file's register rows come back out and the
            // staging rows are kept.
            sacarDelRegistro();
            t->commit();
        }
        if (n >= 0) log(ruta + QStringLiteral(" importado sin errores."));
        // A refused file reports 0 imported.
        r.importadas = std::max<qint64>(n, 0);
        if (!r.correlativos) log(QStringLiteral("[ERROR] Comprobantes no correlativos."));
        log(QStringLiteral("Se importaron (%1) Retenciones desde '%2'.").arg(r.importadas).arg(ruta));
    } else if (ret && modo == 2) {
        // Mode 2 merges only a file without rejected lines; fusionar logs its own counts.
        if (r.rechazadas == 0) fusionar(r);
    } else if (!ret) {
        // A refused insertion returns -1, which shows as 0.
        if (r.rechazadas == 0) r.importadas = std::max<qint64>(insertar(tipo, false), 0);
        log(QStringLiteral("(%1) Percepciones importadas desde '%2'.").arg(r.importadas).arg(ruta));
    }
    log(Guiones());
    log(QString(80, QLatin1Char(' ')));
}

qint64 Importacion::borrarDelRegistro(qint64 desde) {
    // Removes every register row with a rowid above the mark taken before the file.
    return db_.exec(QStringLiteral("DELETE FROM %1 WHERE rowid > ?").arg(Q(kReten)), {desde});
}

bool Importacion::controlInicial() {
    // A file with no accepted retention fails this check, so it does not go in.
    if (grupos_.empty()) return false;
    store::Statement st = db_.prepare(QStringLiteral(
        "SELECT nCorrela FROM \"UltRet\" WHERE nCuit = ? AND nCodDpcia = ? AND nSucursal = ?"));
    for (const auto& [clave, g] : grupos_) {
        const auto& [cuit, dep, suc] = clave;
        st.reset();
        st.bindValues(double(cuit), dep, suc);
        // With no UltRet row, or a stored 0, any first number is accepted. Otherwise the branch's
        // lowest number in the file must be the one CorrelativoTras gives after the stored one.
        const qint64 ultimo = st.next() ? st.toInt(0) : 0;
        if (ultimo != 0 && g.minimo != agent::CorrelativoTras(ultimo)) {
            log(QStringLiteral("[%1-%2-%3-%4]: %5")
                    .arg(cuit)
                    .arg(dep)
                    .arg(suc)
                    .arg(g.minimo)
                    .arg(TextoCodigo(cod::CorrelativoInicial)));
            // The first bad branch ends the check after one log line.
            return false;
        }
    }
    return true;
}

bool Importacion::controlContinuidad() {
    // In the staging key order (agent, dependency, branch, number): every number that does not
    // follow the one before it in its branch is logged. The numbers are the groups' bits; a
    // group whose rows came one after the other has no gap.
    bool bien = true;
    for (const auto& [clave, g] : grupos_) {
        if (g.seguido) continue;
        const auto& [cuit, dep, suc] = clave;
        bool primero = true;
        qint64 ant = 0;
        for (size_t b = 0; b < g.vistos.size(); ++b) {
            if (!g.vistos[b]) continue;
            for (int w = 0; w < Grupo::kBitsBloque / 64; ++w) {
                // bits &= bits - 1 clears the lowest set bit and countr_zero gives its place, so
                // numbers come out in rising order. Bits 0b1010 in word 0 of block 0 give 1, then
                // 3, and 3 is logged as a gap.
                for (quint64 bits = g.vistos[b][size_t(w)]; bits != 0; bits &= bits - 1) {
                    const qint64 num =
                        qint64(b) * Grupo::kBitsBloque + w * 64 + std::countr_zero(bits);
                    if (!primero && num != ant + 1) {
                        bien = false;
                        log(QStringLiteral("[%1-%2-%3-%4]: %5")
                                .arg(cuit)
                                .arg(dep)
                                .arg(suc)
                                .arg(num)
                                .arg(TextoCodigo(cod::Correlativo)));
                    }
                    primero = false;
                    ant = num;
                }
            }
        }
    }
    return bien;
}

void Importacion::actualizarUltRet() {
    // For each group the file's highest number becomes nCorrela. A branch with no row yet is
    // inserted.
    store::Statement upd = db_.prepare(QStringLiteral(
        "UPDATE \"UltRet\" SET nCorrela = ? WHERE nCuit = ? AND nCodDpcia = ? AND nSucursal = ?"));
    store::Statement ins = db_.prepare(QStringLiteral(
        "INSERT INTO \"UltRet\" (nCuit, nCodDpcia, nSucursal, nCorrela) VALUES (?,?,?,?)"));
    for (const auto& [clave, g] : grupos_) {
        const auto& [cuit, dep, suc] = clave;
        upd.reset();
        upd.bindValues(g.maximo, double(cuit), dep, suc);
        // run() gives the rows changed, so 0 means the branch has no row yet.
        if (upd.run() == 0) {
            ins.reset();
            ins.bindValues(double(cuit), dep, suc, g.maximo);
            ins.run();
        }
    }
}

void Importacion::avisoRepetidos() {
    aviso(QStringLiteral("Imposible importar archivo\n\nEs probable que ya haya sido "
                         "importado, o\nexistan registros repetidos."),
          QStringLiteral("Error"));
}

void Importacion::avisoInsercion(const store::DbError& e) {
    // A duplicate key gets the "already imported" text; any other error gets a plain refusal.
    if (e.number() == store::err::ClaveDuplicada) avisoRepetidos();
    else aviso(QStringLiteral("Imposible importar archivo"), QStringLiteral("Error"));
}

qint64 Importacion::insertar(TipoArchivo tipo, bool ultRet) {
    const bool ret = tipo == TipoArchivo::Retenciones;
    try {
        store::Transaction t(db_);
        // The last numbers move with the rows: a refused insertion leaves them as they were.
        if (ultRet) actualizarUltRet();
        // Columns are copied by position, which matches because staging was created from the
        // register with SELECT *.
        const int n = db_.exec(QStringLiteral("INSERT INTO %1 SELECT * FROM %2")
                                   .arg(Q(ret ? kReten : kPercep), Q(ret ? kReten1 : kPercep1)));
        t.commit();
        return n;
    } catch (const store::DbError& e) {
        avisoInsercion(e);
        return -1;
    }
}

void Importacion::fusionar(ResultadoArchivo& r) {
    qint64 actualizados = 0, agregados = 0;
    try {
        // t commits only at the end; any database error leaves through the catch before that
        // commit.
        store::Transaction t(db_);
        // A row is named by the file's row number, or on the server by its place in the table,
        // which holds while the row is not changed: each row is changed at most once below,
        // after its place was last used, and the staging rows were written in the file's order.
        const QString fila = db_.esServidor() ? QStringLiteral("ctid") : QStringLiteral("rowid");
        // Matches on the six columns go through an index of the staging table; the register
        // is read once per agent of the file.
        db_.exec(QStringLiteral("CREATE INDEX %1 ON %2 (nCuit, nCodDpcia, nCuit3, nOrdenPago, "
                                "nValor, FecRet)")
                     .arg(Q(QStringLiteral("4613Reten1Fusion")), Q(kReten1)));
        // The agents are read into memory first, and the cursor is reset, so no read is left open
        // while the tables change.
        store::Statement agentes = db_.query(
            QStringLiteral("SELECT DISTINCT nCuit, nCodDpcia FROM %1").arg(Q(kReten1)));
        std::vector<std::pair<double, qint64>> lista;
        while (agentes.next()) lista.push_back({agentes.toDouble(0), agentes.toInt(1)});
        // reg reads one agent's register rows, and par finds the staging row with the same six
        // values, lowest row name first.
        store::Statement reg = db_.prepare(
            QStringLiteral("SELECT %2, nCuit3, nOrdenPago, nValor, FecRet, cCodComp FROM %1 "
                           "WHERE nCuit = ? AND nCodDpcia = ?")
                .arg(Q(kReten), fila));
        agentes.reset();
        store::Statement par = db_.prepare(
            QStringLiteral("SELECT %2 FROM %1 WHERE nCuit = ? AND nCodDpcia = ? AND nCuit3 = ? "
                           "AND nOrdenPago = ? AND nValor = ? AND FecRet = ? ORDER BY %2")
                .arg(Q(kReten1), fila));
        store::Statement marca = db_.prepare(
            QStringLiteral("UPDATE %1 SET cCodComp = 'M' WHERE nCuit = ? AND nCodDpcia = ? AND "
                           "nCuit3 = ? AND nOrdenPago = ? AND nValor = ? AND FecRet = ?")
                .arg(Q(kReten1)));
        // Copies seven columns from staging row ?1 onto register row ?2 and clears its mark.
        store::Statement act = db_.prepare(
            QStringLiteral("UPDATE %1 SET cRazSoc = (SELECT cRazSoc FROM %2 WHERE %3 = ?1), "
                           "cDomicilio = (SELECT cDomicilio FROM %2 WHERE %3 = ?1), "
                           "nImpuesto = (SELECT nImpuesto FROM %2 WHERE %3 = ?1), "
                           "nAdicional = (SELECT nAdicional FROM %2 WHERE %3 = ?1), "
                           "nCodConcepto = (SELECT nCodConcepto FROM %2 WHERE %3 = ?1), "
                           "nCantUnit = (SELECT nCantUnit FROM %2 WHERE %3 = ?1), "
                           "nCodProd = (SELECT nCodProd FROM %2 WHERE %3 = ?1), "
                           "cCodComp = ' ' WHERE %3 = ?2")
                .arg(Q(kReten), Q(kReten1), fila));
        struct Par {
            QVariant registro, staging;
            bool pagada;
            QVariant c3, op, valor, fecha;
        };
        for (const auto& [cuit, dep] : lista) {
            // Read first, write after: the register is not changed under its own cursor.
            std::vector<Par> pares;
            reg.reset();
            reg.bindValues(cuit, dep);
            while (reg.next()) {
                // A register row counts as paid when its cCodComp is 'B'.
                Par x{reg.value(0), {}, reg.toText(5) == QLatin1String("B"), reg.value(1),
                      reg.value(2), reg.value(3), reg.value(4)};
                par.reset();
                par.bindValues(cuit, dep, x.c3, x.op, x.valor, x.fecha);
                // A register row with no match in the file is left alone.
                if (!par.next()) continue;
                x.staging = par.value(0);
                pares.push_back(std::move(x));
            }
            par.reset();
            // Every staging row is read before any is marked.
            for (const Par& x : pares) {
                // A register row already paid ('B') keeps its values; an empty mark is a
                // recorded retention like a blank one.
                if (!x.pagada) {
                    act.reset();
                    act.bindValues(x.staging, x.registro);
                    act.run();
                    ++actualizados;
                }
            }
            // The mark uses the six values, so every staging row equal to a matched register row
            // is marked, duplicates included, and none of them is added below.
            for (const Par& x : pares) {
                marca.reset();
                marca.bindValues(cuit, dep, x.c3, x.op, x.valor, x.fecha);
                marca.run();
            }
        }

        // The rest are new: numbered after the last number of their branch.
        QStringList cols = db_.columnas(kReten1), valores;
        // The insert copies the staging columns by name, except nRet, which is bound to a new
        // number, and cCodComp, which is set blank.
        for (const QString& c : cols) {
            if (c.compare(QLatin1String("nRet"), Qt::CaseInsensitive) == 0) valores << QStringLiteral("?");
            else if (c.compare(QLatin1String("cCodComp"), Qt::CaseInsensitive) == 0)
                valores << QStringLiteral("' '");
            else valores << Q(c);
        }
        QStringList citadas;
        for (const QString& c : cols) citadas << Q(c);
        store::Statement nuevo = db_.prepare(
            QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 WHERE %5 = ?")
                .arg(Q(kReten), citadas.join(QLatin1Char(',')), valores.join(QLatin1Char(',')),
                     Q(kReten1), fila));
        store::Statement ult = db_.prepare(QStringLiteral(
            "SELECT nCorrela FROM \"UltRet\" WHERE nCuit = ? AND nCodDpcia = ? AND nSucursal = ?"));
        std::map<ClaveGrupo, qint64> ultimos;
        // Unmarked staging rows, in file order; a null mark counts as blank.
        store::Statement resto = db_.query(
            QStringLiteral("SELECT %2, nCuit, nCodDpcia, nRet FROM %1 WHERE "
                           "COALESCE(cCodComp, ' ') <> 'M' ORDER BY %2")
                .arg(Q(kReten1), fila));
        while (resto.next()) {
            const ClaveGrupo k{qint64(std::llround(resto.toDouble(1))), int(resto.toInt(2)),
                               int(resto.toInt(3) / 1000000)};
            auto it = ultimos.find(k);
            if (it == ultimos.end()) {
                ult.reset();
                ult.bindValues(double(std::get<0>(k)), std::get<1>(k), std::get<2>(k));
                // Each branch's last number is read once from UltRet (0 when absent) and then
                // advanced in memory for each row.
                it = ultimos.emplace(k, ult.next() ? ult.toInt(0) : 0).first;
            }
            it->second = agent::CorrelativoTras(it->second);
            nuevo.reset();
            // The new nRet keeps the line's branch: branch 12 with next number n becomes 12 x
            // 1000000 + n.
            nuevo.bindValues(qint64(std::get<2>(k)) * 1000000 + it->second, resto.value(0));
            nuevo.run();
            ++agregados;
        }
        store::Statement upd = db_.prepare(QStringLiteral(
            "UPDATE \"UltRet\" SET nCorrela = ? WHERE nCuit = ? AND nCodDpcia = ? AND nSucursal = ?"));
        // The column order differs from the insert in actualizarUltRet, and the binding below
        // follows this one.
        store::Statement ins = db_.prepare(QStringLiteral(
            "INSERT INTO \"UltRet\" (nCodDpcia, nCorrela, nCuit, nSucursal) VALUES (?,?,?,?)"));
        for (const auto& [k, ultimo] : ultimos) {
            const auto& [cuit, dep, suc] = k;
            upd.reset();
            upd.bindValues(ultimo, double(cuit), dep, suc);
            if (upd.run() == 0) {
                ins.reset();
                ins.bindValues(dep, ultimo, double(cuit), suc);
                ins.run();
            }
        }
        t.commit();
    } catch (const store::DbError& e) {
        // When the merge fails, nothing is logged and the counts stay 0.
        aviso(QStringLiteral("Imposible importar archivo.\n%1: %2").arg(e.number()).arg(e.description()),
              QStringLiteral("Error"));
        return;
    }
    r.actualizadas = actualizados;
    r.importadas = agregados;
    log(r.ruta + QStringLiteral(" importado sin errores."));
    log(QStringLiteral("%1: registros actualizados.").arg(actualizados));
    log(QStringLiteral("%1: registros agregados.").arg(agregados));
}

}  // namespace exchange
