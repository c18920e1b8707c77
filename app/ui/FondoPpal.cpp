/*
 * Draws the main window's background pictures (a repeating tile, a top-left logo card, and a
 * bottom-right card whose last line shows the web address) and paints them on the widget.
 * AdelantarDibujos can draw all three ahead of time on a worker thread. The constructor takes that
 * single pending result under a mutex and keeps it only when it was drawn for the same address;
 * otherwise it draws its own. DescartarDibujos waits for a pending result and drops it. Each paint
 * places the pictures with Disponer from the main window's size, and mouse events test EnEnlace
 * against the same size to set a hand cursor and emit clicEnlace.
 */
#include "app/ui/FondoPpal.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <future>
#include <mutex>
#include <optional>
#include <utility>

namespace app {

namespace {

const QColor kAzul(0x1F, 0x3A, 0x5F);
const QColor kAzulClaro(0x2E, 0x6D, 0xA4);
const QColor kGris(0x4A, 0x5B, 0x6D);
const QColor kEnlace(0x1A, 0x5F, 0xB4);

// Uses a pixel size rather than a point size, so text keeps the same pixel height on every screen
// and fits the fixed-size images it is drawn into.
QFont Fuente(int pixeles, bool negrita = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixeles);
    f.setBold(negrita);
    return f;
}

// A card with rounded corners on which a logo is drawn.
void Placa(QPainter& p, const QRect& r) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
    g.setColorAt(1, QColor(0xEE, 0xF3, 0xF8));
    QPainterPath camino;
    // The path is inset by half a pixel so the 1-pixel outline falls on pixel centres and is not
    // clipped at the image edge.
    camino.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(camino, g);
    p.setPen(QPen(QColor(0xB8, 0xC6, 0xD6), 1));
    p.drawPath(camino);
}

// The emblem: a form with a barcode, in a blue disc.
void Emblema(QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(kAzulClaro);
    p.drawEllipse(r);
    // Everything is measured in u, a sixteenth of the disc width. With the 68-pixel disc of the
    // top-left logo, u is 4.25 and the sheet is 29.75 by 42.5 pixels, with its top-right corner
    // cut back by 2u.
    const qreal u = r.width() / 16.0;
    const QRectF hoja(r.left() + 4.5 * u, r.top() + 3 * u, 7 * u, 10 * u);
    QPainterPath forma;
    forma.moveTo(hoja.topLeft());
    forma.lineTo(hoja.right() - 2 * u, hoja.top());
    forma.lineTo(hoja.right(), hoja.top() + 2 * u);
    forma.lineTo(hoja.bottomRight());
    forma.lineTo(hoja.bottomLeft());
    forma.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(forma);
    p.setBrush(kAzul);
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(hoja.left() + u, hoja.top() + (2 + 1.5 * i) * u, 4 * u, 0.6 * u));
    // Seven bars with 0.35u gaps: the bars sum to 3.0u and the six gaps between them to 2.1u, so
    // starting one u in they end at 6.1u, inside the 7u sheet.
    const qreal anchos[] = {0.3, 0.6, 0.3, 0.3, 0.6, 0.3, 0.6};
    qreal x = hoja.left() + u;
    for (qreal a : anchos) {
        p.drawRect(QRectF(x, hoja.bottom() - 3 * u, a * u, 2 * u));
        x += (a + 0.35) * u;
    }
}

// Holds the three pictures together with the address they were drawn for, so whoever takes them
// can check that the address matches.
struct Dibujos {
    QString sitio;
    QImage mosaico, tl, br;
};

Dibujos dibujar(const QString& sitio) {
    return {sitio, FondoPpal::DibujarMosaico(), FondoPpal::DibujarLogoTL(),
            FondoPpal::DibujarLogoBR(sitio)};
}

std::mutex g_mutexDibujos;
// At most one drawing in advance. It is empty when none was started or once it has been taken.
std::optional<std::future<Dibujos>> g_dibujos;

// Moves the pending drawing out under the lock and leaves the slot empty. The wait in get()
// therefore happens outside the lock, and only one caller can ever receive the result.
std::optional<std::future<Dibujos>> sacarPendiente() {
    std::lock_guard<std::mutex> cerrojo(g_mutexDibujos);
    return std::exchange(g_dibujos, std::nullopt);
}

// Waits for a pending drawing if there is one. A result drawn for another address is dropped, and
// everything is drawn again here on the calling thread.
Dibujos tomarDibujos(const QString& sitio) {
    std::optional<std::future<Dibujos>> pendiente = sacarPendiente();
    if (pendiente) {
        Dibujos d = pendiente->get();
        if (d.sitio == sitio) return d;
    }
    return dibujar(sitio);
}

}  // namespace

void FondoPpal::AdelantarDibujos(const QString& sitioWeb) {
    std::lock_guard<std::mutex> cerrojo(g_mutexDibujos);
    // A call made while one drawing is pending keeps that first one, whatever address it was
    // started for.
    if (!g_dibujos) g_dibujos = std::async(std::launch::async, dibujar, sitioWeb);
}

void FondoPpal::DescartarDibujos() {
    // Waits for the worker to finish before returning, so no drawing is still running afterwards.
    // The pictures themselves are thrown away.
    if (auto pendiente = sacarPendiente()) pendiente->wait();
}

FondoPpal::FondoPpal(QWidget* principal, const QString& sitioWeb)
    : QWidget(principal), principal_(principal) {
    Dibujos d = tomarDibujos(sitioWeb);
    picFondo_ = std::move(d.mosaico);
    // The tile is converted to a pixmap once here, so each paint only has to repeat it.
    mosaicoPix_ = QPixmap::fromImage(picFondo_);
    picTL_ = std::move(d.tl);
    picBR_ = std::move(d.br);
    setObjectName(QStringLiteral("picFondo"));
    setMouseTracking(true);
    // The tiles cover the whole area on every paint, so Qt does not need to clear the widget
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage FondoPpal::DibujarMosaico() {
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(QColor(0xE9, 0xEE, 0xF3));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xDD, 0xE4, 0xEC), 1));
    // Diagonals that meet their neighbours' across the tile edges.
    p.drawLine(QPointF(0, 32), QPointF(32, 0));
    p.drawLine(QPointF(32, 64), QPointF(64, 32));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD6, 0xDF, 0xE9));
    p.drawEllipse(QPointF(16, 16), 1.5, 1.5);
    p.drawEllipse(QPointF(48, 48), 1.5, 1.5);
    return img;
}

QImage FondoPpal::DibujarLogoTL() {
    // The card is drawn on a transparent image, so the background shows through outside its
    // rounded corners.
    QImage img(340, 96, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    Placa(p, img.rect());
    Emblema(p, QRectF(14, 14, 68, 68));
    p.setPen(kAzul);
    p.setFont(Fuente(32, true));
    p.drawText(QPointF(96, 48), QStringLiteral("VKR-Nelca"));
    p.setPen(kGris);
    p.setFont(Fuente(12));
    p.drawText(QPointF(98, 68), QStringLiteral("Contribuyentes directos"));
    p.drawText(QPointF(98, 84), QStringLiteral("y agentes de retención"));
    return img;
}

QImage FondoPpal::DibujarLogoBR(const QString& sitioWeb) {
    QImage img(240, 64, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    Placa(p, img.rect());
    Emblema(p, QRectF(8, 8, 32, 32));
    p.setPen(kAzul);
    p.setFont(Fuente(18, true));
    p.drawText(QPointF(48, 24), QStringLiteral("VKR-Nelca"));
    p.setPen(kGris);
    p.setFont(Fuente(10));
    p.drawText(QPointF(48, 38), QStringLiteral("Fondo para Salud Pública"));
    // The last line is the link: the main window turns the pointer into a hand over it.
    QString sitio = QUrl(sitioWeb).host();
    if (sitio.isEmpty()) sitio = sitioWeb;
    QFont f = Fuente(11);
    f.setUnderline(true);
    p.setFont(f);
    p.setPen(kEnlace);
    // The link row is 13 pixels high and ends 4 pixels above the image's bottom edge. The text is
    // right-aligned 8 pixels from the image's right edge.
    p.drawText(QRect(0, img.height() - 17, img.width() - 8, 13),
               Qt::AlignRight | Qt::AlignVCenter, sitio);
    return img;
}

QImage FondoPpal::DibujarIcono() {
    QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    Emblema(p, QRectF(1, 1, 62, 62));
    return img;
}

FondoPpal::Disposicion FondoPpal::Disponer(QSize ventana, QSize mosaico, QSize br) {
    const int W = ventana.width(), H = ventana.height();
    // max(1, …) keeps a null tile image from causing a division by zero below.
    const int tw = std::max(1, mosaico.width()), th = std::max(1, mosaico.height());
    Disposicion d;
    // Adds one more tile than fits in each direction so a partial last tile still reaches the
    // edge. For an 800×600 window and 64×64 tiles that is 13×10 tiles covering 832×640.
    d.mosaicos = QRect(0, 0, (W / tw + 1) * tw, (H / th + 1) * th);
    d.tl = QPoint(10, 10);
    // With the 240×64 bottom-right logo and an 800×600 window, the logo's corner lands at (545,
    // 466).
    d.br = QPoint(W - br.width() - 15, H - br.height() - 70);
    return d;
}

bool FondoPpal::EnEnlace(QPoint punto, QSize ventana) {
    // With the 240×64 logo placed by Disponer, its link row spans y = H - 87 to H - 74, so this
    // band lies inside that row.
    return punto.x() >= ventana.width() - 185 && punto.y() >= ventana.height() - 85 &&
           punto.y() <= ventana.height() - 77;
}

// Falls back to the widget's own size when no main window was given.
QSize FondoPpal::tamanoVentana() const { return principal_ ? principal_->size() : size(); }

void FondoPpal::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Disposicion d = Disponer(tamanoVentana(), picFondo_.size(), picBR_.size());
    p.drawTiledPixmap(d.mosaicos, mosaicoPix_);
    p.drawImage(d.tl, picTL_);
    p.drawImage(d.br, picBR_);
}

void FondoPpal::mouseMoveEvent(QMouseEvent* evento) {
    // Runs on every move, not only while a button is held, because the constructor turned mouse
    // tracking on.
    setCursor(EnEnlace(evento->position().toPoint(), tamanoVentana()) ? Qt::PointingHandCursor
                                                                       : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(evento);
}

void FondoPpal::mousePressEvent(QMouseEvent* evento) {
    if (evento->button() == Qt::RightButton) {
        // Sends the global position so the receiver can open a menu right under the pointer.
        emit clicDerecho(evento->globalPosition().toPoint());
    } else if (evento->button() == Qt::LeftButton &&
               EnEnlace(evento->position().toPoint(), tamanoVentana())) {
        emit clicEnlace();
    }
    QWidget::mousePressEvent(evento);
}

}  // namespace app
