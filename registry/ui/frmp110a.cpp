/*
 * Fills in, saves and prints the start-of-activities form of a taxpayer who is already registered.
 * Leaving the dependency, or choosing from the picker, runs Buscar: it confirms the taxpayer
 * exists, empties the form and loads the saved InicioActiv columns into the widgets whose names
 * end in those column names. Field checks, shortcuts and programmatic fills go through a
 * store::Campos controller and its Llenado scopes, which the change handlers test through
 * llenando(). Actualizar validates the whole form through registry::ValidarInicio, saves it with
 * GrabarInicio and only then enables printing. A snapshot of the saved values lets done ask before
 * unsaved work is discarded.
 */
#include "registry/ui/frmp110a.h"

#include "ui_frmp110a.h"

#include "registry/ImpresionInicio.h"
#include "registry/ui/Impresion651.h"
#include "registry/ui/PanelActividades.h"
#include "store/core/Mensajes.h"
#include "store/db/Aplicacion.h"
#include "store/db/Reintentos.h"
#include "store/pickers/ui/LecturaBloques.h"
#include "store/pickers/ui/frmPCalles.h"
#include "store/pickers/ui/frmPContribuyentes.h"
#include "store/pickers/ui/frmPLocalidades.h"
#include "store/ui/AyudaContexto.h"
#include "store/core/RelojDeArena.h"
#include "store/ui/Campos.h"
#include "store/values/Validacion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QListWidget>
#include <QRegularExpressionValidator>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace registry {

namespace {

constexpr int kTabDomicilio = 0;
// The activities tab is the third here, unlike in frmp110.
constexpr int kTabActividades = 2;
const QString kFormatoFecha = QStringLiteral("dd/MM/yyyy");

QDate FechaDe(const QLineEdit* campo) {
    // Empty or malformed text gives an invalid QDate, which formulario passes on as it is.
    return QDate::fromString(campo->text().trimmed(), kFormatoFecha);
}

// "31/12" gives CodificarCierre(31, 12); "31", "31/12/1" or "a/12" give nullopt.
std::optional<int> CierreDe(const QLineEdit* campo) {
    const QStringList p = campo->text().split(QLatin1Char('/'));
    if (p.size() != 2) return std::nullopt;
    bool okd = false, okm = false;
    const int d = p[0].trimmed().toInt(&okd), m = p[1].trimmed().toInt(&okm);
    if (!okd || !okm) return std::nullopt;
    return CodificarCierre(d, m);
}

// A null value gives "". A numeric value is rounded, so 123.0 gives "123" and 2.5 gives "3".
// Anything else is returned as its text.
QString EnteroComoTexto(const QVariant& v) {
    if (v.isNull()) return {};
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? QString::number(qint64(std::llround(d))) : v.toString();
}

// Shows a street or locality picker; true when a row was chosen.
template <class Selector> bool Elegido(QWidget* padre) {
    // The picker lives on the stack and is gone before the caller reads what it left behind.
    Selector picker(padre);
    return store::mensajes().ejecutar(&picker) == QDialog::Accepted;
}

bool FocoDeVuelta(const QEvent* evento) {
    const auto r = static_cast<const QFocusEvent*>(evento)->reason();
    return r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason ||
           r == Qt::MenuBarFocusReason;
}

} // namespace

// There is no record object here; every read goes straight to the application's database.
frmp110a::frmp110a(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::frmp110a>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    store::FijarContextoAyuda(this, kContextoAyuda);
    ui->tbs110a->tabBar()->setFocusPolicy(Qt::NoFocus);
    ui->pnlActividades->ordenTabulacion(nullptr, ui->chkLContab);
    // In each combo, index i stands for code i + 1; formulario adds the 1 and CargarInicioActiv
    // subtracts it.
    ui->cbonTipoDocum->addItems(TiposDocumento());
    ui->cbonForJuridica->addItems(FormasJuridicas());
    ui->cbonTipoIVA->addItems(RegimenesIva());
    QVector<ImpuestoDeLista> impuestos;
    // An abandoned read leaves the tax list empty.
    leer(QStringLiteral("Load"), [&] { impuestos = LeerImpuestos(store::BaseDatos()); });
    for (const ImpuestoDeLista& imp : impuestos) {
        auto* it = new QListWidgetItem(imp.descripcion, ui->lstImpuesto);
        // The tax code is kept in UserRole, where formulario and CargarInicioActiv read it back.
        it->setData(Qt::UserRole, imp.codigo);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    ui->lstImpuesto->setCurrentRow(0);
    // Seven digits at most; the slash before the check digit is the program's.
    for (QLineEdit* e : {ui->txtnCtaCte, ui->txtnInscripcion})
        e->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,7}(/[0-9])?")), e));
    // Alt+A is "&Ayuda" here; the row popup keeps its own keys.
    ui->cmdImprimir->setEnabled(false);
    // The employee count stays off until the employee tax is ticked.
    habilitarEmpleados(false, false);
    // The bookkeeping place is enabled only while chkLContab is checked.
    ui->txtcLugConta->setEnabled(false);
    irATab(kTabDomicilio);
    instalarCampos();
    conectar();
    // Baseline after setup, so an untouched window closes without the question.
    marcarGuardado();
    if (parent) store::CentraVentana(parent->window(), this);
}

frmp110a::~frmp110a() = default;

PanelActividades* frmp110a::actividades() const {
    return ui->pnlActividades;
}

// Looks a widget up by object name and returns null when there is none; ValidarInicio then skips
// the highlight.
QWidget* frmp110a::campo(const QString& nombre) const {
    return findChild<QWidget*>(nombre);
}

bool frmp110a::leer(const QString& operacion, const std::function<void()>& lectura) {
    return store::ConReintentos(store::Operacion{windowTitle(), operacion}, lectura) !=
           store::Resultado::Abandonado;
}

void frmp110a::instalarCampos() {
    campos_ = new store::Campos(this);
    campos_->sinVerificarAl(ui->cmdSalir);
    campos_->verificar(ui->mskCuit, [this] {
        if (store::ValidaCuit(store::TextoLimpio(ui->mskCuit))) return true;
        store::MsgBox(QStringLiteral("C.U.I.T. inválido."), store::Icono::Critico, windowTitle());
        return false;
    });
    // The lookup runs when both key fields are all digits; the CUIT itself is checked by the rule
    // above.
    campos_->verificar(ui->mskDependencia, [this] {
        if (store::SoloDigitos(store::TextoLimpio(ui->mskCuit)) &&
            store::SoloDigitos(store::TextoLimpio(ui->mskDependencia)))
            Buscar();
        return true;
    });
    for (QLineEdit* f :
         {ui->fudfInicioAct, ui->fudfContSocial, ui->fudfInscRegCom, ui->fudcCierreEjer}) {
        // An empty date passes. The year-end close is read as day/month, and the other fields as
        // dd/MM/yyyy.
        campos_->verificar(f, [this, f] {
            if (store::TextoLimpio(f).isEmpty()) return true;
            const bool ok =
                f == ui->fudcCierreEjer ? CierreDe(f).has_value() : FechaDe(f).isValid();
            if (ok) return true;
            store::MsgBox(QStringLiteral("Fecha no válida."), store::Icono::Critico, windowTitle());
            return false;
        });
    }
    campos_->verificar(
        ui->msknCodCalleR,
        [this] {
            const QString t = store::TextoLimpio(ui->msknCodCalleR);
            if (const auto aviso = RevisaCodigoCalle(t.toLongLong(), windowTitle())) {
                store::Mostrar(*aviso);
                return false;
            }
            std::optional<QString> calle;
            // Only positive codes are looked up. Anything else, or a code not found, leaves "0" in
            // the field.
            if (store::SoloDigitos(t) && t.toLongLong() > 0)
                leer(QStringLiteral("Calle"),
                     [&] { calle = BuscarCalle(store::BaseDatos(), t.toLongLong()); });
            if (calle)
                ui->txtcNomCalleR->setText(*calle);
            else
                store::CambiaMascara(ui->msknCodCalleR, QStringLiteral("0"));
            return true;
        },
        true);
    campos_->verificar(
        ui->msknCodLocR,
        [this] {
            mostrarLocalidad(store::TextoLimpio(ui->msknCodLocR).toLongLong());
            return true;
        },
        true);
    campos_->verificar(ui->msknLocaRegCom, [this] {
        mostrarLocalidadRegistro(store::TextoLimpio(ui->msknLocaRegCom).toLongLong());
        return true;
    });
    campos_->verificar(ui->txtnCtaCte, [this] {
        return verificarNumeroConBarra(ui->txtnCtaCte,
                                       QStringLiteral("Cuenta corriente incorrecta."));
    });
    campos_->verificar(ui->txtnInscripcion, [this] {
        return verificarNumeroConBarra(ui->txtnInscripcion,
                                       QStringLiteral("Número de inscripción incorrecto."));
    });
    // The partner fields are found by name, msknCuitSoc_0 up to kSocios - 1, and each gets the
    // CUIT check.
    for (int i = 0; i < kSocios; ++i) {
        auto* cuit = findChild<QLineEdit*>(QStringLiteral("msknCuitSoc_%1").arg(i));
        campos_->verificar(cuit, [cuit] {
            if (store::ValidaCuit(store::TextoLimpio(cuit))) return true;
            store::MsgBox(QStringLiteral("Cuit inválido."), store::Icono::Critico,
                          QStringLiteral("Error"));
            return false;
        });
    }
    ui->pnlActividades->instalar(campos_, ui->sbr110a, [this] { irATab(kTabActividades); });
    campos_->enterPulsaBotones();
    // Each only while its field is enabled; Ctrl+A selects all in the other text fields.
    campos_->atajo(Qt::Key_C, [this] { BuscarContribuyente(); }, ui->mskCuit);
    campos_->atajo(Qt::Key_A, [this] { SeleccionarCalle(); }, ui->msknCodCalleR,
                   {ui->txtcNomCalleR});
    campos_->atajo(Qt::Key_L, [this] { SeleccionarLocalidad(); }, ui->msknCodLocR);
    // Ctrl+R opens the locality picker for the commercial-register locality.
    campos_->atajo(Qt::Key_R, [this] { SeleccionarLocalidadRegistro(); }, ui->msknLocaRegCom);
    // After the field controller: this window's own filter sees the events first.
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

void frmp110a::conectar() {
    connect(ui->cmdSeleccionar, &QPushButton::pressed, this, &frmp110a::BuscarContribuyente);
    connect(ui->cmdSeleccionarCalle, &QPushButton::pressed, this, &frmp110a::SeleccionarCalle);
    connect(ui->cmdSeleccionarLocalidad, &QPushButton::pressed, this,
            &frmp110a::SeleccionarLocalidad);
    connect(ui->cmdSeleccionarLocaRegCom, &QPushButton::pressed, this,
            &frmp110a::SeleccionarLocalidadRegistro);
    connect(ui->cmdActualizar, &QPushButton::clicked, this, &frmp110a::Actualizar);
    connect(ui->cmdImprimir, &QPushButton::clicked, this, &frmp110a::Imprimir);
    connect(ui->cmdSalir, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->cmdAyuda, &QPushButton::clicked, this, [this] { store::EnviarF1(this); });
    connect(ui->cmdAnterior, &QPushButton::clicked, this,
            [this] { irATab(ui->tbs110a->currentIndex() - 1); });
    connect(ui->cmdSiguiente, &QPushButton::clicked, this,
            [this] { irATab(ui->tbs110a->currentIndex() + 1); });
    connect(ui->tbs110a, &QTabWidget::currentChanged, this, [this](int i) {
        ui->cmdAnterior->setEnabled(i > 0);
        ui->cmdSiguiente->setEnabled(i < ui->tbs110a->count() - 1);
    });
    // lblContribuyente is filled only after a successful Buscar, so re-keying with no taxpayer
    // loaded clears nothing. Otherwise every field but the key is emptied.
    auto cambio = [this] {
        if (campos_->llenando() || ui->lblContribuyente->text().isEmpty()) return;
        LimpiarInicio(true);
    };
    connect(ui->mskCuit, &QLineEdit::textEdited, this, cambio);
    connect(ui->mskDependencia, &QLineEdit::textEdited, this, cambio);
    connect(ui->cbonForJuridica, &QComboBox::currentIndexChanged, this,
            [this] { alCambiarForma(); });
    // itemChanged fires on programmatic check changes too; alMarcarImpuesto ignores the ones made
    // during a fill.
    connect(ui->lstImpuesto, &QListWidget::itemChanged, this, [this] { alMarcarImpuesto(); });
    connect(ui->chkLContab, &QCheckBox::toggled, this, [this](bool si) {
        ui->txtcLugConta->setEnabled(si);
        // Unchecking clears the place, except during a fill, where the loaded text must stay.
        if (!si && !campos_->llenando()) ui->txtcLugConta->clear();
    });
    connect(ui->txtcLugConta, &QLineEdit::textEdited, this, [this](const QString& t) {
        const bool hay = !t.isEmpty();
        // Typing a place ticks the box, and erasing it unticks it.
        if (ui->chkLContab->isChecked() != hay) ui->chkLContab->setChecked(hay);
        // Re-enabled because unticking the box through its toggled handler disables the field the
        // user is typing in.
        ui->txtcLugConta->setEnabled(true);
    });
}

bool frmp110a::eventFilter(QObject* objeto, QEvent* evento) {
    const QEvent::Type tipo = evento->type();
    // Only a real move into the field strips the slash for editing; the field's check puts it back
    // with ConBarra on leaving.
    if (tipo == QEvent::FocusIn && !FocoDeVuelta(evento) &&
        (objeto == ui->txtnCtaCte || objeto == ui->txtnInscripcion)) {
        auto* e = static_cast<QLineEdit*>(objeto);
        e->setText(SinBarra(e->text()));
    }
    return QDialog::eventFilter(objeto, evento);
}

void frmp110a::changeEvent(QEvent* evento) {
    QDialog::changeEvent(evento);
}

void frmp110a::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // activada_ limits the tree load to the first show, and the queued call runs after the window
    // is painted.
    if (!activada_) {
        activada_ = true;
        QMetaObject::invokeMethod(
            this, [this] { ui->pnlActividades->CargarCategorias(); }, Qt::QueuedConnection);
    }
}

void frmp110a::done(int resultado) {
    // Escape, "Salir" or the close box: typed data is not thrown away without asking.
    if (resultado == QDialog::Rejected && instantanea() != cargado_ &&
        store::MsgBox(QStringLiteral("¿Descarta los cambios sin grabar?"), store::Icono::Pregunta,
                      windowTitle(), store::Botones::SiNo, store::No) != store::Si)
        return;
    // Runs on every close, accepted or not.
    store::app().ContribuyenteActual.reset();
    QDialog::done(resultado);
}

QStringList frmp110a::instantanea() const {
    // What would be saved, as values: a 0 put into an empty field, a rate shown bare while
    // edited or the slash of an account number is no change. The taxpayer's key is not data.
    const FormularioInicio f = formulario();
    // Compares numbers as numbers: "007" gives "7", and "0" or "" give "".
    auto numero = [](const QString& t) {
        const qint64 n = t.trimmed().toLongLong();
        return n == 0 ? QString() : QString::number(n);
    };
    QStringList out;
    // Dates are compared as typed text, not as parsed values.
    for (const QLineEdit* e :
         {ui->fudfInicioAct, ui->fudfContSocial, ui->fudfInscRegCom, ui->fudcCierreEjer})
        out << store::TextoLimpio(e);
    out << QString::number(f.tipoDocum) << numero(f.documento) << numero(f.ctaCte)
        << numero(f.inscripcion) << numero(f.codCalleR) << f.nomCalleR << numero(f.nroDomR)
        << f.pisoDomR << f.deptoDomR << f.barrioDomR << f.estPostalR << f.telR << numero(f.codLocR)
        << QString::number(f.formaJuridica) << numero(f.qLocales) << numero(f.anoDura)
        << f.inscRegCom << numero(f.locaRegCom) << QString::number(f.tipoIva) << numero(f.qEmpl)
        << QString::number(f.lContab) << f.lugConta;
    // Sorted, so two equal sets of ticked taxes compare equal whatever order the set returns them
    // in.
    QList<int> impuestos = f.impuestos.values();
    std::sort(impuestos.begin(), impuestos.end());
    for (int i : impuestos)
        out << QString::number(i);
    // Separates the tax codes from the activity values, so a tax code can never be read as an
    // activity code.
    out << QStringLiteral("|");
    for (const FilaActividad& a : f.actividades)
        out << QString::number(a.codigo) << QString::number(a.alicuota, 'f', 4);
    for (const Socio& so : f.socios)
        out << so.nombre << numero(so.cuit) << so.funcion << so.domicilio;
    return out;
}

void frmp110a::marcarGuardado() {
    cargado_ = instantanea();
}

void frmp110a::irATab(int indice) {
    if (indice < 0 || indice >= ui->tbs110a->count()) return;
    ui->tbs110a->setCurrentIndex(indice);
    ui->cmdAnterior->setEnabled(indice > 0);
    ui->cmdSiguiente->setEnabled(indice < ui->tbs110a->count() - 1);
}

// ------------------------------------------------------------------------------ field rules

void frmp110a::alCambiarForma() {
    // The combo index is the code minus one, so the sole-proprietor code is index kUnipersonal -
    // 1.
    const bool unipersonal = ui->cbonForJuridica->currentIndex() + 1 == kUnipersonal;
    ui->fraContrato->setEnabled(!unipersonal);
    ui->fraRegistro->setEnabled(!unipersonal);
    // A sole proprietor has no contract, register or partners, so those fields are emptied as well
    // as disabled.
    if (unipersonal) {
        for (QLineEdit* e : {ui->fudfContSocial, ui->msknAnoDura, ui->fudcCierreEjer,
                             ui->fudfInscRegCom, ui->msknLocaRegCom})
            store::CambiaMascara(e, QString());
        ui->txtcInscRegCom->clear();
        ui->lblLocaRegCom->clear();
        for (QLineEdit* e : ui->fraSocios->findChildren<QLineEdit*>())
            store::CambiaMascara(e, QString());
    }
    ui->pnlSocios->setVisible(!unipersonal);
}

// mover takes the focus to the count only when enabling. Disabling also clears the count.
void frmp110a::habilitarEmpleados(bool si, bool mover) {
    ui->msknQEmpl->setEnabled(si);
    ui->lblnQEmpl->setEnabled(si);
    if (!si)
        store::CambiaMascara(ui->msknQEmpl, QString());
    else if (mover)
        ui->msknQEmpl->setFocus(Qt::OtherFocusReason);
}

void frmp110a::alMarcarImpuesto() {
    if (campos_->llenando()) return;
    for (int i = 0; i < ui->lstImpuesto->count(); ++i) {
        QListWidgetItem* it = ui->lstImpuesto->item(i);
        // Only the employee tax affects the count field.
        if (it->data(Qt::UserRole).toInt() != kImpuestoConEmpleados) continue;
        const bool marcado = it->checkState() == Qt::Checked;
        // Acts only on a change, so the focus jumps to the count once, when the tax is ticked.
        if (marcado != ui->msknQEmpl->isEnabled()) habilitarEmpleados(marcado, true);
    }
}

bool frmp110a::verificarNumeroConBarra(QLineEdit* campo, const QString& mensaje) {
    // The check works on the digits without the slash; an empty field passes.
    const QString d = SinBarra(campo->text());
    if (d.isEmpty()) return true;
    // More than eight digits, or a value under 10 such as "5", is refused.
    if (d.size() > 8 || d.toLongLong() < 10) {
        store::MsgBox(mensaje, store::Icono::Critico, windowTitle());
        return false;
    }
    // An accepted number is shown back with its slash by ConBarra.
    campo->setText(ConBarra(d));
    return true;
}

void frmp110a::mostrarLocalidad(qint64 codigo) {
    std::optional<Localidad> loc;
    // Codes of zero or less are not looked up, and the labels go blank.
    if (codigo > 0)
        leer(QStringLiteral("Localidad"),
             [&] { loc = BuscarLocalidad(store::BaseDatos(), codigo); });
    ui->lblcNomLocR->setText(loc ? loc->nombre : QString());
    ui->lblnCodPostR->setText(loc ? loc->postal : QString());
    ui->lblcNomProvR->setText(loc ? loc->provincia : QString());
    // Any code not found, zero included, leaves "0" in the field; CargarInicioActiv blanks that
    // "0" after loading.
    if (!loc) store::CambiaMascara(ui->msknCodLocR, QStringLiteral("0"));
}

void frmp110a::mostrarLocalidadRegistro(qint64 codigo) {
    std::optional<Localidad> loc;
    if (codigo > 0)
        leer(QStringLiteral("Localidad"),
             [&] { loc = BuscarLocalidad(store::BaseDatos(), codigo); });
    ui->lblLocaRegCom->setText(loc ? loc->nombre : QString());
    // Unlike the address locality, an empty or zero code is left as it is, and only an unknown
    // positive code becomes "0".
    if (!loc && codigo > 0) store::CambiaMascara(ui->msknLocaRegCom, QStringLiteral("0"));
}

// ---------------------------------------------------------------------------------- pickers

void frmp110a::BuscarContribuyente() {
    // Cancelled, the picker leaves the window as it was; a choice starts it afresh.
    const auto elegido = store::ElegirContribuyente(this);
    if (!elegido) return;
    // Everything is emptied, key included, before the chosen taxpayer's CUIT and dependency go in.
    LimpiarInicio(false);
    {
        store::Campos::Llenado llenado(*campos_);
        store::PonerContribuyente(*elegido, ui->mskCuit, ui->mskDependencia, false);
    }
    Buscar();
    ui->fudfInicioAct->setFocus(Qt::OtherFocusReason);
}

// A picker replaces the fields it fills, and moves the focus on, only with a row chosen:
// cancelled, everything stays as it was.
void frmp110a::SeleccionarCalle() {
    // A disabled field or a cancelled picker leaves everything as it was.
    if (!ui->msknCodCalleR->isEnabled() || !Elegido<store::frmPCalles>(this)) return;
    // The focus moves on only when LeeCalle reports that it filled the fields.
    if (store::LeeCalle(ui->msknCodCalleR, ui->txtcNomCalleR))
        ui->txtcNomCalleR->setFocus(Qt::OtherFocusReason);
}

void frmp110a::SeleccionarLocalidad() {
    if (!ui->msknCodLocR->isEnabled() || !Elegido<store::frmPLocalidades>(this)) return;
    if (store::LeeLocalidad(ui->msknCodLocR, ui->lblcNomLocR, ui->lblnCodPostR, ui->lblcNomProvR))
        ui->cmdSiguiente->setFocus(Qt::OtherFocusReason);
}

void frmp110a::SeleccionarLocalidadRegistro() {
    if (!ui->msknLocaRegCom->isEnabled() || !Elegido<store::frmPLocalidades>(this)) return;
    if (store::LeeLocalidad(ui->msknLocaRegCom, ui->lblLocaRegCom, nullptr, nullptr))
        ui->cbonTipoIVA->setFocus(Qt::OtherFocusReason);
}

// ----------------------------------------------------------------------------- lookup, load

void frmp110a::Buscar() {
    const double cuit = store::TextoLimpio(ui->mskCuit).toDouble();
    const int dependencia = store::TextoLimpio(ui->mskDependencia).toInt();
    std::optional<QString> nombre;
    // An abandoned read returns with the form unchanged.
    if (!leer(QStringLiteral("Buscar"),
              [&] { nombre = BuscarContribuyenteDirecto(store::BaseDatos(), cuit, dependencia); }))
        return;
    // An unknown taxpayer is refused and the CUIT highlighted, and nothing already on the form is
    // cleared.
    if (!nombre) {
        store::MsgBox(QStringLiteral("Contribuyente no encontrado."), store::Icono::Critico,
                      windowTitle());
        store::ResaltaError(ui->mskCuit);
        return;
    }
    // Order matters: the form is emptied first, then the saved data is loaded, then the name is
    // shown, and the baseline is taken last so the loaded data is not unsaved work.
    LimpiarInicio(true);
    CargarInicioActiv();
    ui->lblContribuyente->setText(*nombre);
    marcarGuardado();
}

void frmp110a::CargarInicioActiv() {
    const double cuit = store::TextoLimpio(ui->mskCuit).toDouble();
    const int dependencia = store::TextoLimpio(ui->mskDependencia).toInt();
    InicioGuardado g;
    // An abandoned read leaves the form empty, as Buscar's LimpiarInicio left it.
    if (!leer(QStringLiteral("CargarInicioActiv"),
              [&] { g = CargarInicio(store::BaseDatos(), cuit, dependencia); }))
        return;
    // The whole fill runs inside a Llenado scope, so the checkbox, tax-list and edit handlers skip
    // their side effects.
    store::Campos::Llenado llenado(*campos_);
    for (int i = 0; i < ui->lstImpuesto->count(); ++i) {
        QListWidgetItem* it = ui->lstImpuesto->item(i);
        // Each tax in the list is ticked exactly when its code is among the saved ones.
        it->setCheckState(g.impuestos.contains(it->data(Qt::UserRole).toInt()) ? Qt::Checked
                                                                               : Qt::Unchecked);
    }
    // Every field named after a column of InicioActiv shows that column.
    const QList<QWidget*> hijos = findChildren<QWidget*>();
    for (const auto& [columna, valor] : g.columnas) {
        for (QWidget* w : hijos) {
            const QString n = w->objectName();
            // A widget matches when its name is the column name after a three-letter prefix,
            // ignoring case. For example, column "nQEmpl" matches msknQEmpl, because 6 + 3 = 9 and
            // mid(3) is "nQEmpl".
            if (n.size() != columna.size() + 3 ||
                n.mid(3).compare(columna, Qt::CaseInsensitive) != 0)
                continue;
            if (auto* e = qobject_cast<QLineEdit*>(w)) {
                QString texto;
                if (w == ui->fudcCierreEjer) {
                    // The close is decoded to day and month, each padded to two digits; a value
                    // that does not decode leaves the field empty.
                    if (const auto dm = DecodificarCierre(valor))
                        texto = QStringLiteral("%1/%2")
                                    .arg(dm->first, 2, 10, QLatin1Char('0'))
                                    .arg(dm->second, 2, 10, QLatin1Char('0'));
                } else if (n.startsWith(QLatin1String("fud"))) {
                    // Date columns are parsed from their first ten characters as yyyy-MM-dd and
                    // shown as dd/MM/yyyy; an unparsable value leaves the field empty.
                    const QDate d = QDate::fromString(valor.toString().left(10), Qt::ISODate);
                    if (d.isValid()) texto = d.toString(kFormatoFecha);
                } else if (w == ui->txtnCtaCte || w == ui->txtnInscripcion) {
                    // Account and registration numbers are shown with their slash.
                    texto = ConBarra(EnteroComoTexto(valor));
                } else if (!e->inputMask().isEmpty()) {
                    // Masked numeric fields get the integer text, so a stored 12.0 shows as 12.
                    texto = EnteroComoTexto(valor);
                } else {
                    texto = valor.isNull() ? QString() : valor.toString();
                }
                store::CambiaMascara(e, texto);
            } else if (auto* c = qobject_cast<QComboBox*>(w)) {
                const int codigo = int(EnteroComoTexto(valor).toInt());
                // A stored code of 3 selects index 2; a code of 0, or one beyond the list, falls
                // back to index 0.
                c->setCurrentIndex(codigo >= 1 && codigo <= c->count() ? codigo - 1 : 0);
            } else if (auto* k = qobject_cast<QCheckBox*>(w)) {
                // A null column leaves the box unchecked.
                k->setChecked(!valor.isNull() && valor.toInt() != 0);
            }
        }
    }
    mostrarLocalidad(store::TextoLimpio(ui->msknCodLocR).toLongLong());
    // mostrarLocalidad puts "0" in an empty or unknown code, and a loaded "0" is blanked here.
    if (store::TextoLimpio(ui->msknCodLocR) == QLatin1String("0"))
        store::CambiaMascara(ui->msknCodLocR, QString());
    mostrarLocalidadRegistro(store::TextoLimpio(ui->msknLocaRegCom).toLongLong());
    ui->pnlActividades->Cargar(g.actividades);
    // Loads at most kSocios partners, however many are stored.
    for (int i = 0; i < kSocios && i < g.socios.size(); ++i) {
        const Socio& s = g.socios[i];
        findChild<QLineEdit*>(QStringLiteral("txtcAyNSoc_%1").arg(i))->setText(s.nombre);
        store::CambiaMascara(findChild<QLineEdit*>(QStringLiteral("msknCuitSoc_%1").arg(i)),
                             s.cuit);
        findChild<QLineEdit*>(QStringLiteral("txtcFuncSoc_%1").arg(i))->setText(s.funcion);
        findChild<QLineEdit*>(QStringLiteral("txtcDomiSoc_%1").arg(i))->setText(s.domicilio);
    }
    // The checkbox was set with handlers muted during the fill, so the place field's enabled state
    // is set here to match it.
    ui->txtcLugConta->setEnabled(ui->chkLContab->isChecked());
    // The employee tax, not the stored count, decides whether the count field is enabled.
    // Disabling it clears any count loaded above.
    habilitarEmpleados(g.impuestos.contains(kImpuestoConEmpleados), false);
    if (g.impuestos.contains(kImpuestoConEmpleados))
        for (const auto& [columna, valor] : g.columnas)
            if (columna.compare(QLatin1String("nQEmpl"), Qt::CaseInsensitive) == 0)
                store::CambiaMascara(ui->msknQEmpl, EnteroComoTexto(valor));
}

void frmp110a::LimpiarInicio(bool conservarCuit) {
    // The scope covers the whole method, so none of these resets trigger the change handlers.
    store::Campos::Llenado llenado(*campos_);
    store::app().ContribuyenteActual.reset();
    ui->lblContribuyente->clear();
    for (QLineEdit* e : findChildren<QLineEdit*>()) {
        // Buscar keeps the key fields; the picker and the cambio handler choose whether they are
        // kept too.
        if (conservarCuit && (e == ui->mskCuit || e == ui->mskDependencia)) continue;
        // Edits inside fraRubros are skipped here; the panel's Limpiar below empties them.
        if (e->parent() && e->parent()->objectName() == QLatin1String("fraRubros")) continue;
        store::CambiaMascara(e, QString());
    }
    for (QLabel* l : {ui->lblcNomLocR, ui->lblnCodPostR, ui->lblcNomProvR, ui->lblLocaRegCom})
        l->clear();
    // Every combo goes back to index 0, which stands for code 1.
    for (QComboBox* c : findChildren<QComboBox*>())
        c->setCurrentIndex(0);
    for (int i = 0; i < ui->lstImpuesto->count(); ++i)
        ui->lstImpuesto->item(i)->setCheckState(Qt::Unchecked);
    ui->chkLContab->setChecked(false);
    ui->txtcLugConta->setEnabled(false);
    habilitarEmpleados(false, false);
    ui->pnlActividades->Limpiar();
    // Printing waits for a new save.
    ui->cmdImprimir->setEnabled(false);
    QTreeWidget* arbol = ui->pnlActividades->arbol();
    // When the tree has a root, it is expanded and made current, so activity browsing starts from
    // the top.
    if (QTreeWidgetItem* raiz = arbol->topLevelItem(0)) {
        raiz->setExpanded(true);
        arbol->setCurrentItem(raiz);
    }
    // The empty form becomes the baseline.
    marcarGuardado();
}

// -------------------------------------------------------------------------------- commands

FormularioInicio frmp110a::formulario() const {
    FormularioInicio f;
    auto limpio = [](const QLineEdit* e) { return store::TextoLimpio(e); };
    f.cuit = limpio(ui->mskCuit);
    f.dependencia = limpio(ui->mskDependencia);
    f.fInicioAct = FechaDe(ui->fudfInicioAct);
    f.tipoDocum = ui->cbonTipoDocum->currentIndex() + 1;
    f.documento = limpio(ui->msknDocum);
    // The account and registration numbers are taken without their slash.
    f.ctaCte = SinBarra(ui->txtnCtaCte->text());
    f.inscripcion = SinBarra(ui->txtnInscripcion->text());
    f.codCalleR = limpio(ui->msknCodCalleR);
    f.nomCalleR = ui->txtcNomCalleR->text();
    f.nroDomR = limpio(ui->msknNroDomR);
    f.pisoDomR = ui->txtcPisoDomR->text();
    f.deptoDomR = ui->txtcDeptoDomR->text();
    f.barrioDomR = ui->txtcBarrioDomR->text();
    f.estPostalR = ui->txtcEstPostalR->text();
    f.telR = ui->txtcTelR->text();
    f.codLocR = limpio(ui->msknCodLocR);
    f.formaJuridica = ui->cbonForJuridica->currentIndex() + 1;
    f.qLocales = limpio(ui->msknQLocales);
    f.fContSocial = FechaDe(ui->fudfContSocial);
    f.anoDura = limpio(ui->msknAnoDura);
    // nullopt when the close is empty or not in day/month form.
    f.cierreEjer = CierreDe(ui->fudcCierreEjer);
    f.fInscRegCom = FechaDe(ui->fudfInscRegCom);
    f.inscRegCom = ui->txtcInscRegCom->text();
    f.locaRegCom = limpio(ui->msknLocaRegCom);
    f.tipoIva = ui->cbonTipoIVA->currentIndex() + 1;
    for (int i = 0; i < ui->lstImpuesto->count(); ++i)
        if (ui->lstImpuesto->item(i)->checkState() == Qt::Checked)
            f.impuestos.insert(ui->lstImpuesto->item(i)->data(Qt::UserRole).toInt());
    f.qEmpl = limpio(ui->msknQEmpl);
    f.actividades = ui->pnlActividades->Filas();
    f.lContab = ui->chkLContab->isChecked();
    f.lugConta = ui->txtcLugConta->text();
    // Partner widgets are looked up by name for indices 0 to kSocios - 1.
    for (int i = 0; i < kSocios; ++i) {
        Socio& s = f.socios[size_t(i)];
        s.nombre = findChild<QLineEdit*>(QStringLiteral("txtcAyNSoc_%1").arg(i))->text();
        s.cuit = limpio(findChild<QLineEdit*>(QStringLiteral("msknCuitSoc_%1").arg(i)));
        s.funcion = findChild<QLineEdit*>(QStringLiteral("txtcFuncSoc_%1").arg(i))->text();
        s.domicilio = findChild<QLineEdit*>(QStringLiteral("txtcDomiSoc_%1").arg(i))->text();
    }
    return f;
}

bool frmp110a::ValidarInicio() {
    // Shows every failure in turn, each switching to its tab and highlighting its field, and
    // returns true only when there are none.
    const std::vector<FalloInicio> fallos = registry::ValidarInicio(formulario());
    for (const FalloInicio& f : fallos) {
        if (f.pestana != PestanaInicio::Ninguna) irATab(int(f.pestana));
        store::MsgBox(f.mensaje, f.icono, f.titulo);
        if (QWidget* w = campo(f.campo)) store::ResaltaError(w);
    }
    return fallos.empty();
}

void frmp110a::Actualizar() {
    // Rates are checked first; a failure in either check saves nothing.
    if (!ui->pnlActividades->AlicuotasValidas() || !ValidarInicio()) return;
    ResultadoInicio r;
    {
        store::RelojDeArena reloj;
        r = GrabarInicio(store::BaseDatos(), windowTitle(), formulario());
    }
    // Only a saved form can be printed, and it becomes the new baseline.
    if (r == ResultadoInicio::Grabado) {
        ui->cmdImprimir->setEnabled(true);
        marcarGuardado();
    }
}

void frmp110a::Imprimir() {
    // Disabled before printing, so each save allows one print.
    ui->cmdImprimir->setEnabled(false);
    ImprimirInicio(store::TextoLimpio(ui->mskCuit).toDouble(),
                   store::TextoLimpio(ui->mskDependencia).toInt(), windowTitle());
}

} // namespace registry
