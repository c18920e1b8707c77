/*
 * Dialog for entering retention vouchers of an agent: the clerk gives the agent (CUIT and
 * dependency), a branch and a voucher number, and the number either opens a blank voucher (when it
 * equals the next free correlative) or loads a stored one. Concept, amount and rate drive the
 * computed tax and totals; Agregar, Modificar, Anular and the print commands act on the voucher.
 * actual_ is the handle of the stored voucher, and referencia_ is the snapshot that the screen is
 * compared with to detect unsaved changes. Llenado scopes mark programmatic filling, so change
 * reactions skip it. focoPrograma_ and enComprobante_ keep focus moves made by code from
 * re-running the branch and number logic.
 */
#include "agent/ui/frmp410.h"

#include "ui_frmp410.h"

#include "agent/ImpresionRetenciones.h"
#include "agent/ui/ImpresionComprobante.h"
#include "agent/ModeloRetenciones.h"
#include "store/core/Mensajes.h"
#include "store/core/Servicios.h"
#include "store/db/Aplicacion.h"
#include "store/db/Reintentos.h"
#include "store/pickers/ui/LecturaBloques.h"
#include "store/pickers/ui/frmPContribuyentes.h"
#include "store/pickers/ui/frmPProveedores.h"
#include "store/ui/AyudaContexto.h"
#include "store/ui/Campos.h"
#include "store/values/Validacion.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>

namespace agent {

namespace {

constexpr int kContextoAyuda = 35;
// A date field is typed as dd/mm/yyyy and shown as the grid shows dates ("15/mar/2004").
const QString kFormatoFecha = QStringLiteral("dd/MM/yyyy");
const QString kMascaraFecha = QStringLiteral("00/00/0000");
const QString kFechaInvalida = QStringLiteral("Fecha inválida.\nEl formato debe ser dd/mm/aaaa.");
const QString kGrabarAntesDeImprimir =
    QStringLiteral("Los datos en pantalla no son los del comprobante grabado.\n"
                   "¿Desea grabarlos antes de imprimir?");

using Llenado = store::Campos::Llenado;
using store::Icono;

// When the application has no rounding object, a function-local static built once with 0 is
// returned, so every caller gets a reference that outlives the call.
const store::clsRound& Redondeo() {
    static const store::clsRound porDefecto(0);
    return store::app().Redondeo ? *store::app().Redondeo : porDefecto;
}

// Any text LeerImporte cannot read, blank included, counts as 0.0 here.
double Importe(const QLineEdit* campo) {
    return store::LeerImporte(campo->text()).value_or(0.0);
}

// The date of a field, typed (dd/mm/yyyy) or shown (dd/mmm/yyyy); invalid when blank or not one.
QDate FechaDe(const QLineEdit* campo) {
    if (const auto f = store::LeerFecha(campo->text())) return *f;
    // The shown form is matched by taking the month abbreviation that
    // ModeloRetenciones::FormatoFecha writes at positions 3-5 for the 1st of each month. For
    // example, "15/mar/2004" has 11 characters, mid(3,3) "mar" matches month 3, mid(7,4) gives
    // 2004 and left(2) gives 15, so the result is QDate(2004,3,15). The comparison is
    // case-sensitive, and an impossible day gives an invalid QDate.
    for (int mes = 1; mes <= 12; ++mes) {
        const QString nombre = ModeloRetenciones::FormatoFecha(QDate(2000, mes, 1)).mid(3, 3);
        const QString t = campo->text().trimmed();
        if (t.size() == 11 && t.mid(3, 3) == nombre)
            return QDate(t.mid(7, 4).toInt(), mes, t.left(2).toInt());
    }
    return {};
}

// Typed form: the mask and the digits.
void FechaParaEscribir(QLineEdit* campo, const QDate& fecha) {
    // The mask is set before the text so the digits land in the mask's positions; an invalid date
    // leaves only the empty mask.
    campo->setInputMask(kMascaraFecha);
    campo->setText(fecha.isValid() ? fecha.toString(kFormatoFecha) : QString());
}

// Shown form: a date as the grid writes it; a blank field keeps its mask.
void FechaParaMostrar(QLineEdit* campo, const QDate& fecha) {
    if (!fecha.isValid()) {
        FechaParaEscribir(campo, {});
        return;
    }
    // The mask is removed first: under "00/00/0000" the letters of the month abbreviation could
    // not be entered.
    campo->setInputMask(QString());
    campo->setText(ModeloRetenciones::FormatoFecha(fecha));
}

// A focused field is being edited, so it gets the digit form; the eventFilter switches a field to
// the typed form on focus-in, and the date checks switch it back to the shown form when the field
// is left.
void PonerFecha(QLineEdit* campo, const QDate& fecha) {
    if (campo->hasFocus())
        FechaParaEscribir(campo, fecha);
    else
        FechaParaMostrar(campo, fecha);
}

QString Digitos(const QLineEdit* campo) {
    // Spaces are removed after TextoLimpio, so a partly filled masked field yields only its
    // digits, and an untouched one yields an empty string.
    return store::TextoLimpio(campo).remove(QLatin1Char(' '));
}

} // namespace

frmp410::frmp410(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::frmp410>()) {
    ui->setupUi(this);
    // No control box, fixed border: Salir and Escape close it.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    store::FijarContextoAyuda(this, kContextoAyuda);

    // The model is parented to the dialog and lives as long as the dialog; the grid shows it.
    modelo_ = new ModeloRetenciones(this);
    ui->DBGReten->setModel(modelo_);
    ui->DBGReten->verticalHeader()->hide();
    ui->DBGReten->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    ui->DBGReten->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // Columns 0, 1 and 3 fit their widest sample text plus two average characters, and column 2
    // takes the remaining width.
    const int margen = 2 * fontMetrics().averageCharWidth();
    ui->DBGReten->setColumnWidth(0, fontMetrics().horizontalAdvance(QStringLiteral("Comprobante")) + margen);
    ui->DBGReten->setColumnWidth(1, fontMetrics().horizontalAdvance(QStringLiteral("00/mmm/0000")) + margen);
    ui->DBGReten->setColumnWidth(3, fontMetrics().horizontalAdvance(QStringLiteral("000.000,00")) + margen);
    // Tax, additional and both totals are written only by CalculaRetencion, totalPago and
    // CargaRetencion, never typed.
    for (QLineEdit* f : {ui->MEImpuesto, ui->MEAdicional, ui->TxtTotalR, ui->TxtTotalP})
        f->setReadOnly(true);
    // Choosing concept 22 moves nothing: the product row keeps its place while hidden, and the
    // captions that change take the width of the longer one.
    for (QWidget* w :
         {static_cast<QWidget*>(ui->lblProducto), static_cast<QWidget*>(ui->cboProducto)}) {
        QSizePolicy p = w->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        w->setSizePolicy(p);
    }
    for (const auto& [etiqueta, otra] : {std::pair{ui->lblTasa, QStringLiteral("Importe por Tn.:")},
                                         std::pair{ui->lblMonto, QStringLiteral("Cantidad:")}}) {
        const QString propia = etiqueta->text();
        etiqueta->setText(otra);
        const int ancho = etiqueta->sizeHint().width();
        etiqueta->setText(propia);
        etiqueta->setMinimumWidth(std::max(ancho, etiqueta->sizeHint().width()));
    }

    // ---- field checks
    campos_ = new store::Campos(this);
    // Only text that SoloDigitos accepts and ValidaCuit refuses keeps the focus here; blank or
    // partial input leaves freely, and the agent lookup is left to the dependency check.
    campos_->verificar(ui->MECuit, [this] {
        const QString cuit = Digitos(ui->MECuit);
        if (!store::SoloDigitos(cuit) || store::ValidaCuit(cuit)) return true;
        store::MsgBox(QStringLiteral("C.U.I.T. inválido."), Icono::Critico, windowTitle());
        return false;
    });
    // As with the payments, true also runs the check on an empty field, so a blank dependency is
    // turned into 0 by salirDependencia.
    campos_->verificar(ui->mskDependencia, [this] { return salirDependencia(); }, true);
    // Leaving the branch never fails; salirSucursal only proposes a number when it can.
    campos_->verificar(ui->mskSucursal, [this] {
        salirSucursal();
        return true;
    });
    // Enter on the voucher number is taken by the eventFilter, which opens the voucher instead of
    // moving on.
    campos_->sinEnterComoTab(ui->MEComp);
    campos_->verificar(ui->MECuitP, [this] { return salirCuitProveedor(); });
    campos_->verificar(
        ui->msknOrdenPago,
        [this] {
            Llenado c(*campos_);
            // The order number is padded to five digits under Llenado: "42" becomes "00042", and
            // an empty field becomes "00000", the same value CargaRetencion shows for a voucher
            // without an order.
            store::CambiaMascara(ui->msknOrdenPago,
                                 Digitos(ui->msknOrdenPago).rightJustified(5, QLatin1Char('0')));
            return true;
        },
        true);
    for (QLineEdit* f : {ui->MEFecRet, ui->MeFecha}) {
        campos_->verificar(f, [this, f] {
            // FechaOpcional decides what may leave the field; whatever passes is rewritten in the
            // grid's form, and a blank stays blank through FechaParaMostrar.
            if (!store::FechaOpcional(f->text())) {
                store::MsgBox(kFechaInvalida, Icono::Critico, windowTitle());
                return false;
            }
            Llenado c(*campos_);
            FechaParaMostrar(f, FechaDe(f));
            return true;
        });
    }
    campos_->importe(ui->MEMonto, [this] {
        // This rewrite is not inside Llenado, so textChanged recalculates the retention with an
        // amount of 0.
        if (!store::LeerImporte(ui->MEMonto->text())) ui->MEMonto->setText(QStringLiteral("0"));
        return true;
    });
    campos_->importe(ui->METasa);
    campos_->importe(ui->MEPagoE);
    campos_->importe(ui->MEPagoCh);
    // Empty amounts are checked too (an empty payment becomes 0).
    campos_->verificar(ui->MEPagoE, [this] {
        // Both unreadable text and blank text become "0", and the payment total follows.
        if (!store::LeerImporte(ui->MEPagoE->text()) || ui->MEPagoE->text().trimmed().isEmpty())
            ui->MEPagoE->setText(QStringLiteral("0"));
        totalPago();
        return true;
    }, true);
    campos_->verificar(ui->MEPagoCh, [this] {
        salirPagoCheque();
        return true;
    }, true);
    campos_->sinVerificarAl(ui->CmdSalir);
    campos_->sinVerificarAl(ui->CmdAyuda);

    // ---- reactions to changes
    connect(ui->MECuit, &QLineEdit::textEdited, this, [this] { cambioAgente(); });
    connect(ui->mskDependencia, &QLineEdit::textEdited, this, [this] { cambioAgente(); });
    // Clearing the name matters: salirCuitProveedor fetches the supplier only while the name is
    // empty.
    connect(ui->MECuitP, &QLineEdit::textEdited, this, [this] {
        ui->TxtRazonP->clear();
        ui->TxtDom->clear();
    });
    // Programmatic fills inside Llenado (CargaRetencion, LimpiaCampos, ponerImporte) skip these
    // reactions, so stored amounts are not recomputed or overwritten by a concept's default rate.
    connect(ui->MEMonto, &QLineEdit::textChanged, this, [this] {
        if (!campos_->llenando()) CalculaRetencion();
    });
    connect(ui->METasa, &QLineEdit::textChanged, this, [this] {
        if (!campos_->llenando()) CalculaRetencion();
    });
    connect(ui->ComboCpto, &QComboBox::currentIndexChanged, this, [this] {
        if (!campos_->llenando()) cambioConcepto();
    });
    connect(ui->cboProducto, &QComboBox::currentIndexChanged, this, [this] {
        if (!campos_->llenando()) cambioProducto();
    });
    // The branch field is watched for its entry; the voucher number for Enter and its leave;
    // Ctrl+C anywhere opens the taxpayer picker; Enter on a command presses it.
    for (QLineEdit* f : findChildren<QLineEdit*>())
        f->installEventFilter(this);
    for (QPushButton* b : findChildren<QPushButton*>())
        b->installEventFilter(this);

    // ---- commands
    connect(ui->cmdSeleccionar, &QPushButton::clicked, this, [this] { BuscaAgente(); });
    connect(ui->CmdProv, &QPushButton::clicked, this, [this] { ElegirProveedor(); });
    // Each command runs under protegido with its operation name, which labels the error message
    // when one escapes.
    connect(ui->CmdAgregar, &QPushButton::clicked, this,
            [this] { protegido(QStringLiteral("cmdAgregar"), [this] { Agregar(); }); });
    connect(ui->CmdModificar, &QPushButton::clicked, this,
            [this] { protegido(QStringLiteral("cmdModificar"), [this] { Modificar(); }); });
    connect(ui->CmdAnular, &QPushButton::clicked, this,
            [this] { protegido(QStringLiteral("cmdAnular"), [this] { Anular(); }); });
    connect(ui->cmdVistaPrevia, &QPushButton::clicked, this, [this] {
        protegido(QStringLiteral("cmdVistaPrevia"), [this] { Imprimir(store::VentanaPrevia); });
    });
    connect(ui->cmdImprimir, &QPushButton::clicked, this, [this] {
        protegido(QStringLiteral("cmdImprimir"), [this] { Imprimir(store::Impresora); });
    });
    connect(ui->CmdAyuda, &QPushButton::clicked, this, [this] { store::EnviarF1(this); });
    connect(ui->CmdSalir, &QPushButton::clicked, this, [this] { reject(); });

    // Reading order.
    const QList<QWidget*> orden{
        ui->MECuit,       ui->mskDependencia, ui->mskSucursal,  ui->MEComp,      ui->MECuitP,
        ui->TxtRazonP,    ui->TxtDom,         ui->cbonOrdenPago, ui->msknOrdenPago, ui->ComboCpto,
        ui->cboProducto,  ui->METasa,         ui->MEFecRet,     ui->MEMonto,     ui->MEPagoE,
        ui->MEPagoCh,     ui->MEChequeGiro,   ui->MeFecha,      ui->TxtBancoP,   ui->TxtLocaP,
        ui->CmdAgregar,   ui->CmdModificar,   ui->CmdAnular,    ui->cmdVistaPrevia,
        ui->cmdImprimir,  ui->CmdAyuda,       ui->CmdSalir};
    // Each widget is chained to the next, so Tab follows the list from the CUIT to Salir.
    for (int i = 1; i < orden.size(); ++i)
        setTabOrder(orden[i - 1], orden[i]);

    // ---- opening
    {
        Llenado c(*campos_);
        for (const QString& t : TiposOrdenPago()) ui->cbonOrdenPago->addItem(t);
        ui->cbonOrdenPago->setCurrentIndex(0);
    }
    // The dialog opens with the voucher fields disabled and the retention date set to today.
    DeshabilitaCampos();
    PonerFecha(ui->MEFecRet, store::Hoy());
    try {
        store::Database& db = store::BaseDatos();
        {
            Llenado c(*campos_);
            for (const Concepto& k : LeerConceptos(db)) ui->ComboCpto->addItem(k.nombre, k.codigo);
            const int i = ui->ComboCpto->findData(kConceptoInicial);
            // If the initial concept is not in the list read, the first entry is used.
            ui->ComboCpto->setCurrentIndex(i >= 0 ? i : 0);
        }
        agentes_ = LeerAgentes(db);
        // Only with exactly one agent are its CUIT, dependency and name filled in, the next
        // correlative of branch 0 proposed and its list loaded; with none or several, the clerk
        // enters the agent.
        if (agentes_.size() == 1) {
            const Agente& a = agentes_.front();
            Llenado c(*campos_);
            store::CambiaMascara(ui->MECuit, QString::number(qint64(a.cuit)));
            store::CambiaMascara(ui->mskDependencia, QString::number(a.dependencia));
            ui->LblRazon->setText(a.razonSocial);
            store::CambiaMascara(
                ui->MEComp, QString::number(ProximoCorrelativo(db, a.cuit, a.dependencia, 0)));
            ListaRetenciones();
        }
    } catch (const store::DbError& e) {
        // A read error is reported and the dialog still opens with whatever was filled before it.
        store::MostrarErrorDesconocido({windowTitle(), QStringLiteral("Form_Load")}, e.number(),
                                       e.description());
    }
    comandos(false, false, false, false, false);
    // HabilitaCampos leaves the rate out, so it stays disabled and is filled only from the concept
    // or the product.
    ui->METasa->setEnabled(false);
    try {
        // Products are read in a separate try: if this fails, the list stays empty, and
        // cambioProducto then uses a unit amount of 0.
        productos_ = LeerProductos(store::BaseDatos());
        Llenado c(*campos_);
        for (const Producto& p : productos_) ui->cboProducto->addItem(p.descripcion, p.codigo);
        ui->cboProducto->setCurrentIndex(0);
    } catch (const store::DbError& e) {
        store::MsgBox(QStringLiteral("Error (%1). %2").arg(e.number()).arg(e.description()),
                      Icono::Critico, QStringLiteral("Error"));
    }
    // This call sets the captions, product row and rate for the opening concept.
    cambioConcepto();
    LimpiaCampos();

    setFixedSize(sizeHint());
    ui->MECuit->setFocus();
}

frmp410::~frmp410() = default;

void frmp410::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // Only a show made by the program centres the dialog over its parent's window; a spontaneous
    // show keeps the position.
    if (!evento->spontaneous())
        store::CentraVentana(parentWidget() ? parentWidget()->window() : nullptr, this);
}

void frmp410::keyPressEvent(QKeyEvent* evento) {
    // Ctrl+C that reaches the dialog itself opens the picker; in the filtered fields the
    // eventFilter has already taken it, so it never copies text there.
    if (evento->key() == Qt::Key_C && (evento->modifiers() & Qt::ControlModifier)) {
        BuscaAgente();
        return;
    }
    QDialog::keyPressEvent(evento); // Escape: reject()
}

bool frmp410::eventFilter(QObject* objeto, QEvent* evento) {
    const QEvent::Type tipo = evento->type();
    if (tipo == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(evento);
        const bool enter = (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
                           !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        // Enter on a button clicks it and is consumed; every other key goes on to the button as
        // usual.
        if (auto* boton = qobject_cast<QPushButton*>(objeto)) {
            if (enter) {
                boton->click();
                return true;
            }
            return false;
        }
        if (k->key() == Qt::Key_C && (k->modifiers() & Qt::ControlModifier)) {
            BuscaAgente();
            return true;
        }
        // No destination is passed, so of the destination cases in entrarComprobante only the
        // "Salir" and branch ones are skipped.
        if (objeto == ui->MEComp && enter) {
            entrarComprobante(nullptr);
            return true;
        }
        // The cheque fields open before the focus moves on, so Tab lands on the first of them.
        if (objeto == ui->MEPagoCh &&
            (enter || k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab)) {
            // Importe reads the cheque text as it stands, before the field's own check rewrites
            // it.
            const bool cheque = Importe(ui->MEPagoCh) != 0;
            for (QWidget* w : {ui->MEChequeGiro, ui->MeFecha, ui->TxtBancoP, ui->TxtLocaP})
                w->setEnabled(cheque);
        }
        return false;
    }
    if (tipo == QEvent::FocusIn && (objeto == ui->MEFecRet || objeto == ui->MeFecha)) {
        auto* f = static_cast<QLineEdit*>(objeto);
        // A field without a mask holds the shown form, and it is switched to digits under Llenado
        // so the clerk can edit it.
        if (f->inputMask().isEmpty()) {
            Llenado c(*campos_);
            FechaParaEscribir(f, FechaDe(f));
        }
    }
    // Only a focus the clerk gives opens a fresh voucher through entrarSucursal. A focus set by
    // code under focoPrograma_, one regained when the window is reactivated or a popup closes, and
    // one received before the window is visible all leave the screen as it is.
    if (tipo == QEvent::FocusIn && objeto == ui->mskSucursal && !focoPrograma_ && isVisible()) {
        const auto razon = static_cast<QFocusEvent*>(evento)->reason();
        if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason)
            entrarSucursal();
        return false;
    }
    if (tipo == QEvent::FocusOut && objeto == ui->MEComp && isVisible()) {
        const auto razon = static_cast<QFocusEvent*>(evento)->reason();
        if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason)
            entrarComprobante(QApplication::focusWidget());
        return false;
    }
    return QDialog::eventFilter(objeto, evento);
}

// ------------------------------------------------------------------------------ helpers

double frmp410::cuitAgente() const {
    return Digitos(ui->MECuit).toDouble();
}

int frmp410::dependencia() const {
    return Digitos(ui->mskDependencia).toInt();
}

QString frmp410::sucursalTexto() const {
    return Digitos(ui->mskSucursal);
}

QString frmp410::comprobanteTexto() const {
    return Digitos(ui->MEComp);
}

void frmp410::ponerImporte(QLineEdit* campo, double valor) {
    // Llenado keeps the amount fields' textChanged from starting a second CalculaRetencion while a
    // value is written.
    Llenado c(*campos_);
    campo->setText(store::FormatoImporte(valor));
}

void frmp410::comandos(bool agregar, bool modificar, bool anular, bool vista, bool imprimir) {
    ui->CmdAgregar->setEnabled(agregar);
    ui->CmdModificar->setEnabled(modificar);
    ui->CmdAnular->setEnabled(anular);
    ui->cmdVistaPrevia->setEnabled(vista);
    ui->cmdImprimir->setEnabled(imprimir);
}

// ------------------------------------------------------------------------------ fields

void frmp410::LimpiaCampos() {
    {
        Llenado c(*campos_);
        for (QLineEdit* f : {ui->MECuitP, ui->msknOrdenPago})
            store::CambiaMascara(f, QString());
        PonerFecha(ui->MeFecha, {});
        for (QLineEdit* f : {ui->TxtRazonP, ui->TxtDom, ui->MEMonto, ui->MEImpuesto,
                             ui->MEAdicional, ui->TxtTotalR, ui->MEPagoE, ui->MEPagoCh,
                             ui->MEChequeGiro, ui->TxtBancoP, ui->TxtLocaP, ui->TxtTotalP})
            f->clear();
        ui->cbonOrdenPago->setCurrentIndex(0);
        PonerFecha(ui->MEFecRet, store::Hoy());
        const int i = ui->ComboCpto->findData(kConceptoInicial);
        if (i >= 0) ui->ComboCpto->setCurrentIndex(i);
        if (ui->cboProducto->count() > 0) ui->cboProducto->setCurrentIndex(0);
    }
    // With both reset, hayCambios is false and the commands that need actual_ do nothing until a
    // voucher is opened again.
    actual_.reset();
    referencia_.reset();
    // This call is outside Llenado, so the captions and rate of the reset concept are applied and
    // the retention recalculated.
    cambioConcepto();
}

void frmp410::HabilitaCampos() {
    for (QWidget* w : {static_cast<QWidget*>(ui->MECuitP), static_cast<QWidget*>(ui->TxtRazonP),
                       static_cast<QWidget*>(ui->TxtDom), static_cast<QWidget*>(ui->CmdProv),
                       static_cast<QWidget*>(ui->MEFecRet), static_cast<QWidget*>(ui->MEMonto),
                       static_cast<QWidget*>(ui->ComboCpto), static_cast<QWidget*>(ui->MEPagoE),
                       static_cast<QWidget*>(ui->MEPagoCh), static_cast<QWidget*>(ui->cbonOrdenPago),
                       static_cast<QWidget*>(ui->msknOrdenPago),
                       static_cast<QWidget*>(ui->cboProducto)})
        w->setEnabled(true);
    // The cheque details are enabled only when the cheque amount is not zero.
    const bool cheque = Importe(ui->MEPagoCh) != 0;
    for (QWidget* w : {ui->MEChequeGiro, ui->MeFecha, ui->TxtBancoP, ui->TxtLocaP})
        w->setEnabled(cheque);
}

void frmp410::DeshabilitaCampos() {
    for (QWidget* w : {static_cast<QWidget*>(ui->MECuitP), static_cast<QWidget*>(ui->TxtRazonP),
                       static_cast<QWidget*>(ui->TxtDom), static_cast<QWidget*>(ui->CmdProv),
                       static_cast<QWidget*>(ui->MEFecRet), static_cast<QWidget*>(ui->MEMonto),
                       static_cast<QWidget*>(ui->ComboCpto), static_cast<QWidget*>(ui->MEPagoE),
                       static_cast<QWidget*>(ui->MEPagoCh), static_cast<QWidget*>(ui->cbonOrdenPago),
                       static_cast<QWidget*>(ui->msknOrdenPago),
                       static_cast<QWidget*>(ui->cboProducto),
                       static_cast<QWidget*>(ui->MEChequeGiro), static_cast<QWidget*>(ui->MeFecha),
                       static_cast<QWidget*>(ui->TxtBancoP), static_cast<QWidget*>(ui->TxtLocaP)})
        w->setEnabled(false);
}

void frmp410::ListaRetenciones() {
    // A failed read leaves the grid as it was.
    try {
        modelo_->cargar(store::BaseDatos(), cuitAgente(), dependencia());
    } catch (const store::DbError&) {
    }
}

void frmp410::cambioAgente() {
    if (campos_->llenando()) return;
    modelo_->vaciar();
    ui->LblRazon->clear();
}

// ------------------------------------------------------------------------------ the agent

void frmp410::BuscaAgente() {
    // The CUIT, dependency, name and grid are emptied before the picker opens, so cancelling it
    // leaves no agent at all.
    if (!ui->cmdSeleccionar->isEnabled()) return;
    {
        Llenado c(*campos_);
        store::CambiaMascara(ui->MECuit, QString());
        store::CambiaMascara(ui->mskDependencia, QString());
        ui->LblRazon->clear();
    }
    modelo_->vaciar();
    const auto elegido = store::ElegirContribuyente(this, 0);
    if (!elegido) return;
    {
        Llenado c(*campos_);
        store::PonerContribuyente(*elegido, ui->MECuit, ui->mskDependencia);
        ui->LblRazon->setText(elegido->RazonSocial);
    }
    // Choosing an agent then runs the same name lookup and list load as leaving the dependency.
    salirDependencia();
}

bool frmp410::salirDependencia() {
    // The method always returns true, so the dependency never keeps the focus. A dependency that
    // is not all digits becomes "0", and when the CUIT is not all digits nothing is looked up.
    if (!store::SoloDigitos(Digitos(ui->mskDependencia))) {
        Llenado c(*campos_);
        store::CambiaMascara(ui->mskDependencia, QStringLiteral("0"));
    }
    const QString cuit = Digitos(ui->MECuit);
    if (!store::SoloDigitos(cuit)) return true;
    std::optional<QString> nombre;
    // If the retried lookup does not finish as Hecho, the name and the grid stay as they were.
    if (store::ConReintentos({windowTitle(), QStringLiteral("mskDependencia")}, [&] {
            nombre = RazonSocialAgente(store::BaseDatos(), cuit.toDouble(), dependencia());
        }) != store::Resultado::Hecho)
        return true;
    if (!nombre) {
        ui->LblRazon->clear();
        modelo_->vaciar();
        store::MsgBox(QStringLiteral("Contribuyente inexistente."), Icono::Critico, windowTitle());
        store::ResaltaError(ui->MECuit);
        return true; // the CUIT is the field to look at
    }
    ui->LblRazon->setText(*nombre);
    ListaRetenciones();
    return true;
}

// ------------------------------------------------------------------------------ numbering

void frmp410::entrarSucursal() {
    // Entering the branch drops the voucher on screen: fields disabled and cleared, every command
    // off, and the list reloaded when there is a CUIT.
    DeshabilitaCampos();
    LimpiaCampos();
    comandos(false, false, false, false, false);
    if (store::SoloDigitos(Digitos(ui->MECuit))) ListaRetenciones();
}

void frmp410::salirSucursal() {
    const QString sucursal = sucursalTexto();
    const QString cuit = Digitos(ui->MECuit);
    // The next correlative is proposed only when both branch and CUIT are all digits.
    if (!store::SoloDigitos(sucursal) || !store::SoloDigitos(cuit)) return;
    // The voucher just added is still on screen (the program brought the focus back here): the
    // clerk asks for the next one by going on to its number; clicking a command, or a field to
    // correct what was added, keeps that voucher and its number.
    if (referencia_ && QApplication::focusWidget() != ui->MEComp) return;
    store::Database& db = store::BaseDatos();
    int correlativo = 0;
    if (store::ConReintentos({windowTitle(), QStringLiteral("ProximoCorrelativo")}, [&] {
            correlativo = ProximoCorrelativo(db, cuit.toDouble(), dependencia(), sucursal.toInt());
        }) != store::Resultado::Hecho)
        return;
    std::optional<Ocupante> ocupante;
    try {
        ocupante = ExisteRetencion(db, cuit.toDouble(), dependencia(),
                                   NumeroRetencion(sucursal.toInt(), correlativo));
    } catch (const store::DbError& e) {
        store::MsgBox(e.description(), Icono::Informacion, QStringLiteral("Error - ExisteRetencion"));
    }
    if (ocupante) {
        store::MsgBox(MensajeNumeroOcupado(*ocupante), Icono::Informacion,
                      QStringLiteral("Atención"));
        return;
    }
    // A new number is never shown beside another voucher's fields: they are emptied as on
    // entering the branch.
    if (referencia_) entrarSucursal();
    Llenado c(*campos_);
    store::CambiaMascara(ui->MEComp, QString::number(correlativo));
}

void frmp410::entrarComprobante(QWidget* destino) {
    // enComprobante_ blocks re-entry: the focus moves made below fire MEComp's FocusOut, which
    // calls this method again.
    if (enComprobante_ || campos_->llenando()) return;
    if (destino == ui->CmdSalir || agentes_.empty()) return;
    const QString cuit = Digitos(ui->MECuit);
    const QString numero = comprobanteTexto();
    const QString sucursal = sucursalTexto();
    if (cuit.isEmpty() || numero.isEmpty() || sucursal.isEmpty()) return;
    // Going back to the branch empties the number, so a new branch gets its own proposal from
    // salirSucursal.
    if (destino == ui->mskSucursal) {
        Llenado c(*campos_);
        store::CambiaMascara(ui->MEComp, QString());
        return;
    }
    QScopedValueRollback<bool> entrando(enComprobante_, true);
    store::Database& db = store::BaseDatos();
    const qint64 nRet = NumeroRetencion(sucursal.toInt(), numero.toInt());
    try {
        const int proximo = ProximoCorrelativo(db, cuit.toDouble(), dependencia(), sucursal.toInt());
        HabilitaCampos();
        {
            QScopedValueRollback<bool> f(focoPrograma_, true);
            ui->MECuitP->setFocus(Qt::OtherFocusReason);
        }
        comandos(false, false, false, false, false);
        // A number is new when it equals the branch's next correlative. For example, with proximo
        // 57, typing 57 opens a blank voucher for adding, and typing 12 loads stored voucher 12.
        if (nRet == NumeroRetencion(sucursal.toInt(), proximo)) {
            LimpiaCampos();
            HabilitaCampos();
            ui->CmdAgregar->setEnabled(true);
            referencia_ = RetencionMostrada(); // nothing typed yet
            return;
        }
        const std::optional<Retencion> r = agent::CargaRetencion(db, cuit.toDouble(), dependencia(), nRet);
        if (!r) {
            {
                QScopedValueRollback<bool> f(focoPrograma_, true);
                // On a missing or annulled number, the focus returns to the number under
                // focoPrograma_, so the clerk can correct it without the branch logic wiping the
                // screen.
                ui->MEComp->setFocus(Qt::OtherFocusReason);
            }
            DeshabilitaCampos();
            LimpiaCampos();
            comandos(false, false, false, false, false);
            ListaRetenciones();
            store::MsgBox(QStringLiteral("No Existe el Comprobante o se encuentra anulado."),
                          Icono::Informacion, windowTitle());
            return;
        }
        CargaRetencion(*r);
        // actual_ is the handle Modificar, Anular and printing work on, and referencia_ is the
        // snapshot against which later edits count as changes.
        actual_ = std::make_unique<RetencionActual>(db, cuit.toDouble(), dependencia(), nRet);
        referencia_ = *r;
        HabilitaCampos();
        comandos(false, true, true, false, false);
        const int fila = modelo_->filaDe(nRet);
        if (fila >= 0) ui->DBGReten->selectRow(fila);
    } catch (const store::DbError& e) {
        store::MsgBox(e.description(), Icono::Informacion, QStringLiteral("Atención"));
    }
}

// The order of the steps matters. The first Llenado block sets concept and product quietly.
// cambioConcepto then runs unguarded to apply captions and the product row, which also writes the
// concept's default rate and recalculates. The second block then overwrites the rate and every
// amount with the stored values. Swapping the blocks would leave defaults in place of what was
// saved.
void frmp410::CargaRetencion(const Retencion& r) {
    {
        Llenado c(*campos_);
        store::CambiaMascara(ui->MECuitP, QString::number(qint64(r.cuit3)));
        ui->TxtRazonP->setText(r.razonSocial);
        ui->TxtDom->setText(r.domicilio);
        PonerFecha(ui->MEFecRet, r.fecha);
        const int k = ui->ComboCpto->findData(r.concepto);
        if (k >= 0) ui->ComboCpto->setCurrentIndex(k);
        const int p = ui->cboProducto->findData(r.producto);
        if (ui->cboProducto->count() > 0) ui->cboProducto->setCurrentIndex(p >= 0 ? p : 0);
    }
    cambioConcepto(); // captions and the product list of the concept
    {
        Llenado c(*campos_);
        ponerImporte(ui->MEMonto, r.valor);
        ponerImporte(ui->METasa, r.cantUnit);
        ponerImporte(ui->MEAdicional, r.adicional);
        ponerImporte(ui->MEImpuesto, r.impuesto);
        ponerImporte(ui->MEPagoE, r.pagoEfectivo);
        ponerImporte(ui->MEPagoCh, r.pagoCheque);
        ui->MEChequeGiro->setText(r.cheque);
        PonerFecha(ui->MeFecha, r.fechaCheque);
        ui->TxtBancoP->setText(r.banco);
        ui->TxtLocaP->setText(r.localidadBanco);
        ponerImporte(ui->TxtTotalR, r.impuesto + r.adicional);
        ponerImporte(ui->TxtTotalP, r.pagoEfectivo + r.pagoCheque);
        const int t = ui->cbonOrdenPago->findText(r.tipoOrden);
        // An empty stored order type selects the first entry, and a type missing from the list
        // leaves no selection (-1).
        ui->cbonOrdenPago->setCurrentIndex(r.tipoOrden.isEmpty() ? 0 : (t >= 0 ? t : -1));
        // An imported voucher without payment order is shown as "no order" (stored so only when
        // the clerk saves it).
        const bool sinOrden = r.tipoOrden.isEmpty() && r.numeroOrden.trimmed().isEmpty();
        store::CambiaMascara(ui->msknOrdenPago, sinOrden ? QStringLiteral("00000") : r.numeroOrden);
    }
}

// ------------------------------------------------------------------------------ retention

void frmp410::cambioConcepto() {
    // If the rate cannot be read, or the concept has none, the method returns with captions, rate
    // and amounts unchanged.
    const int codigo = ui->ComboCpto->currentData().toInt();
    std::optional<double> alicuota;
    try {
        alicuota = AlicuotaConcepto(store::BaseDatos(), codigo);
    } catch (const store::DbError&) {
        return;
    }
    if (!alicuota) return;
    const bool primaria = codigo == kConceptoProduccionPrimaria;
    ui->lblTasa->setText(primaria ? QStringLiteral("Importe por Tn.:") : QStringLiteral("Tasa %:"));
    ui->lblMonto->setText(primaria ? QStringLiteral("Cantidad:")
                                   : QStringLiteral("Monto imponible:"));
    ui->lblProducto->setVisible(primaria);
    ui->cboProducto->setVisible(primaria);
    // Primary production takes its rate from the chosen product's unit amount; every other concept
    // takes the rate read for it.
    if (primaria) {
        cambioProducto();
        return;
    }
    ponerImporte(ui->METasa, *alicuota);
    CalculaRetencion();
}

void frmp410::cambioProducto() {
    if (ui->ComboCpto->currentData().toInt() != kConceptoProduccionPrimaria) return;
    const int codigo = ui->cboProducto->currentData().toInt();
    double unitario = 0;
    // The loop does not stop at a match, so with repeated codes the last product wins; no match
    // gives a rate of 0.
    for (const Producto& p : productos_)
        if (p.codigo == codigo) unitario = p.importeUnitario;
    ponerImporte(ui->METasa, unitario);
    CalculaRetencion();
}

void frmp410::CalculaRetencion() {
    // An unreadable amount is reset to "0" under Llenado, so this write does not re-enter through
    // textChanged.
    if (!store::LeerImporte(ui->MEMonto->text())) {
        Llenado c(*campos_);
        ui->MEMonto->setText(QStringLiteral("0"));
    }
    // The concept code, amount, rate and rounding go to agent::CalculaRetencion, and its tax,
    // additional and total are written into the read-only fields.
    const Calculo c = agent::CalculaRetencion(ui->ComboCpto->currentData().toInt(),
                                              Importe(ui->MEMonto), Importe(ui->METasa),
                                              Redondeo());
    ponerImporte(ui->MEImpuesto, c.impuesto);
    ponerImporte(ui->MEAdicional, c.adicional);
    ponerImporte(ui->TxtTotalR, c.total);
}

// ------------------------------------------------------------------------------ retained party

bool frmp410::salirCuitProveedor() {
    QWidget* destino = QApplication::focusWidget();
    // Heading for "Salir" or back to the voucher number skips the supplier checks entirely.
    if (destino == ui->CmdSalir || destino == ui->MEComp) return true;
    const QString cuit = Digitos(ui->MECuitP);
    if (!store::SoloDigitos(cuit)) return true;
    // An invalid CUIT, or the agent's own CUIT, keeps the focus in the field; a valid one goes on
    // to the lookup.
    switch (VerificarCuitRetenido(cuit, cuitAgente())) {
    case CuitRetenido::Invalido:
        store::MsgBox(QStringLiteral("C.U.I.T. inválido."), Icono::Critico, windowTitle());
        return false;
    case CuitRetenido::Autorretencion:
        store::MsgBox(QStringLiteral("Agente de retención no se puede autoretener."),
                      Icono::Critico, windowTitle());
        return false;
    case CuitRetenido::Valido: break;
    }
    // A name already present is kept, whether typed or loaded; the stored supplier fills name and
    // address only when it is blank.
    if (!ui->TxtRazonP->text().trimmed().isEmpty()) return true;
    try {
        if (const auto p = DatosProveedor(store::BaseDatos(), cuit.toDouble())) {
            ui->TxtRazonP->setText(p->razonSocial);
            ui->TxtDom->setText(p->domicilio);
        }
    } catch (const store::DbError& e) {
        store::MsgBox(e.description(), Icono::Informacion, QStringLiteral("Error - DatosProveedor"));
    }
    return true;
}

void frmp410::ElegirProveedor() {
    if (!ui->CmdProv->isEnabled()) return;
    {
        // The picker is destroyed when its block ends, before LeeProveedor writes the supplier
        // CUIT, name and address under Llenado.
        store::frmPProveedores picker(this);
        store::mensajes().ejecutar(&picker);
    }
    Llenado c(*campos_);
    store::LeeProveedor(ui->MECuitP, ui->TxtRazonP, ui->TxtDom);
}

// ------------------------------------------------------------------------------ payment

void frmp410::salirPagoCheque() {
    // An unreadable cheque amount becomes "0" before it is judged, so such text counts as no
    // cheque.
    if (!store::LeerImporte(ui->MEPagoCh->text())) ui->MEPagoCh->setText(QStringLiteral("0"));
    const bool cheque = Importe(ui->MEPagoCh) != 0;
    for (QWidget* w : {ui->MEChequeGiro, ui->MeFecha, ui->TxtBancoP, ui->TxtLocaP})
        w->setEnabled(cheque);
    Llenado c(*campos_);
    // With a cheque, a missing cheque date defaults to today; without one, every cheque detail is
    // emptied so none of it is saved.
    if (cheque) {
        if (!FechaDe(ui->MeFecha).isValid()) PonerFecha(ui->MeFecha, store::Hoy());
    } else {
        ui->MEChequeGiro->clear();
        PonerFecha(ui->MeFecha, {});
        ui->TxtBancoP->clear();
        ui->TxtLocaP->clear();
    }
    totalPago();
}

void frmp410::totalPago() {
    ponerImporte(ui->TxtTotalP, Importe(ui->MEPagoE) + Importe(ui->MEPagoCh));
}

// ------------------------------------------------------------------------------ commands

Retencion frmp410::RetencionMostrada() const {
    // The record is built from the screen as it stands: blank numbers read as 0, text is trimmed,
    // and dates that cannot be read stay invalid. Agregar and Modificar save this record, and
    // hayCambios compares it with referencia_.
    Retencion r;
    r.cuit = cuitAgente();
    r.dependencia = dependencia();
    r.nRet = NumeroRetencion(sucursalTexto().toInt(), comprobanteTexto().toInt());
    r.cuit3 = Digitos(ui->MECuitP).toDouble();
    r.razonSocial = ui->TxtRazonP->text().trimmed();
    r.domicilio = ui->TxtDom->text().trimmed();
    r.fecha = FechaDe(ui->MEFecRet);
    r.concepto = ui->ComboCpto->currentData().toInt();
    r.valor = Importe(ui->MEMonto);
    r.cantUnit = Importe(ui->METasa);
    r.impuesto = Importe(ui->MEImpuesto);
    r.adicional = Importe(ui->MEAdicional);
    r.pagoEfectivo = Importe(ui->MEPagoE);
    r.pagoCheque = Importe(ui->MEPagoCh);
    r.cheque = ui->MEChequeGiro->text().trimmed();
    r.fechaCheque = FechaDe(ui->MeFecha);
    r.banco = ui->TxtBancoP->text().trimmed();
    r.localidadBanco = ui->TxtLocaP->text().trimmed();
    r.producto = ui->cboProducto->currentData().toInt();
    r.tipoOrden = ui->cbonOrdenPago->currentText();
    r.numeroOrden = Digitos(ui->msknOrdenPago);
    return r;
}

bool frmp410::ValidarTodo() {
    Entrada e;
    e.razonSocial = ui->TxtRazonP->text();
    e.tipoOrden = ui->cbonOrdenPago->currentText();
    e.numeroOrden = Digitos(ui->msknOrdenPago);
    e.domicilio = ui->TxtDom->text();
    e.fecha = FechaDe(ui->MEFecRet);
    e.monto = Importe(ui->MEMonto);
    e.pagoEfectivo = Importe(ui->MEPagoE);
    e.pagoCheque = Importe(ui->MEPagoCh);
    e.cheque = ui->MEChequeGiro->text();
    const QDate fechaCheque = FechaDe(ui->MeFecha);
    // A valid cheque date is passed as ddMMyyyy, so 15 March 2004 becomes "15032004"; otherwise
    // the digits typed so far, without slashes, go to agent::ValidarTodo as they are.
    e.fechaCheque = fechaCheque.isValid() ? fechaCheque.toString(QStringLiteral("ddMMyyyy"))
                                          : Digitos(ui->MeFecha).remove(QLatin1Char('/'));
    e.banco = ui->TxtBancoP->text();
    e.localidadBanco = ui->TxtLocaP->text();
    e.impuesto = Importe(ui->MEImpuesto);
    e.adicional = Importe(ui->MEAdicional);
    e.total = Importe(ui->TxtTotalR);
    const std::optional<Falta> f = agent::ValidarTodo(e);
    if (!f) return true;
    store::MsgBox(f->mensaje, f->icono, store::TituloAplicacion());
    QWidget* campo = nullptr;
    switch (f->campo) {
    case Campo::RazonSocial: campo = ui->TxtRazonP; break;
    case Campo::TipoOrden: campo = ui->cbonOrdenPago; break;
    case Campo::Domicilio: campo = ui->TxtDom; break;
    case Campo::Fecha: campo = ui->MEFecRet; break;
    case Campo::Monto: campo = ui->MEMonto; break;
    case Campo::Cheque: campo = ui->MEChequeGiro; break;
    case Campo::FechaCheque: campo = ui->MeFecha; break;
    case Campo::Banco: campo = ui->TxtBancoP; break;
    case Campo::Localidad: campo = ui->TxtLocaP; break;
    case Campo::PagoEfectivo: campo = ui->MEPagoE; break;
    case Campo::Ninguno: break;
    }
    // The field named by the failure gets the focus; Ninguno leaves the focus where it is.
    if (campo) {
        QScopedValueRollback<bool> foco(focoPrograma_, true);
        campo->setFocus(Qt::OtherFocusReason);
    }
    return false;
}

void frmp410::protegido(const QString& operacion, const std::function<void()>& orden) {
    // Whatever a command meets, the window outlives it: an error that got past its own messages
    // is shown as the retry policy shows an unknown one, and the command is left.
    try {
        // Only ErrorNumerado and std::exception are caught here; an exception of any other type
        // still leaves the method.
        orden();
    } catch (const store::ErrorNumerado& e) {
        store::MostrarErrorDesconocido({windowTitle(), operacion}, e.number(), e.description());
    } catch (const std::exception& e) {
        store::MostrarErrorDesconocido({windowTitle(), operacion}, 0,
                                       QString::fromLocal8Bit(e.what()));
    }
}

bool frmp410::hayCambios() const {
    // Without a snapshot (nothing opened, or the screen cleared) there is never a change to
    // report.
    return referencia_ && !MismosDatos(RetencionMostrada(), *referencia_);
}

void frmp410::done(int resultado) {
    // Escape or "Salir": what was typed and not saved is not thrown away without asking.
    if (resultado == QDialog::Rejected && hayCambios() &&
        store::MsgBox(QStringLiteral("¿Descarta los cambios sin grabar?"), Icono::Pregunta,
                      windowTitle(), store::Botones::SiNo, store::No) != store::Si)
        return;
    QDialog::done(resultado);
}

bool frmp410::totalesCoinciden() {
    // When the retention total and the payment total disagree, both totals blink and the cash
    // payment gets the focus so the clerk can fix it.
    if (TotalesCoinciden(Importe(ui->TxtTotalR), Importe(ui->TxtTotalP))) return true;
    store::MsgBox(QStringLiteral("Totales no Coinciden."), Icono::Critico, windowTitle());
    store::ResaltaError(ui->TxtTotalR);
    store::ResaltaError(ui->TxtTotalP);
    QScopedValueRollback<bool> foco(focoPrograma_, true);
    ui->MEPagoE->setFocus(Qt::OtherFocusReason);
    return false;
}

void frmp410::Agregar() {
    // Nothing is saved unless the command is enabled, every field passes and the totals agree,
    // checked in that order.
    if (!ui->CmdAgregar->isEnabled() || !ValidarTodo() || !totalesCoinciden()) return;
    const Retencion r = RetencionMostrada();
    store::Database& db = store::BaseDatos();
    const int sucursal = sucursalTexto().toInt();
    const Alta alta = agent::Agregar(db, r, sucursal, comprobanteTexto().toInt(), windowTitle());
    // The list is reloaded whether the save worked or not.
    ListaRetenciones();
    if (!alta.hecho) {
        // The number went to another workstation: the next free one is proposed.
        if (alta.error == store::err::ClaveDuplicada) {
            try {
                const int proximo = ProximoCorrelativo(db, r.cuit, r.dependencia, sucursal);
                Llenado c(*campos_);
                store::CambiaMascara(ui->MEComp, QString::number(proximo));
            } catch (const store::DbError&) {
            }
        }
        return;
    }
    // referencia_ becomes what was just saved, so later edits count as changes against it.
    referencia_ = r;
    try {
        actual_ = std::make_unique<RetencionActual>(db, r.cuit, r.dependencia, alta.nRet);
    } catch (const store::DbError&) {
        actual_.reset(); // saved all the same: a failed re-read is not a failed save
    }
    // What was just saved is what prints: the form and the state come from the stored voucher.
    if (actual_ &&
        store::MsgBox(QStringLiteral("¿Desea continuar con la Impresión?"), Icono::Pregunta,
                      QStringLiteral("Impresión"), store::Botones::SiNo) == store::Si) {
        // The voucher is marked printed before printing, and printing happens only if the mark
        // succeeds.
        if (agent::MarcarImpresa(*actual_, windowTitle()))
            ImprimirComprobante(db, pedido(store::Impresora), Redondeo());
    }
    comandos(false, true, true, true, true);
    const int fila = modelo_->filaDe(alta.nRet);
    if (fila >= 0) ui->DBGReten->selectRow(fila);
    // The focus goes back to the branch under focoPrograma_, so the voucher just added stays on
    // screen until the clerk moves on to the number (see salirSucursal).
    QScopedValueRollback<bool> foco(focoPrograma_, true);
    ui->mskSucursal->setFocus(Qt::OtherFocusReason);
}

// The result tells Imprimir whether the pending changes were saved before it prints.
bool frmp410::Modificar() {
    if (!ui->CmdModificar->isEnabled() || !actual_ || !ValidarTodo() || !totalesCoinciden())
        return false;
    const Retencion r = RetencionMostrada();
    // The list is reloaded either way, and the snapshot is updated only when the save is done.
    const bool hecho = agent::Modificar(*actual_, r, windowTitle());
    ListaRetenciones();
    if (!hecho) return false;
    referencia_ = r;
    comandos(false, true, true, true, true);
    return true;
}

void frmp410::Anular() {
    if (!ui->CmdAnular->isEnabled() || !actual_) return;
    if (store::MsgBox(QStringLiteral("¿Desea Anular el comprobante?"), Icono::Critico,
                      windowTitle(), store::Botones::SiNo) != store::Si)
        return;
    const bool hecho = agent::Anular(*actual_, windowTitle());
    ListaRetenciones();
    if (!hecho) return;
    // Nothing of an annulled voucher can be done any more.
    DeshabilitaCampos();
    LimpiaCampos();
    comandos(false, false, false, false, false);
    QScopedValueRollback<bool> foco(focoPrograma_, true);
    ui->mskSucursal->setFocus(Qt::OtherFocusReason);
}

PedidoComprobante frmp410::pedido(int destino) const {
    // actual_ must be set; each caller checks it before building the request.
    return {actual_->cuit(), actual_->dependencia(), actual_->nRet(), destino, windowTitle()};
}

void frmp410::Imprimir(int destino) {
    if (!actual_) return;
    // Only what is stored prints: fields that differ from it are saved first, or nothing prints.
    if (hayCambios()) {
        if (store::MsgBox(kGrabarAntesDeImprimir, Icono::Pregunta, windowTitle(),
                          store::Botones::SiNo) != store::Si)
            return;
        if (!Modificar()) return;
    }
    // A preview neither saves the printed state nor turns off the print button.
    if (destino == store::VentanaPrevia) {
        ImprimirComprobante(store::BaseDatos(), pedido(destino), Redondeo());
        return;
    }
    // The state is saved before printing, and stays saved when the print fails.
    if (!agent::MarcarImpresa(*actual_, windowTitle())) return;
    // After the mark is saved, the print button is turned off whether or not the print itself
    // succeeds.
    ui->cmdImprimir->setEnabled(false);
    ImprimirComprobante(store::BaseDatos(), pedido(destino), Redondeo());
}

} // namespace agent
