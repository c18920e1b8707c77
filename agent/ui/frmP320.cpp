/*
 * VentanaAgente is the common ground of the agent windows: iniciarAgente ties the CUIT,
 * dependency, name label, year and month fields to their checks through store::Campos, to the
 * taxpayer picker and to key handling, and calls alCambiarPeriodo whenever year or month is
 * accepted. frmP320 is the form 611 window built on it. On each period change it computes the due
 * date and fills the payment on account from primary production. Imprimir checks the period with
 * ValidaDDJJ, fills a DatosDDJJ from the fields, clears the cheque fields when no cheque remains,
 * and hands it to ImprimirDeclaracion.
 */
#include "agent/ui/frmP320.h"

#include "ui_frmP320.h"

#include "agent/ui/ImpresionAgente.h"
#include "store/core/Mensajes.h"
#include "store/core/Servicios.h"
#include "store/db/Aplicacion.h"
#include "store/db/Reintentos.h"
#include "store/pickers/ui/frmPContribuyentes.h"
#include "store/print/Informe.h"
#include "store/ui/AyudaContexto.h"
#include "store/core/RelojDeArena.h"
#include "store/ui/Campos.h"
#include "store/values/Redondeo.h"
#include "store/values/Validacion.h"
#include "settings/Calendario.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>

namespace agent {

namespace {

constexpr int kContextoAyuda = 24;

using Llenado = store::Campos::Llenado;

} // namespace

void VentanaAgente::Ocupado(bool si) {
    // The single hourglass is static, so it is shared by every call: Ocupado(true) twice still
    // holds one, and the first Ocupado(false) removes it.
    static std::optional<store::RelojDeArena> reloj;
    if (!si)
        reloj.reset();
    else if (!reloj)
        reloj.emplace();
}

namespace {

// A due date as the window shows it ("15/abr/2004").
QString FechaMostrada(const QDate& d) {
    // An invalid date gives an empty text, which clears the field; the month abbreviation comes
    // from the default locale.
    return d.isValid() ? QLocale().toString(d, QStringLiteral("dd/MMM/yyyy")) : QString();
}

} // namespace

// ------------------------------------------------------------------------ common ground

void VentanaAgente::iniciarAgente(QLineEdit* cuit, QLineEdit* dependencia, QPushButton* selector,
                                  QLabel* razon, QLineEdit* ano, QLineEdit* mes,
                                  bool limpiaDependencia) {
    // The pointers are kept before the checks below are registered, because those checks and the
    // accessors read them.
    cuit_ = cuit;
    dependencia_ = dependencia;
    razon_ = razon;
    ano_ = ano;
    mes_ = mes;
    // Fixed border, no control box: the window closes through "&Salir" or Escape.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);

    campos_ = new store::Campos(this);
    campos_->verificar(cuit_, [this] {
        const QString c = this->cuit();
        // The CUIT is refused only when it is all digits and ValidaCuit rejects it; any text that
        // is not all digits passes.
        if (!store::SoloDigitos(c) || store::ValidaCuit(c)) return true;
        store::MsgBox(QStringLiteral("C.U.I.T. inválido."), store::Icono::Critico, windowTitle());
        return false;
    });
    campos_->verificar(
        dependencia_, [this] { return salirDependencia(); }, true);
    campos_->verificar(ano_, [this] {
        const QString a = this->ano();
        // A year that is all digits but shorter than four is refused; any other text passes and
        // recomputes the period.
        if (store::SoloDigitos(a) && a.size() < 4) {
            store::MsgBox(QStringLiteral("Año inválido."), store::Icono::Critico,
                          QStringLiteral("Error"));
            return false;
        }
        alCambiarPeriodo();
        return true;
    });
    campos_->verificar(mes_, [this] {
        const QString m = this->mes();
        // A month that is not all digits passes without recomputing the period.
        if (!store::SoloDigitos(m)) return true;
        if (m.toInt() < 1 || m.toInt() > 12) {
            store::MsgBox(QStringLiteral("Mes inválido."), store::Icono::Critico,
                          QStringLiteral("Error"));
            return false;
        }
        // A one-digit month is padded, "4" becoming "04", under Llenado so that the handlers
        // guarded by llenando() ignore the change.
        if (m.size() == 1) {
            Llenado c(*campos_);
            store::CambiaMascara(mes_, QLatin1Char('0') + m);
        }
        alCambiarPeriodo();
        return true;
    });

    connect(cuit_, &QLineEdit::textEdited, this, [this, limpiaDependencia] {
        // A new CUIT typed by hand makes the shown name stale, so it is cleared; frmP320 passes
        // false, which keeps the dependency.
        if (campos_->llenando()) return;
        razon_->clear();
        if (limpiaDependencia) {
            Llenado c(*campos_);
            store::CambiaMascara(dependencia_, QString());
        }
    });
    connect(dependencia_, &QLineEdit::textEdited, this, [this] {
        if (!campos_->llenando()) razon_->clear();
    });
    connect(selector, &QPushButton::clicked, this, [this] { BuscaAgente(); });
    // Ctrl+C in any field opens the picker; Enter on a command presses it.
    for (QLineEdit* f : findChildren<QLineEdit*>())
        f->installEventFilter(this);
    for (QPushButton* b : findChildren<QPushButton*>())
        b->installEventFilter(this);
}

QString VentanaAgente::cuit() const {
    return store::TextoLimpio(cuit_);
}
int VentanaAgente::dependencia() const {
    // A text that is not a number gives 0.
    return store::TextoLimpio(dependencia_).toInt();
}
QString VentanaAgente::ano() const {
    return store::TextoLimpio(ano_);
}
QString VentanaAgente::mes() const {
    return store::TextoLimpio(mes_);
}
QString VentanaAgente::razonSocial() const {
    return razon_->text();
}

void VentanaAgente::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // The window is centred only when the program shows it, not when the system restores it.
    if (!evento->spontaneous())
        store::CentraVentana(parentWidget() ? parentWidget()->window() : nullptr, this);
}

bool VentanaAgente::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(evento);
        if (auto* boton = qobject_cast<QPushButton*>(objeto)) {
            // A plain Enter on a focused button clicks it and is consumed; with Ctrl, Alt or Shift
            // it passes on.
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
                !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
                boton->click();
                return true;
            }
        }
        // Ctrl+C on any filtered widget opens the picker instead of copying text.
        if (k->key() == Qt::Key_C && (k->modifiers() & Qt::ControlModifier)) {
            BuscaAgente();
            return true;
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

void VentanaAgente::BuscaAgente() {
    {
        // The CUIT and the name are cleared before the picker opens, so cancelling it leaves them
        // empty.
        Llenado c(*campos_);
        store::CambiaMascara(cuit_, QString());
        razon_->clear();
    }
    const auto elegido = store::ElegirContribuyente(this, 0);
    if (!elegido) return;
    {
        Llenado c(*campos_);
        store::PonerContribuyente(*elegido, cuit_, dependencia_);
        razon_->setText(elegido->RazonSocial);
    }
    // The dependency is checked again and the name looked up, then the due date and payment follow
    // the new agent.
    salirDependencia();
    alCambiarPeriodo();
}

bool VentanaAgente::salirDependencia() {
    // A dependency that is not all digits, such as a blank one, becomes "0".
    if (!store::SoloDigitos(store::TextoLimpio(dependencia_))) {
        Llenado c(*campos_);
        store::CambiaMascara(dependencia_, QStringLiteral("0"));
    }
    const QString c = cuit();
    if (!store::SoloDigitos(c)) return true;
    std::optional<QString> nombre;
    // When the retry policy gives up, the field is accepted and the label is left as it was.
    if (store::ConReintentos({windowTitle(), QStringLiteral("BuscaAgente")}, [&] {
            nombre = RazonSocialAgente(store::BaseDatos(), c.toDouble(), dependencia());
        }) != store::Resultado::Hecho)
        return true;
    if (!nombre) {
        razon_->clear();
        store::MsgBox(QStringLiteral("Contribuyente no encontrado."), store::Icono::Informacion,
                      QStringLiteral("Atención"));
        store::ResaltaError(cuit_);
        store::SeleccionaTodo(cuit_);
        // The CUIT is only highlighted and the focus may still leave; this check always returns
        // true.
        return true;
    }
    razon_->setText(*nombre);
    return true;
}

// The message comes first, then the field is highlighted; Importe and TipoCierre go to `otro`, and
// Ninguno highlights nothing.
void VentanaAgente::mostrarFalla(const FallaCampo& f, QWidget* vencimiento, QWidget* otro) {
    store::MsgBox(f.mensaje, store::Icono::Critico, windowTitle());
    QWidget* campo = nullptr;
    switch (f.campo) {
    case CampoPeriodo::Cuit: campo = cuit_; break;
    case CampoPeriodo::Ano: campo = ano_; break;
    case CampoPeriodo::Mes: campo = mes_; break;
    case CampoPeriodo::Vencimiento: campo = vencimiento; break;
    case CampoPeriodo::Importe:
    case CampoPeriodo::TipoCierre: campo = otro; break;
    case CampoPeriodo::Ninguno: break;
    }
    if (campo) store::ResaltaError(campo);
}

// ------------------------------------------------------------------------ frmP320

frmP320::frmP320(QWidget* parent) : VentanaAgente(parent), ui(std::make_unique<Ui::frmP320>()) {
    ui->setupUi(this);
    store::FijarContextoAyuda(this, kContextoAyuda);
    iniciarAgente(ui->msknCuit, ui->mskDependencia, ui->cmdSeleccionar, ui->lblcRazSoc,
                  ui->mskAno, ui->mskMes, false);
    campos_->importe(ui->txtPagoACuenta, [this] {
        // An amount that does not parse is replaced by a formatted zero and accepted.
        if (!store::LeerImporte(ui->txtPagoACuenta->text()))
            ui->txtPagoACuenta->setText(store::FormatoImporte(0));
        return true;
    });
    campos_->verificar(ui->fudFecha, [this] {
        if (store::FechaOpcional(ui->fudFecha->text())) return true;
        store::MsgBox(QStringLiteral("Fecha inválida.\nel formato debe ser dd/mm/aaaa."),
                      store::Icono::Critico, windowTitle());
        return false;
    });
    campos_->sinVerificarAl(ui->cmdSalir);
    campos_->sinVerificarAl(ui->cmdAyuda);
    ui->txtPagoACuenta->setText(store::FormatoImporte(0));
    ui->txtPagoACuenta->setAlignment(Qt::AlignRight);

    connect(ui->cmdImprimir, &QPushButton::clicked, this, [this] { Imprimir(store::Impresora); });
    connect(ui->cmdVistaPrevia, &QPushButton::clicked, this,
            [this] { Imprimir(store::VentanaPrevia); });
    connect(ui->cmdAyuda, &QPushButton::clicked, this, [this] { store::EnviarF1(this); });
    connect(ui->cmdSalir, &QPushButton::clicked, this, &QDialog::reject);
    // The size is fixed at the layout's hint, to match the fixed border set in iniciarAgente.
    setFixedSize(sizeHint());
    ui->msknCuit->setFocus();
}

frmP320::~frmP320() = default;

void frmP320::showEvent(QShowEvent* evento) {
    VentanaAgente::showEvent(evento);
    if (evento->spontaneous()) return;
    // Each show by the program starts with no due date and no cheque date.
    vencimiento_ = QDate();
    ui->fudFechaVenc->clear();
    store::CambiaMascara(ui->fudFecha, QString());
}

void frmP320::alCambiarPeriodo() {
    std::optional<QDate> v;
    store::ConReintentos({windowTitle(), QStringLiteral("CalVtoPag")}, [&] {
        v = VencimientoDDJJ(cuit(), ano(), mes());
    });
    // When the retry policy gives up, v stays empty and the due date field clears.
    vencimiento_ = v.value_or(QDate());
    ui->fudFechaVenc->setText(FechaMostrada(vencimiento_));
    // The payment on account is recomputed only for a complete period: month in digits and a
    // four-digit year.
    if (store::SoloDigitos(mes()) && store::SoloDigitos(ano()) && ano().size() == 4)
        PagosProduccionPrimaria();
}

void frmP320::PagosProduccionPrimaria() {
    const PagosPP p = agent::PagosProduccionPrimaria(carpetaPP_, cuit().toDouble(), mes().toInt(),
                                                     ano().toInt(), ClaveProduccionPrimaria());
    ui->txtPagoACuenta->setText(store::FormatoImporte(p.importe));
    // An empty estado clears the status bar; otherwise it shows the text that came with the
    // amount.
    if (p.estado.isEmpty())
        ui->sbrMsg->clearMessage();
    else
        ui->sbrMsg->showMessage(p.estado);
}

void frmP320::Imprimir(int destino) {
    // A payment that does not parse counts as 0.
    const double pago = store::LeerImporte(ui->txtPagoACuenta->text()).value_or(0);
    // The first failing check is shown and nothing is printed.
    if (auto f = ValidaDDJJ(cuit(), ano(), mes(), vencimiento_, pago)) {
        mostrarFalla(*f, ui->fudFechaVenc, ui->txtPagoACuenta);
        return;
    }
    DatosDDJJ d;
    d.cuit = cuit().toDouble();
    d.dependencia = dependencia();
    d.ano = ano().toInt();
    d.mes = mes().toInt();
    d.razonSocial = razonSocial();
    d.vencimiento = vencimiento_;
    d.pagoACuenta = pago;
    d.original = !ui->optDDJJ_1->isChecked();
    d.cheque = ui->mskNo->text().trimmed();
    d.banco = ui->mskBanco->text().trimmed();
    d.localidad = ui->mskLocalidad->text().trimmed();
    d.fechaCheque = store::LeerFecha(ui->fudFecha->text()).value_or(QDate());
    LimpiaCheque(d);
    // LimpiaCheque runs first, so its outcome decides; with no cheque left, the window's bank,
    // locality and date are cleared to match the data printed.
    if (d.cheque.isEmpty()) {
        ui->mskBanco->clear();
        ui->mskLocalidad->clear();
        store::CambiaMascara(ui->fudFecha, QString());
    }

    ui->sbrMsg->showMessage(QStringLiteral("Generando Impresión..."));
    const ResultadoDDJJ r = ImprimirDeclaracion(store::BaseDatos(), d, destino, windowTitle());
    ui->sbrMsg->clearMessage();
    // After a null declaration the payment on account goes back to zero.
    if (r.nula) ui->txtPagoACuenta->setText(store::FormatoImporte(0));
}

} // namespace agent
