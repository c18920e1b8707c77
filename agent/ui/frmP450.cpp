/*
 * Closes an agent's month: Aceptar checks the CUIT, year, month and the retentions checkbox, asks
 * for confirmation with No as the default, checks the agent and period once more, then deletes
 * through CerrarPeriodo under the hourglass and reports any error and the count deleted.
 */
#include "agent/ui/frmP450.h"

#include "ui_frmP450.h"

#include "agent/Cierre.h"
#include "store/core/Mensajes.h"
#include "store/db/Aplicacion.h"
#include "store/ui/AyudaContexto.h"
#include "store/ui/Campos.h"

namespace agent {

namespace {
constexpr int kContextoAyuda = 11;
} // namespace

frmP450::frmP450(QWidget* parent) : VentanaAgente(parent), ui(std::make_unique<Ui::frmP450>()) {
    ui->setupUi(this);
    store::FijarContextoAyuda(this, kContextoAyuda);
    iniciarAgente(ui->msknCuit, ui->mskDependencia, ui->cmdSeleccionar, ui->lblcRazSoc,
                  ui->mskAno, ui->mskMes, true);
    campos_->sinVerificarAl(ui->cmdSalir);
    campos_->sinVerificarAl(ui->cmdAyuda);
    connect(ui->cmdAceptar, &QPushButton::clicked, this, &frmP450::Aceptar);
    connect(ui->cmdAyuda, &QPushButton::clicked, this, [this] { store::EnviarF1(this); });
    connect(ui->cmdSalir, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint());
    ui->msknCuit->setFocus();
}

frmP450::~frmP450() = default;

void frmP450::Aceptar() {
    if (auto f = ValidaCierre(cuit(), ano(), mes(), ui->chkRetenciones->isChecked())) {
        // The failed check's field blinks; fraTipo is offered as the other widget mostrarFalla can
        // point at.
        mostrarFalla(*f, nullptr, ui->fraTipo);
        return;
    }
    if (store::MsgBox(TextoConfirmacionCierre(mes(), ano()), store::Icono::Pregunta,
                      QStringLiteral("Confirmación"), store::Botones::SiNo,
                      store::No) != store::Si)
        return;
    // CerrarPeriodo checks once more, silently.
    if (ValidaAgentePeriodo(cuit(), ano(), mes())) return;
    // The hourglass is lifted right after CerrarPeriodo returns, before any message box waits for
    // the user.
    Ocupado(true);
    const ResultadoCierre r =
        CerrarPeriodo(store::BaseDatos(), cuit().toDouble(), dependencia(), ano().toInt(),
                      mes().toInt());
    Ocupado(false);
    // An error message does not end the method: the summary with r.borradas is shown after it in
    // both cases.
    if (r.error != 0)
        store::MsgBox(TextoErrorCierre(r.error, r.descripcion), store::Icono::Advertencia,
                      windowTitle());
    store::MsgBox(TextoResumenCierre(r.borradas), store::Icono::Informacion, windowTitle());
}

} // namespace agent
