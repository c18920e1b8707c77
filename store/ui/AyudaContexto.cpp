/*
 * Keeps a help topic number as a dynamic property on windows and finds it by walking up the parent
 * chain. Plain F1, caught by an application-wide event filter, and the Ayuda buttons both open the
 * help at that topic.
 */
#include "store/ui/AyudaContexto.h"

#include "store/core/Servicios.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace store {

namespace {

constexpr const char* kPropiedad = "contextoAyuda";

class TeclaAyuda : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() != QEvent::KeyPress) return false;
        auto* tecla = static_cast<QKeyEvent*>(evento);
        // Only an unmodified F1 counts; Shift+F1 or Ctrl+F1 pass on to the widget.
        if (tecla->key() != Qt::Key_F1 || tecla->modifiers() != Qt::NoModifier) return false;
        auto* widget = qobject_cast<QWidget*>(objeto);
        if (!widget) return false;
        // An auto-repeated F1 is still consumed but opens nothing, so holding the key opens the
        // help once.
        if (!tecla->isAutoRepeat()) MostrarAyuda(ContextoAyuda(widget));
        return true;
    }
};

}  // namespace

void FijarContextoAyuda(QWidget* ventana, int contexto) {
    if (ventana) ventana->setProperty(kPropiedad, contexto);
}

int ContextoAyuda(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // A widget without the property yields an invalid QVariant, which toInt turns into 0, so
        // the walk continues to its parent.
        const int contexto = w->property(kPropiedad).toInt();
        if (contexto > 0) return contexto;
    }
    return 0;
}

void EnviarF1(QWidget* desde) { MostrarAyuda(ContextoAyuda(desde)); }

void InstalarTeclaAyuda() {
    static TeclaAyuda* filtro = nullptr;
    // This skips a second install and any call made before the QApplication exists; the filter is
    // parented to qApp, which owns it.
    if (filtro || !qApp) return;
    filtro = new TeclaAyuda(qApp);
    qApp->installEventFilter(filtro);
}

}  // namespace store
