/*
 * One dialog class serves as the start-up splash and as the About box. Its mode picks the window
 * flags, which of the status line and the button show, and whether terminar accepts or closes. The
 * start-up instance lives behind a guarded global pointer: MostrarSplash creates or reuses it,
 * AccionSplash updates its line and CerrarSplash closes it. processEvents calls let it paint while
 * start-up keeps the event loop busy. The About box is a stack object run modally.
 */
#include "app/ui/frmSplash.h"

#include "ui_frmSplash.h"

#include "app/Inicio.h"

#include "store/core/Mensajes.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QUrl>

namespace app {

namespace {

// Turns null once the splash deletes itself on close, so the functions below then see no splash
// instead of a dangling one.
QPointer<frmSplash> g_splash;

const QColor kAzulOscuro(0x12, 0x32, 0x5a);
const QColor kAzul(0x1d, 0x5a, 0x8c);
const QColor kEnlace(0x06, 0x45, 0xad);

// Falls back to the primary screen before the window has one; with no screen at all it stays put.
// For example, an available area of 1920 × 1040 at the origin has its centre at (959, 519), so a
// 500 × 300 window goes to (709, 369).
void centrarEnPantalla(QWidget* w) {
    QScreen* pantalla = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!pantalla) return;
    const QRect zona = pantalla->availableGeometry();
    w->move(zona.center() - QPoint(w->width() / 2, w->height() / 2));
}

// The bars of a Code 128 symbol and a block of PDF417-like modules: what the program prints.
void dibujarMotivo(QPainter& p, const QRect& banda) {
    // Widths alternate bar and space and are doubled to pixels. With the 130-pixel band, the loop
    // stops once x passes 109, before the table runs out; the bar that crosses that limit is still
    // drawn.
    static const int anchos[] = {2, 1, 1, 3, 2, 1, 3, 1, 1, 2, 2, 2, 1, 1, 3, 1, 2, 1,
                                 1, 2, 3, 1, 1, 1, 2, 3, 1, 2, 1, 1, 2, 1, 3, 2, 1, 1};
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    int x = banda.left() + 20;
    bool barra = true;
    for (int w : anchos) {
        const int ancho = w * 2;
        if (barra) p.drawRect(x, 46, ancho, 112);
        x += ancho;
        barra = !barra;
        if (x > banda.right() - 20) break;
    }
    // A small two-dimensional symbol.
    quint32 semilla = 0x2545F491u;
    const int modulo = 5;
    for (int fila = 0; fila < 10; ++fila)
        for (int col = 0; col < 16; ++col) {
            // The seed is fixed, so the grid is the same on every paint. Each step is a linear
            // congruential update, and bit 28 decides the module, while columns 0 and 15 are
            // always filled. Modules are 5 pixels apart and drawn 4 wide.
            semilla = semilla * 1664525u + 1013904223u;
            const bool borde = col == 0 || col == 15;
            if (borde || (semilla >> 28) % 2 == 0)
                p.drawRect(banda.left() + 20 + col * modulo, 188 + fila * modulo, modulo - 1,
                           modulo - 1);
        }
}

} // namespace

frmSplash::frmSplash(Modo modo, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::frmSplash>()), modo_(modo) {
    ui_->setupUi(this);
    setWindowFlags((modo == Modo::Inicio ? Qt::SplashScreen : Qt::Dialog) |
                   Qt::FramelessWindowHint);
    setFixedSize(500, 300);
    setMouseTracking(true);

    // Whole points only: 9.75 becomes 9.
    for (QLabel* l : findChildren<QLabel*>()) {
        QFont f = l->font();
        if (f.pointSizeF() > 0) f.setPointSize(int(f.pointSizeF()));
        l->setFont(f);
        l->setMouseTracking(true);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, kAzulOscuro);
        l->setPalette(pal);
    }
    // Set after the loop, which gave every label the dark colour.
    QPalette enlace = ui_->lblURL->palette();
    enlace.setColor(QPalette::WindowText, kEnlace);
    ui_->lblURL->setPalette(enlace);

    ui_->lblNombre->setText(store::TituloAplicacion());
    ui_->lblVersion->setText(TextoVersion());
    ui_->lblFecha->setText(LineaEdicion());
    ui_->lblURL->setText(DireccionWeb());
    ui_->lblAccion->setText(QStringLiteral("Cargando..."));
    ui_->lblURL->installEventFilter(this);

    ui_->lblAccion->setVisible(modo == Modo::Inicio);
    ui_->cmdAceptar->setVisible(modo == Modo::AcercaDe);
    connect(ui_->cmdAceptar, &QPushButton::clicked, this, &frmSplash::terminar);
    centrarEnPantalla(this);
}

frmSplash::~frmSplash() = default;

void frmSplash::setAccion(const QString& texto) {
    ui_->lblAccion->setText(texto);
    // Uses repaint rather than update, so the text appears while start-up code keeps the event
    // loop from running.
    ui_->lblAccion->repaint();
}

QString frmSplash::accion() const {
    return ui_->lblAccion->text();
}

void frmSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = rect();
    QLinearGradient fondo(r.topLeft(), r.bottomLeft());
    fondo.setColorAt(0, QColor(0xf6, 0xf9, 0xfc));
    fondo.setColorAt(1, QColor(0xdc, 0xe7, 0xf2));
    p.fillRect(r, fondo);

    const QRect banda(0, 0, 130, r.height());
    QLinearGradient azul(banda.topLeft(), banda.bottomRight());
    azul.setColorAt(0, kAzulOscuro);
    azul.setColorAt(1, kAzul);
    p.fillRect(banda, azul);
    dibujarMotivo(p, banda);

    p.setPen(QPen(kAzul, 2));
    p.drawLine(152, 104, 486, 104);
    p.setPen(QPen(QColor(0xb8, 0xc9, 0xdb), 1));
    p.drawLine(152, 250, 486, 250);
    p.setPen(QPen(kAzulOscuro, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

void frmSplash::keyPressEvent(QKeyEvent* event) {
    // Any key, Escape included, ends the window and goes no further.
    event->accept();
    terminar();
}

void frmSplash::mouseMoveEvent(QMouseEvent* event) {
    subrayarURL(false); // the pointer is over the picture
    QDialog::mouseMoveEvent(event);
}

void frmSplash::hideEvent(QHideEvent* event) {
    // Destroying the hourglass object here covers every way the window goes away.
    reloj_.reset();
    QDialog::hideEvent(event);
}

bool frmSplash::eventFilter(QObject* objeto, QEvent* event) {
    if (objeto == ui_->lblURL) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) {
            subrayarURL(true);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // The release alone opens the label's text as a link, and the event stops here.
            QDesktopServices::openUrl(QUrl(ui_->lblURL->text()));
            return true;
        }
    }
    return QDialog::eventFilter(objeto, event);
}

void frmSplash::subrayarURL(bool si) {
    QFont f = ui_->lblURL->font();
    // Skipping an unchanged font spares a relayout on every mouse move.
    if (f.underline() == si) return;
    f.setUnderline(si);
    ui_->lblURL->setFont(f);
}

void frmSplash::terminar() {
    if (!reloj_) reloj_.emplace();
    // The About box ends its modal run with accept. The start-up splash closes and, with the
    // attribute MostrarSplash sets, is deleted.
    if (modo_ == Modo::AcercaDe)
        accept();
    else
        close();
}

void MostrarSplash() {
    if (!g_splash) {
        g_splash = new frmSplash(frmSplash::Modo::Inicio);
        g_splash->setAttribute(Qt::WA_DeleteOnClose);
    }
    g_splash->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) g_splash->raise();
    g_splash->repaint();
    // User input stays queued during this call.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void AccionSplash(const QString& texto) {
    if (g_splash) {
        g_splash->setAccion(texto);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void CerrarSplash() {
    // Cleared before closing, as closing deletes the window.
    frmSplash* s = g_splash;
    g_splash = nullptr;
    if (s) s->close();
}

bool SplashCargado() {
    return g_splash && g_splash->isVisible();
}

frmSplash* Splash() {
    return g_splash;
}

void MostrarAcercaDe(QWidget* parent) {
    CerrarSplash();
    // A stack object without delete-on-close, destroyed when this function returns.
    frmSplash acerca(frmSplash::Modo::AcercaDe, parent);
    acerca.setWindowModality(Qt::ApplicationModal);
    store::mensajes().ejecutar(&acerca);
}

} // namespace app
