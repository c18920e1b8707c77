#pragma once
// The one builder of the fixed-width lines the program writes for the agency and for other
// installations: zero-filled numbers, amounts split into whole part and hundredths or written
// as value x 100, padded texts, dates, all in Windows-1252 and ended by CR LF.

#include <QString>

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace exchange {

// A stored value that cannot go into its line (a text wider than its field, a missing name).
// Numbered as the program's "Error Nº" messages number them.
class ErrorDatos : public std::exception {
public:
    ErrorDatos(int numero, QString descripcion);
    int numero() const { return numero_; }
    const QString& descripcion() const { return descripcion_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int numero_;
    QString descripcion_;
    std::string what_;
};

constexpr int kArgumentoInvalido = 5; // a text longer than its field
constexpr int kUsoDeNulo = 94;        // a value that must be there is missing
constexpr int kTiposNoCoinciden = 13; // a stored date that is not a date

// What a missing (null) stored value becomes.
enum class Nulos {
    SinCaracteres, // nothing at all: the line gets shorter
    Relleno,       // the field's width of zeros (numbers, amounts, dates) or blanks (texts)
};

enum class Alinear { Izquierda, Derecha };
enum class OrdenFecha { AAAAMMDD, DDMMAAAA };

// value x 100 as a whole number, halves away from zero on the decimal digits (as Centavos).
qint64 CentavosDe(double importe);

class LineaFija {
public:
    explicit LineaFija(Nulos nulos) : nulos_(nulos) { linea_.reserve(256); }

    // Empties the line for the next one (keeps its memory).
    void nueva() { linea_.clear(); }

    // Zero-padded on the left to `ancho`; a negative number gets "-" before its padded digits;
    // a number wider than its field is written whole.
    LineaFija& numero(qint64 valor, int ancho);
    LineaFija& numero(std::optional<qint64> valor, int ancho);
    // An amount in two fields: the whole part (toward zero) in 9 digits, the hundredths in 2.
    LineaFija& importe(std::optional<double> valor);
    // An amount as value x 100 rounded to a whole number, zero-padded to `ancho`.
    LineaFija& escalado(std::optional<double> valor, int ancho);
    // A text in Windows-1252 padded with blanks to `ancho`; a longer text cannot be padded and
    // throws ErrorDatos 5 naming `campo`.
    LineaFija& texto(const std::optional<QString>& valor, int ancho, Alinear alinear,
                     const char* campo);
    // The same from the UTF-8 bytes the store holds (no QString on the way for plain Latin text).
    LineaFija& texto(std::optional<std::string_view> utf8, int ancho, Alinear alinear,
                     const char* campo);
    // A text written whole when longer than `ancho` (codes whose width the store does not hold).
    LineaFija& textoEntero(const std::optional<QString>& valor, int ancho, Alinear alinear);
    LineaFija& textoEntero(std::optional<std::string_view> utf8, int ancho, Alinear alinear);
    LineaFija& blancos(int cantidad);
    // A date stored as ISO text ("yyyy-mm-dd"); anything else throws ErrorDatos 13.
    LineaFija& fecha(std::optional<std::string_view> iso, OrdenFecha orden);
    // CR LF.
    void finLinea() { linea_.append("\r\n", 2); }

    std::string_view bytes() const { return linea_; }
    int largo() const { return int(linea_.size()); }

private:
    void relleno(char c, int ancho);
    void padded(std::string_view s, int ancho, Alinear alinear);
    // UTF-8 to Windows-1252 into `cp1252_`.
    std::string_view a1252(std::string_view utf8);
    std::string cp1252_;
    Nulos nulos_;
    std::string linea_;
};

} // namespace exchange
