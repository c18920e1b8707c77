/*
 * The export window: it hands its form's widgets to the shared base and adds what the export
 * differs in: a CUIT check when the field is left, a year length check, a dependency check before
 * generating, and an Exportacion generator built with the installation's rounding mode.
 */
#include "exchange/ui/frmP160.h"

#include "ui_frmP160.h"

#include "exchange/Exportacion.h"
#include "store/core/Mensajes.h"
#include "store/db/Aplicacion.h"
#include "store/ui/Campos.h"
#include "store/values/Redondeo.h"
#include "store/values/Validacion.h"

namespace exchange {

namespace {
constexpr int kContextoAyuda = 63;
} // namespace

frmP160::frmP160(QWidget* parent) : frmGeneracion(parent), ui(std::make_unique<Ui::frmP160>()) {
    ui->setupUi(this);
    iniciar({ui->msknCuit, ui->mskDependencia, ui->mskAno, ui->mskMes, ui->lblcRazSoc,
             ui->cmdSeleccionar, ui->dirDestino, ui->cmdDestino, ui->fraCopiando,
             ui->prgCopiando, ui->lblCopiando, ui->cmdGenerar, ui->cmdAyuda, ui->cmdSalir},
            kContextoAyuda);
}

frmP160::~frmP160() = default;

bool frmP160::salirCuit() {
    // Only dashes are removed here, unlike the spaces and dashes that Generar removes.
    if (store::ValidaCuit(store::TextoLimpio(ui->msknCuit).remove(QLatin1Char('-')))) return true;
    store::MsgBox(QStringLiteral("C.U.I.T. inválido."), store::Icono::Critico, windowTitle());
    return false;
}

bool frmP160::salirAno() {
    const int n = int(store::TextoLimpio(ui->mskAno).size());
    // An empty year, or one of 4 or more characters, passes; "24" is refused. An empty year is
    // stopped later by Generar's digit check.
    if (n == 0 || n >= 4) return true;
    store::MsgBox(QStringLiteral("Año inválido."), store::Icono::Critico, QStringLiteral("Error"));
    return false;
}

bool frmP160::verificarDependencia() {
    // Digits only; the field is marked when it fails.
    if (store::SoloDigitos(store::TextoLimpio(ui->mskDependencia))) return true;
    store::MsgBox(QStringLiteral("Dependencia inválida."), store::Icono::Critico, windowTitle());
    store::ResaltaError(ui->mskDependencia);
    return false;
}

std::unique_ptr<Generador> frmP160::generador(const Seleccion& s) {
    // The installation's rounding mode decides the total and whether the payment order goes.
    const auto& r = store::app().Redondeo;
    // Without a rounding mode set for the installation, a default clsRound is used.
    return std::make_unique<Exportacion>(s, r ? *r : store::clsRound());
}

QString frmP160::textoSinFilas() const {
    return QStringLiteral("No hay registros para exportar.");
}

} // namespace exchange
