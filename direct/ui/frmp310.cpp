#include "direct/ui/frmp310.h"

#include "ui_frmp310.h"

#include "direct/Reimpresion.h"
#include "direct/ui/frmp210.h"
#include "store/db/Aplicacion.h"
#include "store/core/Mensajes.h"
#include "store/db/Reintentos.h"
#include "store/values/Validacion.h"
#include "store/ui/AyudaContexto.h"
#include "store/ui/Campos.h"
#include "store/pickers/ui/frmPContribuyentes.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>

namespace direct {

namespace {

constexpr int kContextoAyuda = 6;

using Cargando = store::MarcaTemporal;

} // namespace

frmp310::frmp310(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::frmp310>()) {
    ui->setupUi(this);
    // Fixed border; the close box and Escape close it.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    store::FijarContextoAyuda(this, kContextoAyuda);

    // ---- field checks
    campos_ = new store::Campos(this);
    campos_->verificar(ui->MECuit, [this] {
        if (store::ValidaCuit(store::TextoLimpio(ui->MECuit))) return true;
        store::MsgBox(QStringLiteral("C.U.I.T. Inválido."), store::Icono::Critico,
                      QStringLiteral("Error"));
        return false;
    });
    campos_->verificar(
        ui->mskDependencia, [this] { return salirDependencia(); }, true);
    campos_->verificar(ui->mskAno, [this] {
        if (store::TextoLimpio(ui->mskAno).size() < 4) {
            store::MsgBox(QStringLiteral("Año inválido."), store::Icono::Critico,
                          QStringLiteral("Error"));
            return false;
        }
        cargar();
        return true;
    });
    // An empty month counts as month 0.
    campos_->verificar(
        ui->mskMes,
        [this] {
            const int mes = store::TextoLimpio(ui->mskMes).toInt();
            if (mes < 1 || mes > 12) {
                store::MsgBox(QStringLiteral("Mes inválido."), store::Icono::Critico,
                              QStringLiteral("Error"));
                return false;
            }
            cargar();
            return true;
        },
        true);
    // Leaving for help or to close the window checks nothing.
    campos_->sinVerificarAl(ui->cmdSalir);
    campos_->sinVerificarAl(ui->cmdAyuda);

    // ---- what a change of the key clears (only the user's typing: the picker fills them all)
    connect(ui->MECuit, &QLineEdit::textEdited, this, [this] {
        if (!cargando_) limpiar(true);
    });
    connect(ui->mskDependencia, &QLineEdit::textEdited, this, [this] {
        if (!cargando_) limpiar(false);
    });
    // Ctrl+C in any field opens the picker (before the field copies); Enter on a command
    // presses it (no command is the default: Enter in a field moves on).
    for (QLineEdit* f : findChildren<QLineEdit*>())
        f->installEventFilter(this);
    for (QPushButton* b : findChildren<QPushButton*>())
        b->installEventFilter(this);

    // ---- commands
    connect(ui->cmdContribuyente, &QPushButton::clicked, this, [this] { BuscarContribuyente(); });
    connect(ui->cmdVistaPrevia, &QPushButton::clicked, this, [this] { Imprimir(0); });
    connect(ui->cmdImprimir, &QPushButton::clicked, this, [this] { Imprimir(1); });
    connect(ui->cmdAyuda, &QPushButton::clicked, this, [this] {
        store::EnviarF1(this);
        ui->MECuit->setFocus(Qt::OtherFocusReason);
    });
    connect(ui->cmdSalir, &QPushButton::clicked, this, [this] { reject(); });

    setFixedSize(sizeHint());
    ui->MECuit->setFocus();

    // The declaration window that loads and prints, never shown; created last so that the
    // field controller above leaves its fields alone.
    declaracion_ = std::make_unique<frmp210>();
}

frmp310::~frmp310() = default;

void frmp310::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    if (evento->spontaneous()) return;
    if (!declaracion_) declaracion_ = std::make_unique<frmp210>(); // shown again after closing
    store::CentraVentana(parentWidget() ? parentWidget()->window() : nullptr, this);
}

void frmp310::done(int resultado) {
    // Closing drops whatever the hidden window holds.
    declaracion_.reset();
    intento_.clear();
    cargada_ = false;
    QDialog::done(resultado);
}

bool frmp310::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(evento);
        if (auto* boton = qobject_cast<QPushButton*>(objeto)) {
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
                !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
                boton->click();
                return true;
            }
        }
        if (k->key() == Qt::Key_C && (k->modifiers() & Qt::ControlModifier)) {
            BuscarContribuyente();
            return true;
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

// ------------------------------------------------------------------------------ state

void frmp310::estado(const QString& texto) {
    if (texto.isEmpty())
        ui->stbEstado->clearMessage();
    else
        ui->stbEstado->showMessage(texto);
}

QString frmp310::clave() const {
    return QStringList{store::TextoLimpio(ui->MECuit), store::TextoLimpio(ui->mskDependencia),
                       store::TextoLimpio(ui->mskAno), store::TextoLimpio(ui->mskMes)}
        .join(QLatin1Char('|'));
}

void frmp310::limpiar(bool dependenciaTambien) {
    {
        Cargando c(cargando_);
        if (dependenciaTambien) store::CambiaMascara(ui->mskDependencia, QString());
        store::CambiaMascara(ui->mskAno, QString());
        store::CambiaMascara(ui->mskMes, QString());
        ui->lblRazon->clear();
    }
    if (declaracion_) declaracion_->LimpiarForma();
    intento_.clear();
    cargada_ = false;
}

// ------------------------------------------------------------------------------ taxpayer

void frmp310::BuscarContribuyente() {
    // Cleared first: a cancelled pick leaves the fields empty.
    {
        Cargando c(cargando_);
        store::CambiaMascara(ui->MECuit, QString());
    }
    limpiar(true);
    const auto elegido = store::ElegirContribuyente(this);
    if (!elegido) return;
    {
        Cargando c(cargando_);
        store::PonerContribuyente(*elegido, ui->MECuit, ui->mskDependencia);
        ui->lblRazon->setText(elegido->RazonSocial);
    }
    ui->mskAno->setFocus(Qt::OtherFocusReason);
}

bool frmp310::salirDependencia() {
    if (!store::SoloDigitos(store::TextoLimpio(ui->mskDependencia))) {
        Cargando c(cargando_);
        store::CambiaMascara(ui->mskDependencia, QStringLiteral("0"));
    }
    const QString cuit = store::TextoLimpio(ui->MECuit);
    if (!store::SoloDigitos(cuit)) return true;
    std::optional<QString> nombre;
    const int dependencia = store::TextoLimpio(ui->mskDependencia).toInt();
    if (store::ConReintentos({windowTitle(), QStringLiteral("LeerContribuyente")}, [&] {
            nombre = RazonSocialDe(store::BaseDatos(), cuit.toDouble(), dependencia);
        }) != store::Resultado::Hecho)
        return true;
    if (!nombre) {
        ui->lblRazon->clear();
        store::MsgBox(QStringLiteral("Contribuyente no encontrado."), store::Icono::Informacion,
                      QStringLiteral("Atención"));
        store::ResaltaError(ui->MECuit);
        store::SeleccionaTodo(ui->MECuit);
        return true; // the dependency itself is fine: the CUIT is the one to look at
    }
    ui->lblRazon->setText(*nombre);
    return true;
}

// ------------------------------------------------------------------------------ loading

void frmp310::cargar() {
    if (!declaracion_) return;
    const QString cuit = store::TextoLimpio(ui->MECuit);
    const int dependencia = store::TextoLimpio(ui->mskDependencia).toInt();
    const QString ano = store::TextoLimpio(ui->mskAno);
    const QString mes = store::TextoLimpio(ui->mskMes);
    intento_ = clave();
    cargada_ = false;
    estado(QStringLiteral("Cargando datos..."));
    const bool existe = declaracion_->FijarClave(cuit, dependencia, ano, mes);
    if (ano.size() == 4 && store::PeriodoAAAAMM(ano, mes) != 0) {
        if (!existe) {
            // Not an own taxpayer: the declaration window knows no other.
            estado(QString());
            store::MsgBox(QStringLiteral("Contribuyente no encontrado."), store::Icono::Informacion,
                          QStringLiteral("Atención"));
            store::ResaltaError(ui->MECuit);
            return;
        }
        cargada_ = declaracion_->CargarForma();
    }
    estado(QString());
}

// ------------------------------------------------------------------------------ printing

void frmp310::Imprimir(int destino) {
    const QString ano = store::TextoLimpio(ui->mskAno);
    const QString mes = store::TextoLimpio(ui->mskMes);
    if (!store::SoloDigitos(ano) || !store::SoloDigitos(mes) || !declaracion_) return;
    // A period typed and printed with an access key has not been checked or loaded yet.
    if (ano.size() < 4) {
        store::MsgBox(QStringLiteral("Año inválido."), store::Icono::Critico,
                      QStringLiteral("Error"));
        store::ResaltaError(ui->mskAno);
        return;
    }
    if (mes.toInt() < 1 || mes.toInt() > 12) {
        store::MsgBox(QStringLiteral("Mes inválido."), store::Icono::Critico,
                      QStringLiteral("Error"));
        store::ResaltaError(ui->mskMes);
        return;
    }
    // A key whose load failed has shown why; it is not tried again until it changes.
    if (clave() != intento_) cargar();
    if (!cargada_) return;

    const double cuit = store::TextoLimpio(ui->MECuit).toDouble();
    const int dependencia = store::TextoLimpio(ui->mskDependencia).toInt();
    bool grabada = false;
    if (store::ConReintentos({windowTitle(), QStringLiteral("Imprimir")}, [&] {
            grabada = HayDeclaracionGrabada(store::BaseDatos(), cuit, dependencia, ano.toInt(),
                                            mes.toInt());
        }) != store::Resultado::Hecho)
        return;
    if (!grabada) {
        store::MsgBox(QStringLiteral("No hay una declaración grabada del período %1/%2.")
                          .arg(mes.toInt(), 2, 10, QLatin1Char('0'))
                          .arg(ano),
                      store::Icono::Informacion, QStringLiteral("Atención"));
        ui->mskMes->setFocus(Qt::OtherFocusReason);
        return;
    }
    estado(destino == 0 ? QStringLiteral("Generando vista previa...")
                        : QStringLiteral("Generando impresion..."));
    declaracion_->Imprimir(destino);
    estado(QString());
}

} // namespace direct
