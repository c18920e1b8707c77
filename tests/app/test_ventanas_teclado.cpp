// Every window of the program driven by the keyboard alone: Enter on a focused command presses
// it, and each command is reachable by an access key of its own.

#include "agent/ui/frmP320.h"
#include "agent/ui/frmP350.h"
#include "agent/ui/frmP450.h"
#include "agent/ui/frmp410.h"
#include "direct/ui/frmp210.h"
#include "direct/ui/frmp310.h"
#include "exchange/ui/Frmp120.h"
#include "exchange/ui/frmP160.h"
#include "exchange/ui/frmP510.h"
#include "registry/ui/frmp110.h"
#include "registry/ui/frmp110a.h"
#include "registry/ui/frmp301.h"
#include "settings/ui/frmP140.h"
#include "settings/ui/frmp130.h"
#include "app/ui/frmAyuda.h"
#include "app/ui/frmLocale.h"
#include "app/ui/frmSplash.h"
#include "store/pickers/ui/frmPLocalidades.h"
#include "support/Entorno.h"
#include "support/Guion.h"
#include "support/Ventanas.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// One window under test: `ventana` also names the test instance, `crear` builds a fresh window on
// every call, and `comando` is compared against button captions after SinAcceso strips the access
// marks.
struct Caso {
    const char* ventana;
    std::function<QWidget*()> crear;
    const char* comando;  // a command that closes the window, as its caption reads
};

// The factory passes a null parent, so the window is top-level and owned by whoever calls it; here
// that is the test's unique_ptr.
template <typename W>
std::function<QWidget*()> Nueva() {
    return [] { return new W(nullptr); };
}

std::vector<Caso> Casos() {
    // The windows of the menu are built here, not through its table: other tests of this program
    // take lines out of that table.
    std::vector<Caso> c = {
        {"frmp110", Nueva<registry::frmp110>(), "Salir"},
        {"frmp110a", Nueva<registry::frmp110a>(), "Salir"},
        {"frmp301", Nueva<registry::frmp301>(), "Salir"},
        {"frmp130", Nueva<settings::frmp130>(), "Salir"},
        {"frmP140", Nueva<settings::frmP140>(), "Salir"},
        {"frmp210", Nueva<direct::frmp210>(), "Salir"},
        {"frmp310", Nueva<direct::frmp310>(), "Salir"},
        {"frmP320", Nueva<agent::frmP320>(), "Salir"},
        {"frmP350", Nueva<agent::frmP350>(), "Salir"},
        {"frmP450", Nueva<agent::frmP450>(), "Salir"},
        {"frmp410", Nueva<agent::frmp410>(), "Salir"},
        {"Frmp120", Nueva<exchange::Frmp120>(), "Salir"},
        {"frmP160", Nueva<exchange::frmP160>(), "Salir"},
        {"frmP510", Nueva<exchange::frmP510>(), "Salir"},
    };
    c.push_back({"frmLocale", [] { return new app::frmLocale; }, "Cancelar"});
    // The splash is built in its AcercaDe mode, where the command that closes it reads "Aceptar".
    c.push_back({"frmSplash",
                 [] { return new app::frmSplash(app::frmSplash::Modo::AcercaDe); }, "Aceptar"});
    c.push_back({"frmAyuda", [] { return new app::frmAyuda; }, "Cerrar"});
    c.push_back({"frmPLocalidades", [] { return new store::frmPLocalidades; }, "Cancelar"});
    return c;
}

// For example, " &Salir " becomes "Salir"; every '&' goes, so a doubled "&&" loses both
// characters.
QString SinAcceso(const QString& texto) {
    QString t = texto;
    return t.remove(QLatin1Char('&')).trimmed();
}

// Searches the children at any depth and returns the first button whose bare caption matches. When
// none matches it returns nullptr, which the Enter test asserts against.
QPushButton* Comando(const QWidget& w, const QString& caption) {
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (SinAcceso(b->text()) == caption) return b;
    return nullptr;
}

// Shown as the user would see it: the widget and its parents are not hidden, except for the
// pages of a stack (tabs) that are simply not the current one.
bool SeMuestra(const QWidget* w, const QWidget* ventana) {
    // Climbs from `w` up to, but not including, the window. A hidden widget only counts as hidden
    // when its parent is not a QStackedWidget, so a button on an inactive tab still counts as
    // shown.
    for (const QWidget* x = w; x && x != ventana; x = x->parentWidget())
        if (x->isHidden() && !qobject_cast<const QStackedWidget*>(x->parentWidget()))
            return false;
    return true;
}

// Two widgets on different pages of one stack are never shown together.
bool JuntosEnPantalla(const QWidget* a, const QWidget* b) {
    // For each stack above `a`, looks for the ancestor of `b` that is a page of that same stack:
    // the same page gives true, a different page gives false. If `b` is not inside that stack, the
    // next stack up is tried; with no shared stack the result is true.
    for (const QWidget* pa = a; pa && pa->parentWidget(); pa = pa->parentWidget()) {
        const auto* pila = qobject_cast<const QStackedWidget*>(pa->parentWidget());
        if (!pila) continue;
        for (const QWidget* pb = b; pb && pb->parentWidget(); pb = pb->parentWidget())
            if (pb->parentWidget() == pila) return pb == pa;
    }
    return true;
}

// `tecla` is the mnemonic as key-sequence text (for example "Alt+S"), `texto` is the caption it
// came from, and `widget` is where it lives.
struct Acceso {
    QString tecla;
    QString texto;
    const QWidget* widget;
};

// Gathers the access keys the user can press: buttons, labels only when they have a buddy,
// group-box titles, and every tab of a tab bar. Buttons are tested first, so a widget is counted
// under one kind only.
std::vector<Acceso> Accesos(const QWidget& ventana) {
    std::vector<Acceso> out;
    auto anotar = [&](const QWidget* w, const QString& texto) {
        const QString tecla = QKeySequence::mnemonic(texto).toString();
        if (!tecla.isEmpty()) out.push_back({tecla, texto, w});
    };
    for (const QWidget* w : ventana.findChildren<QWidget*>()) {
        if (!SeMuestra(w, &ventana)) continue;
        if (const auto* b = qobject_cast<const QAbstractButton*>(w))
            anotar(b, b->text());
        else if (const auto* l = qobject_cast<const QLabel*>(w); l && l->buddy())
            anotar(l, l->text());
        else if (const auto* g = qobject_cast<const QGroupBox*>(w))
            anotar(g, g->title());
        else if (const auto* t = qobject_cast<const QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i) anotar(t, t->tabText(i));
    }
    return out;
}

// The window each test builds is a local, so it is destroyed before these members are.
class Teclado : public ::testing::TestWithParam<Caso> {
protected:
    vkrtest::Entorno entorno;
    vkrtest::Guion guion;
};

TEST_P(Teclado, EnterEnUnComandoLoPulsa) {
    // Each key gets a new window, because the first press already closes the previous one.
    for (const Qt::Key tecla : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(tecla == Qt::Key_Return ? "Return" : "Enter del teclado numérico");
        std::unique_ptr<QWidget> w(GetParam().crear());
        ASSERT_NE(w, nullptr);
        vkrtest::MostrarActiva(*w);
        QPushButton* b = Comando(*w, QString::fromUtf8(GetParam().comando));
        ASSERT_NE(b, nullptr) << GetParam().comando;
        // The command takes focus as tabbing would, and the check that follows makes sure the key
        // really reaches the button and not another widget.
        b->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(vkrtest::Foco(), b);
        QTest::keyClick(b, tecla, tecla == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // Polls the event loop for up to 2000 ms, since the window may hide only after queued
        // events run.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 2000))
            << "Enter sobre \"" << GetParam().comando << "\" no cerró la ventana";
    }
}

TEST_P(Teclado, CadaComandoTieneSuTeclaDeAccesoSinRepetir) {
    std::unique_ptr<QWidget> w(GetParam().crear());
    ASSERT_NE(w, nullptr);
    vkrtest::MostrarActiva(*w);
    for (const QPushButton* b : w->findChildren<QPushButton*>()) {
        // "...", "<" and ">" open a picker beside their field, whose Ctrl+letter opens it too.
        const QString texto = b->text();
        // Captions with no letter, such as "...", "<" and ">", are exempt from needing an access
        // key.
        const bool conLetras =
            std::any_of(texto.begin(), texto.end(), [](QChar c) { return c.isLetter(); });
        if (conLetras && SeMuestra(b, w.get())) {
            EXPECT_FALSE(QKeySequence::mnemonic(b->text()).isEmpty())
                << "\"" << b->text().toStdString() << "\" sin tecla de acceso";
        }
    }
    const std::vector<Acceso> accesos = Accesos(*w);
    // Compares every pair once; the same key on two widgets fails unless they sit on different
    // pages of one stack.
    for (size_t i = 0; i < accesos.size(); ++i)
        for (size_t j = i + 1; j < accesos.size(); ++j)
            if (accesos[i].tecla == accesos[j].tecla &&
                JuntosEnPantalla(accesos[i].widget, accesos[j].widget))
                ADD_FAILURE() << accesos[i].tecla.toStdString() << " repetida: \""
                              << accesos[i].texto.toStdString() << "\" y \""
                              << accesos[j].texto.toStdString() << "\"";
}

// Casos() runs once, when the suite is registered; each instance is named after its window, for
// example Ventanas/Teclado.EnterEnUnComandoLoPulsa/frmp110.
INSTANTIATE_TEST_SUITE_P(Ventanas, Teclado, ::testing::ValuesIn(Casos()),
                         [](const ::testing::TestParamInfo<Caso>& i) {
                             return std::string(i.param.ventana);
                         });

}  // namespace

