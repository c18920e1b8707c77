#pragma once
// The rows behind the lookup pickers (taxpayers, streets, localities, suppliers), their search,
// and the tagged clipboard blocks through which a picker hands its choice back.
//
// Rows are loaded with a single query into one vector per column (numbers as numbers); the grid
// reads them in place. The search runs over one case-folded copy of the names, so a keystroke
// costs one pass of a string search and never a query.

#include "store/db/Aplicacion.h"
#include "store/db/Database.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <vector>

namespace store {

enum class ClaseSelector { Contribuyentes, Calles, Localidades, Proveedores };

// Tags that open the clipboard blocks.
inline const QString kBloqueContribuyente = QStringLiteral("[4613Con]");
inline const QString kBloqueCalle = QStringLiteral("[4613Calles]");
inline const QString kBloqueLocalidad = QStringLiteral("[4613Localidades]");
inline const QString kBloqueProveedor = QStringLiteral("[4613Proveedor]");

class Selector {
public:
    // `tipoContribuyente`: 0 own taxpayers ("D"), 1 clients and suppliers ("I"); any other value
    // counts as 0. Engine errors go to the caller.
    static Selector Contribuyentes(Database& db, int tipoContribuyente);
    static Selector Calles(Database& db);
    static Selector Localidades(Database& db);
    static Selector Proveedores(Database& db);

    Selector() = default;

    ClaseSelector clase() const { return clase_; }
    int filas() const { return filas_; }
    int columnas() const { return int(columnas_.size()); }
    QString encabezado(int columna) const { return columnas_[size_t(columna)].encabezado; }
    // Numbers are right-aligned in the grid.
    bool numerica(int columna) const { return columnas_[size_t(columna)].numerica; }
    // Characters the grid gives the column (0: the name column, which takes the rest).
    int ancho(int columna) const { return columnas_[size_t(columna)].ancho; }
    // The cell as the grid shows it (numbers without separators, NULL as empty text).
    QString texto(int fila, int columna) const;
    // The search column of the row.
    const QString& nombre(int fila) const {
        return columnas_[size_t(columnaNombre_)].textos[size_t(fila)];
    }
    int columnaNombre() const { return columnaNombre_; }

    // The row that typing `texto` makes current: the first row whose name contains it
    // (literally, without regard to case); an empty text gives the first row; no match gives
    // the last row (the first one for localities). -1 when there are no rows.
    int buscar(const QString& texto) const;
    // The next / previous row after / before `fila` whose name contains `texto`; -1 for none.
    int siguiente(int fila, const QString& texto) const;
    int anterior(int fila, const QString& texto) const;

    // The clipboard block of the row (lines separated by CR).
    QString bloque(int fila) const;
    // The taxpayer of the row (taxpayer and supplier pickers).
    clsContribuyente contribuyente(int fila) const;

private:
    // Numbers are kept as numbers (a CUIT in 8 bytes), only the texts as strings.
    struct Columna {
        QString encabezado;
        bool numerica = false;
        int ancho = 0;
        std::vector<qint64> numeros;
        std::vector<QString> textos;
    };
    struct DefColumna {
        QString encabezado;
        bool numerica;
        int ancho;
    };
    Selector(ClaseSelector clase, std::initializer_list<DefColumna> columnas, int columnaNombre);
    void leer(Statement& st, int columnasExtra = 0);
    void ordenar(const std::vector<int>& columnasDesempate);
    void indexar();
    int filaDePosicion(qsizetype posicion) const;
    qint64 numero(int fila, int columna) const {
        return columnas_[size_t(columna)].numeros[size_t(fila)];
    }

    ClaseSelector clase_ = ClaseSelector::Calles;
    std::vector<Columna> columnas_;
    int columnaNombre_ = 0;
    int filas_ = 0;
    std::vector<QString> extras_;  // supplier address, not shown in the grid
    // Every name folded to lower case, each followed by a NUL, and where each one starts.
    QString pajar_;
    std::vector<qsizetype> inicios_;
};

// The items of a clipboard block: the `partes` lines that follow `etiqueta`, the last one running
// to the end of the text (missing lines are empty). Empty when the text lacks the tag.
std::optional<QStringList> LeerBloque(const QString& texto, const QString& etiqueta, int partes);
// Whether the text holds one of the pickers' blocks.
bool EsBloqueDeSelector(const QString& texto);

// Sort key for names in Spanish order: case and accents ignored, "ñ" after "n".
QString ClaveOrden(const QString& texto);

// The activities accepted by the taxpayer and registration windows, in their fixed order.
const QList<int>& CodigosRubrosHabilitados();
// The same as an SQL condition: "(nCodRubro = 751100 OR nCodRubro = 401300 OR ...)". The codes
// are the program's own constants, never user input.
QString RubrosHabilitados();

}  // namespace store
