/*
 * Dialog that prints the listing of an agent's retentions for a declared month, either all pages
 * or a typed range. The agent and period fields and their checks come from
 * VentanaAgente::iniciarAgente. When the period changes, alCambiarPeriodo looks up the due date
 * and keeps it in vencimiento_ for printing. Imprimir packs the agent, period, due date and page
 * range into a PedidoDetalle and hands it to ImprimirListado; a failure it reports makes the named
 * field blink.
 */
#include "agent/ui/frmP350.h"

#include "ui_frmP350.h"

#include "agent/Detalle.h"
#include "settings/Calendario.h"
#include "agent/ui/ImpresionAgente.h"
#include "store/core/Mensajes.h"
#include "store/db/Aplicacion.h"
#include "store/db/Reintentos.h"
#include "store/print/Informe.h"
#include "store/ui/AyudaContexto.h"
#include "store/ui/Campos.h"

#include <QLocale>
#include <QShowEvent>

namespace agent {

namespace {
constexpr int kContextoAyuda = 13;
} // namespace

frmP350::frmP350(QWidget* parent) : VentanaAgente(parent), ui(std::make_unique<Ui::frmP350>()) {
    ui->setupUi(this);
    store::FijarContextoAyuda(this, kContextoAyuda);
    // campos_ starts null and no code of this class sets it, so the campos_ calls below depend on
    // iniciarAgente having run first, after setupUi has created the widgets.
    iniciarAgente(ui->msknCuit, ui->mskDependencia, ui->cmdSeleccionar, ui->lblcRazSoc,
                  ui->mskAno, ui->mskMes, true);
    campos_->sinVerificarAl(ui->cmdSalir);
    campos_->sinVerificarAl(ui->cmdAyuda);
    // The window opens with the page-range fields disabled and empty, as for all pages.
    Paginas(false);
    // toggled fires for the button turning off as well as the one turning on; acting only on true
    // keeps Paginas from running twice per switch.
    connect(ui->optTodas, &QRadioButton::toggled, this, [this](bool si) {
        if (si) Paginas(false);
    });
    connect(ui->optPaginas, &QRadioButton::toggled, this, [this](bool si) {
        if (si) Paginas(true);
    });
    connect(ui->cmdImprimir, &QPushButton::clicked, this, [this] { Imprimir(store::Impresora); });
    connect(ui->cmdVistaPrevia, &QPushButton::clicked, this,
            [this] { Imprimir(store::VentanaPrevia); });
    connect(ui->cmdAyuda, &QPushButton::clicked, this, [this] { store::EnviarF1(this); });
    connect(ui->cmdSalir, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint());
    ui->msknCuit->setFocus();
}

frmP350::~frmP350() = default;

void frmP350::showEvent(QShowEvent* evento) {
    VentanaAgente::showEvent(evento);
    // Only a show made by the program (not a restore by the window system) forgets the previous
    // due date, so a reopened window starts blank.
    if (evento->spontaneous()) return;
    vencimiento_ = QDate();
    ui->fudFechaVencimiento->clear();
}

void frmP350::Paginas(bool rango) {
    for (QWidget* w : {static_cast<QWidget*>(ui->lblDesde), static_cast<QWidget*>(ui->mskDesde),
                       static_cast<QWidget*>(ui->lblHasta), static_cast<QWidget*>(ui->mskHasta)})
        w->setEnabled(rango);
    // Disabled range fields are also emptied, so Imprimir's TextoLimpio reads blank desde/hasta
    // instead of a range typed earlier.
    if (!rango) {
        store::CambiaMascara(ui->mskDesde, QString());
        store::CambiaMascara(ui->mskHasta, QString());
    }
}

void frmP350::alCambiarPeriodo() {
    std::optional<QDate> v;
    // If the retried lookup gives up or finds nothing, v stays empty, vencimiento_ becomes an
    // invalid date and the field shows blank.
    store::ConReintentos({windowTitle(), QStringLiteral("CalVtoPag")}, [&] {
        v = VencimientoDetalle(cuit(), ano(), mes());
    });
    vencimiento_ = v.value_or(QDate());
    ui->fudFechaVencimiento->setText(
        vencimiento_.isValid() ? QLocale().toString(vencimiento_, QStringLiteral("dd/MMM/yyyy"))
                               : QString());
}

void frmP350::Imprimir(int destino) {
    PedidoDetalle p;
    p.cuit = cuit();
    p.ano = ano();
    p.mes = mes();
    p.dependencia = dependencia();
    p.razonSocial = razonSocial();
    p.vencimiento = vencimiento_;
    p.desde = store::TextoLimpio(ui->mskDesde);
    p.hasta = store::TextoLimpio(ui->mskHasta);
    ui->sbrMsg->showMessage(QStringLiteral("Generando Impresión..."));
    // ImprimirListado runs before the status message is cleared, so "Generando Impresión..." stays
    // up for the whole generation; the due-date field is passed to mostrarFalla as the vencimiento
    // widget to blink.
    const ResultadoDetalle r = ImprimirListado(store::BaseDatos(), p, destino, windowTitle());
    ui->sbrMsg->clearMessage();
    if (r.falla) mostrarFalla(*r.falla, ui->fudFechaVencimiento);
}

} // namespace agent
