/*
 * Parameters dialog. The constructor reads the preferences row through FilaPreferencias and fills
 * the fields. Actualizar confirms, reads the fields into a copy of cargadas_, saves through
 * ActualizarPreferencias, and only then makes the saved values and texts the new baseline. Crear
 * returns nullptr instead of a window when the row is missing. mostradoRec_ and mostradoGtoAdm_
 * keep the texts shown, so a field left untouched keeps its stored precision.
 */
#include "settings/ui/frmp130.h"

#include "ui_frmp130.h"

#include "store/db/Aplicacion.h"
#include "store/core/Mensajes.h"
#include "store/values/Redondeo.h"
#include "store/db/Reintentos.h"
#include "store/ui/AyudaContexto.h"
#include "store/ui/Campos.h"

namespace settings {

namespace {

constexpr int kContextoAyuda = 3;
// 4500 × 3105 twips at 15 twips a pixel: the least it is, more where the fonts need it.
constexpr int kAncho = 300;
constexpr int kAlto = 207;

} // namespace

frmp130::frmp130(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::frmp130>()) {
    ui->setupUi(this);
    // Fixed border, no control box: it closes through its buttons or Escape.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    store::FijarContextoAyuda(this, kContextoAyuda);

    // Modules the program does not offer keep the value they have.
    ui->chkPCTA->hide();
    ui->chkSellos->hide();
    for (const auto& [valor, texto] : FormasDeRedondeo())
        ui->cboRedondeo->addItem(texto, valor);
    ui->tabParametros->setCurrentWidget(ui->fraGenerales);

    auto* campos = new store::Campos(this);
    campos->enterPulsaBotones();
    campos->importe(ui->TxtRec);
    campos->importe(ui->TxtGtoAdm);

    connect(ui->CmdAct, &QPushButton::clicked, this, &frmp130::Actualizar);
    connect(ui->cmdCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->cmdSalir, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->cmdAyuda, &QPushButton::clicked, this, [this] { store::EnviarF1(this); });

    const QSize tam = sizeHint().expandedTo(QSize(kAncho, kAlto));
    setFixedSize(tam);
    ui->TxtRec->setFocus();

    // The row is read after the widgets are set up, and an engine error leaves the constructor.
    // Without a row, cargada_ stays false and the fields stay empty.
    fila_ = std::make_unique<FilaPreferencias>(store::BaseDatos());
    if (!fila_->existe()) {
        store::MsgBox(QStringLiteral("No se encontraron preferencias"), store::Icono::Critico,
                      windowTitle());
        return;
    }
    SeteoValores();
    cargada_ = true;
}

frmp130::~frmp130() = default;

QDialog* frmp130::Crear(QWidget* parent) {
    auto ventana = std::make_unique<frmp130>(parent);
    // The unique_ptr destroys a window that did not load. A loaded window is released to the
    // caller.
    return ventana->cargada() ? ventana.release() : nullptr;
}

void frmp130::SeteoValores() {
    cargadas_ = fila_->valores();
    // These texts are what ImporteDelCampo compares against when saving.
    mostradoRec_ = store::FormatoImporte(cargadas_.nPorcRec);
    mostradoGtoAdm_ = store::FormatoImporte(cargadas_.nGastoAdm);
    ui->TxtRec->setText(mostradoRec_);
    ui->TxtGtoAdm->setText(mostradoGtoAdm_);
    ui->chkIB->setChecked(cargadas_.lBoleta2044);
    ui->chkAGEN->setChecked(cargadas_.lRetYPer);
    ui->chkPCTA->setChecked(cargadas_.lPagCta);
    ui->chkSellos->setChecked(cargadas_.lSellos);
    // A stored 1 selects "Bancos"; anything else selects "Jurisdicciones".
    ui->cboRedondeo->setCurrentIndex(ItemDeRedondeo(cargadas_.nRedondeo));
}

void frmp130::Actualizar() {
    if (store::MsgBox(QStringLiteral("Confirma la actualización."), store::Icono::Pregunta,
                      windowTitle(), store::Botones::SiNo) != store::Si)
        return;

    // Both amounts are read before anything is written: a text that is not a number stops the
    // save here.
    Preferencias p = cargadas_;
    auto leer = [this](QLineEdit* campo, const QString& mostrado, double cargado, double& destino) {
        if (const auto v = ImporteDelCampo(campo->text(), mostrado, cargado)) {
            destino = *v;
            return true;
        }
        store::MostrarErrorDesconocido({windowTitle(), QStringLiteral("Actualizar")}, kErrorTipos,
                                       DescripcionErrorTipos());
        // The general tab is brought forward so the highlighted field is visible.
        ui->tabParametros->setCurrentWidget(ui->fraGenerales);
        store::ResaltaError(campo);
        return false;
    };
    // The first field that is not a number stops the save, and the second field is then not read.
    if (!leer(ui->TxtRec, mostradoRec_, cargadas_.nPorcRec, p.nPorcRec)) return;
    if (!leer(ui->TxtGtoAdm, mostradoGtoAdm_, cargadas_.nGastoAdm, p.nGastoAdm)) return;
    p.lBoleta2044 = ui->chkIB->isChecked();
    p.lRetYPer = ui->chkAGEN->isChecked();
    p.lPagCta = ui->chkPCTA->isChecked();
    p.lSellos = ui->chkSellos->isChecked();
    // The item index + 1 is the stored value: item 0 saves 1 and item 1 saves 2.
    p.nRedondeo = ui->cboRedondeo->currentIndex() + 1;

    // When the save fails, cargadas_ and the shown texts keep their old values, so a later attempt
    // compares against the same baseline.
    if (!ActualizarPreferencias(*fila_, p, windowTitle())) return;
    cargadas_ = p;
    // The texts as saved become the new baseline, so saving again without edits keeps the values
    // just written.
    mostradoRec_ = ui->TxtRec->text();
    mostradoGtoAdm_ = ui->TxtGtoAdm->text();
    ui->cmdSalir->setFocus();
}

} // namespace settings
