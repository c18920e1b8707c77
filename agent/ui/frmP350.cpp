#include "agent/ui/frmP350.h"

#include "ui_frmP350.h"

#include "agent/Detalle.h"
#include "settings/Calendario.h"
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
    iniciarAgente(ui->msknCuit, ui->mskDependencia, ui->cmdSeleccionar, ui->lblcRazSoc,
                  ui->mskAno, ui->mskMes, true);
    campos_->sinVerificarAl(ui->cmdSalir);
    campos_->sinVerificarAl(ui->cmdAyuda);
    Paginas(false);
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
    if (evento->spontaneous()) return;
    vencimiento_ = QDate();
    ui->fudFechaVencimiento->clear();
}

void frmP350::Paginas(bool rango) {
    for (QWidget* w : {static_cast<QWidget*>(ui->lblDesde), static_cast<QWidget*>(ui->mskDesde),
                       static_cast<QWidget*>(ui->lblHasta), static_cast<QWidget*>(ui->mskHasta)})
        w->setEnabled(rango);
    if (!rango) {
        store::CambiaMascara(ui->mskDesde, QString());
        store::CambiaMascara(ui->mskHasta, QString());
    }
}

void frmP350::alCambiarPeriodo() {
    std::optional<QDate> v;
    store::ConReintentos({windowTitle(), QStringLiteral("CalVtoPag")}, [&] {
        v = VencimientoAgente(cuit(), ano(), mes(), settings::cal::CptoDetalleRetenciones);
    });
    vencimiento_ = v.value_or(QDate());
    ui->fudFechaVencimiento->setText(
        vencimiento_.isValid() ? QLocale().toString(vencimiento_, QStringLiteral("dd/MMM/yyyy"))
                               : QString());
}

void frmP350::Imprimir(int destino) {
    std::optional<FallaCampo> falla;
    if (store::ConReintentos({windowTitle(), QStringLiteral("ValidaDetalle")}, [&] {
            falla = ValidaDetalle(store::BaseDatos(), cuit(), ano(), mes(), vencimiento_);
        }) != store::Resultado::Hecho)
        return;
    if (falla) {
        mostrarFalla(*falla, ui->fudFechaVencimiento);
        return;
    }
    DatosDetalle d;
    d.cuit = cuit().toDouble();
    d.dependencia = dependencia();
    d.ano = ano().toInt();
    d.mes = mes().toInt();
    d.razonSocial = razonSocial();
    d.vencimiento = vencimiento_;
    d.paginaInicial = PaginaInicial(store::TextoLimpio(ui->mskDesde));
    d.paginaFinal = PaginaFinal(store::TextoLimpio(ui->mskHasta));
    if (d.paginaFinal < d.paginaInicial) {
        store::MsgBox(kTextoIntervalo, store::Icono::Critico, QStringLiteral("Error"));
        return;
    }
    int filas = 0;
    if (store::ConReintentos({windowTitle(), QStringLiteral("ImprimirDetalle")}, [&] {
            filas = RetencionesDelDetalle(store::BaseDatos(), d);
        }) != store::Resultado::Hecho)
        return;
    if (filas == 0)
        store::MsgBox(TextoSinRetenciones(d.razonSocial, mes(), ano()), store::Icono::Informacion,
                      windowTitle());

    ui->sbrMsg->showMessage(QStringLiteral("Generando Impresión..."));
    const ResultadoDetalle r = ImprimirDetalle(store::BaseDatos(), d, destino, windowTitle(), Ocupado);
    ui->sbrMsg->clearMessage();
    if (r.estado == ResultadoDetalle::IntervaloInvalido)
        store::MsgBox(kTextoIntervalo, store::Icono::Critico, QStringLiteral("Error"));
    else if (r.estado == ResultadoDetalle::ErrorImpresion)
        store::Mostrar(store::AvisoImpresion(r.informe, windowTitle(),
                                     QStringLiteral("Error de impresión en «Detalle de Retenciones».")));
}

} // namespace agent
