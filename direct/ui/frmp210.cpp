/*
 * Dialog that loads, edits, saves and prints one taxpayer's declaration for a period. The user
 * enters or picks a CUIT and dependency, and buscarContribuyente looks the taxpayer up. Once the
 * year and month make a valid period, intentarCargar calls CargarForma, which reads the
 * declaration, shows it through mostrarDeclaracion and locks the period. Edits recompute row
 * taxes, totals and the late-payment estimate, and mark the window modified, which enables
 * Actualizar and disables printing until a save succeeds. The state shared by these methods is
 * encontrado_ (taxpayer found), periodoBloqueado_ (declaration loaded) and totales_; change
 * handlers do nothing while campos_->llenando() is true, so the program's own fills, made inside a
 * Llenado scope, set off no reactions.
 */
#include "direct/ui/frmp210.h"

#include "ui_frmp210.h"

#include "direct/ui/Impresion601.h"
#include "store/db/Aplicacion.h"
#include "store/core/Mensajes.h"
#include "store/core/RelojDeArena.h"
#include "store/db/Reintentos.h"
#include "store/core/Servicios.h"
#include "store/values/Validacion.h"
#include "store/ui/AyudaContexto.h"
#include "store/ui/Campos.h"
#include "store/pickers/ui/frmPContribuyentes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabBar>
#include <QTimer>

namespace direct {

namespace {

// Every date written to a field or the status bar uses this format; PonerFecha writes it and
// FechaDe reads it back through store::LeerFecha.
const QString kFormatoFecha = QStringLiteral("dd/MM/yyyy");

using Reloj = store::RelojDeArena;

using Llenado = store::Campos::Llenado;

// Asked for again on each call rather than cached, so loading, totals and the estimate all use
// whatever rounding is current at that moment.
const store::clsRound& Redondeo() {
    return store::RedondeoActual();
}

// Empty or unreadable text counts as 0.0, so a blank amount adds nothing to the totals and is
// saved as zero.
double Importe(const QString& texto) {
    return store::LeerImporte(texto).value_or(0.0);
}

// Gives an invalid QDate when the text does not parse; every caller tests isValid() before using
// the result.
QDate FechaDe(const QLineEdit* campo) {
    return store::LeerFecha(campo->text()).value_or(QDate());
}

// An invalid date empties the field instead of writing text that cannot be read back.
void PonerFecha(QLineEdit* campo, const QDate& fecha) {
    store::CambiaMascara(campo, fecha.isValid() ? fecha.toString(kFormatoFecha) : QString());
}

// A null database value shows as an empty label rather than as "0".
QString TextoNumero(const QVariant& v) {
    return v.isNull() ? QString() : QString::number(v.toLongLong());
}

// An amount in its field or label, red when negative.
void MostrarImporte(QWidget* w, double valor) {
    const QString texto = store::FormatoImporte(valor);
    // Labels paint their text with WindowText and line edits with Text. A value that is not
    // negative gets back the application palette's colour, so a field shown red for -5 turns
    // normal again once it shows 3.
    QPalette::ColorRole rol = QPalette::WindowText;
    if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(texto);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(texto);
        rol = QPalette::Text;
    }
    QPalette p = w->palette();
    p.setColor(rol, valor < 0 ? QColor(Qt::red) : QApplication::palette(w).color(rol));
    w->setPalette(p);
}

} // namespace

// Row widgets are found by object name plus row index (row 2 is "txtMonto_2"). The code below uses
// them without checking, so the form must have all kFilasRubros rows under these names.
frmp210::frmp210(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::frmp210>()) {
    ui->setupUi(this);
    for (int i = 0; i < kFilasRubros; ++i) {
        const QString n = QString::number(i);
        codigo_[size_t(i)] = findChild<QLabel*>(QStringLiteral("lblnCodRubro_") + n);
        nombre_[size_t(i)] = findChild<QLabel*>(QStringLiteral("lblcNomRubro_") + n);
        impuesto_[size_t(i)] = findChild<QLabel*>(QStringLiteral("lblImpuesto_") + n);
        monto_[size_t(i)] = findChild<QLineEdit*>(QStringLiteral("txtMonto_") + n);
        alicuota_[size_t(i)] = findChild<QLineEdit*>(QStringLiteral("txtAlicuota_") + n);
    }
    // Cheque numbers are stored as numbers: only digits are accepted.
    ui->mskNroCheque->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), this));

    // Status bar: progress texts and the late-payment estimate, the date, the time.
    for (int i = 0; i < 3; ++i) {
        // Panel 0 stretches (factor 1) and holds the progress and estimate texts; panels 1 and 2
        // are permanent and show the date and the time.
        auto* p = new QLabel(this);
        p->setObjectName(QStringLiteral("pnlEstado_%1").arg(i));
        p->setTextFormat(Qt::PlainText);
        panel_[size_t(i)] = p;
        if (i == 0)
            ui->stbEstado->addWidget(p, 1);
        else
            ui->stbEstado->addPermanentWidget(p);
    }
    // The time is shown as HH:mm, so a refresh every 30 seconds keeps it at most half a minute
    // late. The call below fills the panels at once; the timer itself starts in showEvent.
    reloj_ = new QTimer(this);
    reloj_->setInterval(30'000);
    connect(reloj_, &QTimer::timeout, this, [this] { actualizarReloj(); });
    actualizarReloj();

    // Date fields: up and down change the day, by key or by the field's own buttons.
    for (QLineEdit* f : {ui->fudVencimiento, ui->fudPago, ui->fudFechaCheque}) {
        // Both buttons go through pasoFecha, which does nothing while the field is disabled.
        QAction* mas =
            f->addAction(style()->standardIcon(QStyle::SP_ArrowUp), QLineEdit::TrailingPosition);
        QAction* menos =
            f->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
        mas->setToolTip(QStringLiteral("Día siguiente (Flecha arriba)"));
        menos->setToolTip(QStringLiteral("Día anterior (Flecha abajo)"));
        connect(mas, &QAction::triggered, this, [this, f] { pasoFecha(f, 1); });
        connect(menos, &QAction::triggered, this, [this, f] { pasoFecha(f, -1); });
    }

    // ---- field checks
    campos_ = new store::Campos(this);
    // Returning false reports the CUIT as failing its check, after the message has been shown.
    campos_->verificar(ui->mskCuit, [this] {
        if (store::ValidaCuit(store::TextoLimpio(ui->mskCuit))) return true;
        store::MsgBox(QStringLiteral("C.U.I.T. inválido."), store::Icono::Critico, windowTitle());
        return false;
    });
    // With no CUIT there is nothing to look up. A dependency that is not numeric is replaced by
    // "0" inside a Llenado scope, so this replacement does not clear the window. A failed lookup
    // still returns true because buscarContribuyente has already shown its message.
    campos_->verificar(
        ui->mskDependencia,
        [this] {
            if (store::TextoLimpio(ui->mskCuit).isEmpty()) return true; // nothing to look up
            bool numerica = false;
            store::TextoLimpio(ui->mskDependencia).toInt(&numerica);
            if (!numerica) {
                Llenado c(*campos_);
                store::CambiaMascara(ui->mskDependencia, QStringLiteral("0"));
            }
            // Leaving it unchanged keeps what is loaded: any change has cleared the window.
            if (encontrado_) return true;
            if (buscarContribuyente()) intentarCargar();
            return true;
        },
        true);
    // The callback only asks for a load; intentarCargar itself checks that the year has four
    // digits and that the period is valid.
    campos_->periodo(ui->mskAno, ui->mskMes, [this] { intentarCargar(); });
    for (QLineEdit* f : {ui->fudFechaCheque, ui->fudVencimiento, ui->fudPago}) {
        campos_->verificar(f, [f] {
            if (store::FechaOpcional(f->text())) return true;
            store::MsgBox(QStringLiteral("Fecha inválida."), store::Icono::Critico,
                          QStringLiteral("Error"));
            return false;
        });
    }
    // Amounts: an empty or unreadable one becomes 0 when left.
    auto ceroSiNoEsNumero = [](QLineEdit* f) {
        // Unreadable text and blank text (after TextoLimpio) both become "0", so "abc" left in an
        // amount field reads 0 from then on.
        if (!store::LeerImporte(f->text()) || store::TextoLimpio(f).isEmpty())
            f->setText(QStringLiteral("0"));
    };
    // These amounts always pass their check: a bad value is replaced by zero, not refused.
    for (QLineEdit* f : {ui->txtFSP, ui->txtSaldoAnterior, ui->txtPagoACuenta}) {
        campos_->importe(f);
        campos_->verificar(
            f,
            [f, ceroSiNoEsNumero] {
                ceroSiNoEsNumero(f);
                return true;
            },
            true);
    }
    for (int i = 0; i < kFilasRubros; ++i) {
        QLineEdit* m = monto_[size_t(i)];
        QLineEdit* a = alicuota_[size_t(i)];
        campos_->importe(m);
        campos_->verificar(
            m,
            [m, ceroSiNoEsNumero] {
                ceroSiNoEsNumero(m);
                return true;
            },
            true);
        campos_->importe(a);
        // The rate is zeroed first if unreadable, and only then checked with AlicuotaValida, so a
        // blank rate is judged as 0.
        campos_->verificar(
            a,
            [a, ceroSiNoEsNumero] {
                ceroSiNoEsNumero(a);
                if (AlicuotaValida(Importe(a->text()))) return true;
                store::MsgBox(QStringLiteral("Alicuota errónea."), store::Icono::Critico,
                              QStringLiteral("Error"));
                return false;
            },
            true);
    }
    // Pressing Salir or Ayuda does not check the field being left, so the user can exit or get
    // help while a field holds an invalid value.
    campos_->sinVerificarAl(ui->cmdSalir);
    campos_->sinVerificarAl(ui->cmdAyuda);
    // Ctrl+C opens the picker; no default button (Enter in a field moves on), Enter on a
    // command presses it.
    campos_->atajo(Qt::Key_C, [this] { BuscarContribuyente(); });
    campos_->enterPulsaBotones();

    // ---- reactions to changes
    connect(ui->mskCuit, &QLineEdit::textChanged, this, [this] {
        if (!campos_->llenando() && (encontrado_ || !ui->lblContribuyente->text().isEmpty())) limpiar(true);
    });
    // limpiar(false) keeps the dependency just typed; limpiar never touches the CUIT field, so the
    // CUIT stays as well.
    connect(ui->mskDependencia, &QLineEdit::textChanged, this, [this] {
        if (!campos_->llenando() && (encontrado_ || !ui->lblContribuyente->text().isEmpty())) limpiar(false);
    });
    for (QLineEdit* f : {ui->txtFSP, ui->txtSaldoAnterior, ui->txtPagoACuenta}) {
        // Totals are recomputed only once a CUIT is present, so before a taxpayer is entered the
        // total labels keep whatever limpiar left in them.
        connect(f, &QLineEdit::textChanged, this, [this] {
            if (!campos_->llenando() && !store::TextoLimpio(ui->mskCuit).isEmpty()) CalcularTotales();
        });
    }
    for (int i = 0; i < kFilasRubros; ++i) {
        for (QLineEdit* f : {monto_[size_t(i)], alicuota_[size_t(i)]}) {
            // The row index is captured by value: each row's handler recomputes only its own tax,
            // then the totals.
            connect(f, &QLineEdit::textChanged, this, [this, i] {
                if (campos_->llenando()) return;
                calcularFila(i);
                CalcularTotales();
            });
        }
    }
    for (QLineEdit* f : {ui->fudVencimiento, ui->fudPago}) {
        // Changing either date refreshes the estimate; it counts as an unsaved change only while
        // the due date is valid.
        connect(f, &QLineEdit::textChanged, this, [this] {
            if (campos_->llenando()) return;
            MostrarInteres();
            if (FechaDe(ui->fudVencimiento).isValid()) marcarModificado();
        });
    }
    // Anything the user types (not what the program puts in) asks for a new save.
    for (QLineEdit* f : findChildren<QLineEdit*>()) {
        if (f != ui->mskCuit)
            connect(f, &QLineEdit::textEdited, this, [this] { marcarModificado(); });
        f->installEventFilter(this); // after the field controller: this filter runs first
    }
    // Switching between the two declaration kinds is an unsaved change too.
    for (QWidget* o : {static_cast<QWidget*>(ui->optDDJJ_0), static_cast<QWidget*>(ui->optDDJJ_1)})
        connect(static_cast<QAbstractButton*>(o), &QAbstractButton::clicked, this,
                [this] { marcarModificado(); });
    // Pointing at a print command refreshes the late-payment estimate.
    for (QPushButton* b : {ui->cmdVistaPrevia, ui->cmdImprimir})
        b->installEventFilter(this);
    // A click on a tab does not take the focus: the field being left is checked here.
    ui->tabDeclaracion->tabBar()->installEventFilter(this);

    // ---- commands
    connect(ui->cmdContribuyente, &QPushButton::clicked, this, [this] { BuscarContribuyente(); });
    connect(ui->cmdActualizar, &QPushButton::clicked, this, [this] { Actualizar(); });
    connect(ui->cmdVistaPrevia, &QPushButton::clicked, this, [this] { Imprimir(0); });
    connect(ui->cmdImprimir, &QPushButton::clicked, this, [this] { Imprimir(1); });
    connect(ui->cmdAyuda, &QPushButton::clicked, this, [this] { store::EnviarF1(this); });
    connect(ui->cmdSalir, &QPushButton::clicked, this, [this] { reject(); });
    // Both step commands clamp to the first or last tab, and the resulting currentChanged goes to
    // alCambiarSolapa, which may send the user back to tab 0.
    connect(ui->cmdAnterior, &QPushButton::clicked, this, [this] {
        ui->tabDeclaracion->setCurrentIndex(qMax(0, ui->tabDeclaracion->currentIndex() - 1));
    });
    connect(ui->cmdSiguiente, &QPushButton::clicked, this, [this] {
        ui->tabDeclaracion->setCurrentIndex(
            qMin(ui->tabDeclaracion->count() - 1, ui->tabDeclaracion->currentIndex() + 1));
    });
    connect(ui->tabDeclaracion, &QTabWidget::currentChanged, this,
            [this](int i) { alCambiarSolapa(i); });

    // Reading order: header, then each tab, then the commands.
    QList<QWidget*> orden{ui->mskCuit,        ui->mskDependencia, ui->mskAno,
                          ui->mskMes,         ui->optDDJJ_0,      ui->optDDJJ_1,
                          ui->fudVencimiento, ui->fudPago,        ui->mskNroCheque,
                          ui->fudFechaCheque, ui->txtBanco,       ui->txtLocaBanco};
    for (int i = 0; i < kFilasRubros; ++i)
        orden << monto_[size_t(i)] << alicuota_[size_t(i)];
    orden << ui->txtFSP << ui->txtSaldoAnterior << ui->txtPagoACuenta << ui->cmdAnterior
          << ui->cmdSiguiente << ui->cmdActualizar << ui->cmdVistaPrevia << ui->cmdImprimir
          << ui->cmdAyuda << ui->cmdSalir;
    // Chains each widget to the next one in the list, so Tab follows the list from the CUIT to
    // Salir.
    for (int i = 1; i < orden.size(); ++i)
        setTabOrder(orden[i - 1], orden[i]);

    store::FijarContextoAyuda(this, 5);
    // Starts in the empty state: the period is unlocked, the commands and the activity grid are
    // disabled, and tab 0 is showing.
    limpiar(true);
    ui->mskCuit->setFocus();
}

frmp210::~frmp210() = default;

// Only a show made by the program (not one the window system sends, such as a restore) centres the
// window on its parent. The clock starts here, so it only ticks once the window has been shown.
void frmp210::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    if (!evento->spontaneous()) store::CentraVentana(parentWidget(), this);
    reloj_->start();
}

void frmp210::keyPressEvent(QKeyEvent* evento) {
    // The window has no cancel button: Escape must not drop what was typed.
    if (evento->key() == Qt::Key_Escape) {
        evento->accept();
        return;
    }
    QDialog::keyPressEvent(evento);
}

namespace {
// A key that would change the text of a line edit.
bool EditaTexto(const QKeyEvent& k) {
    // Cut, paste, undo, redo, Backspace and Delete count as editing; other Ctrl/Alt/Meta
    // combinations do not. Otherwise the key counts only if it types a printable character: "5"
    // and Shift+A count, Ctrl+A and the arrow keys do not.
    if (k.matches(QKeySequence::Paste) || k.matches(QKeySequence::Cut) ||
        k.matches(QKeySequence::Undo) || k.matches(QKeySequence::Redo))
        return true;
    if (k.key() == Qt::Key_Backspace || k.key() == Qt::Key_Delete) return true;
    if (k.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    return !k.text().isEmpty() && k.text()[0].isPrint();
}
} // namespace

// Returning false after Enter lets the button go on with its normal hover handling. On the tab
// bar, the mouse press is swallowed when the focused field fails its check, so the tab does not
// change.
bool frmp210::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::Enter &&
        (objeto == ui->cmdVistaPrevia || objeto == ui->cmdImprimir)) {
        MostrarInteres();
        return false;
    }
    if (evento->type() == QEvent::MouseButtonPress && objeto == ui->tabDeclaracion->tabBar()) {
        QWidget* campo = QApplication::focusWidget();
        if (campo && campo->window() == this && !campos_->verificarAhora(campo)) return true;
        return false;
    }
    if (evento->type() != QEvent::KeyPress) return QDialog::eventFilter(objeto, evento);
    auto* k = static_cast<QKeyEvent*>(evento);
    auto* campo = qobject_cast<QLineEdit*>(objeto);
    // Another CUIT or dependency clears the declaration shown: not without asking.
    if ((campo == ui->mskCuit || campo == ui->mskDependencia) && EditaTexto(*k) &&
        !descartaCambios())
        return true;
    if (campo &&
        (campo == ui->fudVencimiento || campo == ui->fudPago || campo == ui->fudFechaCheque)) {
        // Up and Down step the date by one day and are swallowed, so the field never moves its
        // cursor for them.
        if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
            pasoFecha(campo, k->key() == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

// ------------------------------------------------------------------------------ state

void frmp210::estado(const QString& texto) {
    panel_[0]->setText(texto);
}

void frmp210::actualizarReloj() {
    panel_[1]->setText(store::Hoy().toString(kFormatoFecha));
    panel_[2]->setText(store::Ahora().time().toString(QStringLiteral("HH:mm")));
}

// Nothing is at risk unless a declaration is loaded and Actualizar is enabled. The question
// defaults to No, so pressing Enter keeps the changes.
bool frmp210::descartaCambios() {
    // A declaration is loaded (its period locked) and "Actualizar" is enabled: something was
    // typed and not saved.
    if (!periodoBloqueado_ || !ui->cmdActualizar->isEnabled()) return true;
    return store::MsgBox(QStringLiteral("¿Descarta los cambios sin grabar?"),
                         store::Icono::Pregunta, windowTitle(), store::Botones::SiNo,
                         store::No) == store::Si;
}

// Printing stays off until Actualizar succeeds and turns it back on.
void frmp210::marcarModificado() {
    ui->cmdActualizar->setEnabled(true);
    ui->cmdVistaPrevia->setEnabled(false);
    ui->cmdImprimir->setEnabled(false);
}

// The identity fields follow datos; the period fields also need the period to be unlocked. With a
// declaration loaded on tab 0, the CUIT is enabled but year and month are not.
void frmp210::habilitarEncabezado(bool datos) {
    for (QWidget* w :
         {static_cast<QWidget*>(ui->lblCuit), static_cast<QWidget*>(ui->mskCuit),
          static_cast<QWidget*>(ui->mskDependencia), static_cast<QWidget*>(ui->cmdContribuyente)})
        w->setEnabled(datos);
    const bool periodo = datos && !periodoBloqueado_;
    for (QWidget* w : {static_cast<QWidget*>(ui->lblAno), static_cast<QWidget*>(ui->mskAno),
                       static_cast<QWidget*>(ui->lblMes), static_cast<QWidget*>(ui->mskMes)})
        w->setEnabled(periodo);
}

// Leaving tab 0 before a declaration is loaded sends the user back to it. The nested
// currentChanged call for index 0 takes the normal path and sets up the header. The flag stops any
// nested change from repeating the bounce and the message.
void frmp210::alCambiarSolapa(int indice) {
    if (indice > 0 && !periodoBloqueado_ && !enGuardaSolapa_) {
        enGuardaSolapa_ = true;
        ui->tabDeclaracion->setCurrentIndex(0);
        enGuardaSolapa_ = false;
        store::MsgBox(QStringLiteral("Falta C.U.I.T. o Período."), store::Icono::Critico,
                      QStringLiteral("Atención"));
        ui->mskCuit->setFocus(Qt::OtherFocusReason);
        return;
    }
    habilitarEncabezado(indice == 0);
    ui->cmdAnterior->setEnabled(indice > 0);
    ui->cmdSiguiente->setEnabled(indice < ui->tabDeclaracion->count() - 1);
}

// An empty or unreadable date starts from today; otherwise the date moves one day, so the last day
// of a month steps to the first of the next. Because setting the text is not a user edit, the
// window is marked modified here.
void frmp210::pasoFecha(QLineEdit* campo, int dias) {
    if (!campo->isEnabled()) return;
    const QDate actual = FechaDe(campo);
    PonerFecha(campo, actual.isValid() ? actual.addDays(dias) : store::Hoy());
    marcarModificado();
}

// ------------------------------------------------------------------------------ clearing

void frmp210::limpiar(bool dependenciaTambien) {
    Reloj reloj;
    Llenado c(*campos_);
    for (QLineEdit* f : {ui->txtFSP, ui->txtSaldoAnterior, ui->txtPagoACuenta})
        MostrarImporte(f, 0);
    for (QLineEdit* f : {ui->txtBanco, ui->txtLocaBanco, ui->mskNroCheque})
        f->clear();
    for (int i = 0; i < kFilasRubros; ++i) {
        monto_[size_t(i)]->clear();
        alicuota_[size_t(i)]->clear();
        for (QLabel* l : {codigo_[size_t(i)], nombre_[size_t(i)], impuesto_[size_t(i)]})
            l->clear();
    }
    if (dependenciaTambien) store::CambiaMascara(ui->mskDependencia, QString());
    store::CambiaMascara(ui->mskAno, QString());
    store::CambiaMascara(ui->mskMes, QString());
    for (QLineEdit* f : {ui->fudFechaCheque, ui->fudVencimiento, ui->fudPago})
        PonerFecha(f, {});
    mostrarContribuyente(nullptr);
    for (QLabel* l : {ui->lblFondoSP, ui->lblSaldo, ui->lblTotal}) {
        l->clear();
        l->setPalette(QPalette());
    }
    // The balance caption goes back to kSaldoAFavorVKR until CalcularTotales writes
    // totales_.leyenda.
    ui->lbl_23->setText(kSaldoAFavorVKR);
    ui->optDDJJ_0->setChecked(true);
    totales_ = {};
    encontrado_ = false;
    periodoBloqueado_ = false;
    estado(QString());
    for (QWidget* w :
         {static_cast<QWidget*>(ui->cmdActualizar), static_cast<QWidget*>(ui->cmdVistaPrevia),
          static_cast<QWidget*>(ui->cmdImprimir), static_cast<QWidget*>(ui->scrActividades)})
        w->setEnabled(false);
    // setCurrentIndex only emits when the index really changes, so the explicit call below sets
    // the header and step buttons even when tab 0 was already showing.
    if (ui->tabDeclaracion->currentIndex() != 0) ui->tabDeclaracion->setCurrentIndex(0);
    alCambiarSolapa(0);
}

// A null taxpayer clears every label; numeric parts go through TextoNumero, so null database
// values show blank.
void frmp210::mostrarContribuyente(const Contribuyente* c) {
    ui->lblContribuyente->setText(c ? c->razonSocial : QString());
    ui->lblnCodCalle->setText(c ? TextoNumero(c->codigoCalle) : QString());
    ui->lblCNomCalle->setText(c ? c->calle : QString());
    ui->lblnNroDom->setText(c ? TextoNumero(c->numero) : QString());
    ui->lblcPisoDom->setText(c ? c->piso : QString());
    ui->lblcDeptoDom->setText(c ? c->depto : QString());
    ui->lblnCodLoc->setText(c ? TextoNumero(c->codigoLocalidad) : QString());
    ui->lblcNomLoc->setText(c ? c->localidad : QString());
    ui->lblnCodPost->setText(c ? TextoNumero(c->codigoPostal) : QString());
    ui->lblcNomProv->setText(c ? c->provincia : QString());
}

// ------------------------------------------------------------------------------ taxpayer

bool frmp210::buscarContribuyente() {
    const double cuit = store::TextoLimpio(ui->mskCuit).toDouble();
    const int dependencia = store::TextoLimpio(ui->mskDependencia).toInt();
    estado(QStringLiteral("Buscando..."));
    std::optional<Contribuyente> c;
    try {
        Reloj reloj;
        c = LeerContribuyente(store::BaseDatos(), cuit, dependencia);
    } catch (const store::DbError& e) {
        estado(QString());
        store::MostrarErrorDesconocido({windowTitle(), QStringLiteral("LeerContribuyente")},
                                       e.number(), e.description());
        return false;
    }
    estado(QString());
    if (!c) {
        store::MsgBox(QStringLiteral("Contribuyente no encontrado."), store::Icono::Critico,
                      windowTitle());
        store::ResaltaError(ui->mskCuit);
        return false;
    }
    encontrado_ = true;
    mostrarContribuyente(&*c);
    return true;
}

// The button check also covers the Ctrl+C shortcut, so the picker cannot open while the header is
// disabled or hidden. Clearing the CUIT outside a Llenado scope sets off its textChanged handler,
// which clears the window if a taxpayer was shown. If the picker is cancelled, the window is left
// empty.
void frmp210::BuscarContribuyente() {
    if (!ui->cmdContribuyente->isEnabled() || !ui->cmdContribuyente->isVisible()) return;
    if (!descartaCambios()) return;
    ui->mskCuit->clear(); // clears the window when a taxpayer was shown
    ui->lblContribuyente->clear();
    const auto elegido = store::ElegirContribuyente(this);
    if (!elegido) return;
    {
        // Filled inside Llenado, so writing the chosen CUIT and dependency does not set off the
        // clearing handlers.
        Llenado c(*campos_);
        store::PonerContribuyente(*elegido, ui->mskCuit, ui->mskDependencia);
        ui->lblContribuyente->setText(elegido->RazonSocial);
    }
    if (buscarContribuyente()) {
        intentarCargar();
        // The year only takes the focus when no declaration was loaded (the period is still
        // unlocked), so the user can complete it.
        if (ui->mskAno->isEnabled()) ui->mskAno->setFocus(Qt::OtherFocusReason);
    }
}

// Loads only for a taxpayer that was found, with no declaration already loaded. The year must have
// four digits and PeriodoAAAAMM must not give 0, so a year of "24" or an empty month loads
// nothing.
void frmp210::intentarCargar() {
    if (periodoBloqueado_ || !encontrado_) return;
    const QString ano = store::TextoLimpio(ui->mskAno);
    if (ano.size() != 4 || store::PeriodoAAAAMM(ano, store::TextoLimpio(ui->mskMes)) == 0) return;
    CargarForma();
}

// ------------------------------------------------------------------------------ loading

bool frmp210::CargarForma() {
    estado(QStringLiteral("Cargando datos..."));
    const double cuit = store::TextoLimpio(ui->mskCuit).toDouble();
    const int dependencia = store::TextoLimpio(ui->mskDependencia).toInt();
    const int ano = store::TextoLimpio(ui->mskAno).toInt();
    const int mes = store::TextoLimpio(ui->mskMes).toInt();
    CargaDeclaracion carga;
    try {
        Reloj reloj;
        carga = CargarDeclaracion(store::BaseDatos(), cuit, dependencia, ano, mes, Redondeo());
    } catch (const store::DbError& e) {
        estado(QString());
        store::MsgBox(
            QStringLiteral("Error: %1\n%2\nCargarForma").arg(e.number()).arg(e.description()),
            store::Icono::Critico, windowTitle());
        return false;
    }
    // A database error has already returned above; the cases below handle an answer that came back
    // with nothing usable to show.
    switch (carga.fallo) {
    case CargaDeclaracion::Fallo::Ninguno:
        break;
    case CargaDeclaracion::Fallo::SinContribuyente: // gone since it was looked up
        estado(QString());
        store::MsgBox(QStringLiteral("Contribuyente no encontrado."), store::Icono::Critico,
                      windowTitle());
        return false;
    case CargaDeclaracion::Fallo::SinRubros:
        estado(QString());
        store::MsgBox(kSinRubros, store::Icono::Informacion, windowTitle());
        // The window asks to close: it sets the flag for CierrePedido, emits the signal, and
        // defers reject() to the next pass of the event loop, so whatever handler called this
        // returns before the dialog closes.
        cierrePedido_ = true;
        emit pedidoCierre();
        QTimer::singleShot(0, this, [this] { reject(); });
        return false;
    }
    // After showing the data the period is locked, the header follows the current tab, and all
    // three commands stay off until the user edits something.
    mostrarDeclaracion(carga.datos);
    ui->scrActividades->setEnabled(true);
    periodoBloqueado_ = true;
    habilitarEncabezado(ui->tabDeclaracion->currentIndex() == 0);
    ui->cmdActualizar->setEnabled(false);
    ui->cmdVistaPrevia->setEnabled(false);
    ui->cmdImprimir->setEnabled(false);
    return true;
}

// All fills happen inside Llenado, so no row recalculation or modified mark runs; the totals are
// computed once afterwards. Each row's tax is shown as loaded, not recomputed. With three
// activities, every row from index 3 on is emptied and disabled.
void frmp210::mostrarDeclaracion(const DeclaracionCargada& cargada) {
    {
        Llenado c(*campos_);
        const Declaracion& d = cargada.declaracion;
        const Declaracion601& f = d.formulario;
        store::CambiaMascara(ui->mskNroCheque, d.cheque);
        PonerFecha(ui->fudFechaCheque, d.fechaCheque);
        ui->txtBanco->setText(d.banco);
        ui->txtLocaBanco->setText(d.localidadBanco);
        PonerFecha(ui->fudVencimiento, f.vencimiento);
        PonerFecha(ui->fudPago, d.pago);
        MostrarImporte(ui->txtPagoACuenta, f.pagoACuenta);
        MostrarImporte(ui->txtFSP, f.baseFSP);
        MostrarImporte(ui->txtSaldoAnterior, f.saldoAnterior);
        (f.original ? ui->optDDJJ_0 : ui->optDDJJ_1)->setChecked(true);

        const std::vector<Rubro>& rubros = cargada.rubros;
        for (int i = 0; i < kFilasRubros; ++i) {
            const size_t n = size_t(i);
            const bool hay = n < rubros.size();
            const Rubro r = hay ? rubros[n] : Rubro{};
            codigo_[n]->setText(hay ? QString::number(r.codigo) : QString());
            nombre_[n]->setText(r.nombre);
            if (hay) {
                MostrarImporte(monto_[n], r.monto);
                MostrarImporte(alicuota_[n], r.alicuota);
                MostrarImporte(impuesto_[n], r.impuesto);
            } else {
                monto_[n]->clear();
                alicuota_[n]->clear();
                impuesto_[n]->clear();
            }
            for (QWidget* w :
                 {static_cast<QWidget*>(codigo_[n]), static_cast<QWidget*>(nombre_[n]),
                  static_cast<QWidget*>(monto_[n]), static_cast<QWidget*>(alicuota_[n]),
                  static_cast<QWidget*>(impuesto_[n])})
                w->setEnabled(hay);
        }
    }
    CalcularTotales(); // and the late-payment estimate
}

// ------------------------------------------------------------------------------ figures

void frmp210::calcularFila(int fila) {
    const double monto = Importe(monto_[size_t(fila)]->text());
    const double alicuota = Importe(alicuota_[size_t(fila)]->text());
    MostrarImporte(impuesto_[size_t(fila)], ImpuestoRubro(monto, alicuota));
}

// Uses only the FSP base, the payment on account and the previous balance. The result is kept in
// totales_ because MostrarInteres reads totales_.total.
void frmp210::CalcularTotales() {
    totales_ =
        direct::CalcularTotales(Importe(ui->txtFSP->text()), Importe(ui->txtPagoACuenta->text()),
                                Importe(ui->txtSaldoAnterior->text()), Redondeo());
    ui->lbl_23->setText(totales_.leyenda);
    MostrarImporte(ui->lblFondoSP, totales_.fondo);
    MostrarImporte(ui->lblSaldo, totales_.saldo);
    MostrarImporte(ui->lblTotal, totales_.total);
    MostrarInteres();
}

// Must run after CalcularTotales, since it uses totales_.total. The surcharge percentage is read
// from the database on each call, hover over a print command included. A database error shows
// kInteresImposible instead of an estimate.
void frmp210::MostrarInteres() {
    const QDate vencimiento = FechaDe(ui->fudVencimiento);
    if (!vencimiento.isValid()) {
        estado(QString());
        return;
    }
    try {
        const Interes i =
            EstimarInteres(vencimiento, FechaDe(ui->fudPago), totales_.total,
                           PorcentajeRecargo(store::BaseDatos()), Redondeo(), store::Hoy());
        // When the estimate says it should not be shown, the status panel is cleared rather than
        // left with an old text.
        estado(i.mostrar ? i.texto : QString());
    } catch (const store::DbError&) {
        estado(kInteresImposible);
    }
}

// ------------------------------------------------------------------------------ saving

Declaracion frmp210::DeclaracionMostrada() const {
    Declaracion d;
    Declaracion601& f = d.formulario;
    f.cuit = store::TextoLimpio(ui->mskCuit).toDouble();
    f.dependencia = store::TextoLimpio(ui->mskDependencia).toInt();
    f.ano = store::TextoLimpio(ui->mskAno).toInt();
    f.mes = store::TextoLimpio(ui->mskMes).toInt();
    f.original = ui->optDDJJ_0->isChecked();
    f.vencimiento = FechaDe(ui->fudVencimiento);
    f.razonSocial = ui->lblContribuyente->text();
    for (int i = 0; i < kFilasRubros; ++i) {
        FilaActividad& fila = f.filas[size_t(i)];
        fila.codigo = codigo_[size_t(i)]->text();
        fila.monto = Importe(monto_[size_t(i)]->text());
        fila.alicuota = Importe(alicuota_[size_t(i)]->text());
        fila.impuesto = Importe(impuesto_[size_t(i)]->text());
    }
    f.baseFSP = Importe(ui->txtFSP->text());
    f.pagoACuenta = Importe(ui->txtPagoACuenta->text());
    f.saldoAnterior = Importe(ui->txtSaldoAnterior->text());
    f.fondo = Importe(ui->lblFondoSP->text());
    f.saldo = Importe(ui->lblSaldo->text());
    f.total = Importe(ui->lblTotal->text());
    f.leyendaSaldo = ui->lbl_23->text();
    d.cheque = ui->mskNroCheque->text().trimmed();
    d.fechaCheque = FechaDe(ui->fudFechaCheque);
    d.pago = FechaDe(ui->fudPago);
    d.banco = ui->txtBanco->text();
    d.localidadBanco = ui->txtLocaBanco->text();
    return d;
}

// All four header fields must be filled and a declaration loaded, and the due date must be valid.
// If the save fails, the buttons are left as they are, so Actualizar stays enabled for another
// try.
void frmp210::Actualizar() {
    const bool incompleto = store::TextoLimpio(ui->mskCuit).isEmpty() ||
                            store::TextoLimpio(ui->mskDependencia).isEmpty() ||
                            store::TextoLimpio(ui->mskMes).isEmpty() ||
                            store::TextoLimpio(ui->mskAno).isEmpty();
    // Without a loaded declaration there is no taxpayer and period to save it for.
    if (incompleto || !periodoBloqueado_) {
        store::MsgBox(QStringLiteral("Imposible grabar.  Datos incompletos"), store::Icono::Critico,
                      QStringLiteral("Error"));
        return;
    }
    if (!FechaDe(ui->fudVencimiento).isValid()) {
        store::MsgBox(QStringLiteral("Fecha de Vencimiento inválida."), store::Icono::Critico,
                      windowTitle());
        return;
    }
    // No hourglass: the save is quick and its retry questions need the ordinary pointer.
    if (!GrabarDeclaracion(store::BaseDatos(), DeclaracionMostrada(), windowTitle())) return;
    ui->cmdImprimir->setEnabled(true);
    ui->cmdVistaPrevia->setEnabled(true);
    ui->cmdActualizar->setEnabled(false);
}

// ------------------------------------------------------------------------------ printing

bool frmp210::Imprimir(int destino) {
    MostrarInteres();
    const Declaracion d = DeclaracionMostrada();
    estado(QStringLiteral("Generando impresión..."));
    const bool ok = ImprimirFormulario601(d.formulario, destino, windowTitle());
    estado(QString());
    return ok;
}

} // namespace direct
