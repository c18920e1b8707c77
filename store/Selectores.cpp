/*
 * Builds sorted, searchable lists of taxpayers, streets, localities and suppliers from database
 * tables. Each factory fills a Selector through agregar, then calls ordenar before indexar. The
 * order matters because indexar records where each row starts in one case-folded haystack, and the
 * search methods map a match back to its row through those starts. A chosen row leaves as a
 * CR-separated block from bloque, which LeerBloque splits again, or as a clsContribuyente.
 */
#include "store/Selectores.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace store {

namespace {

// Ends each name in the haystack. Names have their own NULs turned into spaces and a needle
// holding one is refused, so no match can cross from one row into the next.
const QChar kSeparador = QChar(0);

// Null becomes empty. A value the driver gives as a double is rounded to a whole number, so
// 20123456789.0 reads "20123456789".
QString Numero(const Statement& st, int columna) {
    if (st.isNull(columna)) return {};
    const QVariant v = st.value(columna);
    if (v.typeId() == QMetaType::Double) return QString::number(qint64(std::llround(v.toDouble())));
    return QString::number(v.toLongLong());
}

QString Texto(const Statement& st, int columna) {
    return st.isNull(columna) ? QString() : st.toText(columna);
}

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

}  // namespace

// Drops case and the listed accents, and makes ñ a letter after n: it becomes "n" plus U+FFFF,
// above any letter. Plain code-unit comparison then gives "pena" < "penz" < "peña" < "peo".
QString ClaveOrden(const QString& texto) {
    QString clave;
    clave.reserve(texto.size() + 2);
    for (QChar ch : texto) {
        const char16_t c = ch.toLower().unicode();
        if (c == u'ñ') {
            // A letter of its own, between "n" and "o".
            clave += QLatin1Char('n');
            clave += QChar(0xFFFF);
        } else if (const char16_t base = SinAcento(c)) {
            clave += QChar(base);
        } else {
            clave += QChar(c);
        }
    }
    return clave;
}

// Cells go into one flat row-major vector, and ordenar reads row r as cells r × columnas() onward,
// so each call must pass exactly columnas() cells. The extra text is kept only for Proveedores.
void Selector::agregar(const QStringList& celdas, const QString& extra) {
    for (const QString& c : celdas) celdas_.push_back(c);
    if (clase_ == ClaseSelector::Proveedores) extras_.push_back(extra);
    ++filas_;
}

// Spanish order of the names, then the given columns as numbers, so that equal names always
// come out in the same order.
void Selector::ordenar(const std::vector<int>& columnasDesempate) {
    std::vector<QString> claves;
    claves.reserve(size_t(filas_));
    for (int f = 0; f < filas_; ++f) claves.push_back(ClaveOrden(nombre(f)));
    std::vector<int> orden(static_cast<size_t>(filas_));
    std::iota(orden.begin(), orden.end(), 0);
    // Ties on the folded key fall back to the raw name ("Jose" against "José"), then each
    // tie-break column as an integer, then load position, making the order total and repeatable.
    std::sort(orden.begin(), orden.end(), [&](int a, int b) {
        if (int c = claves[size_t(a)].compare(claves[size_t(b)])) return c < 0;
        if (int c = nombre(a).compare(nombre(b))) return c < 0;
        for (int col : columnasDesempate) {
            const qint64 x = texto(a, col).toLongLong(), y = texto(b, col).toLongLong();
            if (x != y) return x < y;
        }
        return a < b;
    });
    // Fills new vectors, because moving in place would overwrite rows not yet copied: result row i
    // takes the cells of row orden[i].
    const size_t n = size_t(columnas());
    std::vector<QString> celdas(celdas_.size());
    std::vector<QString> extras(extras_.size());
    for (size_t i = 0; i < orden.size(); ++i) {
        const size_t desde = size_t(orden[i]);
        for (size_t c = 0; c < n; ++c) celdas[i * n + c] = std::move(celdas_[desde * n + c]);
        if (!extras_.empty()) extras[i] = std::move(extras_[desde]);
    }
    celdas_ = std::move(celdas);
    extras_ = std::move(extras);
}

// Example: "Ana" and "Bo" give the haystack "ana\0bo\0" with starts 0 and 4. Starts increase, as
// filaDePosicion's binary search needs.
void Selector::indexar() {
    qsizetype total = 0;
    for (int f = 0; f < filas_; ++f) total += nombre(f).size() + 1;
    pajar_.clear();
    pajar_.reserve(total);
    inicios_.clear();
    inicios_.reserve(size_t(filas_));
    for (int f = 0; f < filas_; ++f) {
        inicios_.push_back(pajar_.size());
        QString n = nombre(f).toCaseFolded();
        n.replace(kSeparador, QLatin1Char(' '));
        pajar_ += n;
        pajar_ += kSeparador;
    }
}

Selector Selector::Contribuyentes(Database& db, int tipoContribuyente) {
    Selector s;
    s.clase_ = ClaseSelector::Contribuyentes;
    s.encabezados_ = {QStringLiteral("C.U.I.T."), QStringLiteral("Dep."),
                      QStringLiteral("Razón Social")};
    s.numericas_ = {true, true, false};
    s.columnaNombre_ = 2;
    const QString tipo = tipoContribuyente == 1 ? QStringLiteral("I") : QStringLiteral("D");
    Statement st = db.query(QStringLiteral("SELECT nCuit, nCodDpcia, cRazSoc FROM \"4613Con\" "
                                           "WHERE cTipoCont = ?"),
                            {tipo});
    while (st.next()) s.agregar({Numero(st, 0), Numero(st, 1), Texto(st, 2)});
    s.ordenar({1, 0});
    s.indexar();
    return s;
}

Selector Selector::Calles(Database& db) {
    Selector s;
    s.clase_ = ClaseSelector::Calles;
    s.encabezados_ = {QStringLiteral("Código"), QStringLiteral("Nombre")};
    s.numericas_ = {true, false};
    s.columnaNombre_ = 1;
    Statement st = db.query(QStringLiteral("SELECT nCodCalle, CNomCalle FROM \"4613Call\""));
    while (st.next()) s.agregar({Numero(st, 0), Texto(st, 1)});
    s.ordenar({0});
    s.indexar();
    return s;
}

Selector Selector::Localidades(Database& db) {
    Selector s;
    s.clase_ = ClaseSelector::Localidades;
    s.encabezados_ = {QStringLiteral("Codigo"), QStringLiteral("Localidad"),
                      QStringLiteral("Provincia"), QStringLiteral("Cód. Postal")};
    s.numericas_ = {true, false, false, true};
    s.columnaNombre_ = 1;
    Statement st = db.query(
        QStringLiteral("SELECT nCodLoc, cNomLoc, cNomProv, nCodPost FROM \"4613Loca\""));
    while (st.next()) s.agregar({Numero(st, 0), Texto(st, 1), Texto(st, 2), Numero(st, 3)});
    s.ordenar({0});
    s.indexar();
    return s;
}

Selector Selector::Proveedores(Database& db) {
    Selector s;
    s.clase_ = ClaseSelector::Proveedores;
    s.encabezados_ = {QStringLiteral("C.U.I.T."), QStringLiteral("Razón Social")};
    s.numericas_ = {true, false};
    s.columnaNombre_ = 1;
    Statement st = db.query(
        QStringLiteral("SELECT nCuit, cRazSoc, CNomCalle, nNroDom, cPisoDom, cDeptoDom, "
                       "cBarrioDom FROM \"4613Con\" WHERE cTipoCont = ?"),
        {QStringLiteral("I")});
    while (st.next()) {
        const QString domicilio = QStringList{Texto(st, 2), Numero(st, 3), Texto(st, 4),
                                              Texto(st, 5), Texto(st, 6)}
                                      .join(QLatin1Char(' '));
        s.agregar({Numero(st, 0), Texto(st, 1)}, domicilio);
    }
    s.ordenar({0});
    s.indexar();
    return s;
}

// upper_bound finds the first start past the position, and the row before it owns that position.
// With starts 0 and 4, position 5 gives index 2, so row 1.
int Selector::filaDePosicion(qsizetype posicion) const {
    auto it = std::upper_bound(inicios_.begin(), inicios_.end(), posicion);
    return int(it - inicios_.begin()) - 1;
}

// First row whose name contains the text, ignoring case. Empty text gives row 0 and an empty list
// gives -1. No match gives the last row, or row 0 for Localidades.
int Selector::buscar(const QString& texto) const {
    if (filas_ == 0) return -1;
    if (texto.isEmpty()) return 0;
    const int sinCoincidencia = clase_ == ClaseSelector::Localidades ? 0 : filas_ - 1;
    if (texto.contains(kSeparador)) return sinCoincidencia;
    const qsizetype p = pajar_.indexOf(texto.toCaseFolded());
    return p < 0 ? sinCoincidencia : filaDePosicion(p);
}

// Searching from the next row's start means the current row is never found again. A fila of -1
// searches from the top.
int Selector::siguiente(int fila, const QString& texto) const {
    if (fila + 1 >= filas_ || fila < -1) return -1;
    if (texto.isEmpty()) return fila + 1;
    if (texto.contains(kSeparador)) return -1;
    const qsizetype p = pajar_.indexOf(texto.toCaseFolded(), inicios_[size_t(fila + 1)]);
    return p < 0 ? -1 : filaDePosicion(p);
}

int Selector::anterior(int fila, const QString& texto) const {
    if (fila <= 0 || fila > filas_) return -1;
    if (texto.isEmpty()) return fila - 1;
    if (texto.contains(kSeparador)) return -1;
    // A match that starts before this row's first character lies wholly in an earlier row:
    // the needle cannot span the NUL that ends each name.
    const qsizetype p =
        pajar_.lastIndexOf(texto.toCaseFolded(), inicios_[size_t(fila)] - 1);
    return p < 0 ? -1 : filaDePosicion(p);
}

// Out-of-range rows give an empty string.
QString Selector::bloque(int fila) const {
    if (fila < 0 || fila >= filas_) return {};
    const QChar cr = QLatin1Char('\r');
    switch (clase_) {
    case ClaseSelector::Contribuyentes:
        return kBloqueContribuyente + cr + texto(fila, 0) + cr + texto(fila, 2);
    case ClaseSelector::Calles: return kBloqueCalle + cr + texto(fila, 0) + cr + texto(fila, 1);
    case ClaseSelector::Localidades:
        // The postal code goes before the province, although the grid shows the province first.
        return kBloqueLocalidad + cr + texto(fila, 0) + cr + texto(fila, 1) + cr + texto(fila, 3) +
               cr + texto(fila, 2);
    case ClaseSelector::Proveedores:
        return kBloqueProveedor + cr + texto(fila, 0) + cr + texto(fila, 1) + cr +
               extras_[size_t(fila)];
    }
    return {};
}

// Rows out of range give a default object. Dependencia is read only for the Contribuyentes kind,
// the one with that column.
clsContribuyente Selector::contribuyente(int fila) const {
    clsContribuyente c;
    if (fila < 0 || fila >= filas_) return c;
    c.Cuit = texto(fila, 0).toDouble();
    if (clase_ == ClaseSelector::Contribuyentes) c.Dependencia = texto(fila, 1).toInt();
    c.RazonSocial = nombre(fila);
    return c;
}

// Always yields exactly partes fields. One CR right after the label is skipped, each later CR ends
// a field, and the last field keeps any rest. Example: label + "\r1\rAna" with partes 3 gives "1",
// "Ana", "".
std::optional<QStringList> LeerBloque(const QString& texto, const QString& etiqueta, int partes) {
    const qsizetype i = texto.indexOf(etiqueta);
    if (i < 0 || partes < 1) return std::nullopt;
    QString resto = texto.mid(i + etiqueta.size());
    if (resto.startsWith(QLatin1Char('\r'))) resto.remove(0, 1);
    QStringList items;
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

// Matches a label anywhere in the text, not only at its start.
bool EsBloqueDeSelector(const QString& texto) {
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

// Gives "(nCodRubro = a OR nCodRubro = b …)" with the codes written into the SQL text.
QString RubrosHabilitados() {
    QStringList terminos;
    for (int codigo : CodigosRubrosHabilitados())
        terminos << QStringLiteral("nCodRubro = %1").arg(codigo);
    return QLatin1Char('(') + terminos.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

}  // namespace store
