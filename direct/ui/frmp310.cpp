/*
 * A dialog where the user types a CUIT, a dependency and a year and month, loads that taxpayer's
 * declaration for the period and previews or prints it. Checks on leaving fields are registered
 * with store::Campos: the CUIT is validated, the dependency looks up the business name, and a
 * complete period calls cargar. cargar stores the key it tried in intento_ and the result in
 * cargada_. Imprimir reloads only when clave() differs from intento_. limpiar, done and the user's
 * edits of the key fields reset both. Writes made inside a Llenado scope are seen by the
 * textEdited handlers through campos_->llenando() and do not clear anything.
 */
#include "direct/ui/frmp310.h"

#include "ui_frmp310.h"

#include "direct/Reimpresion.h"
#include "direct/ui/Impresion601.h"
#include "store/core/Mensajes.h"
#include "store/core/RelojDeArena.h"
#include "store/db/Aplicacion.h"
#include "store/db/Reintentos.h"
#include "store/values/Redondeo.h"
#include "store/values/Validacion.h"
#include "store/ui/AyudaContexto.h"
#include "store/ui/Campos.h"
#include "store/pickers/ui/frmPContribuyentes.h"

#include <QPushButton>
#include <QShowEvent>

namespace direct {

namespace {

constexpr int kContextoAyuda = 6;
// What is said of the declaration itself, loading or printing it, carries the declaration
// window's caption, as it always has.
const QString kTituloDeclaracion = QStringLiteral("Formulario SI2601");

using Llenado = store::Campos::Llenado;

} // namespace

frmp310::frmp310(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::frmp310>()) {
    ui->setupUi(this);
    // Fixed border; the close box and Escape close it.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    store::FijarContextoAyuda(this, kContextoAyuda);

    // ---- field checks
    campos_ = new store::Campos(this);
    // Returning false tells Campos the CUIT is invalid; the message box is shown first.
    campos_->verificar(ui->MECuit, [this] {
        if (store::ValidaCuit(store::TextoLimpio(ui->MECuit))) return true;
        store::MsgBox(QStringLiteral("C.U.I.T. Inválido."), store::Icono::Critico,
                      QStringLiteral("Error"));
        return false;
    });
    // salirDependencia returns true on every path, so this check never reports the dependency as
    // invalid; it only normalises the field and shows the business name.
    campos_->verificar(
        ui->mskDependencia, [this] { return salirDependencia(); }, true);
    // An empty month counts as month 0.
    campos_->periodo(ui->mskAno, ui->mskMes, [this] { cargar(); }, true);
    // Leaving for help or to close the window checks nothing.
    campos_->sinVerificarAl(ui->cmdSalir);
    campos_->sinVerificarAl(ui->cmdAyuda);
    // Ctrl+C in any field opens the picker (before the field copies); Enter on a command
    // presses it (no command is the default: Enter in a field moves on).
    campos_->atajo(Qt::Key_C, [this] { BuscarContribuyente(); });
    campos_->enterPulsaBotones();

    // ---- what a change of the key clears (only the user's typing: the picker fills them all)
    connect(ui->MECuit, &QLineEdit::textEdited, this, [this] {
        // A new CUIT also makes the dependency meaningless, so it is cleared together with the
        // period and the business name.
        if (!campos_->llenando()) limpiar(true);
    });
    connect(ui->mskDependencia, &QLineEdit::textEdited, this, [this] {
        if (!campos_->llenando()) limpiar(false);
    });

    // ---- commands
    connect(ui->cmdContribuyente, &QPushButton::clicked, this, [this] { BuscarContribuyente(); });
    // The destination number is passed unchanged to ImprimirFormulario601.
    connect(ui->cmdVistaPrevia, &QPushButton::clicked, this, [this] { Imprimir(0); });
    connect(ui->cmdImprimir, &QPushButton::clicked, this, [this] { Imprimir(1); });
    connect(ui->cmdAyuda, &QPushButton::clicked, this, [this] {
        store::EnviarF1(this);
        // After help, the focus goes back to the first field.
        ui->MECuit->setFocus(Qt::OtherFocusReason);
    });
    connect(ui->cmdSalir, &QPushButton::clicked, this, [this] { reject(); });

    // The size is fixed to the layout's size hint, to match the fixed-border window flags.
    setFixedSize(sizeHint());
    ui->MECuit->setFocus();
}

frmp310::~frmp310() = default;

void frmp310::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // Spontaneous show events come from the window system, such as a restore. Only the program's
    // own show centres the dialog over the parent's top-level window.
    if (evento->spontaneous()) return;
    store::CentraVentana(parentWidget() ? parentWidget()->window() : nullptr, this);
}

void frmp310::done(int resultado) {
    // Closing drops the declaration loaded.
    cargada_.reset();
    // Clearing intento_ as well makes a reopened dialog load again, even for the same key.
    intento_.clear();
    QDialog::done(resultado);
}

// ------------------------------------------------------------------------------ state

void frmp310::estado(const QString& texto) {
    // An empty text removes the status message instead of showing a blank one.
    if (texto.isEmpty())
        ui->stbEstado->clearMessage();
    else
        ui->stbEstado->showMessage(texto);
}

QString frmp310::clave() const {
    // The separator keeps the fields apart, so a dependency of 1 with year 12 never gives the same
    // key as a dependency of 11 with year 2.
    return QStringList{store::TextoLimpio(ui->MECuit), store::TextoLimpio(ui->mskDependencia),
                       store::TextoLimpio(ui->mskAno), store::TextoLimpio(ui->mskMes)}
        .join(QLatin1Char('|'));
}

void frmp310::limpiar(bool dependenciaTambien) {
    {
        // The fields are changed inside a Llenado scope so that these writes do not count as user
        // typing.
        Llenado c(*campos_);
        if (dependenciaTambien) store::CambiaMascara(ui->mskDependencia, QString());
        store::CambiaMascara(ui->mskAno, QString());
        store::CambiaMascara(ui->mskMes, QString());
        ui->lblRazon->clear();
    }
    // Dropping both the loaded declaration and the last key makes the next print load again.
    cargada_.reset();
    intento_.clear();
}

// ------------------------------------------------------------------------------ taxpayer

void frmp310::BuscarContribuyente() {
    // Cleared first: a cancelled pick leaves the fields empty.
    {
        Llenado c(*campos_);
        // The CUIT is blanked under Llenado, and limpiar then clears the rest, so a cancelled pick
        // leaves every field empty.
        store::CambiaMascara(ui->MECuit, QString());
    }
    limpiar(true);
    const auto elegido = store::ElegirContribuyente(this);
    if (!elegido) return;
    {
        Llenado c(*campos_);
        store::PonerContribuyente(*elegido, ui->MECuit, ui->mskDependencia);
        ui->lblRazon->setText(elegido->RazonSocial);
    }
    // The picker has filled both the CUIT and the dependency, so the focus skips ahead to the
    // year.
    ui->mskAno->setFocus(Qt::OtherFocusReason);
}

bool frmp310::salirDependencia() {
    // A dependency that is not all digits (for example empty) is replaced by "0" before anything
    // is read from it.
    if (!store::SoloDigitos(store::TextoLimpio(ui->mskDependencia))) {
        Llenado c(*campos_);
        store::CambiaMascara(ui->mskDependencia, QStringLiteral("0"));
    }
    const QString cuit = store::TextoLimpio(ui->MECuit);
    // The lookup runs only on an all-digit CUIT; any other CUIT has already met its own check.
    if (!store::SoloDigitos(cuit)) return true;
    std::optional<QString> nombre;
    const int dependencia = store::TextoLimpio(ui->mskDependencia).toInt();
    // If ConReintentos does not end in Hecho, the label is left as it was and the field still
    // passes.
    if (store::ConReintentos({windowTitle(), QStringLiteral("LeerContribuyente")}, [&] {
            nombre = RazonSocialDe(store::BaseDatos(), cuit.toDouble(), dependencia);
        }) != store::Resultado::Hecho)
        return true;
    // With no such taxpayer the name is cleared and the CUIT is highlighted and selected for
    // retyping.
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
    const QString cuit = store::TextoLimpio(ui->MECuit);
    const int dependencia = store::TextoLimpio(ui->mskDependencia).toInt();
    const QString ano = store::TextoLimpio(ui->mskAno);
    const QString mes = store::TextoLimpio(ui->mskMes);
    // The key is recorded before anything can fail, so an incomplete or failed load also counts as
    // tried and is not repeated by Imprimir.
    intento_ = clave();
    cargada_.reset();
    estado(QStringLiteral("Cargando datos..."));
    // A load runs only with a four-character year and a nonzero PeriodoAAAAMM; otherwise cargada_
    // stays empty and the status is simply cleared.
    if (ano.size() == 4 && store::PeriodoAAAAMM(ano, mes) != 0) {
        CargaDeclaracion carga;
        try {
            store::RelojDeArena reloj;
            carga = CargarDeclaracion(store::BaseDatos(), cuit.toDouble(), dependencia,
                                      ano.toInt(), mes.toInt(), store::RedondeoActual());
        } catch (const store::DbError& e) {
            estado(QString());
            store::MsgBox(
                QStringLiteral("Error: %1\n%2\nCargarForma").arg(e.number()).arg(e.description()),
                store::Icono::Critico, kTituloDeclaracion);
            return;
        }
        switch (carga.fallo) {
        // This returns before the final estado call, so the status is cleared here by hand.
        case CargaDeclaracion::Fallo::SinContribuyente:
            // Not an own taxpayer: the declaration is only of those.
            estado(QString());
            store::MsgBox(QStringLiteral("Contribuyente no encontrado."),
                          store::Icono::Informacion, QStringLiteral("Atención"));
            store::ResaltaError(ui->MECuit);
            return;
        // With no rubros a message is shown but nothing is kept, so printing stops at the cargada_
        // check.
        case CargaDeclaracion::Fallo::SinRubros:
            store::MsgBox(kSinRubros, store::Icono::Informacion, kTituloDeclaracion);
            break;
        case CargaDeclaracion::Fallo::Ninguno:
            // Only this case fills cargada_.
            cargada_ = std::move(carga.datos);
            break;
        }
    }
    estado(QString());
}

// ------------------------------------------------------------------------------ printing

void frmp310::Imprimir(int destino) {
    const QString ano = store::TextoLimpio(ui->mskAno);
    const QString mes = store::TextoLimpio(ui->mskMes);
    // A year or month that is not all digits stops printing without a message.
    if (!store::SoloDigitos(ano) || !store::SoloDigitos(mes)) return;
    // A period typed and printed with an access key has not been checked or loaded yet.
    const std::pair<QLineEdit*, std::optional<store::CajaMensaje>> revisiones[] = {
        {ui->mskAno, store::RevisaAno(ano)}, {ui->mskMes, store::RevisaMes(mes)}};
    // The year is checked before the month, and only the first warning found is shown and its
    // field highlighted.
    for (const auto& [campo, aviso] : revisiones) {
        if (!aviso) continue;
        store::Mostrar(*aviso);
        store::ResaltaError(campo);
        return;
    }
    // A key whose load failed has shown why; it is not tried again until it changes.
    if (clave() != intento_) cargar();
    // When the load failed or found nothing, its own message has already been shown.
    if (!cargada_) return;

    const double cuit = store::TextoLimpio(ui->MECuit).toDouble();
    const int dependencia = store::TextoLimpio(ui->mskDependencia).toInt();
    bool grabada = false;
    // The declaration must also exist as saved for the period. A failed read under ConReintentos
    // cancels the print.
    if (store::ConReintentos({windowTitle(), QStringLiteral("Imprimir")}, [&] {
            grabada = HayDeclaracionGrabada(store::BaseDatos(), cuit, dependencia, ano.toInt(),
                                            mes.toInt());
        }) != store::Resultado::Hecho)
        return;
    if (!grabada) {
        // The month is zero-padded to two digits, so month 5 shows as 05 before the year.
        store::MsgBox(QStringLiteral("No hay una declaración grabada del período %1/%2.")
                          .arg(mes.toInt(), 2, 10, QLatin1Char('0'))
                          .arg(ano),
                      store::Icono::Informacion, QStringLiteral("Atención"));
        ui->mskMes->setFocus(Qt::OtherFocusReason);
        return;
    }
    estado(destino == 0 ? QStringLiteral("Generando vista previa...")
                        : QStringLiteral("Generando impresion..."));
    // The form printed is the one held in cargada_, loaded by the same rules as the declaration
    // window.
    ImprimirFormulario601(cargada_->declaracion.formulario, destino, kTituloDeclaracion);
    estado(QString());
}

} // namespace direct
