#pragma once
// The single-byte code page of the agency's files and barcode contents (Windows-1252).
// Qt 6.4 has no converter for it without ICU names, so the table lives here.

#include <QByteArray>
#include <QString>

namespace store {

// Latin-1 plus the 0x80-0x9F specials (euro sign, typographic quotes, dashes...); any character
// outside the code page becomes "?".
QByteArray AWindows1252(const QString& texto);
// The five bytes the code page leaves undefined come back as "?".
QString DeWindows1252(const QByteArray& bytes);

} // namespace store
