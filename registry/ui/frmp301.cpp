/*
 * Maintains clients and suppliers keyed by CUIT. A grid lists them all, and typing a CUIT or
 * picking a grid row looks the taxpayer up through cliente_. The lookup either fills the address
 * fields for change or deletion, or leaves them blank for a new entry. Checks run through
 * store::Campos when focus leaves the CUIT, street code and locality code. Database calls go
 * through store::ConReintentos, so a failure can be retried or abandoned. cargado_ holds the
 * fields as last loaded or saved, and done compares against it before letting typed data be thrown
 * away.
 */
#include "registry/ui/frmp301.h"

#include "ui_frmp301.h"

#include "store/core/Mensajes.h"
#include "store/db/Aplicacion.h"
#include "store/db/Reintentos.h"
#include "store/pickers/ui/LecturaBloques.h"
#include "store/pickers/ui/frmPCalles.h"
#include "store/pickers/ui/frmPLocalidades.h"
#include "store/ui/AyudaContexto.h"
#include "store/ui/Campos.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>

namespace registry {

namespace {

// The grid keeps the CUIT as a number under this role, so a row gives back the key without parsing
// the displayed text.
constexpr int kRolCuit = Qt::UserRole;

// The cast drops the fraction so the double prints as plain digits: 20123456789.0 becomes
// "20123456789" instead of the exponent form QString::number(double) gives by default.
QString CuitComoTexto(double cuit) {
    return QString::number(qint64(cuit));
}

} // namespace

frmp301::frmp301(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmp301>()), cliente_(store::BaseDatos()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    store::FijarContextoAyuda(this, kContextoAyuda);
    ui->DBGrid1->setColumnCount(2);
    ui->DBGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("C.U.I.T."), QStringLiteral("Razón Social")});
    ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
    ui->DBGrid1->verticalHeader()->hide();
    ui->DBGrid1->setColumnWidth(0, 120);
    // Address fields and all three commands start disabled; only a verified CUIT and its lookup
    // turn them on.
    habilitarDomicilio(false);
    habilitarComandos(false, false, false);
    instalarCampos();
    connect(ui->CmdAgregar, &QPushButton::clicked, this, &frmp301::Agregar);
    connect(ui->CmdModificar, &QPushButton::clicked, this, &frmp301::Modificar);
    connect(ui->CmdEliminar, &QPushButton::clicked, this, &frmp301::Eliminar);
    connect(ui->CmdSalir, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->CmdAyuda, &QPushButton::clicked, this, [this] { store::EnviarF1(this); });
    connect(ui->DBGrid1, &QTableWidget::cellDoubleClicked, this, [this] { ElegirDeGrilla(); });
    LlenarGrilla();
    // The baseline is taken with the fields still empty, so closing an untouched window asks
    // nothing.
    cargado_ = instantanea();
    if (parent) store::CentraVentana(parent->window(), this);
}

frmp301::~frmp301() = default;

void frmp301::instalarCampos() {
    // Campos is parented to the dialog, so Qt destroys it with the window; campos_ only points at
    // it.
    campos_ = new store::Campos(this);
    campos_->enterPulsaBotones();
    // Leaving the CUIT to go, to read the help or to pick a row of the grid checks nothing.
    campos_->sinVerificarAl(ui->CmdSalir);
    campos_->sinVerificarAl(ui->CmdAyuda, ui->MECuit);
    campos_->sinVerificarAl(ui->DBGrid1, ui->MECuit);
    // An empty CUIT gets the mask's "0" back and fails, and an invalid one shows the reason and
    // fails. A valid one runs Buscar, but the address is enabled only when the CUIT is not zero.
    campos_->verificar(
        ui->MECuit,
        [this] {
            const QString cuit = store::TextoLimpio(ui->MECuit);
            if (cuit.isEmpty()) {
                store::CambiaMascara(ui->MECuit, QStringLiteral("0"));
                return false;
            }
            const CuitCliente r = ValidaCuitCliente(cuit);
            if (r != CuitCliente::Valido) {
                store::MsgBox(MensajeCuitCliente(r));
                return false;
            }
            if (cuit.toDouble() != 0) habilitarDomicilio(true);
            Buscar();
            return true;
        },
        true);
    // Code 0 or empty means a street without code whose name is typed. A known code fills the
    // name. An unknown code is reset to 0, and the street picker is opened and read back with
    // LeeCalle.
    campos_->verificar(
        ui->MECodCalle,
        [this] {
            const QString t = store::TextoLimpio(ui->MECodCalle);
            // 0 is a street without code: its name is typed.
            if (t.isEmpty() || t.toLongLong() == 0) {
                store::CambiaMascara(ui->MECodCalle, QStringLiteral("0"));
            } else {
                std::optional<QString> calle;
                store::ConReintentos({windowTitle(), QStringLiteral("Calle")}, [&] {
                    calle = BuscarCalle(store::BaseDatos(), t.toLongLong());
                });
                if (calle) {
                    ui->lblCalle->setText(*calle);
                } else {
                    store::CambiaMascara(ui->MECodCalle, QStringLiteral("0"));
                    store::frmPCalles picker(this);
                    store::mensajes().ejecutar(&picker);
                    store::LeeCalle(ui->MECodCalle, ui->lblCalle);
                }
            }
            // Every branch ends on the street name, so it can be typed for code 0 or checked after
            // a lookup; returning true never keeps the user in the code field.
            ui->lblCalle->setFocus(Qt::OtherFocusReason);
            return true;
        },
        true);
    // Every code, 0 and empty included, is looked up. When nothing is found, the labels are
    // cleared, the code is reset to 0 and the locality picker fills them instead.
    campos_->verificar(ui->MELoca, [this] {
        const qint64 codigo = store::TextoLimpio(ui->MELoca).toLongLong();
        std::optional<Localidad> loc;
        store::ConReintentos({windowTitle(), QStringLiteral("Localidad")},
                             [&] { loc = BuscarLocalidad(store::BaseDatos(), codigo); });
        if (loc) {
            ui->LblLoca->setText(loc->nombre);
            ui->lblPostal->setText(loc->postal);
            ui->LblProvincia->setText(loc->provincia);
        } else {
            store::CambiaMascara(ui->MELoca, QStringLiteral("0"));
            for (QLabel* l : {ui->LblLoca, ui->lblPostal, ui->LblProvincia})
                l->clear();
            store::frmPLocalidades picker(this);
            store::mensajes().ejecutar(&picker);
            store::LeeLocalidad(ui->MELoca, ui->LblLoca, ui->lblPostal, ui->LblProvincia);
        }
        return true;
    });
    // The filter goes on the dialog and on every child existing at this point, which is how
    // eventFilter sees the CUIT's focus and the grid's keys.
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

// The user coming back to the CUIT disables the commands, so a CUIT must be verified again before
// another add, change or delete. Focus set with OtherFocusReason, as ElegirDeGrilla does, keeps
// them. Enter on the grid picks the row and is consumed there.
bool frmp301::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::FocusIn && objeto == ui->MECuit) {
        // The user coming back to the CUIT, not the program putting the focus there.
        const auto r = static_cast<QFocusEvent*>(evento)->reason();
        if (r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::MouseFocusReason ||
            r == Qt::ShortcutFocusReason)
            habilitarComandos(false, false, false);
    }
    if (evento->type() == QEvent::KeyPress && objeto == ui->DBGrid1) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            ElegirDeGrilla();
            return true;
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

// Accepted results and an unchanged snapshot close at once; any answer but Si keeps the window
// open.
void frmp301::done(int resultado) {
    // Escape, "Salir" or the close box: typed data is not thrown away without asking.
    if (resultado == QDialog::Rejected && instantanea() != cargado_ &&
        store::MsgBox(QStringLiteral("¿Descarta los cambios sin grabar?"), store::Icono::Pregunta,
                      windowTitle(), store::Botones::SiNo, store::No) != store::Si)
        return;
    QDialog::done(resultado);
}

// For example, MELoca holding "" or the "0" the check wrote both give an empty entry, so they
// compare equal.
QStringList frmp301::instantanea() const {
    // Values: a 0 the program puts into an empty code is no change; the CUIT is the key.
    auto numero = [](const QLineEdit* e) {
        const qint64 n = store::TextoLimpio(e).toLongLong();
        return n == 0 ? QString() : QString::number(n);
    };
    return {ui->TxtRazon->text(),  numero(ui->MECodCalle), ui->lblCalle->text(),
            numero(ui->MENro),     ui->MEPiso->text(),     ui->MEDpto->text(),
            ui->TxtBarrio->text(), numero(ui->MELoca)};
}

// Each time the window becomes active again, enabled code fields re-read the pickers' choice, and
// the title is set back.
void frmp301::changeEvent(QEvent* evento) {
    QDialog::changeEvent(evento);
    if (evento->type() != QEvent::ActivationChange || !isActiveWindow()) return;
    if (ui->MECodCalle->isEnabled()) store::LeeCalle(ui->MECodCalle, ui->lblCalle);
    if (ui->MELoca->isEnabled())
        store::LeeLocalidad(ui->MELoca, ui->LblLoca, ui->lblPostal, ui->LblProvincia);
    setWindowTitle(QStringLiteral("Clientes/Proveedores"));
}

// The grid is rebuilt to filas' size, so a read that returns nothing leaves it empty. Each row
// keeps the numeric CUIT in kRolCuit for ElegirDeGrilla.
void frmp301::LlenarGrilla() {
    QVector<FilaCliente> filas;
    store::ConReintentos({windowTitle(), QStringLiteral("Activate")},
                         [&] { filas = LeerClientes(store::BaseDatos()); });
    ui->DBGrid1->setRowCount(int(filas.size()));
    for (int i = 0; i < filas.size(); ++i) {
        auto* c = new QTableWidgetItem(CuitComoTexto(filas[i].cuit));
        c->setData(kRolCuit, filas[i].cuit);
        ui->DBGrid1->setItem(i, 0, c);
        ui->DBGrid1->setItem(i, 1, new QTableWidgetItem(filas[i].razonSocial));
    }
}

void frmp301::habilitarComandos(bool agregar, bool modificar, bool eliminar) {
    ui->CmdAgregar->setEnabled(agregar);
    ui->CmdModificar->setEnabled(modificar);
    ui->CmdEliminar->setEnabled(eliminar);
}

// Only street code, floor, apartment and locality are toggled; the other fields keep the state the
// form gives them.
void frmp301::habilitarDomicilio(bool si) {
    for (QWidget* w : {static_cast<QWidget*>(ui->MECodCalle), static_cast<QWidget*>(ui->MEPiso),
                       static_cast<QWidget*>(ui->MEDpto), static_cast<QWidget*>(ui->MELoca)})
        w->setEnabled(si);
}

// An abandoned lookup changes nothing. A found CUIT loads its data and allows change and delete.
// An unknown one clears everything but the typed CUIT and allows only add.
void frmp301::Buscar() {
    bool existe = false;
    if (store::ConReintentos({windowTitle(), QStringLiteral("Buscar")}, [&] {
            existe = cliente_.Buscar(store::TextoLimpio(ui->MECuit).toDouble());
        }) == store::Resultado::Abandonado)
        return;
    if (existe) {
        CargarCampos();
        habilitarComandos(false, true, true);
    } else {
        LimpiarCampos(false);
        habilitarComandos(true, false, false);
    }
}

// The locality labels are looked up again by code and left blank if it is gone. The snapshot is
// taken last, so the loaded record counts as unchanged.
void frmp301::CargarCampos() {
    const DatosContribuyente d = cliente_.Datos();
    ui->TxtRazon->setText(d.razonSocial);
    store::CambiaMascara(ui->MENro, QString::number(d.nroDom));
    ui->MEPiso->setText(d.piso.trimmed());
    ui->MEDpto->setText(d.depto.trimmed());
    ui->TxtBarrio->setText(d.barrio.trimmed());
    store::CambiaMascara(ui->MECodCalle, QString::number(d.codCalle));
    ui->lblCalle->setText(d.nomCalle);
    store::CambiaMascara(ui->MELoca, QString::number(d.codLoc));
    std::optional<Localidad> loc;
    store::ConReintentos({windowTitle(), QStringLiteral("Buscar")},
                         [&] { loc = BuscarLocalidad(store::BaseDatos(), d.codLoc); });
    ui->LblLoca->setText(loc ? loc->nombre : QString());
    ui->lblPostal->setText(loc ? loc->postal : QString());
    ui->LblProvincia->setText(loc ? loc->provincia : QString());
    cargado_ = instantanea();
}

// Buscar passes false to keep the typed CUIT for a new entry; true also empties the CUIT and
// releases cliente_, as after add or delete.
void frmp301::LimpiarCampos(bool tambienCuit) {
    if (tambienCuit) {
        store::CambiaMascara(ui->MECuit, QString());
        cliente_.Liberar();
    }
    for (QLineEdit* e : {ui->MECodCalle, ui->MENro, ui->MELoca})
        store::CambiaMascara(e, QString());
    for (QLineEdit* e : {ui->TxtRazon, ui->lblCalle, ui->MEPiso, ui->MEDpto, ui->TxtBarrio})
        e->clear();
    for (QLabel* l : {ui->LblLoca, ui->lblPostal, ui->LblProvincia})
        l->clear();
    cargado_ = instantanea();
}

// With no current row, std::max picks row 0. The row's CUIT is searched again because the grid may
// be stale; if it is gone, only the grid is reloaded. Focus returns to the CUIT with
// OtherFocusReason, so eventFilter keeps the commands enabled.
void frmp301::ElegirDeGrilla() {
    if (ui->DBGrid1->rowCount() == 0) {
        store::MsgBox(QStringLiteral("No Existen Contribuyentes"));
        return;
    }
    const int fila = std::max(0, ui->DBGrid1->currentRow());
    const double cuit = ui->DBGrid1->item(fila, 0)->data(kRolCuit).toDouble();
    bool existe = false;
    store::ConReintentos({windowTitle(), QStringLiteral("Buscar")},
                         [&] { existe = cliente_.Buscar(cuit); });
    if (!existe) {
        // Deleted by another user meanwhile.
        LlenarGrilla();
        return;
    }
    store::CambiaMascara(ui->MECuit, CuitComoTexto(cuit));
    habilitarDomicilio(true);
    CargarCampos();
    habilitarComandos(false, true, true);
    ui->MECuit->setFocus(Qt::OtherFocusReason);
}

// Codes and number are read as integers from the cleaned mask text, so an empty field gives 0.
DatosContribuyente frmp301::datosDeCampos() const {
    DatosContribuyente d;
    d.razonSocial = ui->TxtRazon->text();
    d.codCalle = store::TextoLimpio(ui->MECodCalle).toLongLong();
    d.nomCalle = ui->lblCalle->text();
    d.nroDom = store::TextoLimpio(ui->MENro).toLongLong();
    d.piso = ui->MEPiso->text();
    d.depto = ui->MEDpto->text();
    d.barrio = ui->TxtBarrio->text();
    d.codLoc = store::TextoLimpio(ui->MELoca).toLongLong();
    return d;
}

// The first failing rule shows its message and focuses that field. Street code 0 passes because
// the name is typed, but the name itself is required; the locality code must be above 0.
bool frmp301::ValidarTodo() {
    auto falla = [](const QString& texto, QWidget* campo) {
        store::MsgBox(texto);
        campo->setFocus(Qt::OtherFocusReason);
        return false;
    };
    if (ui->TxtRazon->text().trimmed().isEmpty())
        return falla(QStringLiteral("Ingrese Nombre o Razón Social"), ui->TxtRazon);
    if (store::TextoLimpio(ui->MECodCalle).toLongLong() < 0)
        return falla(QStringLiteral("Ingrese Código de Calle"), ui->MECodCalle);
    if (ui->lblCalle->text().trimmed().isEmpty())
        return falla(QStringLiteral("Ingrese nombre de Calle"), ui->lblCalle);
    if (store::TextoLimpio(ui->MELoca).toLongLong() <= 0)
        return falla(QStringLiteral("Ingrese Código de Localidad"), ui->MELoca);
    return true;
}

// Acts only for a searched CUIT that is not on file, and only when the save reports Hecho. It then
// clears every field including the CUIT, which also resets the snapshot, and refreshes the grid.
void frmp301::Agregar() {
    if (!cliente_.cargado() || cliente_.existe() || !ValidarTodo()) return;
    const DatosContribuyente d = datosDeCampos();
    if (store::ConReintentos({windowTitle(), QStringLiteral("AddNewPer")},
                             [&] { cliente_.AddNewPer(d); }) != store::Resultado::Hecho)
        return;
    store::MsgBox(QStringLiteral("Alta Realizada"));
    LimpiarCampos(true);
    habilitarComandos(false, false, false);
    LlenarGrilla();
    ui->CmdSalir->setFocus(Qt::OtherFocusReason);
}

// After saving, the fields stay for further editing, and the snapshot is retaken so closing does
// not ask about what was just saved.
void frmp301::Modificar() {
    if (!cliente_.existe() || !ValidarTodo()) return;
    const DatosContribuyente d = datosDeCampos();
    if (store::ConReintentos({windowTitle(), QStringLiteral("AddNewPer")},
                             [&] { cliente_.AddNewPer(d); }) != store::Resultado::Hecho)
        return;
    cargado_ = instantanea();
    LlenarGrilla();
    store::MsgBox(QStringLiteral("Modificación Realizada"));
    ui->CmdSalir->setFocus(Qt::OtherFocusReason);
}

// Asks with the shown name first. Any result but Abandonado goes on to refresh the grid, clear
// every field and disable the commands.
void frmp301::Eliminar() {
    if (!cliente_.cargado()) return;
    const QString nombre = ui->TxtRazon->text();
    if (store::Mostrar(PreguntaEliminar(nombre)) != store::Si) return;
    if (store::ConReintentos({windowTitle(), QStringLiteral("Eliminar")},
                             [&] { cliente_.Eliminar(); }) == store::Resultado::Abandonado)
        return;
    LlenarGrilla();
    LimpiarCampos(true);
    habilitarComandos(false, false, false);
    ui->CmdSalir->setFocus(Qt::OtherFocusReason);
}

} // namespace registry
