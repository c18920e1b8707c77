#pragma once
// Reads back what we print: barcodes decoded by an independent decoder (zxing-cpp) from an
// image, and PDF pages rasterised with pdftoppm.

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QString>

namespace vkrtest {

// The bytes of the first symbol of that format in the image; empty when none is read. One
// format at a time: zxing-cpp 1.4 trips an assertion when it merges linear results of
// several formats.
inline QByteArray Leer(const QImage& imagen, ZXing::BarcodeFormat formato) {
    const QImage gris = imagen.convertToFormat(QImage::Format_Grayscale8);
    ZXing::ImageView vista(gris.constBits(), gris.width(), gris.height(), ZXing::ImageFormat::Lum,
                           int(gris.bytesPerLine()));
    ZXing::DecodeHints pistas;
    pistas.setFormats(formato);
    pistas.setTryHarder(true);
    const ZXing::Result x = ZXing::ReadBarcode(vista, pistas);
    if (!x.isValid()) return {};
    return QByteArray(reinterpret_cast<const char*>(x.bytes().data()), qsizetype(x.bytes().size()));
}

// Page `pagina` of a PDF at `dpi`, as pdftoppm renders it; null image on failure.
inline QImage Rasterizar(const QString& pdf, int pagina = 1, int dpi = 200) {
    const QString salida = pdf + QStringLiteral("-p%1").arg(pagina);
    const int rc =
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                           QStringLiteral("-f"), QString::number(pagina), QStringLiteral("-l"),
                           QString::number(pagina), QStringLiteral("-singlefile"), pdf, salida});
    return rc == 0 ? QImage(salida + QStringLiteral(".png")) : QImage();
}

// The text of a PDF as pdftotext extracts it (layout kept).
inline QString TextoPdf(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace vkrtest
