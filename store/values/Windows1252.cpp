/*
 * Converts between QString and Windows-1252 bytes one code point at a time: code points below 0x80
 * and from 0xA0 to 0xFF are their own byte, the bytes 0x80 to 0x9F go through kEspeciales in both
 * directions, and anything without a byte becomes "?".
 */
#include "store/values/Windows1252.h"

#include <QList>
#include <QStringView>

namespace store {

namespace {
// Code points of bytes 0x80-0x9F; 0 where the code page defines no character.
// clang-format off
constexpr char16_t kEspeciales[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 0x88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 0x98
};
// clang-format on

char aByte(char32_t c) {
    // The control points U+0080 to U+009F pass neither test here, and the table holds none of
    // them, so they come out as "?".
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
    for (int i = 0; i < 32; ++i)
        if (kEspeciales[i] != 0 && kEspeciales[i] == c) return char(0x80 + i);
    return '?';
}
} // namespace

QByteArray AWindows1252(const QString& texto) {
    QByteArray r;
    r.reserve(texto.size());
    for (char32_t c : QStringView(texto).toUcs4())
        r.append(aByte(c));
    return r;
}

QString DeWindows1252(const QByteArray& bytes) {
    QString r;
    r.reserve(bytes.size());
    for (char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        if (u >= 0x80 && u < 0xA0)
            r.append(kEspeciales[u - 0x80] ? QChar(kEspeciales[u - 0x80]) : QChar(u'?'));
        else
            r.append(QChar(u));
    }
    return r;
}

} // namespace store
