/*
 * Loads a picker's rows from one query into per-column arrays, sorts them in Spanish name order,
 * and builds one case-folded search text of the names. Each factory runs leer, ordenar and indexar
 * in that order; indexar must come last because its offsets follow the sorted row order. buscar,
 * siguiente and anterior find a substring in that text and map the hit back to a row through the
 * start offsets. bloque and LeerBloque write and read a picked row as \r-separated text behind a
 * label.
 */
#include "store/pickers/Selectores.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace store {

namespace {

// NUL ends each name in the search text. It is kept out of names and rejected in searches, so a
// match never spans two names.
const QChar kSeparador = QChar(0);
// Marks a NULL number; texto shows it as an empty cell.
constexpr qint64 kNulo = std::numeric_limits<qint64>::min();

// Base letter of the accented Latin letters Spanish names use; 0 when there is none.
char16_t SinAcento(char16_t c) {
    switch (c) {
    case u'á': case u'à': case u'â': case u'ä': case u'ã': case u'å': return u'a';
    case u'é': case u'è': case u'ê': case u'ë': return u'e';
    case u'í': case u'ì': case u'î': case u'ï': return u'i';
    case u'ó': case u'ò': case u'ô': case u'ö': case u'õ': return u'o';
    case u'ú': case u'ù': case u'û': case u'ü': return u'u';
    case u'ç': return u'c';
    case u'ý': case u'ÿ': return u'y';
    default: return 0;
    }
}

void AgregarClave(std::u16string& clave, QStringView texto) {
    for (QChar ch : texto) {
        // Lowercased first, so "Á" and "á" give the same key.
        const char16_t c = ch.toLower().unicode();
        if (c == u'ñ') {
            // A letter of its own, between "n" and "o".
            clave += u'n';
            // Example: "ña" keys as n, 0xFFFF, a and "nz" as n, z. 0xFFFF is above every other
            // UTF-16 unit, so every ñ follows every n, while the leading n still keeps it before
            // o.
            clave += char16_t(0xFFFF);
        } else if (const char16_t base = SinAcento(c)) {
            clave += base;
        } else {
            clave += c;
        }
    }
}

}  // namespace

QString ClaveOrden(const QString& texto) {
    std::u16string clave;
    AgregarClave(clave, texto);
    return QString::fromUtf16(clave.data(), qsizetype(clave.size()));
}

Selector::Selector(ClaseSelector clase, std::initializer_list<DefColumna> columnas,
                   int columnaNombre)
    : clase_(clase), columnaNombre_(columnaNombre) {
    // Only the layout is copied here; the value arrays are filled in leer.
    for (const DefColumna& d : columnas) {
        Columna c;
        c.encabezado = d.encabezado;
        c.numerica = d.numerica;
        c.ancho = d.ancho;
        columnas_.push_back(std::move(c));
    }
}

QString Selector::texto(int fila, int columna) const {
    const Columna& c = columnas_[size_t(columna)];
    // Each column fills only one of its two arrays: textos for text columns, numeros for numeric
    // ones.
    if (!c.numerica) return c.textos[size_t(fila)];
    const qint64 n = c.numeros[size_t(fila)];
    return n == kNulo ? QString() : QString::number(n);
}

// The grid's columns in order, then `columnasExtra` texts joined with blanks (the supplier's
// address).
void Selector::leer(Statement& st, int columnasExtra) {
    const int n = columnas();
    while (st.next()) {
        for (int c = 0; c < n; ++c) {
            Columna& col = columnas_[size_t(c)];
            // Numbers are read as doubles and rounded to the nearest integer; NULL becomes kNulo.
            if (col.numerica)
                col.numeros.push_back(st.isNull(c) ? kNulo : qint64(std::llround(st.toDouble(c))));
            else
                col.textos.push_back(st.toText(c));
        }
        if (columnasExtra > 0) {
            QString extra;
            for (int c = n; c < n + columnasExtra; ++c) {
                // Extras are joined with one blank each, so an empty field still leaves its blank.
                if (c > n) extra += QLatin1Char(' ');
                // A number column reads as its digits, NULL as nothing.
                extra += st.toText(c);
            }
            extras_.push_back(std::move(extra));
        }
        ++filas_;
    }
}

// Spanish order of the names, then the given columns, so that equal names always come out in the
// same order. The keys live in one buffer; most comparisons end on their first four letters.
void Selector::ordenar(const std::vector<int>& columnasDesempate) {
    const size_t n = size_t(filas_);
    std::u16string claves;
    // inicio[f] is where row f's key starts in claves and inicio[f+1] is where it ends, so one
    // extra slot closes the last key.
    std::vector<size_t> inicio(n + 1);
    for (size_t f = 0; f < n; ++f) {
        inicio[f] = claves.size();
        AgregarClave(claves, nombre(int(f)));
    }
    inicio[n] = claves.size();
    struct Entrada {
        quint64 prefijo;
        int fila;
    };
    std::vector<Entrada> orden(n);
    for (size_t f = 0; f < n; ++f) {
        quint64 p = 0;
        // Packs the first four key units into 64 bits and pads short keys with 0. "Ana" gives
        // 0x0061006E00610000, so comparing prefixes agrees with comparing the keys' first four
        // units.
        for (size_t i = 0; i < 4; ++i) {
            const size_t k = inicio[f] + i;
            p = (p << 16) | (k < inicio[f + 1] ? quint64(claves[k]) : 0);
        }
        orden[f] = {p, int(f)};
    }
    auto clave = [&](int f) {
        return std::u16string_view(claves).substr(inicio[size_t(f)],
                                                  inicio[size_t(f) + 1] - inicio[size_t(f)]);
    };
    std::sort(orden.begin(), orden.end(), [&](const Entrada& a, const Entrada& b) {
        if (a.prefijo != b.prefijo) return a.prefijo < b.prefijo;
        // Equal prefixes fall back to the whole key and then to the raw name, so "José" and
        // "Jose", which have equal keys, still get a fixed order. After that come the tie-break
        // columns and finally the read order.
        if (int c = clave(a.fila).compare(clave(b.fila))) return c < 0;
        if (int c = nombre(a.fila).compare(nombre(b.fila))) return c < 0;
        for (int col : columnasDesempate) {
            const qint64 x = numero(a.fila, col), y = numero(b.fila, col);
            if (x != y) return x < y;
        }
        return a.fila < b.fila;
    });
    auto reordenar = [&](auto& v) {
        // A text column has no numbers and a numeric one has no texts, and extras_ is empty when
        // there are no extra columns; such empty arrays are left alone.
        if (v.empty()) return;
        std::remove_reference_t<decltype(v)> nuevo(n);
        // A gather: position i after sorting takes the old row orden[i].fila.
        for (size_t i = 0; i < n; ++i) nuevo[i] = std::move(v[size_t(orden[i].fila)]);
        v = std::move(nuevo);
    };
    for (Columna& c : columnas_) {
        reordenar(c.numeros);
        reordenar(c.textos);
    }
    reordenar(extras_);
}

void Selector::indexar() {
    qsizetype total = 0;
    // Reserves exactly the length of the names plus one NUL each.
    for (int f = 0; f < filas_; ++f) total += nombre(f).size() + 1;
    QString pajar;
    pajar.reserve(total);
    inicios_.clear();
    inicios_.reserve(size_t(filas_));
    for (int f = 0; f < filas_; ++f) {
        inicios_.push_back(pajar.size());
        const QString& n = nombre(f);
        // A NUL inside a name becomes a blank, so the only NULs left are the separators.
        if (n.contains(kSeparador)) pajar += QString(n).replace(kSeparador, QLatin1Char(' '));
        else pajar += n;
        pajar += kSeparador;
    }
    // Simple case folding keeps every letter's length, so the offsets stay valid.
    pajar_ = std::move(pajar).toCaseFolded();
}

Selector Selector::Contribuyentes(Database& db, int tipoContribuyente) {
    Selector s(ClaseSelector::Contribuyentes,
               {{QStringLiteral("C.U.I.T."), true, 11}, {QStringLiteral("Dep."), true, 2},
                {QStringLiteral("Razón Social"), false, 0}},
               2);
    // Type 1 selects 'I' rows; any other value selects 'D'.
    const QString tipo = tipoContribuyente == 1 ? QStringLiteral("I") : QStringLiteral("D");
    Statement st = db.query(QStringLiteral("SELECT nCuit, nCodDpcia, cRazSoc FROM \"4613Con\" "
                                           "WHERE cTipoCont = ?"),
                            {tipo});
    s.leer(st);
    // Equal names fall back to the dependency column, then to the CUIT.
    s.ordenar({1, 0});
    s.indexar();
    return s;
}

Selector Selector::Calles(Database& db) {
    Selector s(ClaseSelector::Calles,
               {{QStringLiteral("Código"), true, 5}, {QStringLiteral("Nombre"), false, 0}}, 1);
    Statement st = db.query(QStringLiteral("SELECT nCodCalle, CNomCalle FROM \"4613Call\""));
    s.leer(st);
    s.ordenar({0});
    s.indexar();
    return s;
}

Selector Selector::Localidades(Database& db) {
    Selector s(ClaseSelector::Localidades,
               {{QStringLiteral("Codigo"), true, 5}, {QStringLiteral("Localidad"), false, 0},
                {QStringLiteral("Provincia"), false, 11}, {QStringLiteral("Cód. Postal"), true, 4}},
               1);
    Statement st = db.query(
        QStringLiteral("SELECT nCodLoc, cNomLoc, cNomProv, nCodPost FROM \"4613Loca\""));
    s.leer(st);
    s.ordenar({0});
    s.indexar();
    return s;
}

Selector Selector::Proveedores(Database& db) {
    Selector s(ClaseSelector::Proveedores,
               {{QStringLiteral("C.U.I.T."), true, 11}, {QStringLiteral("Razón Social"), false, 0}},
               1);
    Statement st = db.query(
        QStringLiteral("SELECT nCuit, cRazSoc, CNomCalle, nNroDom, cPisoDom, cDeptoDom, "
                       "cBarrioDom FROM \"4613Con\" WHERE cTipoCont = ?"),
        {QStringLiteral("I")});
    // Reads the five address columns that follow the two grid columns into extras_.
    s.leer(st, 5);
    s.ordenar({0});
    s.indexar();
    return s;
}

int Selector::filaDePosicion(qsizetype posicion) const {
    auto it = std::upper_bound(inicios_.begin(), inicios_.end(), posicion);
    // upper_bound finds the first row that starts after posicion, and the row before it holds the
    // hit. Example: starts {0, 4, 9} and position 5 give row 1.
    return int(it - inicios_.begin()) - 1;
}

int Selector::buscar(const QString& texto) const {
    // -1 only when there are no rows; an empty text selects the first row.
    if (filas_ == 0) return -1;
    if (texto.isEmpty()) return 0;
    // With no match the selection goes to the last row, except for Localidades, which goes to the
    // first.
    const int sinCoincidencia = clase_ == ClaseSelector::Localidades ? 0 : filas_ - 1;
    if (texto.contains(kSeparador)) return sinCoincidencia;
    // Both sides are case-folded, so case is ignored but accents are not; the first hit in sorted
    // order wins.
    const qsizetype p = pajar_.indexOf(texto.toCaseFolded());
    return p < 0 ? sinCoincidencia : filaDePosicion(p);
}

int Selector::siguiente(int fila, const QString& texto) const {
    // fila -1 starts at the first row. The search starts at the next row's first character, so the
    // current row never matches again.
    if (fila + 1 >= filas_ || fila < -1) return -1;
    if (texto.isEmpty()) return fila + 1;
    if (texto.contains(kSeparador)) return -1;
    const qsizetype p = pajar_.indexOf(texto.toCaseFolded(), inicios_[size_t(fila + 1)]);
    return p < 0 ? -1 : filaDePosicion(p);
}

int Selector::anterior(int fila, const QString& texto) const {
    // fila may equal filas_, so anterior from one past the end can reach the last row.
    if (fila <= 0 || fila > filas_) return -1;
    if (texto.isEmpty()) return fila - 1;
    if (texto.contains(kSeparador)) return -1;
    // A match that starts before this row's first character lies wholly in an earlier row:
    // the needle cannot span the NUL that ends each name.
    const qsizetype p =
        pajar_.lastIndexOf(texto.toCaseFolded(), inicios_[size_t(fila)] - 1);
    return p < 0 ? -1 : filaDePosicion(p);
}

QString Selector::bloque(int fila) const {
    if (fila < 0 || fila >= filas_) return {};
    const QChar cr = QLatin1Char('\r');
    switch (clase_) {
    case ClaseSelector::Contribuyentes:
        // A taxpayer block is the label, then CUIT and name, each after \r; the dependency is left
        // out.
        return kBloqueContribuyente + cr + texto(fila, 0) + cr + texto(fila, 2);
    case ClaseSelector::Calles: return kBloqueCalle + cr + texto(fila, 0) + cr + texto(fila, 1);
    case ClaseSelector::Localidades:
        // The postal code goes before the province, although the grid shows the province first.
        return kBloqueLocalidad + cr + texto(fila, 0) + cr + texto(fila, 1) + cr + texto(fila, 3) +
               cr + texto(fila, 2);
    case ClaseSelector::Proveedores:
        // The address extras hold blanks, not \r, so LeerBloque returns them as one part.
        return kBloqueProveedor + cr + texto(fila, 0) + cr + texto(fila, 1) + cr +
               extras_[size_t(fila)];
    }
    return {};
}

clsContribuyente Selector::contribuyente(int fila) const {
    clsContribuyente c;
    if (fila < 0 || fila >= filas_) return c;
    // CUIT is column 0 for both taxpayers and suppliers. Only taxpayers have a dependency column,
    // so for suppliers Dependencia is not set.
    c.Cuit = double(numero(fila, 0));
    if (clase_ == ClaseSelector::Contribuyentes) c.Dependencia = int(numero(fila, 1));
    c.RazonSocial = nombre(fila);
    return c;
}

std::optional<QStringList> LeerBloque(const QString& texto, const QString& etiqueta, int partes) {
    const qsizetype i = texto.indexOf(etiqueta);
    // nullopt when the label is absent or partes is below 1.
    if (i < 0 || partes < 1) return std::nullopt;
    QString resto = texto.mid(i + etiqueta.size());
    if (resto.startsWith(QLatin1Char('\r'))) resto.remove(0, 1);
    QStringList items;
    // Skips one \r after the label, then cuts partes - 1 pieces at each \r, and the last piece
    // keeps the rest, \r and all. Example: "X\r5\rAna" with label "X" and partes 3 gives "5",
    // "Ana", "": a missing piece is empty.
    for (int k = 0; k < partes - 1; ++k) {
        const qsizetype cr = resto.indexOf(QLatin1Char('\r'));
        if (cr < 0) {
            items << resto;
            resto.clear();
        } else {
            items << resto.left(cr);
            resto = resto.mid(cr + 1);
        }
    }
    items << resto;
    return items;
}

bool EsBloqueDeSelector(const QString& texto) {
    // True when any of the four labels appears anywhere in the text.
    for (const QString* etiqueta :
         {&kBloqueContribuyente, &kBloqueCalle, &kBloqueLocalidad, &kBloqueProveedor})
        if (texto.contains(*etiqueta)) return true;
    return false;
}

const QList<int>& CodigosRubrosHabilitados() {
    static const QList<int> codigos{751100, 401300, 410010, 410050, 410100,
                                    652110, 652120, 652130, 652201};
    return codigos;
}

QString RubrosHabilitados() {
    QStringList terminos;
    for (int codigo : CodigosRubrosHabilitados())
        terminos << QStringLiteral("nCodRubro = %1").arg(codigo);
    // Gives "(nCodRubro = 751100 OR nCodRubro = 401300 OR ...)", one term per code in list order,
    // ready for a WHERE clause.
    return QLatin1Char('(') + terminos.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

}  // namespace store
