#include "store/ui/SeleccionVisible.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cmath>

namespace store {

namespace {

// The field reports its cursor as a box starting this many pixels left of the caret.
constexpr int kMargenCursor = 5;

class PintorSeleccion : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() != QEvent::Paint || pintando_) return false;
        auto* campo = qobject_cast<QLineEdit*>(objeto);
        if (!campo || !campo->hasSelectedText() || campo->echoMode() != QLineEdit::Normal)
            return false;
        pintando_ = true;
        static_cast<QObject*>(campo)->event(evento);
        pintando_ = false;
        QPainter p(campo);
        PintarSobreLinea(campo, p);
        return true;
    }

private:
    bool pintando_ = false;
};

}  // namespace

void PintarSobreLinea(QLineEdit* campo, QPainter& p) {
    if (!campo->hasSelectedText() || campo->echoMode() != QLineEdit::Normal) return;
    const QString texto = campo->displayText();
    const QFontMetricsF fm(campo->font());
    // How far this font's accented capitals rise above the line the field clips the selected
    // text to; every selection of the font is raised as much, accents or not.
    const double sobre = -fm.tightBoundingRect(QStringLiteral("ÁÉÍÓÚÑÜ")).top() - fm.ascent();
    if (sobre <= 0) return;

    // The field gives the box of its caret and of the selection's other end, on the text line.
    const QRectF linea = campo->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    const double xc = linea.x() + kMargenCursor;
    const double xa =
        campo->inputMethodQuery(Qt::ImAnchorRectangle).toRectF().x() + kMargenCursor;
    const double base = linea.top() + fm.ascent();
    const double x0 = xc - fm.horizontalAdvance(texto.left(campo->cursorPosition()));

    // The strip between the top of the text area and the top of the line.
    QStyleOptionFrame opcion;
    opcion.initFrom(campo);
    const QRect area =
        campo->style()->subElementRect(QStyle::SE_LineEditContents, &opcion, campo);
    const QRectF franja(area.left(), std::floor(linea.top() - sobre), area.width(),
                        linea.top() - std::floor(linea.top() - sobre));
    if (franja.height() <= 0) return;
    const QRectF elegida(std::min(xa, xc), franja.top(), std::abs(xc - xa), franja.height());

    // The colours the field itself used: those of its window's state.
    const QPalette& pal = campo->palette();
    p.save();
    p.setFont(campo->font());
    p.setClipRect(franja.intersected(area));
    p.fillRect(elegida, pal.brush(QPalette::Highlight));

    QPainterPath fuera;
    fuera.addRect(franja);
    QPainterPath dentro;
    dentro.addRect(elegida);
    p.setClipPath(fuera.subtracted(dentro), Qt::IntersectClip);
    p.setPen(pal.color(QPalette::Text));
    p.drawText(QPointF(x0, base), texto);
    p.restore();

    p.save();
    p.setFont(campo->font());
    p.setClipRect(elegida.intersected(area));
    p.setPen(pal.color(QPalette::HighlightedText));
    p.drawText(QPointF(x0, base), texto);
    p.restore();
}

void InstalarSeleccionVisible() {
    static PintorSeleccion* pintor = nullptr;
    if (pintor || !qApp) return;
    pintor = new PintorSeleccion(qApp);
    qApp->installEventFilter(pintor);
}

}  // namespace store
