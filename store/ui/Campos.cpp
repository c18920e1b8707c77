#include "store/ui/Campos.h"

#include "store/core/Mensajes.h"
#include "store/db/Aplicacion.h"
#include "store/values/Redondeo.h"
#include "store/values/Validacion.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QValidator>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace store {

namespace {

// Characters of a Qt input mask that stand for typed characters; anything else is a literal.
bool esCaracterDeMascara(QChar c) {
    return QStringLiteral("AaNnXx9D0d#HhBb<>!").contains(c);
}

QLineEdit* lineaDe(QWidget* campo) {
    if (auto* le = qobject_cast<QLineEdit*>(campo)) return le;
    if (auto* cb = qobject_cast<QComboBox*>(campo))
        return cb->isEditable() ? cb->lineEdit() : nullptr;
    return nullptr;
}

// The line edit inside a spin box or an editable list belongs to that widget.
bool esParteDeOtro(const QWidget* w) {
    const QWidget* p = w->parentWidget();
    return p && (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p));
}

bool esCampo(const QWidget* w) {
    if (qobject_cast<const QLineEdit*>(w)) return !esParteDeOtro(w);
    return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w);
}

bool vacio(QWidget* campo) {
    if (auto* le = qobject_cast<QLineEdit*>(campo)) return TextoLimpio(le).isEmpty();
    if (auto* cb = qobject_cast<QComboBox*>(campo)) return cb->currentText().trimmed().isEmpty();
    if (auto* sb = qobject_cast<QAbstractSpinBox*>(campo)) return sb->text().trimmed().isEmpty();
    return false;
}

bool puedeTomarFoco(const QWidget* w) {
    return w && w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus;
}

// The blink of ResaltaError: a child of the field, so it ends with it.
class Destello : public QObject {
public:
    explicit Destello(QWidget* campo) : QObject(campo), campo_(campo) {
        setObjectName(QStringLiteral("ResaltaError"));
        propia_ = campo->testAttribute(Qt::WA_SetPalette);
        original_ = campo->palette();
        timer_.setInterval(kPasoResalteMs);
        connect(&timer_, &QTimer::timeout, this, [this] { paso(); });
    }
    void empezar() {
        paso_ = 0;
        pintar(true);
        timer_.start();
    }

private:
    // Steps of 0.1 s: red, own, red, own.
    void paso() {
        ++paso_;
        if (paso_ >= 4) {
            timer_.stop();
            restaurar();
            deleteLater();
            return;
        }
        pintar(paso_ % 2 == 0);
    }
    void pintar(bool rojo) {
        if (!rojo) {
            restaurar();
            return;
        }
        QPalette p = original_;
        for (auto rol : {QPalette::Base, QPalette::Button, QPalette::Window}) {
            p.setColor(QPalette::Active, rol, ColorResalte());
            p.setColor(QPalette::Inactive, rol, ColorResalte());
        }
        campo_->setPalette(p);
    }
    void restaurar() {
        if (propia_) {
            campo_->setPalette(original_);
        } else {
            campo_->setPalette(QPalette());
            campo_->setAttribute(Qt::WA_SetPalette, false);
        }
    }
    QWidget* campo_;
    QPalette original_;
    bool propia_ = false;
    QTimer timer_;
    int paso_ = 0;
};

// Swallows the mouse click whose press moved the focus to a widget, then goes away. When no
// press follows at once, it goes away without touching later clicks.
class TragaClic : public QObject {
public:
    explicit TragaClic(QWidget* w) : QObject(w) {
        w->installEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            if (!presionado_) terminar();
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            presionado_ = true;
            return true;
        case QEvent::MouseButtonRelease:
            if (!presionado_) return false;
            terminar();
            return true;
        default:
            return false;
        }
    }

private:
    void terminar() {
        parent()->removeEventFilter(this);
        deleteLater();
    }
    bool presionado_ = false;
};

// Typing, pasting or dropping into an amount field: what does not leave an amount on its way
// (AnalizarImporte) with two decimals at most is refused, as the keys are.
class ValidadorImporte : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& texto, int&) const override {
        return ImporteParcial(texto, app().SeparadorDecimal, app().SeparadorMiles) ? Acceptable
                                                                                   : Invalid;
    }
};

// A widget where the user edits text: there Ctrl+A selects all, Ctrl+V pastes...
bool EditaTexto(const QObject* w) {
    if (auto* le = qobject_cast<const QLineEdit*>(w)) return !le->isReadOnly();
    if (auto* te = qobject_cast<const QTextEdit*>(w)) return !te->isReadOnly();
    if (auto* pe = qobject_cast<const QPlainTextEdit*>(w)) return !pe->isReadOnly();
    if (auto* sb = qobject_cast<const QAbstractSpinBox*>(w)) return !sb->isReadOnly();
    if (auto* cb = qobject_cast<const QComboBox*>(w)) return cb->isEditable();
    return false;
}

// The keys a text field edits with. Ctrl+C is not among them: it is the taxpayer picker from
// every control of every window.
bool EsTeclaDeEdicion(const QKeyEvent* k) {
    for (auto tecla : {QKeySequence::SelectAll, QKeySequence::Paste, QKeySequence::Cut,
                       QKeySequence::Undo, QKeySequence::Redo})
        if (k->matches(tecla)) return true;
    return false;
}

// What a field selects when it gets the focus.
void seleccionar(QWidget* campo) {
    auto* l = lineaDe(campo);
    if (l && !l->inputMask().isEmpty())
        SeleccionaTodo(campo);
    else
        SeleccionaTexto(campo);
}

} // namespace

void CambiaMascara(QLineEdit* campo, const QString& valor) {
    if (!campo) return;
    const QString mascara = campo->inputMask();
    campo->setInputMask(QString());
    campo->setText(valor);
    campo->setInputMask(mascara);
}

void SeleccionaTexto(QWidget* campo) {
    if (auto* le = lineaDe(campo))
        le->setSelection(0, int(le->text().size()));
    else if (auto* sb = qobject_cast<QAbstractSpinBox*>(campo))
        sb->selectAll();
}

void SeleccionaTodo(QWidget* campo) {
    if (auto* le = lineaDe(campo))
        le->setSelection(0, le->maxLength());
    else if (auto* sb = qobject_cast<QAbstractSpinBox*>(campo))
        sb->selectAll();
}

QColor ColorResalte() {
    return QColor(255, 96, 96);
}

void ResaltaError(QWidget* campo) {
    if (!campo) return;
    // The focus comes back at once, so that nothing typed during the blink lands elsewhere.
    if (puedeTomarFoco(campo)) {
        // After a message box the window may not be active again yet (it is the platform that
        // reactivates it): without that the focus would only be recorded, not given.
        if (!campo->isActiveWindow()) campo->activateWindow();
        campo->setFocus(Qt::OtherFocusReason);
        seleccionar(campo); // ready to be typed over, however the focus arrives
    }
    auto* d =
        campo->findChild<Destello*>(QStringLiteral("ResaltaError"), Qt::FindDirectChildrenOnly);
    if (!d) d = new Destello(campo);
    d->empezar();
}

void CentraVentana(QWidget* contenedor, QWidget* ventana) {
    if (!ventana) return;
    QScreen* pantalla = (contenedor ? contenedor : ventana)->screen();
    if (!pantalla) pantalla = QGuiApplication::primaryScreen();
    const QRect disponible = pantalla ? pantalla->availableGeometry() : QRect();
    QRect marco;
    if (!contenedor)
        marco = disponible;
    else if (contenedor->isWindow())
        marco = contenedor->frameGeometry();
    else
        marco = QRect(contenedor->mapToGlobal(QPoint(0, 0)), contenedor->size());
    const QSize tam = ventana->isVisible() ? ventana->frameGeometry().size() : ventana->size();
    QPoint p(marco.x() + (marco.width() - tam.width()) / 2,
             marco.y() + (marco.height() - tam.height()) / 2);
    // A window larger than its container keeps its title bar on the screen.
    if (disponible.isValid()) {
        p.setX(qMax(p.x(), disponible.left()));
        p.setY(qMax(p.y(), disponible.top()));
    }
    ventana->move(p);
}

namespace {
// Top-level windows and dialogs, shown or not (menus, tooltips and pop-ups are not windows).
QList<QWidget*> ventanasAbiertas() {
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType tipo = w->windowType();
        if (tipo == Qt::Window || tipo == Qt::Dialog) out << w;
    }
    return out;
}
} // namespace

int FormCargado(const QWidget* ventana) {
    if (!ventana) return 0;
    const QList<QWidget*> v = ventanasAbiertas();
    const int i = int(v.indexOf(const_cast<QWidget*>(ventana)));
    return i < 0 ? 0 : i + 1;
}

int FormCargado(const QString& nombre) {
    const QList<QWidget*> v = ventanasAbiertas();
    for (int i = 0; i < v.size(); ++i) {
        QString clase = QString::fromLatin1(v[i]->metaObject()->className());
        clase = clase.mid(clase.lastIndexOf(QLatin1Char(':')) + 1);
        if (v[i]->objectName() == nombre || clase == nombre) return i + 1;
    }
    return 0;
}

bool FechaOpcional(const QWidget* campo) {
    if (auto* le = qobject_cast<const QLineEdit*>(campo)) return FechaOpcional(le->text());
    return true;
}

QString TextoLimpio(const QLineEdit* campo) {
    if (!campo) return {};
    QString texto = campo->text();
    QString mascara = campo->inputMask();
    if (mascara.isEmpty()) return texto.trimmed();
    // Drop the ";c" blank-character suffix, then every literal of the mask.
    const int pc = int(mascara.lastIndexOf(QLatin1Char(';')));
    if (pc > 0 && mascara[pc - 1] != QLatin1Char('\\')) mascara.truncate(pc);
    QString literales;
    for (int i = 0; i < mascara.size(); ++i) {
        QChar c = mascara[i];
        if (c == QLatin1Char('\\') && i + 1 < mascara.size())
            c = mascara[++i];
        else if (esCaracterDeMascara(c))
            continue;
        if (!literales.contains(c)) literales += c;
    }
    for (const QChar c : std::as_const(literales))
        texto.remove(c);
    return texto.trimmed();
}

// ---------------------------------------------------------------------------------------------

Campos::Campos(QWidget* ventana) : QObject(ventana), ventana_(ventana) {
    if (!ventana) return;
    ventana->installEventFilter(this); // to see it shown and activated
    // Another window of the program taking the focus (a message box, a picker) means the field
    // that has it when this one comes back is given the focus anew.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) {
        if (w && ventana_ && w != ventana_->window()->windowHandle()) otraVentana_ = true;
    });
    for (QWidget* w : ventana->findChildren<QWidget*>())
        if (esCampo(w)) registrar(w);
}

namespace {

// Every masked field shows its empty places alike: Campos::kBlancoMascara.
void FijarBlancoDeMascara(QLineEdit* campo) {
    if (!campo) return;
    QString mascara = campo->inputMask();
    if (mascara.isEmpty()) return;
    // inputMask() ends in ";" and the blank character unless that is a space; an escaped ";" is
    // a literal.
    QChar blanco = QLatin1Char(' ');
    const int pc = int(mascara.lastIndexOf(QLatin1Char(';')));
    if (pc > 0 && mascara[pc - 1] != QLatin1Char('\\') && pc == mascara.size() - 2) {
        blanco = mascara.back();
        mascara.truncate(pc);
    }
    if (blanco == Campos::kBlancoMascara) return;
    // The text survives the new mask: its blanks are the old mask's.
    const QString texto = TextoLimpio(campo);
    campo->setInputMask(mascara + QLatin1Char(';') + Campos::kBlancoMascara);
    if (!texto.isEmpty()) CambiaMascara(campo, texto);
}

} // namespace

Campos::Campo& Campos::registrar(QWidget* campo) {
    auto it = campos_.find(campo);
    if (it != campos_.end()) return it->second;
    if (auto* le = qobject_cast<QLineEdit*>(campo); le && !esParteDeOtro(le))
        FijarBlancoDeMascara(le);
    campo->installEventFilter(this);
    connect(campo, &QObject::destroyed, this, [this](QObject* o) { campos_.erase(o); });
    return campos_[campo];
}

Campos::Campo* Campos::buscar(QObject* objeto) {
    auto it = campos_.find(objeto);
    return it == campos_.end() ? nullptr : &it->second;
}

Campos& Campos::agregar(QWidget* campo) {
    if (campo) registrar(campo);
    return *this;
}

Campos& Campos::verificar(QWidget* campo, Verificacion verificacion, bool tambienVacio) {
    if (!campo) return *this;
    Campo& c = registrar(campo);
    c.verificacion = std::move(verificacion);
    c.tambienVacio = tambienVacio;
    return *this;
}

Campos& Campos::importe(QLineEdit* campo, Verificacion verificacion) {
    if (!campo) return *this;
    Campo& c = registrar(campo);
    c.importe = true;
    if (verificacion) c.verificacion = std::move(verificacion);
    if (!campo->validator()) campo->setValidator(new ValidadorImporte(campo));
    return *this;
}

Campos& Campos::sinEnterComoTab(QWidget* campo) {
    if (campo) registrar(campo).enterComoTab = false;
    return *this;
}

Campos& Campos::sinVerificarAl(QWidget* destino) {
    return sinVerificarAl(destino, nullptr);
}

Campos& Campos::sinVerificarAl(QWidget* destino, QWidget* desde) {
    if (destino) {
        sinVerificar_.insert(destino, desde);
        connect(destino, &QObject::destroyed, this,
                [this](QObject* o) { sinVerificar_.remove(o); });
    }
    return *this;
}

Campos& Campos::periodo(QLineEdit* ano, QLineEdit* mes, std::function<void()> despues,
                        bool mesVacio) {
    auto revisar = [despues](QLineEdit* campo, auto revisa) {
        return [campo, revisa, despues] {
            if (const auto aviso = revisa(TextoLimpio(campo))) {
                Mostrar(*aviso);
                return false;
            }
            if (despues) despues();
            return true;
        };
    };
    if (ano) verificar(ano, revisar(ano, RevisaAno));
    if (mes) verificar(mes, revisar(mes, RevisaMes), mesVacio);
    return *this;
}

Campos& Campos::periodo(QLineEdit* mmaaaa, std::function<void()> despues) {
    if (!mmaaaa) return *this;
    return verificar(mmaaaa, [mmaaaa, despues] {
        if (const auto aviso = RevisaPeriodo(TextoLimpio(mmaaaa))) {
            Mostrar(*aviso);
            return false;
        }
        if (despues) despues();
        return true;
    });
}

Campos& Campos::atajo(Qt::Key tecla, std::function<void()> accion, QWidget* campo) {
    return atajo(tecla, std::move(accion), campo, {});
}

Campos& Campos::atajo(Qt::Key tecla, std::function<void()> accion, QWidget* campo,
                      std::initializer_list<QWidget*> tambien) {
    Atajo a{tecla, std::move(accion), campo, {}};
    if (campo) a.propios << campo;
    for (QWidget* w : tambien)
        if (w) a.propios << w;
    atajos_.push_back(std::move(a));
    cubrirVentana();
    return *this;
}

Campos& Campos::enterPulsaBotones() {
    enterBotones_ = true;
    cubrirVentana();
    return *this;
}

void Campos::cubrirVentana() {
    if (cubierta_ || !ventana_) return;
    cubierta_ = true;
    // Fields and the window have the filter already.
    for (QWidget* w : ventana_->findChildren<QWidget*>())
        if (!campos_.count(w)) w->installEventFilter(this);
}

bool Campos::teclaDeVentana(QObject* objeto, QEvent* evento) {
    auto* k = static_cast<QKeyEvent*>(evento);
    if ((k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        for (const Atajo& a : atajos_) {
            if (a.tecla != k->key() || (a.campo && !a.campo->isEnabled())) continue;
            // Select all, paste, undo... stay the text field's own, but in the picker's fields.
            if (EsTeclaDeEdicion(k) && EditaTexto(objeto) && !esPropio(a, objeto)) continue;
            // Accepting the override makes the key arrive as a key press, not as the widget's
            // own shortcut.
            if (evento->type() == QEvent::ShortcutOverride)
                evento->accept();
            else
                a.accion();
            return true;
        }
    }
    if (evento->type() == QEvent::KeyPress && enterBotones_ &&
        (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
        !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
        if (auto* boton = qobject_cast<QPushButton*>(objeto)) {
            boton->click();
            return true;
        }
    }
    return false;
}

bool Campos::esPropio(const Atajo& a, const QObject* objeto) {
    // The line edit of a spin box or an editable list is that widget's.
    for (const QObject* o = objeto; o; o = o->parent()) {
        for (const QPointer<QWidget>& p : a.propios)
            if (p == o) return true;
        if (!qobject_cast<const QAbstractSpinBox*>(o->parent()) &&
            !qobject_cast<const QComboBox*>(o->parent()))
            break;
    }
    return false;
}

bool Campos::verificarAhora(QWidget* campo) {
    Campo* c = buscar(campo);
    if (!c || validando_) return true;
    return salir(campo, *c);
}

bool Campos::salir(QWidget* campo, Campo& c) {
    auto* le = qobject_cast<QLineEdit*>(campo);
    if (c.importe && le) {
        const QString normal = NormalizaDecimal(le->text(), app().SeparadorDecimal);
        if (normal != le->text()) le->setText(normal);
    }
    if (c.importe && le && le->isModified() && !importeLegible(le)) {
        ResaltaError(campo);
        return false;
    }
    if (c.verificacion && (c.tambienVacio || !vacio(campo))) {
        validando_ = true;
        bool ok = false;
        try {
            ok = c.verificacion();
        } catch (...) {
            validando_ = false;
            throw;
        }
        if (!ok) {
            ResaltaError(campo);
            validando_ = false;
            return false;
        }
        validando_ = false;
    }
    if (c.importe && le && !TextoLimpio(le).isEmpty()) {
        if (const auto v = LeerImporte(le->text())) le->setText(FormatoImporte(*v));
    }
    return true;
}

bool Campos::importeLegible(QLineEdit* campo) {
    const QString texto = TextoLimpio(campo);
    if (texto.isEmpty()) return true;
    const std::optional<double> v = LeerImporte(texto);
    QString mensaje;
    if (!v) {
        // A number left half typed ("1.234.5") is no amount; a lone separator or sign, with no
        // digit at all, is the window's own check's business (most make it 0).
        if (std::none_of(texto.begin(), texto.end(), [](QChar ch) { return ch.isDigit(); }))
            return true;
        mensaje = QStringLiteral("Importe inválido.");
    } else if (*v < 0 || *v > kImporteMaximo) {
        // The forms and the agency's files hold an amount in 12 unsigned digits with 2 decimals.
        mensaje = QStringLiteral("Importe inválido: debe estar entre 0,00 y 999.999.999,99.");
    } else {
        return true;
    }
    validando_ = true;
    MsgBox(mensaje, Icono::Critico, ventana_ ? ventana_->windowTitle() : QString());
    validando_ = false;
    return false;
}

bool Campos::teclaImporte(QLineEdit* campo, QKeyEvent* tecla) {
    const Qt::KeyboardModifiers mods = tecla->modifiers();
    const QString t = tecla->text();
    // An Alt+letter that reached the field is an access key nobody took (e.g. its button is
    // disabled): it must not type the letter into the amount.
    if (mods & (Qt::AltModifier | Qt::MetaModifier))
        return !(mods & Qt::ControlModifier) && t.size() == 1 && t[0].isPrint();
    if (mods & Qt::ControlModifier) return false;
    if (t.size() != 1 || !t[0].isPrint()) return false; // backspace, delete, arrows pass
    // The text the key edits: a selection is replaced by what is typed.
    int desde = campo->cursorPosition(), hasta = desde;
    if (campo->hasSelectedText()) {
        desde = campo->selectionStart();
        hasta = campo->selectionEnd();
    }
    // The keypad's decimal key (which writes "." or "," by layout) is the decimal separator.
    const QChar c =
        TeclaImporte(campo->text(), desde, hasta, t[0], (mods & Qt::KeypadModifier) != 0,
                     app().SeparadorDecimal, app().SeparadorMiles);
    if (!c.isNull()) campo->insert(QString(c));
    return true;
}

bool Campos::eventFilter(QObject* objeto, QEvent* evento) {
    const QEvent::Type tipo = evento->type();
    if (objeto == ventana_ && tipo == QEvent::Show) primerFoco_ = true;
    if (objeto == ventana_ && tipo == QEvent::WindowActivate) {
        // The focus arrives right after, within the same activation.
        regreso_ = std::exchange(otraVentana_, false);
        if (regreso_) QTimer::singleShot(0, this, [this] { regreso_ = false; });
    }
    if ((tipo == QEvent::KeyPress || tipo == QEvent::ShortcutOverride) &&
        teclaDeVentana(objeto, evento))
        return true;
    if (tipo != QEvent::KeyPress && tipo != QEvent::FocusIn && tipo != QEvent::FocusOut)
        return false;
    Campo* c = buscar(objeto);
    auto* campo = qobject_cast<QWidget*>(objeto);
    if (!c || !campo) return false;

    if (tipo == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(evento);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (enter && c->enterComoTab &&
            !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QCoreApplication::sendEvent(campo, &tab);
            return true;
        }
        if (c->importe)
            if (auto* le = qobject_cast<QLineEdit*>(campo)) return teclaImporte(le, k);
        return false;
    }

    const auto razon = static_cast<QFocusEvent*>(evento)->reason();
    // Switching to another program and back, or opening a menu, is not leaving the field nor
    // coming to it. But the focus that comes with the window is given anew to the first field of
    // a window just shown, to a field the program sent it to meanwhile (after a message), and to
    // any field when a message box or a picker of the program was what took the focus away.
    if (razon == Qt::ActiveWindowFocusReason || razon == Qt::PopupFocusReason ||
        razon == Qt::MenuBarFocusReason) {
        if (tipo == QEvent::FocusOut && razon == Qt::ActiveWindowFocusReason) enPausa_ = campo;
        const bool regreso = tipo == QEvent::FocusIn && razon == Qt::ActiveWindowFocusReason &&
                             (regreso_ || campo != enPausa_);
        if (!(tipo == QEvent::FocusIn && (primerFoco_ || regreso))) return false;
        regreso_ = false;
    }

    if (tipo == QEvent::FocusIn) {
        primerFoco_ = false;
        // The widget's own handling first: a masked line edit moves its cursor on Tab.
        static_cast<QObject*>(campo)->event(evento);
        auto* le = qobject_cast<QLineEdit*>(campo);
        if (c->importe && le && !le->text().isEmpty()) {
            const QString bare = NumeroATexto(le->text());
            if (!bare.isEmpty()) le->setText(bare);
        }
        // A click places the cursor after the focus arrives: select once it has.
        if (razon == Qt::MouseFocusReason)
            QTimer::singleShot(0, campo, [campo] { seleccionar(campo); });
        else
            seleccionar(campo);
        return true;
    }

    // FocusOut
    if (validando_) return false;
    if (ventana_ && !ventana_->isVisible()) return false;
    QWidget* destino = QApplication::focusWidget();
    if (destino &&
        (sinVerificar_.contains(destino, nullptr) || sinVerificar_.contains(destino, campo))) {
        if (c->importe) {
            Campo sinCheck = *c;
            sinCheck.verificacion = {};
            salir(campo, sinCheck);
        }
        return false;
    }
    if (salir(campo, *c)) return false;
    // The check failed and gave the focus back: the field never really left. The click on a
    // button that took the focus arrives right after this; it must not press the button.
    if (razon == Qt::MouseFocusReason)
        if (auto* boton = qobject_cast<QAbstractButton*>(destino)) new TragaClic(boton);
    // Its window may get activated only later: the field is still the one to have the focus.
    return campo->hasFocus() || campo->window()->focusWidget() == campo;
}

} // namespace store
