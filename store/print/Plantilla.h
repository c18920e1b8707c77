#pragma once
// Report templates: the text files ending in ".rpt" that ship beside the program. The format is
// described in reports/README.md: bands (page header, detail per row, summary, page footer) and
// elements placed in millimetres.

#include <QColor>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace store {

struct Estilo {
    QString fuente = QStringLiteral("DejaVu Sans");
    double tamano = 9; // points
    bool negrita = false;
    bool cursiva = false;
    Qt::Alignment alineacion = Qt::AlignLeft | Qt::AlignVCenter;
    bool ajustar = false; // word wrap inside the box
};

enum class TipoElemento { Texto, Campo, Formula, Pagina, Imagen, Codigo128, Linea, Caja };

// What an element shows, read once from the template: literal text, or a reference to a column
// of the report's query, a formula or the page numbers. The report engine points each reference
// at its column or formula once per report (`indice`), never by name row after row.
struct Referencia {
    enum Tipo { Literal, Columna, Suma, Cuenta, Formula, Pagina, Paginas } tipo = Literal;
    QString texto;   // Literal: the text; Columna, Suma: the column; Formula: the formula's name
    QString formato; // a placeholder's format, after its ":" ({FecVenc:dd/MM/yyyy})
    int indice = -1; // the column or the formula, once the engine has resolved it
};

struct Elemento {
    TipoElemento tipo = TipoElemento::Texto;
    // Box in millimetres from the left margin and the top of the band. A line goes from (x, y)
    // to (x2, y2), kept in w and h.
    double x = 0, y = 0, w = 0, h = 0;
    // Texto, Pagina: the text with its {placeholders}; Campo: the column (or suma(col),
    // cuenta()); Formula: the formula's name; Imagen: the column; Codigo128: the column or
    // "@" + the formula.
    QString valor;
    QString formato;
    QString mascara;
    Estilo estilo;
    double grosor = 0.2; // mm, lines and boxes
    QColor relleno;      // boxes; invalid = none
    // Code 128 text from a column is the text Codigo128 made (apostrophes doubled); from a
    // formula it arrives already undoubled.
    bool apostrofesDobles = true;
    int linea = 0; // in the template file, for error messages
    // `valor` read: Texto, Pagina: literals and placeholders in order; Campo, Formula, Imagen,
    // Codigo128: its one reference; Linea, Caja: none.
    std::vector<Referencia> partes;
};

struct Banda {
    bool presente = false;
    double alto = 0;    // mm
    bool abajo = false; // summary only: placed at the foot of the last page
    std::vector<Elemento> elementos;
};

struct Plantilla {
    QString nombre; // file name as asked
    QString titulo;
    QSizeF papel{210, 297}; // mm, portrait
    bool horizontal = false;
    QMarginsF margenes{10, 10, 10, 10}; // mm: left, top, right, bottom
    Estilo estilo;                      // the default of every text element
    // Formulas the template uses, with their default values, in declaration order.
    std::vector<std::pair<QString, QString>> formulas;
    Banda encabezado, detalle, resumen, pie;

    QSizeF pagina() const { return horizontal ? papel.transposed() : papel; }
};

class ErrorPlantilla : public std::runtime_error {
public:
    ErrorPlantilla(int linea, const QString& texto)
        : std::runtime_error(texto.toStdString()), linea_(linea), texto_(texto) {}
    int linea() const { return linea_; }
    const QString& texto() const { return texto_; }

private:
    int linea_;
    QString texto_;
};

// Reads a template (UTF-8); throws ErrorPlantilla with the line of the fault.
Plantilla ParsearPlantilla(const QString& texto, const QString& nombre);

// A formula value as windows write it: "Name='value'" (apostrophes doubled inside), also with
// blanks around "=", a double-quoted value, or a bare value. "''" alone names no formula (the
// name comes back empty). Empty when the text cannot be read.
struct AsignacionFormula {
    QString nombre;
    QString valor;
};
std::optional<AsignacionFormula> ParsearFormula(const QString& texto);

} // namespace store
