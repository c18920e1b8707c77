#pragma once
// What the window tests share: a window opened as the user sees it, its controls found by name,
// typing and clicking as the user does, and waiting for a window to settle before its picture
// is taken. (The regional format of the tests: FormatoRegional, support/Entorno.h.)

#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace vkrtest {

// Shows the window, activates it and waits until it is the active one.
void MostrarActiva(QWidget& ventana);

// A new window of that class, shown and active.
template <typename W, typename... Args>
std::unique_ptr<W> AbrirVentana(Args&&... args) {
    auto w = std::make_unique<W>(std::forward<Args>(args)...);
    MostrarActiva(*w);
    return w;
}

// The child with that objectName; fails the test when the window has none of that class.
template <typename T = QLineEdit>
T* Hijo(const QWidget& ventana, const QString& nombre) {
    T* h = ventana.findChild<T*>(nombre);
    EXPECT_NE(h, nullptr) << nombre.toStdString();
    return h;
}

// Types into the field as the user does: focus, keys, then Enter (which moves on as Tab).
void Escribir(QLineEdit* campo, const QString& texto, bool enter = true);
// A left click on the window's button (or any widget) of that name.
void Clic(const QWidget& ventana, const QString& nombre);
// The widget that has the focus.
QWidget* Foco();

// Waits until the window is on the screen with nothing left to lay out or paint: the moment its
// picture is taken.
void Asentar(QWidget& ventana);

} // namespace vkrtest
