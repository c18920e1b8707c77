/*
 * The agency file window: it hands its form's widgets to the shared base, warns when the CUIT and
 * dependency match no taxpayer, refuses to generate until the month's retention declaration is
 * found issued, and writes through ArchivoAgencia.
 */
#include "exchange/ui/frmP510.h"

#include "ui_frmP510.h"

#include "exchange/ArchivoAgencia.h"
#include "store/core/Mensajes.h"
#include "store/db/Aplicacion.h"
#include "store/db/Reintentos.h"
#include "store/ui/Campos.h"

namespace exchange {

namespace {
constexpr int kContextoAyuda = 62;
} // namespace

frmP510::frmP510(QWidget* parent) : frmGeneracion(parent), ui(std::make_unique<Ui::frmP510>()) {
    ui->setupUi(this);
    iniciar({ui->msknCuit, ui->mskDependencia, ui->mskAno, ui->mskMes, ui->lblcRazSoc,
             ui->cmdSeleccionar, ui->dirDestino, ui->cmdDestino, ui->fraCopiando,
             ui->prgCopiando, ui->lblCopiando, ui->cmdGenerar, ui->cmdAyuda, ui->cmdSalir},
            kContextoAyuda);
}

frmP510::~frmP510() = default;

void frmP510::contribuyenteNoEncontrado() {
    store::MsgBox(QStringLiteral("Contribuyente no encontrado."), store::Icono::Informacion,
                  QStringLiteral("Atención"));
    // The CUIT is marked and selected so the user can type over it at once.
    store::ResaltaError(ui->msknCuit);
    store::SeleccionaTodo(ui->msknCuit);
}

bool frmP510::verificarDeclaracion(const Seleccion& s) {
    bool emitida = false;
    // Asked for the selection's period. When the user gives up the retries, Generar stops without
    // the declaration message.
    if (store::ConReintentos({windowTitle(), QStringLiteral("Generar"), store::Marcador::Texto}, [&] {
            emitida = DeclaracionEmitida(store::BaseDatos(), s.cuit, s.periodo());
        }) != store::Resultado::Hecho)
        return false;
    if (!emitida)
        store::MsgBox(QStringLiteral(" Primero debe emitir la DDJJ de Retenciones."),
                      store::Icono::Critico, windowTitle());
    return emitida;
}

std::unique_ptr<Generador> frmP510::generador(const Seleccion& s) {
    return std::make_unique<ArchivoAgencia>(s);
}

QString frmP510::textoSinFilas() const {
    return QStringLiteral("No hay registros para generar.");
}

} // namespace exchange
