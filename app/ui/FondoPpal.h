#pragma once
// The painted background of the main window: a tile repeated over the whole client area, a logo
// at the top left and one at the bottom right whose last line is the link to the web page.

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace app {

class FondoPpal : public QWidget {
    Q_OBJECT
public:
    // `principal`: the main window, whose size places the logos.
    FondoPpal(QWidget* principal, const QString& sitioWeb);

    // Start-up draws the pictures on a worker thread while the splash is shown (the text of the
    // logos loads fonts, a good part of building the main window); the background takes them
    // when they were drawn for its web address, and draws its own otherwise.
    static void AdelantarDibujos(const QString& sitioWeb);
    // Waits for and drops pictures drawn in advance (start-up ended without a main window).
    static void DescartarDibujos();

    // The pictures (picFondo, picTL, picBR), drawn by the program.
    static QImage DibujarMosaico();
    static QImage DibujarLogoTL();
    static QImage DibujarLogoBR(const QString& sitioWeb);
    // The program's icon (windows and notification area).
    static QImage DibujarIcono();

    // Where the pictures go for a main window of size `ventana`: tiles in columns 0..W/tw and
    // rows 0..H/th, the top-left logo at (10, 10), the bottom-right one at
    // (W - w - 15, H - h - 70).
    struct Disposicion {
        QRect mosaicos;  // the area the tiles cover
        QPoint tl;
        QPoint br;
    };
    static Disposicion Disponer(QSize ventana, QSize mosaico, QSize br);
    // The link corner: x >= W - 185 and H - 85 <= y <= H - 77.
    static bool EnEnlace(QPoint punto, QSize ventana);

    const QImage& mosaico() const { return picFondo_; }
    const QImage& logoTL() const { return picTL_; }
    const QImage& logoBR() const { return picBR_; }

signals:
    void clicEnlace();
    void clicDerecho(QPoint global);

protected:
    void paintEvent(QPaintEvent* evento) override;
    void mouseMoveEvent(QMouseEvent* evento) override;
    void mousePressEvent(QMouseEvent* evento) override;

private:
    QSize tamanoVentana() const;
    QWidget* principal_;
    QImage picFondo_;
    QPixmap mosaicoPix_;
    QImage picTL_;
    QImage picBR_;
};

}  // namespace app
