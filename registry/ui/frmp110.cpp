/*
 * Enters, changes and deletes the master record of a direct taxpayer, keyed by CUIT and
 * dependency, with its address and activity rows. The user keys the CUIT and then the dependency.
 * Leaving the dependency runs Buscar, which reads through ficha_, fills the fields and enables Add
 * alone or Modify and Delete. Field checks and shortcuts live on a store::Campos controller.
 * Programmatic fills run inside its Llenado scopes so the edit handlers can tell them from typing.
 * cargado_ holds a snapshot of the fields as loaded or saved, and done compares it with the
 * current fields before it lets unsaved work be thrown away.
 */
#include "registry/ui/frmp110.h"

#include "ui_frmp110.h"

#include "store/db/Aplicacion.h"
#include "store/core/Mensajes.h"
#include "store/core/RelojDeArena.h"
#include "store/values/Redondeo.h"
#include "store/db/Reintentos.h"
#include "store/core/Servicios.h"
#include "store/values/Validacion.h"
#include "store/ui/AyudaContexto.h"
#include "store/ui/Campos.h"
#include "store/pickers/ui/LecturaBloques.h"
#include "store/pickers/ui/frmPCalles.h"
#include "store/pickers/ui/frmPContribuyentes.h"
#include "store/pickers/ui/frmPLocalidades.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeWidget>
#include <QValidator>

#include <algorithm>
#include <utility>

namespace registry {

namespace {

// Indices into tbs110. irATab ignores any index outside 0..count-1.
constexpr int kTabDomicilio = 0;
constexpr int kTabActividades = 1;

// Business names are kept in capitals, however they are typed or pasted.
class Mayusculas : public QValidator {
public:
    using QValidator::QValidator;
    // Uppercases the text in place and accepts every input, so no keystroke is refused. For
    // example, typing "la esquina" leaves "LA ESQUINA" in TxtRazon.
    State validate(QString& texto, int&) const override {
        texto = texto.toUpper();
        return Acceptable;
    }
};

using Reloj = store::RelojDeArena;
using Llenado = store::Campos::Llenado;

// Focus changes that are not the user moving between fields: the window coming back after a
// message box or a picker, a menu opening.
bool FocoDeVuelta(const QEvent* evento) {
    // The cast is only valid for focus events; the only caller tests for FocusIn before calling.
    const auto r = static_cast<const QFocusEvent*>(evento)->reason();
    return r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason ||
           r == Qt::MenuBarFocusReason;
}

} // namespace

// ficha_ is built on the application's database connection, and every lookup and save of this
// window goes through it.
frmp110::frmp110(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmp110>()), ficha_(store::BaseDatos()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    store::FijarContextoAyuda(this, kContextoAyuda);

    // The tab bar takes no focus, so Tab moves only between fields; tabs change through irATab and
    // the Anterior/Siguiente buttons.
    ui->tbs110->tabBar()->setFocusPolicy(Qt::NoFocus);
    ui->TxtRazon->setValidator(new Mayusculas(ui->TxtRazon));
    ui->pnlActividades->ordenTabulacion(ui->MELoca, ui->cmdAnterior);

    // Until a CUIT is looked up.
    habilitarDomicilio(false);
    // Add, Modify and Delete all stay off until a lookup tells whether the record exists.
    habilitarComandos(false, false, false);
    irATab(kTabDomicilio);

    instalarCampos();
    conectar();
    // The baseline is taken after setup, so an untouched window closes without the discard
    // question.
    cargado_ = instantanea();
    if (parent) store::CentraVentana(parent->window(), this);
}

QStringList frmp110::instantanea() const {
    // Values, not texts: an amount shown bare while edited or a 0 put into an empty field
    // is not a change.
    QStringList out;
    // Lists the line edits in findChildren order. Only the equality of two lists matters in done,
    // so the order just has to be the same between calls.
    for (const QLineEdit* e : findChildren<QLineEdit*>()) {
        // The key fields are left out: changing them is handled by the cambio handler, which
        // clears the form.
        if (e == ui->MECuit || e == ui->mskDependencia) continue;
        const QString t = store::TextoLimpio(e);
        const std::optional<double> v = t.isEmpty() ? std::nullopt : store::LeerImporte(t);
        // An empty field gives "", "0" gives "" as well, "12" gives "12.0000", and text that
        // LeerImporte does not read as an amount stays as typed.
        out << (!v ? t : *v == 0 ? QString() : QString::number(*v, 'f', 4));
    }
    return out;
}

frmp110::~frmp110() = default;

void frmp110::instalarCampos() {
    // Parented to the dialog, so Qt deletes it with the window.
    campos_ = new store::Campos(this);
    campos_->sinVerificarAl(ui->CmdSalir);
    campos_->verificar(ui->MECuit, [this] {
        if (store::ValidaCuit(store::TextoLimpio(ui->MECuit))) return true;
        store::MsgBox(QStringLiteral("C.U.I.T. inválido."), store::Icono::Critico, windowTitle());
        return false;
    });
    // Never refuses. It runs the lookup only when the dependency is all digits and the CUIT passes
    // ValidaCuit.
    campos_->verificar(ui->mskDependencia, [this] {
        if (store::SoloDigitos(store::TextoLimpio(ui->mskDependencia)) &&
            store::ValidaCuit(store::TextoLimpio(ui->MECuit)))
            Buscar();
        return true;
    });
    campos_->verificar(
        ui->MECodCalle,
        [this] {
            const QString t = store::TextoLimpio(ui->MECodCalle);
            // A code that RevisaCodigoCalle warns about is refused with that warning shown.
            // Otherwise the name is read only for all-digit text.
            if (const auto aviso = RevisaCodigoCalle(t.toLongLong(), windowTitle())) {
                store::Mostrar(*aviso);
                return false;
            }
            std::optional<QString> calle;
            if (store::SoloDigitos(t))
                leer(QStringLiteral("Calle"),
                     [&] { calle = BuscarCalle(store::BaseDatos(), t.toLongLong()); });
            // When no name was found or read, the code becomes "0" and lblCalle keeps whatever it
            // showed before.
            if (calle)
                ui->lblCalle->setText(*calle);
            else
                store::CambiaMascara(ui->MECodCalle, QStringLiteral("0"));
            return true;
        },
        true);
    campos_->verificar(
        ui->MELoca,
        [this] {
            const QString t = store::TextoLimpio(ui->MELoca);
            std::optional<Localidad> loc;
            if (store::SoloDigitos(t))
                leer(QStringLiteral("Localidad"),
                     [&] { loc = BuscarLocalidad(store::BaseDatos(), t.toLongLong()); });
            // The three labels follow the lookup: blank when nothing was found, and then the code
            // field is set to "0".
            ui->LblLoca->setText(loc ? loc->nombre : QString());
            ui->lblPostal->setText(loc ? loc->postal : QString());
            ui->LblProvincia->setText(loc ? loc->provincia : QString());
            if (!loc) store::CambiaMascara(ui->MELoca, QStringLiteral("0"));
            return true;
        },
        true);
    // The panel shares the field controller and the status bar; its callback brings the activities
    // tab forward.
    ui->pnlActividades->instalar(campos_, ui->sbr110, [this] { irATab(kTabActividades); });
    campos_->enterPulsaBotones();
    // While their field is enabled. Ctrl+A selects all in the other text fields.
    campos_->atajo(Qt::Key_C, [this] { BuscarContribuyente(); }, ui->MECuit);
    campos_->atajo(Qt::Key_A, [this] { SeleccionarCalle(); }, ui->MECodCalle, {ui->lblCalle});
    campos_->atajo(Qt::Key_L, [this] { SeleccionarLocalidad(); }, ui->MELoca);
    // After the field controller: this window's own filter sees the events first.
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

void frmp110::conectar() {
    connect(ui->cmdSeleccionar, &QPushButton::pressed, this, &frmp110::BuscarContribuyente);
    connect(ui->cmdSeleccionarCalle, &QPushButton::pressed, this, &frmp110::SeleccionarCalle);
    connect(ui->cmdSeleccionarLocalidad, &QPushButton::pressed, this,
            &frmp110::SeleccionarLocalidad);
    connect(ui->CmdAgregar, &QPushButton::clicked, this, &frmp110::Agregar);
    connect(ui->CmdModificar, &QPushButton::clicked, this, &frmp110::Modificar);
    connect(ui->CmdEliminar, &QPushButton::clicked, this, &frmp110::Eliminar);
    // Salir goes through reject and therefore through done, which asks before discarding edits.
    connect(ui->CmdSalir, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->CmdAyuda, &QPushButton::clicked, this, [this] { store::EnviarF1(this); });
    connect(ui->cmdAnterior, &QPushButton::clicked, this,
            [this] { irATab(ui->tbs110->currentIndex() - 1); });
    connect(ui->cmdSiguiente, &QPushButton::clicked, this,
            [this] { irATab(ui->tbs110->currentIndex() + 1); });
    // Keeps the arrow buttons right when the tab is changed from the tab bar instead of through
    // irATab.
    connect(ui->tbs110, &QTabWidget::currentChanged, this, [this](int i) {
        ui->cmdAnterior->setEnabled(i > 0);
        ui->cmdSiguiente->setEnabled(i < ui->tbs110->count() - 1);
    });

    // A new CUIT or dependency typed over a taxpayer shown: its data goes.
    auto cambio = [this] {
        // Skips programmatic fills, and skips the case where no name is on screen because nothing
        // was loaded or typed.
        if (campos_->llenando() || ui->TxtRazon->text().isEmpty()) return;
        // The name of a stored taxpayer is not the new CUIT's: it must not be saved under it.
        const bool guardado = ficha_.existe();
        ficha_.Liberar();
        LimpiarCampos();
        // Only a stored taxpayer's name is cleared. A name typed for a new one survives re-keying
        // the CUIT.
        if (guardado) {
            Llenado l(*campos_);
            ui->TxtRazon->clear();
        }
    };
    connect(ui->MECuit, &QLineEdit::textEdited, this, cambio);
    connect(ui->mskDependencia, &QLineEdit::textEdited, this, cambio);

}

bool frmp110::leer(const QString& operacion, const std::function<void()>& lectura) {
    // Any result but Abandonado counts as done, so a read that succeeded after retries lets the
    // caller carry on.
    return store::ConReintentos(store::Operacion{windowTitle(), operacion}, lectura) !=
           store::Resultado::Abandonado;
}

// ----------------------------------------------------------------------------------- events

bool frmp110::eventFilter(QObject* objeto, QEvent* evento) {
    const QEvent::Type tipo = evento->type();
    // Key events go on to their targets without passing through the base filter.
    if (tipo == QEvent::ShortcutOverride || tipo == QEvent::KeyPress) return false;
    // Only a real move into the key fields disables the commands, because until the dependency is
    // left and the lookup reruns they could act on a record other than the one keyed. Focus
    // returning after a message box or picker does not count.
    if (tipo == QEvent::FocusIn && !FocoDeVuelta(evento)) {
        if (objeto == ui->MECuit || objeto == ui->mskDependencia)
            habilitarComandos(false, false, false);
    }
    return QDialog::eventFilter(objeto, evento);
}

void frmp110::changeEvent(QEvent* evento) {
    QDialog::changeEvent(evento);
    // Every time the window becomes active again, leerPortapapeles runs, and it only touches
    // street and locality fields that are enabled.
    if (evento->type() == QEvent::ActivationChange && isActiveWindow()) leerPortapapeles();
}

void frmp110::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // activada_ limits the tree load to the first show.
    if (!activada_) {
        activada_ = true;
        // Once the window is on the screen, so the progress can be seen.
        QMetaObject::invokeMethod(
            this, [this] { CargarCategorias(); }, Qt::QueuedConnection);
    }
}

void frmp110::done(int resultado) {
    // Escape, "Salir" or the close box: typed data is not thrown away without asking.
    if (resultado == QDialog::Rejected && instantanea() != cargado_ &&
        store::MsgBox(QStringLiteral("¿Descarta los cambios sin grabar?"),
                      store::Icono::Pregunta, windowTitle(), store::Botones::SiNo,
                      store::No) != store::Si)
        return;
    // Runs on every close, accepted or not.
    store::app().ContribuyenteActual.reset();
    QDialog::done(resultado);
}

// ------------------------------------------------------------------------------------ lookup

void frmp110::BuscarContribuyente() {
    // Cancelled, the picker leaves the window as it was.
    const auto elegido = store::ElegirContribuyente(this);
    if (!elegido) return;
    {
        // The writes happen inside a Llenado scope, so cambio sees llenando() and does not clear
        // the form.
        Llenado l(*campos_);
        store::PonerContribuyente(*elegido, ui->MECuit, ui->mskDependencia, false);
        ui->TxtRazon->setText(elegido->RazonSocial);
    }
    // As if the dependency had been left.
    if (store::ValidaCuit(store::TextoLimpio(ui->MECuit))) Buscar();
    ui->TxtRazon->setFocus(Qt::OtherFocusReason);
}

void frmp110::Buscar() {
    const QString cuit = store::TextoLimpio(ui->MECuit);
    // toInt gives 0 for non-numeric text.
    const int dependencia = store::TextoLimpio(ui->mskDependencia).toInt();
    bool existe = false;
    // An abandoned read returns before anything is cleared, so the form stays as it was.
    if (!leer(QStringLiteral("Buscar"),
              [&] { existe = ficha_.Buscar(cuit.toDouble(), dependencia); }))
        return;
    // A zero CUIT, such as empty text, leaves the address fields disabled.
    if (cuit.toDouble() != 0) habilitarDomicilio(true);
    LimpiarCampos();
    // A stored record is loaded and may be modified or deleted. Otherwise only Add is enabled,
    // over the emptied fields.
    if (existe) {
        CargarContribuyente();
        habilitarComandos(false, true, true);
    } else {
        habilitarComandos(true, false, false);
    }
    ParAgen_Forma();
    CargarActividades();
    // Set to 1 first, so an abandoned read still leaves the default value.
    formaJuridica_ = 1;
    leer(QStringLiteral("Buscar"), [&] { formaJuridica_ = ficha_.LeerFormaJuridica(); });
    // The snapshot is taken after every load, so the loaded values are not counted as unsaved
    // work.
    cargado_ = instantanea();
}

void frmp110::CargarContribuyente() {
    // Filled inside a Llenado scope. Piso, depto and barrio are trimmed of the padding they may
    // carry.
    const DatosContribuyente d = ficha_.Datos();
    Llenado l(*campos_);
    ui->TxtRazon->setText(d.razonSocial);
    store::CambiaMascara(ui->MECodCalle, QString::number(d.codCalle));
    ui->lblCalle->setText(d.nomCalle);
    store::CambiaMascara(ui->MENro, QString::number(d.nroDom));
    ui->MEPiso->setText(d.piso.trimmed());
    ui->MEDpto->setText(d.depto.trimmed());
    ui->TxtBarrio->setText(d.barrio.trimmed());
    ui->txtcEstPostalR->setText(d.estPostal);
    ui->txtcTelR->setText(d.tel);
    store::CambiaMascara(ui->MELoca, QString::number(d.codLoc));
    std::optional<Localidad> loc;
    // An abandoned or fruitless locality read leaves the labels as LimpiarCampos blanked them.
    leer(QStringLiteral("Buscar"), [&] { loc = BuscarLocalidad(store::BaseDatos(), d.codLoc); });
    if (loc) {
        ui->LblLoca->setText(loc->nombre);
        ui->lblPostal->setText(loc->postal);
        ui->LblProvincia->setText(loc->provincia);
    }
}

void frmp110::ParAgen_Forma() {
    // A DbError is shown with its number and description and then swallowed, so Buscar carries on
    // with the activities.
    try {
        ficha_.LeerParAgen();
    } catch (const store::DbError& e) {
        store::MsgBox(
            QStringLiteral("Error %1,\n%2\nParAgen_Forma").arg(e.number()).arg(e.description()),
            store::Icono::Ninguno, store::TituloAplicacion());
    }
}

void frmp110::CargarActividades() {
    QVector<Actividad> filas;
    // An abandoned read leaves the panel empty, as LimpiarCampos left it.
    if (!leer(QStringLiteral("CargarActividades"), [&] { filas = ficha_.CargarActividades(); }))
        return;
    ui->pnlActividades->Cargar(filas);
}

void frmp110::LimpiarCampos() {
    {
        Llenado llenado(*campos_);
        // Masked code fields go through CambiaMascara; plain fields are cleared.
        for (QLineEdit* e : {ui->MECodCalle, ui->MENro, ui->MELoca})
            store::CambiaMascara(e, QString());
        for (QLineEdit* e : {ui->lblCalle, ui->MEPiso, ui->MEDpto, ui->TxtBarrio,
                             ui->txtcEstPostalR, ui->txtcTelR})
            e->clear();
        for (QLabel* l : {ui->LblLoca, ui->lblPostal, ui->LblProvincia})
            l->clear();
        ui->pnlActividades->Limpiar();
        // Reset together with the fields, so a new key never inherits the previous taxpayer's
        // legal form.
        formaJuridica_ = 1;
        irATab(kTabDomicilio);
        store::app().ContribuyenteActual.reset();
    }
    // Taken after the Llenado scope has closed, so the emptied fields become the new baseline.
    cargado_ = instantanea();
}

void frmp110::LimpiarTodo() {
    {
        Llenado l(*campos_);
        // Key fields first, then the record is released, then LimpiarCampos, which also resets the
        // baseline.
        store::CambiaMascara(ui->MECuit, QString());
        store::CambiaMascara(ui->mskDependencia, QString());
        ui->TxtRazon->clear();
    }
    ficha_.Liberar();
    LimpiarCampos();
}

void frmp110::habilitarComandos(bool agregar, bool modificar, bool eliminar) {
    ui->CmdAgregar->setEnabled(agregar);
    ui->CmdModificar->setEnabled(modificar);
    ui->CmdEliminar->setEnabled(eliminar);
}

void frmp110::habilitarDomicilio(bool si) {
    for (QWidget* w : {static_cast<QWidget*>(ui->MECodCalle), static_cast<QWidget*>(ui->MEPiso),
                       static_cast<QWidget*>(ui->MEDpto), static_cast<QWidget*>(ui->MELoca)})
        w->setEnabled(si);
    ui->cmdSeleccionarCalle->setEnabled(si);
    ui->cmdSeleccionarLocalidad->setEnabled(si);
}

void frmp110::leerPortapapeles() {
    if (ui->MECodCalle->isEnabled()) store::LeeCalle(ui->MECodCalle, ui->lblCalle);
    if (ui->MELoca->isEnabled())
        store::LeeLocalidad(ui->MELoca, ui->LblLoca, ui->lblPostal, ui->LblProvincia);
}

void frmp110::irATab(int indice) {
    // An out-of-range index is ignored, so Anterior on the first tab does nothing.
    if (indice < 0 || indice >= ui->tbs110->count()) return;
    ui->tbs110->setCurrentIndex(indice);
    ui->cmdAnterior->setEnabled(indice > 0);
    ui->cmdSiguiente->setEnabled(indice < ui->tbs110->count() - 1);
}

// A picker replaces the fields it fills only with a row chosen: cancelled, they stay as they were.
void frmp110::SeleccionarCalle() {
    // The field is disabled until a lookup with a nonzero CUIT, and no picker opens before then.
    if (!ui->MECodCalle->isEnabled()) return;
    bool elegida = false;
    {
        store::frmPCalles picker(this);
        // The picker lives only in this scope and is gone before leerPortapapeles runs.
        elegida = store::mensajes().ejecutar(&picker) == QDialog::Accepted;
    }
    if (elegida) leerPortapapeles();
}

void frmp110::SeleccionarLocalidad() {
    if (!ui->MELoca->isEnabled()) return;
    bool elegida = false;
    {
        store::frmPLocalidades picker(this);
        elegida = store::mensajes().ejecutar(&picker) == QDialog::Accepted;
    }
    if (elegida) leerPortapapeles();
}

// ---------------------------------------------------------------------------- activity rows

PanelActividades* frmp110::actividades() const {
    return ui->pnlActividades;
}
void frmp110::CargarCategorias() {
    ui->pnlActividades->CargarCategorias();
}
bool frmp110::arbolCargado() const {
    return ui->pnlActividades->arbolCargado();
}
const QString& frmp110::codigoRecordado() const {
    return ui->pnlActividades->codigoRecordado();
}
int frmp110::filaResaltada() const {
    return ui->pnlActividades->filaResaltada();
}
QMenu* frmp110::menuRubros() const {
    return ui->pnlActividades->menuRubros();
}
void frmp110::AgregarActividad(const QString& codigo, int fila) {
    ui->pnlActividades->AgregarActividad(codigo, fila);
}
void frmp110::QuitarActividad(int fila) {
    ui->pnlActividades->QuitarActividad(fila);
}

// --------------------------------------------------------------------------------- commands

DatosContribuyente frmp110::datosDeCampos() const {
    // Numeric codes come from TextoLimpio then toLongLong; text that is not a number becomes 0.
    DatosContribuyente d;
    d.razonSocial = ui->TxtRazon->text();
    d.codCalle = store::TextoLimpio(ui->MECodCalle).toLongLong();
    d.nomCalle = ui->lblCalle->text();
    d.nroDom = store::TextoLimpio(ui->MENro).toLongLong();
    d.piso = ui->MEPiso->text();
    d.depto = ui->MEDpto->text();
    d.barrio = ui->TxtBarrio->text();
    d.estPostal = ui->txtcEstPostalR->text();
    d.tel = ui->txtcTelR->text();
    d.codLoc = store::TextoLimpio(ui->MELoca).toLongLong();
    return d;
}

bool frmp110::ValidarTodo() {
    const QString titulo = store::TituloAplicacion();
    // Checks run in order and stop at the first failure, which is highlighted. Address and
    // activity failures switch to their tab first.
    if (ui->TxtRazon->text().trimmed().isEmpty()) {
        store::MsgBox(QStringLiteral("Ingrese Nombre o Razón Social"), store::Icono::Ninguno,
                      titulo);
        store::ResaltaError(ui->TxtRazon);
        return false;
    }
    if (!store::SoloDigitos(store::TextoLimpio(ui->mskDependencia))) {
        store::MsgBox(QStringLiteral("Dependencia no especificada."), store::Icono::Ninguno,
                      titulo);
        store::ResaltaError(ui->mskDependencia);
        return false;
    }
    if (const auto aviso =
            RevisaCodigoCalle(store::TextoLimpio(ui->MECodCalle).toLongLong(), windowTitle())) {
        irATab(kTabDomicilio);
        store::Mostrar(*aviso);
        store::ResaltaError(ui->MECodCalle);
        return false;
    }
    if (ui->lblCalle->text().trimmed().isEmpty()) {
        irATab(kTabDomicilio);
        store::MsgBox(QStringLiteral("Ingrese nombre de Calle"), store::Icono::Critico,
                      QStringLiteral("Error"));
        store::ResaltaError(ui->lblCalle);
        return false;
    }
    // A zero or negative code, such as an empty field, is refused.
    if (store::TextoLimpio(ui->MELoca).toLongLong() <= 0) {
        irATab(kTabDomicilio);
        store::MsgBox(QStringLiteral("Ingrese Código de Localidad"), store::Icono::Critico,
                      QStringLiteral("Error"));
        store::ResaltaError(ui->MELoca);
        return false;
    }
    // Only the first activity row must be filled.
    if (!ui->pnlActividades->filaLlena(0)) {
        irATab(kTabActividades);
        store::MsgBox(QStringLiteral("Ingrese Actividades."), store::Icono::Critico,
                      QStringLiteral("Error"));
        store::ResaltaError(ui->pnlActividades->codigo(0));
        return false;
    }
    return true;
}

void frmp110::Agregar() {
    // Add works only after a lookup that found no stored record, meaning ficha_ is loaded but
    // existe() is false.
    if (!ficha_.cargado() || ficha_.existe()) return;
    // Rates are checked before the other fields, so their message comes first.
    if (!ui->pnlActividades->AlicuotasValidas() || !ValidarTodo()) return;
    ResultadoGrabar r;
    {
        // The busy cursor lasts only for the save.
        Reloj reloj;
        r = Grabar(ficha_, windowTitle(), datosDeCampos(), ui->pnlActividades->Filas());
    }
    if (r != ResultadoGrabar::Hecho) {
        // The record went in but a later step did not: it is now one to modify.
        if (ficha_.existe()) habilitarComandos(false, true, true);
        return;
    }
    // On success the address and activities are emptied; CUIT, dependency and name stay.
    LimpiarCampos();
    habilitarComandos(false, false, false);
    ui->sbr110->showMessage(QStringLiteral("Contribuyente grabado."));
    ui->CmdSalir->setFocus(Qt::OtherFocusReason);
    if (store::MsgBox(QStringLiteral("¿Desea confeccionar el formulario de Inicio de Actividades?"),
                      store::Icono::Pregunta, QStringLiteral("Confirmación"),
                      store::Botones::SiNo) == store::Si) {
        // accept closes the window without the discard question, and then the start-of-activities
        // window is opened.
        accept();
        store::AbrirVentana(QStringLiteral("frmp110a"));
    }
}

void frmp110::Modificar() {
    // Modify needs a record that is already stored.
    if (!ficha_.existe()) return;
    if (!ui->pnlActividades->AlicuotasValidas() || !ValidarTodo()) return;
    ResultadoGrabar r;
    {
        Reloj reloj;
        r = Grabar(ficha_, windowTitle(), datosDeCampos(), ui->pnlActividades->Filas());
    }
    if (r == ResultadoGrabar::Hecho) {
        // The saved values become the new baseline.
        cargado_ = instantanea();
        ui->sbr110->showMessage(QStringLiteral("Contribuyente grabado."));
        ui->CmdSalir->setFocus(Qt::OtherFocusReason);
    }
}

void frmp110::Eliminar() {
    // Delete needs a loaded record; the user must confirm through PreguntaEliminar.
    if (!ficha_.cargado()) return;
    const QString nombre = ui->TxtRazon->text();
    if (store::Mostrar(PreguntaEliminar(nombre)) != store::Si) return;
    ui->sbr110->showMessage(QStringLiteral("Eliminando registros de (%1)").arg(nombre));
    store::Resultado r;
    {
        Reloj reloj;
        r = store::ConReintentos(store::Operacion{windowTitle(), QStringLiteral("Eliminar")},
                                 [this] { ficha_.Eliminar(); });
    }
    ui->sbr110->clearMessage();
    // An abandoned delete leaves the form untouched. A finished one clears everything, key
    // included.
    if (r == store::Resultado::Abandonado) return;
    LimpiarTodo();
    habilitarComandos(false, false, false);
    ui->CmdSalir->setFocus(Qt::OtherFocusReason);
}

} // namespace registry
