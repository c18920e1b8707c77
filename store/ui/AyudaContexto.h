#pragma once
// Help by context number: each window records its topic; F1 and the "Ayuda" buttons open the
// help at the topic of the window they belong to (the main window shows it, store::MostrarAyuda).

class QWidget;

namespace store {

void FijarContextoAyuda(QWidget* ventana, int contexto);
// The topic of the widget or of the nearest enclosing window that has one; 0 for none (the
// contents page).
int ContextoAyuda(const QWidget* widget);
// What an "Ayuda" button does: the same as F1 pressed in its window.
void EnviarF1(QWidget* desde);
// Makes F1 open the help in every window of the program (once per process).
void InstalarTeclaAyuda();

}  // namespace store
