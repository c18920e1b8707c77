#pragma once
// Barcodes of the printed forms: the PDF417 symbol that carries a form's content (encoded with
// zint, stored as a BMP picture in table PDF for the report to read) and the Code 128 payment
// line (the text of the barcode font, and the bars that the report engine draws from it).

#include "store/core/Mensajes.h"
#include "store/db/Database.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace store {

// A black-and-white grid: one cell per module (or per picture pixel).
struct MatrizModulos {
    int filas = 0;
    int columnas = 0;
    std::vector<unsigned char> oscuro; // filas * columnas, row after row; 1 = dark

    bool vacia() const { return filas == 0 || columnas == 0; }
    bool at(int fila, int columna) const { return oscuro[size_t(fila) * columnas + columna] != 0; }
};

// ---- PDF417 ----------------------------------------------------------------------------

// Encodes the content (its Windows-1252 bytes, byte mode, default error correction and layout)
// and keeps the symbol for GenerarImagenPDF. false, without a message, when the encoder refuses
// it (empty or too long); a refused content also forgets the previous symbol, so a stale symbol
// can never be printed on another form.
bool CodificarPDF(const QString& contenido);

// The picture of the last symbol encoded: the modules at one pixel each, every PDF417 row three
// pixels tall (the row height of the symbol), with a quiet zone of two modules; so each pixel of
// the picture is exactly one module wide. Empty when nothing is encoded.
MatrizModulos ImagenPDF417();
// The module matrix of the last symbol: one cell per module, one row per PDF417 row.
MatrizModulos MatrizPDF417();

// Stores the picture of the last symbol in table PDF (created when missing) for the CUIT, on the
// shared connection: the first row is overwritten whatever CUIT it had, else a row is added.
// false when nothing was encoded. Throws ErrorNumerado 13 for a CUIT that is not a number and
// DbError from the engine; AvisoImagenPDF is what the window says then.
bool GenerarImagenPDF(const QString& cuit);
// "Error " + number + "\n" + description + "\n=> GenerarImagenPDF" (plain box).
CajaMensaje AvisoImagenPDF(const ErrorNumerado& e);
// The same store step on a given connection, for a step of a larger transaction.
bool GuardarImagenPDF(Database& db, double cuit);

// BMP file bytes of a grid (1 bit per pixel, dark = black), and back (any picture QImage reads;
// dark = a pixel darker than mid grey). An unreadable picture gives an empty grid.
QByteArray BmpDeMatriz(const MatrizModulos& m);
MatrizModulos MatrizDeImagen(const QByteArray& imagen);

// ---- Code 128 --------------------------------------------------------------------------

// The text for the barcode font (set C): start "}", one character per pair of digits (values
// 0-89 at codes 33-122, 90-99 at codes 161-170), the check character (100-102 at 176-178) and
// stop "~". An odd length gets a trailing "0"; a text that is not all digits gives "". Every
// apostrophe comes doubled, ready to go between quotes as a report value.
QString Codigo128(const QString& digitos);

// The barcode font is not needed: the report engine draws the bars itself, so there is nothing
// to install. Kept because start-up calls it.
void InstalarFuente();

// Undoes the doubled apostrophes of a text made by Codigo128.
QString SinApostrofesDobles(const QString& texto);

// The symbol values of a font text (start 105, data pairs, check, stop 106), checked: start C,
// known characters, at least one pair, a correct check value and the stop. Empty when invalid.
std::optional<std::vector<int>> ValoresCodigo128(const QString& textoFuente);

// Modules of the symbol (true = bar), quiet zones of 10 modules included: 11 per symbol value,
// 13 for the stop.
std::vector<bool> ModulosCodigo128(const std::vector<int>& valores);

inline constexpr int kZonaQuietaCodigo128 = 10;

} // namespace store
