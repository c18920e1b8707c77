#pragma once
// Reads back what we print: barcodes decoded by an independent decoder (zxing-cpp) from an
// image, and PDF pages rasterised with pdftoppm.

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <gtest/gtest.h>

#include "store/print/Informe.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRectF>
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

// Page `pagina` of a PDF at `dpi`, as pdftoppm renders it; null image on failure. With `zona`
// (millimetres from the page's top left corner) only that part is rendered, in grey.
inline QImage Rasterizar(const QString& pdf, int pagina = 1, int dpi = 200,
                         const QRectF& zona = {}) {
    const QString salida = pdf + QStringLiteral("-p%1").arg(pagina);
    QStringList argumentos{QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                           QStringLiteral("-f"), QString::number(pagina), QStringLiteral("-l"),
                           QString::number(pagina), QStringLiteral("-singlefile")};
    if (zona.isValid()) {
        auto px = [dpi](double mm) { return QString::number(qRound(mm * dpi / 25.4)); };
        argumentos << QStringLiteral("-gray") << QStringLiteral("-x") << px(zona.x())
                   << QStringLiteral("-y") << px(zona.y()) << QStringLiteral("-W")
                   << px(zona.width()) << QStringLiteral("-H") << px(zona.height());
    }
    argumentos << pdf << salida;
    const int rc = QProcess::execute(QStringLiteral("pdftoppm"), argumentos);
    return rc == 0 ? QImage(salida + QStringLiteral(".png")) : QImage();
}

// The PDF files of a folder (the printer of the tests), in name order.
inline QStringList PdfsEn(const QString& carpeta) {
    QStringList r;
    const QDir d(carpeta);
    for (const QString& n : d.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
        r << d.filePath(n);
    return r;
}

// The printer of the tests for the life of the object: a new folder that VKR_IMPRESORA_PDF
// points at, so every print to the printer becomes a PDF file in it.
class ImpresoraPdf {
public:
    ImpresoraPdf() {
        EXPECT_TRUE(carpeta_.isValid());
        qputenv(store::kVariableImpresoraPdf, QFile::encodeName(carpeta_.path()));
    }
    ~ImpresoraPdf() { qunsetenv(store::kVariableImpresoraPdf); }
    ImpresoraPdf(const ImpresoraPdf&) = delete;
    ImpresoraPdf& operator=(const ImpresoraPdf&) = delete;

    QString carpeta() const { return carpeta_.path(); }
    QStringList pdfs() const { return PdfsEn(carpeta_.path()); }

private:
    QTemporaryDir carpeta_;
};

// The text of a PDF as pdftotext extracts it (layout kept).
inline QString TextoPdf(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace vkrtest
