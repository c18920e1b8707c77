/*
 * Takes a picker's choice off the clipboard. Leer reads the text once, LeerBloque splits the lines
 * after the tag into as many items as fields were given, and PonerTexto writes each item into its
 * field according to the widget's kind. The three public readers differ only in their tag and
 * field list. After a successful read the clipboard is cleared, so the same choice is never read
 * twice.
 */
#include "store/pickers/ui/LecturaBloques.h"

#include "store/pickers/Selectores.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace store {

namespace {

// Widgets of any other kind get nothing, and so do null pointers, because qobject_cast returns
// null for them; this is how an item is skipped.
void PonerTexto(QWidget* campo, const QString& texto) {
    if (auto* e = qobject_cast<QLineEdit*>(campo)) {
        // A masked field takes the digits and places them around its separators.
        e->setText(texto);
    } else if (auto* l = qobject_cast<QLabel*>(campo)) {
        l->setText(texto);
    } else if (auto* t = qobject_cast<QTextEdit*>(campo)) {
        t->setPlainText(texto);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(campo)) {
        p->setPlainText(texto);
    }
}

bool Leer(const QString& etiqueta, std::initializer_list<QWidget*> campos) {
    QClipboard* portapapeles = QGuiApplication::clipboard();
    const QString texto = portapapeles->text();
    if (texto.isEmpty()) return false;
    const auto items = LeerBloque(texto, etiqueta, int(campos.size()));
    if (!items) return false;
    int i = 0;
    for (QWidget* campo : campos) PonerTexto(campo, items->at(i++));
    portapapeles->clear();
    return true;
}

}  // namespace

bool LeeCalle(QWidget* codigo, QWidget* nombre) { return Leer(kBloqueCalle, {codigo, nombre}); }

bool LeeLocalidad(QWidget* codigo, QWidget* nombre, QWidget* postal, QWidget* provincia) {
    return Leer(kBloqueLocalidad, {codigo, nombre, postal, provincia});
}

bool LeeProveedor(QWidget* cuit, QWidget* nombre, QWidget* domicilio) {
    return Leer(kBloqueProveedor, {cuit, nombre, domicilio});
}

void LimpiarBloquesDelPortapapeles() {
    QClipboard* portapapeles = QGuiApplication::clipboard();
    if (EsBloqueDeSelector(portapapeles->text())) portapapeles->clear();
}

}  // namespace store
