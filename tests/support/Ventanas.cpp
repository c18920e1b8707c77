#include "support/Ventanas.h"

#include <QApplication>
#include <QTest>

namespace vkrtest {

void MostrarActiva(QWidget& ventana) {
    ventana.show();
    ventana.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&ventana));
}

void Escribir(QLineEdit* campo, const QString& texto, bool enter) {
    ASSERT_NE(campo, nullptr);
    campo->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(campo, texto);
    if (enter) QTest::keyClick(campo, Qt::Key_Return);
}

void Clic(const QWidget& ventana, const QString& nombre) {
    if (QWidget* w = Hijo<QWidget>(ventana, nombre)) QTest::mouseClick(w, Qt::LeftButton);
}

QWidget* Foco() {
    return QApplication::focusWidget();
}

void Asentar(QWidget& ventana) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
    // Layout requests and repaints are posted events: the window has settled when delivering
    // them leaves no update pending.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QCoreApplication::sendPostedEvents();
        return !ventana.testAttribute(Qt::WA_PendingUpdate);
    }));
}

} // namespace vkrtest
