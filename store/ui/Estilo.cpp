/*
 * Gives every line edit a lighter selection: for the active and inactive colour groups it moves a
 * third of the way from the background to the highlight, keeps selected text in the normal text
 * colour, and installs the result for the QLineEdit class.
 */
#include "store/ui/Estilo.h"

#include <QApplication>
#include <QPalette>

namespace store {

void InstalarEstilo() {
    QPalette p = QApplication::palette("QLineEdit");
    // The Disabled group keeps Qt's colours.
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        const QColor fuerte = p.color(g, QPalette::Highlight);
        const QColor base = p.color(g, QPalette::Base);
        // A third of the usual highlight over the field's background: still plainly a selection.
        const QColor claro = QColor::fromRgbF(base.redF() + (fuerte.redF() - base.redF()) / 3,
                                              base.greenF() + (fuerte.greenF() - base.greenF()) / 3,
                                              base.blueF() + (fuerte.blueF() - base.blueF()) / 3);
        p.setColor(g, QPalette::Highlight, claro);
        p.setColor(g, QPalette::HighlightedText, p.color(g, QPalette::Text));
    }
    QApplication::setPalette(p, "QLineEdit");
}

}  // namespace store
