#include "store/print/Informe.h"

#include "store/db/Aplicacion.h"
#include "store/core/Archivos.h"
#include "store/db/Database.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QThread>
#include <QDataStream>

#include <algorithm>
#include <atomic>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace store {

namespace {

SalidaImpresion* g_salida = nullptr;

// An error of the engine on its way to the caller's result.
struct ErrorInforme {
    int numero;
    QString texto;
};

// ---- values ----------------------------------------------------------------------------

bool aNumero(const QVariant& v, double& r) {
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        r = v.toDouble();
        return true;
    case QMetaType::QString: {
        bool ok = false;
        r = QLocale::c().toDouble(v.toString().trimmed(), &ok);
        return ok;
    }
    default:
        return false;
    }
}

// The shortest decimal text of |v| that reads back as the same double ("2.675", not
// "2.67499999..."), so rounding for display works on the digits the user typed.
QString decimalCorto(double v) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed);
    return QString::fromLatin1(buf, r.ptr - buf);
}

QString textoPlano(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        QString s = decimalCorto(d);
        if (d < 0) s.prepend(QLatin1Char('-'));
        return s.replace(QLatin1Char('.'), app().SeparadorDecimal);
    }
    case QMetaType::QByteArray:
        return {};
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    default:
        return v.toString();
    }
}

QString conMascara(const QString& texto, const QString& mascara) {
    QString r;
    int i = 0;
    for (QChar m : mascara) {
        if (m == QLatin1Char('#'))
            r += i < texto.size() ? texto[i++] : QLatin1Char(' ');
        else
            r += m;
    }
    if (i < texto.size()) r += texto.mid(i);
    return r;
}

bool esDigitoFormato(QChar c) {
    return c == QLatin1Char('0') || c == QLatin1Char('#');
}

QString conFormatoNumerico(double v, const QString& formato) {
    qsizetype a = -1, b = -1;
    for (qsizetype i = 0; i < formato.size(); ++i)
        if (esDigitoFormato(formato[i])) {
            if (a < 0) a = i;
            b = i;
        }
    if (a < 0) return formato;
    // A decimal point right after the last digit placeholder belongs to the number.
    const QString prefijo = formato.left(a);
    const QString nucleo = formato.mid(a, b - a + 1);
    const QString sufijo = formato.mid(b + 1);
    const qsizetype punto = nucleo.indexOf(QLatin1Char('.'));
    const QString ent = punto < 0 ? nucleo : nucleo.left(punto);
    const QString dec = punto < 0 ? QString() : nucleo.mid(punto + 1);
    const int decMin = int(dec.count(QLatin1Char('0')));
    const int decMax = int(dec.count(QLatin1Char('0')) + dec.count(QLatin1Char('#')));
    const int entMin = int(ent.count(QLatin1Char('0')));
    const bool miles = ent.contains(QLatin1Char(','));

    // Round the decimal digits, halves away from zero.
    const QString s = decimalCorto(v);
    const qsizetype p = s.indexOf(QLatin1Char('.'));
    QString e = p < 0 ? s : s.left(p);
    QString f = p < 0 ? QString() : s.mid(p + 1);
    QString digitos = e + f.left(decMax).leftJustified(decMax, QLatin1Char('0'));
    if (f.size() > decMax && f[decMax] >= QLatin1Char('5')) {
        int i = int(digitos.size()) - 1;
        for (; i >= 0; --i) {
            if (digitos[i] == QLatin1Char('9')) {
                digitos[i] = QLatin1Char('0');
            } else {
                digitos[i] = QChar(digitos[i].unicode() + 1);
                break;
            }
        }
        if (i < 0) digitos.prepend(QLatin1Char('1'));
    }
    e = digitos.left(digitos.size() - decMax);
    f = digitos.right(decMax);
    while (e.size() > 1 && e[0] == QLatin1Char('0'))
        e.remove(0, 1);
    if (entMin == 0 && e == QLatin1String("0")) e.clear();
    if (e.size() < entMin) e = e.rightJustified(entMin, QLatin1Char('0'));
    while (f.size() > decMin && f.endsWith(QLatin1Char('0')))
        f.chop(1);
    if (miles)
        for (qsizetype i = e.size() - 3; i > 0; i -= 3)
            e.insert(i, app().SeparadorMiles);
    const bool negativo = v < 0 && std::any_of(digitos.begin(), digitos.end(),
                                               [](QChar c) { return c != QLatin1Char('0'); });
    QString r = prefijo;
    if (negativo) r += QLatin1Char('-');
    r += e;
    if (!f.isEmpty()) r += app().SeparadorDecimal + f;
    return r + sufijo;
}

bool esFormatoFecha(const QString& formato) {
    for (QChar c : formato)
        if (c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) return true;
    return false;
}

// ---- data ------------------------------------------------------------------------------

// A reader's copy of the block of spooled rows it read last: each document keeps its own, so
// two documents that share the rows (the copies of a listing) can be drawn at the same time.
struct VentanaFilas {
    std::vector<QVariantList> filas;
    int inicio = 0; // first row of the block
};

// The rows a report reads, only the columns its template uses. A long query goes to a
// temporary file once it passes kFilasEnMemoria rows, and pages read their rows back in blocks:
// memory stays the same whatever the number of pages.
class Filas {
public:
    static constexpr int kFilasEnMemoria = 2000;
    static constexpr int kBloque = 256;

    void agregar(QVariantList fila) {
        ++cantidad_;
        if (!archivo_ && memoria_.size() < size_t(kFilasEnMemoria)) {
            memoria_.push_back(std::move(fila));
            return;
        }
        if (!archivo_) volcar();
        desplazamientos_.push_back(archivo_->pos());
        flujo_ << fila;
    }
    int size() const { return cantidad_; }
    // Safe from several threads at once, each with its own window.
    const QVariantList& at(int r, VentanaFilas& v) const {
        if (!archivo_) return memoria_[size_t(r)];
        if (r < v.inicio || r >= v.inicio + int(v.filas.size())) cargar(r, v);
        return v.filas[size_t(r - v.inicio)];
    }

private:
    void volcar() {
        archivo_ = std::make_unique<QTemporaryFile>();
        if (!archivo_->open())
            throw ErrorInforme{errinf::SalidaFallida,
                               QStringLiteral("No se puede crear un archivo temporal: %1")
                                   .arg(archivo_->errorString())};
        flujo_.setDevice(archivo_.get());
        for (const QVariantList& f : memoria_) {
            desplazamientos_.push_back(archivo_->pos());
            flujo_ << f;
        }
        memoria_.clear();
        memoria_.shrink_to_fit();
    }
    void cargar(int r, VentanaFilas& v) const {
        v.filas.clear();
        v.inicio = r;
        std::lock_guard<std::mutex> cerrojo(archivoEnUso_);
        archivo_->seek(desplazamientos_[size_t(r)]);
        QDataStream entrada(archivo_.get());
        for (int i = r; i < std::min(cantidad_, r + kBloque); ++i) {
            QVariantList f;
            entrada >> f;
            v.filas.push_back(std::move(f));
        }
        archivo_->seek(archivo_->size());
    }

    int cantidad_ = 0;
    std::vector<QVariantList> memoria_; // every row while they fit
    std::unique_ptr<QTemporaryFile> archivo_;
    mutable std::mutex archivoEnUso_; // one seek and read at a time
    QDataStream flujo_;
    std::vector<qint64> desplazamientos_;
};

struct Datos {
    QString consulta;
    QStringList usadas, sumadas; // as the template names them
    QStringList columnas;
    Filas filas;
    std::map<int, std::vector<double>> sumas; // running totals by column

    int columna(const QString& nombre) const {
        for (int i = 0; i < columnas.size(); ++i)
            if (columnas[i].compare(nombre, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
};

struct Formulas {
    std::vector<std::pair<QString, QString>> valores;
    int indice(const QString& nombre) const {
        for (size_t i = 0; i < valores.size(); ++i)
            if (valores[i].first.compare(nombre, Qt::CaseInsensitive) == 0) return int(i);
        return -1;
    }
    bool fijar(const QString& nombre, const QString& valor) {
        const int i = indice(nombre);
        if (i < 0) return false;
        valores[size_t(i)].second = valor;
        return true;
    }
};

// The columns the template's references read, and those it totals.
void columnasUsadas(const Plantilla& p, QStringList& usadas, QStringList& sumadas) {
    for (const Banda* b : {&p.encabezado, &p.detalle, &p.resumen, &p.pie})
        for (const Elemento& e : b->elementos)
            for (const Referencia& r : e.partes) {
                if (r.tipo != Referencia::Columna && r.tipo != Referencia::Suma) continue;
                if (!usadas.contains(r.texto, Qt::CaseInsensitive)) usadas << r.texto;
                if (r.tipo == Referencia::Suma && !sumadas.contains(r.texto, Qt::CaseInsensitive))
                    sumadas << r.texto;
            }
}

// Reads the query's rows, only the columns the template's references use, and adds up the
// columns it totals as the rows go by (the rows may go to a temporary file). A column the query
// lacks stops the report.
void leerDatos(const Plantilla& p, const QString& consulta, Datos& d) {
    d.consulta = consulta;
    columnasUsadas(p, d.usadas, d.sumadas);
    const QStringList& usadas = d.usadas;
    const QStringList& sumadas = d.sumadas;
    if (consulta.isEmpty()) {
        if (!usadas.isEmpty())
            throw ErrorInforme{
                errinf::CampoInexistente,
                QStringLiteral("El informe no lee ninguna consulta y usa el campo «%1».")
                    .arg(usadas.front())};
        return;
    }
    try {
        Database& db = BaseDatos();
        Statement st = db.query(QStringLiteral("SELECT * FROM %1").arg(Database::quoteId(consulta)));
        std::vector<int> indices;
        for (const QString& c : usadas) {
            const int i = st.columnIndex(c);
            if (i < 0)
                throw ErrorInforme{errinf::CampoInexistente,
                                   QStringLiteral("No existe el campo «%1» en la consulta «%2».")
                                       .arg(c, consulta)};
            indices.push_back(i);
            d.columnas << st.columnName(i);
        }
        std::vector<int> sumar;
        for (const QString& c : sumadas)
            sumar.push_back(d.columna(c));
        std::vector<double> totales(sumar.size(), 0.0);
        while (st.next()) {
            QVariantList fila;
            fila.reserve(qsizetype(indices.size()));
            for (int i : indices)
                fila << st.value(i);
            for (size_t k = 0; k < sumar.size(); ++k) {
                double x = 0;
                if (aNumero(fila.value(sumar[k]), x)) totales[k] += x;
                d.sumas[sumar[k]].push_back(totales[k]);
            }
            d.filas.agregar(std::move(fila));
        }
    } catch (const DbError& e) {
        throw ErrorInforme{errinf::ConsultaInvalida,
                           QStringLiteral("No se puede leer la consulta «%1»: %2")
                               .arg(consulta, e.description())};
    }
}

// Points every reference of the template at its column or formula, once for the report.
void resolver(Plantilla& p, const Datos& d, const Formulas& f) {
    for (Banda* b : {&p.encabezado, &p.detalle, &p.resumen, &p.pie})
        for (Elemento& e : b->elementos)
            for (Referencia& r : e.partes) {
                if (r.tipo == Referencia::Formula)
                    r.indice = f.indice(r.texto);
                else if (r.tipo == Referencia::Columna || r.tipo == Referencia::Suma)
                    r.indice = d.columna(r.texto);
            }
}

// ---- layout ----------------------------------------------------------------------------

struct Contexto {
    const Plantilla& plantilla;
    const Datos& datos;
    const Formulas& formulas;
    VentanaFilas& ventana;
    int fila = -1; // row the band shows, -1 none
    int pagina = 1;
    int paginas = 1;

    QVariant columna(const Referencia& r) const {
        if (fila < 0 || r.indice < 0) return {};
        return datos.filas.at(fila, ventana).value(r.indice);
    }

    QVariant campo(const Referencia& r) const {
        switch (r.tipo) {
        case Referencia::Cuenta:
            return fila + 1;
        case Referencia::Suma:
            if (fila < 0) return 0.0;
            return datos.sumas.at(r.indice).at(size_t(fila));
        default:
            return columna(r);
        }
    }

    QString formula(const Referencia& r) const {
        return r.indice < 0 ? QString() : formulas.valores[size_t(r.indice)].second;
    }

    QString expandir(const std::vector<Referencia>& partes) const {
        QString t;
        for (const Referencia& r : partes) {
            switch (r.tipo) {
            case Referencia::Literal:
                t += r.texto;
                break;
            case Referencia::Pagina:
                t += QString::number(pagina);
                break;
            case Referencia::Paginas:
                t += QString::number(paginas);
                break;
            case Referencia::Formula:
                t += formula(r);
                break;
            default:
                t += FormatearValor(columna(r), r.formato);
                break;
            }
        }
        return t;
    }
};

struct Colocacion {
    const Banda* banda;
    double y; // mm from the top of the page
    int fila;
};

using CacheImagenes = QHash<QByteArray, std::shared_ptr<const MatrizModulos>>;

constexpr double kModuloMinimo = 0.25; // mm; narrower modules do not scan once printed

void trazar(const Elemento& e, double x0, double y0, const Contexto& cx, CacheImagenes& cache,
            std::vector<Trazo>& trazos) {
    Trazo t;
    t.caja = QRectF(x0 + e.x, y0 + e.y, e.w, e.h);
    t.estilo = e.estilo;
    switch (e.tipo) {
    case TipoElemento::Texto:
    case TipoElemento::Pagina:
        t.texto = cx.expandir(e.partes);
        break;
    case TipoElemento::Campo:
        t.texto = FormatearValor(cx.campo(e.partes.at(0)), e.formato, e.mascara);
        break;
    case TipoElemento::Formula:
        t.texto = cx.formula(e.partes.at(0));
        if (!e.mascara.isEmpty()) t.texto = conMascara(t.texto, e.mascara);
        break;
    case TipoElemento::Linea:
        t.tipo = Trazo::Linea;
        t.linea = QLineF(x0 + e.x, y0 + e.y, x0 + e.w, y0 + e.h);
        t.grosor = e.grosor;
        break;
    case TipoElemento::Caja:
        t.tipo = Trazo::Caja;
        t.grosor = e.grosor;
        t.relleno = e.relleno;
        break;
    case TipoElemento::Imagen: {
        const QByteArray bytes = cx.columna(e.partes.at(0)).toByteArray();
        if (bytes.isEmpty()) return;
        auto& m = cache[bytes];
        if (!m) {
            auto nueva = std::make_shared<MatrizModulos>(MatrizDeImagen(bytes));
            if (nueva->vacia())
                throw ErrorInforme{
                    errinf::ImagenInvalida,
                    QStringLiteral("La imagen del campo «%1» no es válida.").arg(e.valor)};
            m = std::move(nueva);
        }
        if (std::min(e.w / m->columnas, e.h / m->filas) < kModuloMinimo)
            throw ErrorInforme{
                errinf::CodigoNoCabe,
                QStringLiteral("La imagen del campo «%1» no cabe en su recuadro (línea %2 del "
                               "informe): cada punto debe medir al menos 0,25 mm.")
                    .arg(e.valor)
                    .arg(e.linea)};
        t.tipo = Trazo::Celdas;
        t.celdas = m;
        break;
    }
    case TipoElemento::Codigo128: {
        const bool deFormula = e.valor.startsWith(QLatin1Char('@'));
        QString texto =
            deFormula ? cx.formula(e.partes.at(0)) : textoPlano(cx.columna(e.partes.at(0)));
        if (texto.isEmpty()) return;
        if (e.apostrofesDobles) texto = SinApostrofesDobles(texto);
        const auto valores = ValoresCodigo128(texto);
        if (!valores)
            throw ErrorInforme{
                errinf::CodigoBarrasInvalido,
                QStringLiteral("El texto del código de barras «%1» no es válido.").arg(e.valor)};
        t.tipo = Trazo::Barras;
        t.barras = ModulosCodigo128(*valores);
        if (e.w / double(t.barras.size()) < kModuloMinimo)
            throw ErrorInforme{
                errinf::CodigoNoCabe,
                QStringLiteral("El código de barras «%1» no cabe en su recuadro (línea %2 del "
                               "informe): necesita %3 mm de ancho.")
                    .arg(e.valor)
                    .arg(e.linea)
                    .arg(QLocale::c().toString(t.barras.size() * kModuloMinimo, 'f', 1))};
        break;
    }
    }
    trazos.push_back(std::move(t));
}

// A page's detail rows follow one another from the top of its body, so they are kept as a run
// (first row, count, where the first goes) rather than one placement per row: a long listing's
// plan stays a few numbers per page.
struct Armada {
    std::vector<Colocacion> bandas; // the other bands
    int primera = -1, ultima = -1;
    int detalleDesde = -1, detalles = 0;
    double detalleY = 0;

    // Calls f(band, y, row) for every band of the page: the detail rows, then the others.
    template <class F> void recorrer(const Plantilla& p, F&& f) const {
        double y = detalleY;
        for (int k = 0; k < detalles; ++k) {
            f(p.detalle, y, detalleDesde + k);
            y += p.detalle.alto;
        }
        for (const Colocacion& c : bandas)
            f(*c.banda, c.y, c.fila);
    }
};

// Where every band of every page goes; the drawing is left for later.
std::vector<Armada> planificar(const Plantilla& p, int n) {
    const QSizeF pag = p.pagina();
    const double arribaCuerpo = p.margenes.top() + p.encabezado.alto;
    const double abajoCuerpo = pag.height() - p.margenes.bottom() - p.pie.alto;
    constexpr double eps = 1e-6;

    std::vector<Armada> paginas(1);
    double y = arribaCuerpo;
    if (p.detalle.presente) {
        for (int r = 0; r < n; ++r) {
            if (y + p.detalle.alto > abajoCuerpo + eps && paginas.back().primera >= 0) {
                paginas.emplace_back();
                y = arribaCuerpo;
            }
            Armada& a = paginas.back();
            if (a.detalles++ == 0) {
                a.detalleDesde = r;
                a.detalleY = y;
            }
            if (a.primera < 0) a.primera = r;
            a.ultima = r;
            y += p.detalle.alto;
        }
    } else if (n > 0) {
        paginas.back().primera = 0;
        paginas.back().ultima = n - 1;
    }
    if (p.resumen.presente) {
        if (y + p.resumen.alto > abajoCuerpo + eps) {
            paginas.emplace_back();
            y = arribaCuerpo;
        }
        paginas.back().bandas.push_back(
            {&p.resumen, p.resumen.abajo ? abajoCuerpo - p.resumen.alto : y, n - 1});
    }
    // Header and footer show the first and last row of their page; a page without rows shows
    // the last row before it.
    int anterior = -1;
    for (Armada& a : paginas) {
        if (a.primera < 0) a.primera = a.ultima = anterior;
        anterior = a.ultima;
        if (p.encabezado.presente) a.bandas.push_back({&p.encabezado, p.margenes.top(), a.primera});
        if (p.pie.presente) a.bandas.push_back({&p.pie, abajoCuerpo, a.ultima});
    }
    return paginas;
}

} // namespace

// A laid-out report that draws each page when it is output.
class PaginasDiferidas {
public:
    Plantilla plantilla;
    std::shared_ptr<const Datos> datos;
    Formulas formulas;
    std::vector<Armada> paginas;

    PaginaInforme dibujar(int i) const {
        PaginaInforme pi;
        Contexto cx{plantilla, *datos, formulas, ventana_};
        cx.paginas = int(paginas.size());
        cx.pagina = i + 1;
        paginas[size_t(i)].recorrer(plantilla, [&](const Banda& b, double y, int fila) {
            cx.fila = fila;
            for (const Elemento& e : b.elementos)
                trazar(e, plantilla.margenes.left(), y, cx, cache_, pi.trazos);
        });
        return pi;
    }

    // What can fail in a page depends on its rows only through pictures and barcodes: goes
    // through those alone, as `dibujar` would, without building the rest of the drawing.
    void verificar(int i) const {
        Contexto cx{plantilla, *datos, formulas, ventana_};
        cx.paginas = int(paginas.size());
        cx.pagina = i + 1;
        std::vector<Trazo> trazos;
        paginas[size_t(i)].recorrer(plantilla, [&](const Banda& b, double y, int fila) {
            cx.fila = fila;
            for (const Elemento& e : b.elementos)
                if (e.tipo == TipoElemento::Imagen || e.tipo == TipoElemento::Codigo128) {
                    trazar(e, plantilla.margenes.left(), y, cx, cache_, trazos);
                    trazos.clear();
                }
        });
    }

private:
    // Drawing a document changes these: one document is drawn by one thread at a time.
    mutable CacheImagenes cache_;
    mutable VentanaFilas ventana_;
};

int Documento::cantidadPaginas() const {
    return diferidas ? int(diferidas->paginas.size()) : int(paginas.size());
}

PaginaInforme Documento::pagina(int i) const {
    if (!diferidas) return paginas.at(size_t(i));
    // Every page's pictures and barcodes were made while the report was laid out: it cannot
    // fail now.
    try {
        return diferidas->dibujar(i);
    } catch (const ErrorInforme&) {
        return {};
    }
}

namespace {

// ---- output ----------------------------------------------------------------------------

std::pair<int, int> intervalo(const Documento& doc, int desde, int hasta) {
    if (desde < 1 || (hasta != 0 && hasta < desde))
        throw ErrorInforme{errinf::IntervaloInvalido,
                           QStringLiteral("Intervalo de páginas inválido.")};
    const int total = doc.cantidadPaginas();
    return {desde - 1, hasta == 0 ? total : std::min(hasta, total)};
}

// A new file "<base>-<n>.pdf" in the folder, n = 1, 2, ...: never overwrites an earlier print.
QString archivoNuevo(const QString& carpeta, const QString& base) {
    if (!QDir().mkpath(carpeta))
        throw ErrorInforme{errinf::SalidaFallida,
                           QStringLiteral("No se puede crear la carpeta «%1».").arg(carpeta)};
    for (int i = 1; i < 100000; ++i) {
        const QString ruta = RutaEn(carpeta, QStringLiteral("%1-%2.pdf").arg(base).arg(i));
        QFile f(ruta);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return ruta;
        if (!f.exists())
            throw ErrorInforme{errinf::SalidaFallida,
                               QStringLiteral("No se puede escribir el archivo «%1»: %2")
                                   .arg(ruta, f.errorString())};
    }
    throw ErrorInforme{errinf::SalidaFallida,
                       QStringLiteral("No se puede crear otro archivo en «%1».").arg(carpeta)};
}

int px(double mm, double dpi) {
    return int(std::lround(mm * dpi / 25.4));
}

} // namespace

// ---- public ----------------------------------------------------------------------------

QString FormatearValor(const QVariant& valor, const QString& formato, const QString& mascara) {
    if (!valor.isValid() || valor.isNull()) return {};
    if (!mascara.isEmpty()) return conMascara(textoPlano(valor), mascara);
    if (formato.isEmpty()) return textoPlano(valor);
    // "Original|Rectificativa", "X|": the first text for yes (a number other than 0), the
    // second for no.
    if (const qsizetype barra = formato.indexOf(QLatin1Char('|')); barra >= 0) {
        double v = 0;
        const bool si = aNumero(valor, v) ? v != 0 : !textoPlano(valor).trimmed().isEmpty();
        return si ? formato.left(barra) : formato.mid(barra + 1);
    }
    if (esFormatoFecha(formato)) {
        QDate d = valor.typeId() == QMetaType::QDate
                      ? valor.toDate()
                      : QDate::fromString(valor.toString().left(10), Qt::ISODate);
        return d.isValid() ? QLocale::c().toString(d, formato) : textoPlano(valor);
    }
    double v = 0;
    if (!aNumero(valor, v) || !std::isfinite(v)) return textoPlano(valor);
    return conFormatoNumerico(v, formato);
}

void PintarPagina(QPainter& painter, const PaginaInforme& pagina, double dpiX, double dpiY) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    auto rect = [&](const QRectF& r) {
        const int x = px(r.x(), dpiX), y = px(r.y(), dpiY);
        return QRect(x, y, px(r.right(), dpiX) - x, px(r.bottom(), dpiY) - y);
    };
    auto lapiz = [&](double grosor) {
        QPen p(Qt::black);
        p.setWidth(std::max(1, px(grosor, dpiX)));
        p.setCapStyle(Qt::SquareCap);
        p.setJoinStyle(Qt::MiterJoin);
        return p;
    };
    // A page has a handful of styles: each font and its metrics are set up once, and the font is
    // set on the painter only when the style changes.
    struct Fuente {
        const Estilo* estilo;
        QFont font;
        QFontMetricsF medidas;
        std::array<qreal, 256> avances; // of Latin-1 characters, -1 not measured yet

        // The width of a line of text without shaping it again (drawing shapes it): the sum of
        // its characters' advances, plus a margin for kerning; -1 for control characters and
        // past Latin-1.
        qreal ancho(const QString& texto) {
            qreal w = medidas.averageCharWidth();
            for (QChar c : texto) {
                if (c.unicode() > 0xff || c.unicode() < 0x20) return -1;
                qreal& a = avances[c.unicode()];
                if (a < 0) a = medidas.horizontalAdvance(c);
                w += a;
            }
            return w;
        }
    };
    std::vector<Fuente> fuentes;
    Fuente* actual = nullptr;
    auto mismaFuente = [](const Estilo& a, const Estilo& b) {
        return a.tamano == b.tamano && a.negrita == b.negrita && a.cursiva == b.cursiva &&
               a.fuente == b.fuente;
    };
    bool lapizTexto = false; // lines and boxes set their own pen
    for (const Trazo& t : pagina.trazos) {
        switch (t.tipo) {
        case Trazo::Texto: {
            if (t.texto.isEmpty()) break;
            if (!actual || !mismaFuente(*actual->estilo, t.estilo)) {
                auto f = std::find_if(fuentes.begin(), fuentes.end(), [&](const Fuente& x) {
                    return mismaFuente(*x.estilo, t.estilo);
                });
                if (f == fuentes.end()) {
                    QFont font(t.estilo.fuente);
                    font.setPointSizeF(t.estilo.tamano);
                    font.setBold(t.estilo.negrita);
                    font.setItalic(t.estilo.cursiva);
                    const QFontMetricsF medidas(font, painter.device());
                    fuentes.push_back({&t.estilo, font, medidas, {}});
                    fuentes.back().avances.fill(-1);
                    f = fuentes.end() - 1;
                }
                actual = &*f;
                painter.setFont(actual->font);
            }
            if (!lapizTexto) {
                painter.setPen(Qt::black);
                lapizTexto = true;
            }
            const QRect r = rect(t.caja);
            const int banderas =
                int(t.estilo.alineacion) | (t.estilo.ajustar ? Qt::TextWordWrap : 0);
            // Clip the sides only, so a tight box does not cut descenders; and only when the
            // text may leave its box: one upright line that fits needs no clip.
            const bool cabe = !t.estilo.ajustar && !t.estilo.cursiva &&
                              actual->medidas.height() <= 2 * r.height() && [&] {
                                  const qreal w = actual->ancho(t.texto);
                                  return w >= 0 && w <= r.width();
                              }();
            if (cabe) {
                painter.drawText(r, banderas, t.texto);
                break;
            }
            painter.save();
            painter.setClipRect(r.adjusted(0, -r.height(), 0, r.height()));
            painter.drawText(r, banderas, t.texto);
            painter.restore();
            break;
        }
        case Trazo::Linea:
            lapizTexto = false;
            painter.setPen(lapiz(t.grosor));
            painter.drawLine(QPoint(px(t.linea.x1(), dpiX), px(t.linea.y1(), dpiY)),
                             QPoint(px(t.linea.x2(), dpiX), px(t.linea.y2(), dpiY)));
            break;
        case Trazo::Caja:
            lapizTexto = false;
            painter.setPen(t.grosor > 0 ? lapiz(t.grosor) : QPen(Qt::NoPen));
            painter.setBrush(t.relleno.isValid() ? QBrush(t.relleno) : QBrush(Qt::NoBrush));
            painter.drawRect(rect(t.caja));
            painter.setBrush(Qt::NoBrush);
            break;
        case Trazo::Celdas: {
            // Each picture pixel becomes a square of whole device pixels; runs of dark pixels
            // are merged into one rectangle, and so are identical rows.
            const MatrizModulos& m = *t.celdas;
            const QRect r = rect(t.caja);
            const int lado = std::max(1, std::min(r.width() / m.columnas, r.height() / m.filas));
            int ox = r.x(), oy = r.y();
            const Qt::Alignment a = t.estilo.alineacion;
            if (a & Qt::AlignHCenter)
                ox += (r.width() - lado * m.columnas) / 2;
            else if (a & Qt::AlignRight)
                ox += r.width() - lado * m.columnas;
            if (a & Qt::AlignVCenter)
                oy += (r.height() - lado * m.filas) / 2;
            else if (a & Qt::AlignBottom)
                oy += r.height() - lado * m.filas;
            auto igual = [&](int f1, int f2) {
                return std::equal(m.oscuro.begin() + ptrdiff_t(f1) * m.columnas,
                                  m.oscuro.begin() + ptrdiff_t(f1 + 1) * m.columnas,
                                  m.oscuro.begin() + ptrdiff_t(f2) * m.columnas);
            };
            for (int f = 0; f < m.filas;) {
                int g = f + 1;
                while (g < m.filas && igual(f, g))
                    ++g;
                for (int c = 0; c < m.columnas;) {
                    if (!m.at(f, c)) {
                        ++c;
                        continue;
                    }
                    int d = c + 1;
                    while (d < m.columnas && m.at(f, d))
                        ++d;
                    painter.fillRect(
                        QRect(ox + c * lado, oy + f * lado, (d - c) * lado, (g - f) * lado),
                        Qt::black);
                    c = d;
                }
                f = g;
            }
            break;
        }
        case Trazo::Barras: {
            const QRect r = rect(t.caja);
            const int n = int(t.barras.size());
            const int modulo = std::max(1, r.width() / n);
            int ox = r.x();
            const Qt::Alignment a = t.estilo.alineacion;
            if (a & Qt::AlignHCenter)
                ox += (r.width() - modulo * n) / 2;
            else if (a & Qt::AlignRight)
                ox += r.width() - modulo * n;
            for (int i = 0; i < n;) {
                if (!t.barras[size_t(i)]) {
                    ++i;
                    continue;
                }
                int j = i + 1;
                while (j < n && t.barras[size_t(j)])
                    ++j;
                painter.fillRect(QRect(ox + i * modulo, r.y(), (j - i) * modulo, r.height()),
                                 Qt::black);
                i = j;
            }
            break;
        }
        }
    }
    painter.restore();
}

namespace {

// `anterior`: a document laid out just before in the same transaction, whose rows this one
// reads again if it reads the same columns of the same query (the two copies of a listing).
ResultadoInforme armar(const PedidoInforme& pedido, Documento& documento,
                       const Documento* anterior) {
    try {
        const QString ruta = BuscarArchivo(app().RutaAplicacion, pedido.plantilla);
        if (ruta.isEmpty())
            throw ErrorInforme{
                errinf::PlantillaNoEncontrada,
                QStringLiteral("No se encuentra el informe «%1».")
                    .arg(QDir::toNativeSeparators(RutaEn(app().RutaAplicacion, pedido.plantilla)))};
        QFile archivo(ruta);
        if (!archivo.open(QIODevice::ReadOnly))
            throw ErrorInforme{errinf::PlantillaNoEncontrada,
                               QStringLiteral("No se puede leer el informe «%1»: %2")
                                   .arg(ruta, archivo.errorString())};
        Plantilla p;
        try {
            p = ParsearPlantilla(QString::fromUtf8(archivo.readAll()), pedido.plantilla);
        } catch (const ErrorPlantilla& e) {
            throw ErrorInforme{
                errinf::PlantillaInvalida,
                e.linea() > 0
                    ? QStringLiteral("Informe «%1», línea %2: %3.")
                          .arg(pedido.plantilla)
                          .arg(e.linea())
                          .arg(e.texto())
                    : QStringLiteral("Informe «%1»: %2.").arg(pedido.plantilla, e.texto())};
        }
        Formulas f{p.formulas};
        for (const QString& texto : pedido.formulas) {
            if (texto.trimmed().isEmpty()) continue;
            const auto a = ParsearFormula(texto);
            if (!a)
                throw ErrorInforme{errinf::FormulaInvalida,
                                   QStringLiteral("Fórmula inválida: %1").arg(texto)};
            if (a->nombre.isEmpty()) continue;
            if (!f.fijar(a->nombre, a->valor))
                throw ErrorInforme{errinf::FormulaInvalida,
                                   QStringLiteral("No existe la fórmula «%1» en el informe «%2».")
                                       .arg(a->nombre, pedido.plantilla)};
        }
        auto diferidas = std::make_shared<PaginasDiferidas>();
        diferidas->plantilla = std::move(p);
        diferidas->formulas = std::move(f);
        std::shared_ptr<const Datos> previos =
            anterior && anterior->diferidas ? anterior->diferidas->datos : nullptr;
        if (previos) {
            QStringList usadas, sumadas;
            columnasUsadas(diferidas->plantilla, usadas, sumadas);
            if (previos->consulta != pedido.consulta || previos->usadas != usadas ||
                previos->sumadas != sumadas)
                previos.reset();
        }
        if (previos) {
            diferidas->datos = std::move(previos);
        } else {
            auto datos = std::make_shared<Datos>();
            leerDatos(diferidas->plantilla, pedido.consulta, *datos);
            diferidas->datos = std::move(datos);
        }
        resolver(diferidas->plantilla, *diferidas->datos, diferidas->formulas);
        diferidas->paginas = planificar(diferidas->plantilla, diferidas->datos->filas.size());
        // Every page's pictures and barcodes are made once here, so that a fault in any row is
        // this step's error; the pages are drawn only when they are output.
        for (int i = 0; i < int(diferidas->paginas.size()); ++i)
            diferidas->verificar(i);
        documento = Documento{};
        documento.titulo = diferidas->plantilla.titulo;
        documento.papel = diferidas->plantilla.papel;
        documento.horizontal = diferidas->plantilla.horizontal;
        documento.diferidas = std::move(diferidas);
        if (documento.titulo.isEmpty())
            documento.titulo = QFileInfo(pedido.plantilla).completeBaseName();
        return {};
    } catch (const ErrorInforme& e) {
        return {e.numero, e.texto, {}};
    }
}

} // namespace

ResultadoInforme ArmarInforme(const PedidoInforme& pedido, Documento& documento) {
    return armar(pedido, documento, nullptr);
}

namespace {

// The PDF writer reads each page's content into a fresh block of about 10 MB and frees it when
// the page is done. With the allocator's default policy that memory goes back to the system
// after every page and is faulted in again for the next, a tenth of the time of a long listing:
// keep up to 64 MB of freed memory, and take blocks that size from the heap, not from mmap
// (which would unmap them on every free).
void conservarMemoriaLiberada() {
#if defined(__GLIBC__)
    static std::once_flag una;
    std::call_once(una, [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    });
#endif
}

} // namespace

ResultadoInforme GuardarPdf(const Documento& documento, const QString& ruta, int copias,
                            int paginaInicial, int paginaFinal) {
    try {
        const auto [desde, hasta] = intervalo(documento, paginaInicial, paginaFinal);
        if (desde >= hasta) return {};
        conservarMemoriaLiberada();
        QPdfWriter w(ruta);
        w.setCreator(TituloAplicacion());
        w.setTitle(documento.titulo);
        w.setResolution(1200);
        w.setPageLayout(
            QPageLayout(QPageSize(documento.papel, QPageSize::Millimeter),
                        documento.horizontal ? QPageLayout::Landscape : QPageLayout::Portrait,
                        QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        QPainter p;
        if (!p.begin(&w))
            throw ErrorInforme{errinf::SalidaFallida,
                               QStringLiteral("No se puede escribir el archivo «%1».").arg(ruta)};
        bool primera = true;
        for (int c = 0; c < std::max(1, copias); ++c)
            for (int i = desde; i < hasta; ++i) {
                if (!primera) w.newPage();
                primera = false;
                PintarPagina(p, documento.pagina(i), w.resolution(), w.resolution());
            }
        if (!p.end())
            throw ErrorInforme{errinf::SalidaFallida,
                               QStringLiteral("No se puede escribir el archivo «%1».").arg(ruta)};
        return {0, {}, {ruta}};
    } catch (const ErrorInforme& e) {
        return {e.numero, e.texto, {}};
    }
}

namespace {

// The next free file of the printer folder for a document, created empty so that nobody else
// takes its name.
QString reservarArchivo(const Documento& doc, const PedidoInforme& pedido, const QString& carpeta) {
    intervalo(doc, pedido.paginaInicial, pedido.paginaFinal);
    return archivoNuevo(carpeta, QFileInfo(pedido.plantilla).completeBaseName());
}

// Writes a document to its reserved file; a failed or empty one leaves no file behind.
ResultadoInforme escribirArchivo(const Documento& doc, const PedidoInforme& pedido,
                                 const QString& ruta) {
    ResultadoInforme r;
    try {
        r = GuardarPdf(doc, ruta, pedido.copias, pedido.paginaInicial, pedido.paginaFinal);
    } catch (const std::exception& e) {
        r = {errinf::SalidaFallida, QString::fromLocal8Bit(e.what()), {}};
    }
    if (!r.ok() || r.archivos.isEmpty()) QFile::remove(ruta);
    return r;
}

} // namespace

ResultadoInforme EmitirInforme(const Documento& doc, const PedidoInforme& pedido) {
    try {
        if (pedido.destino == Impresora) {
            const QString carpeta = qEnvironmentVariable(kVariableImpresoraPdf);
            if (!carpeta.isEmpty())
                return escribirArchivo(doc, pedido, reservarArchivo(doc, pedido, carpeta));
            if (!g_salida)
                return {errinf::SinImpresora,
                        QStringLiteral("No hay ninguna impresora instalada."),
                        {}};
            return g_salida->imprimir(doc, pedido);
        }
        if (pedido.destino == VentanaPrevia) {
            if (!g_salida)
                return {errinf::SinImpresora,
                        QStringLiteral("No se puede mostrar la vista previa."),
                        {}};
            return g_salida->vistaPrevia(doc, pedido);
        }
        return {errinf::SalidaFallida,
                QStringLiteral("Destino de impresión desconocido: %1").arg(pedido.destino),
                {}};
    } catch (const ErrorInforme& e) {
        return {e.numero, e.texto, {}};
    } catch (const std::exception& e) {
        return {errinf::SalidaFallida, QString::fromLocal8Bit(e.what()), {}};
    }
}

std::vector<ResultadoInforme> EmitirInformes(const std::vector<Documento>& documentos,
                                             const std::vector<PedidoInforme>& pedidos) {
    const size_t n = std::min(documentos.size(), pedidos.size());
    std::vector<ResultadoInforme> resultados;
    const QString carpeta = qEnvironmentVariable(kVariableImpresoraPdf);
    // Only files are written at the same time: the preview and a real printer belong to the
    // windows' thread. A document is drawn by one thread at a time.
    bool juntos = n > 1 && !carpeta.isEmpty() && QThread::idealThreadCount() > 1;
    for (size_t i = 0; juntos && i < n; ++i) {
        juntos = pedidos[i].destino == Impresora;
        for (size_t j = 0; juntos && j < i; ++j)
            juntos = !documentos[i].diferidas || documentos[i].diferidas != documentos[j].diferidas;
    }
    if (!juntos) {
        for (size_t i = 0; i < n; ++i) {
            resultados.push_back(EmitirInforme(documentos[i], pedidos[i]));
            if (!resultados.back().ok()) break;
        }
        return resultados;
    }

    // The files are named in order, as one after the other would name them; a document with no
    // page in its range takes no name (one after the other, its name would be free again).
    std::vector<QString> rutas;
    std::optional<ResultadoInforme> sinArchivo;
    try {
        for (size_t i = 0; i < n; ++i) {
            const auto [desde, hasta] =
                intervalo(documentos[i], pedidos[i].paginaInicial, pedidos[i].paginaFinal);
            rutas.push_back(desde < hasta ? reservarArchivo(documentos[i], pedidos[i], carpeta)
                                          : QString());
        }
    } catch (const ErrorInforme& e) {
        sinArchivo = ResultadoInforme{e.numero, e.texto, {}};
    }
    std::vector<ResultadoInforme> escritos(rutas.size());
    std::atomic<size_t> siguiente{0};
    auto escribir = [&] {
        for (size_t i = siguiente++; i < rutas.size(); i = siguiente++)
            if (!rutas[i].isEmpty())
                escritos[i] = escribirArchivo(documentos[i], pedidos[i], rutas[i]);
    };
    std::vector<std::unique_ptr<QThread>> hilos;
    const size_t hilosPosibles = size_t(std::max(1, QThread::idealThreadCount()));
    const size_t ayudantes = std::min(rutas.size(), hilosPosibles) - (rutas.empty() ? 0 : 1);
    for (size_t k = 0; k < ayudantes; ++k) {
        hilos.emplace_back(QThread::create(escribir));
        hilos.back()->start();
    }
    escribir();
    for (const auto& h : hilos)
        h->wait();

    // What one after the other would leave: up to the first failure, and no file after it.
    for (size_t i = 0; i < rutas.size(); ++i) {
        if (!resultados.empty() && !resultados.back().ok()) {
            if (!rutas[i].isEmpty()) QFile::remove(rutas[i]);
            continue;
        }
        resultados.push_back(std::move(escritos[i]));
    }
    if (sinArchivo && (resultados.empty() || resultados.back().ok()))
        resultados.push_back(*sinArchivo);
    return resultados;
}

ResultadoInforme ImprimirInforme(const PedidoInforme& pedido) {
    Documento doc;
    ResultadoInforme r = ArmarInforme(pedido, doc);
    if (!r.ok()) return r;
    return EmitirInforme(doc, pedido);
}

ResultadoInforme ArmarInformesAislados(Database& db, const std::vector<PedidoInforme>& pedidos,
                                       const std::function<bool()>& preparar,
                                       std::vector<Documento>& documentos) {
    documentos.clear();
    std::vector<Documento> armados(pedidos.size());
    Transaction t(db);
    if (preparar && !preparar()) return {errinf::Cancelado, {}, {}};
    for (size_t i = 0; i < pedidos.size(); ++i) {
        ResultadoInforme r = armar(pedidos[i], armados[i], i > 0 ? &armados[i - 1] : nullptr);
        if (!r.ok()) return r;
    }
    t.commit();
    documentos = std::move(armados);
    return {};
}

void InstalarSalidaImpresion(SalidaImpresion* salida) {
    g_salida = salida;
}

CajaMensaje AvisoImpresion(const ResultadoInforme& resultado, const QString& titulo,
                           const QString& encabezado) {
    CajaMensaje m;
    m.texto = encabezado + QStringLiteral("\nError Número: ") + QString::number(resultado.numero) +
              QLatin1Char('\n') + resultado.texto;
    m.icono = Icono::Critico;
    m.titulo = titulo;
    return m;
}

} // namespace store
