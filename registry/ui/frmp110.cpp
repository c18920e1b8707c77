#include "registry/ui/frmp110.h"

#include "ui_frmp110.h"

#include "store/db/Aplicacion.h"
#include "store/core/Mensajes.h"
#include "store/core/RelojDeArena.h"
#include "store/values/Redondeo.h"
#include "store/db/Reintentos.h"
#include "store/core/Servicios.h"
#include "store/values/Validacion.h"
#include "store/ui/AyudaContexto.h"
#include "store/ui/Campos.h"
#include "store/pickers/ui/LecturaBloques.h"
#include "store/pickers/ui/frmPCalles.h"
#include "store/pickers/ui/frmPContribuyentes.h"
#include "store/pickers/ui/frmPLocalidades.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeWidget>
#include <QValidator>

#include <algorithm>
#include <utility>

namespace registry {

namespace {

constexpr int kRolClave = Qt::UserRole;
constexpr int kRolCarpeta = Qt::UserRole + 1;
constexpr int kTabDomicilio = 0;
constexpr int kTabActividades = 1;

// Business names are kept in capitals, however they are typed or pasted.
class Mayusculas : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& texto, int&) const override {
        texto = texto.toUpper();
        return Acceptable;
    }
};

using Reloj = store::RelojDeArena;
using Llenado = store::Campos::Llenado;

QIcon IconoCarpeta(const QWidget* w, bool abierta) {
    return w->style()->standardIcon(abierta ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon);
}

// Leaves: an empty box, ticked while the leaf is selected.
QIcon IconoHoja(const QWidget* w) {
    auto caja = [w](bool marcada) {
        const int lado = w->style()->pixelMetric(QStyle::PM_IndicatorWidth);
        QPixmap p(lado, lado);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        QStyleOptionButton o;
        o.rect = QRect(0, 0, lado, lado);
        o.state = QStyle::State_Enabled | (marcada ? QStyle::State_On : QStyle::State_Off);
        o.palette = w->palette();
        w->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, &painter, w);
        return p;
    };
    QIcon icono;
    icono.addPixmap(caja(false), QIcon::Normal);
    icono.addPixmap(caja(true), QIcon::Selected);
    return icono;
}

// Focus changes that are not the user moving between fields: the window coming back after a
// message box or a picker, a menu opening.
bool FocoDeVuelta(const QEvent* evento) {
    const auto r = static_cast<const QFocusEvent*>(evento)->reason();
    return r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason ||
           r == Qt::MenuBarFocusReason;
}

} // namespace

frmp110::frmp110(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmp110>()), ficha_(store::BaseDatos()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    store::FijarContextoAyuda(this, kContextoAyuda);

    for (int i = 0; i < kFilas; ++i) {
        codigo_[i] = findChild<QLineEdit*>(QStringLiteral("msknCodRubro_%1").arg(i));
        nombre_[i] = findChild<QLabel*>(QStringLiteral("lblcNomRubro_%1").arg(i));
        alicuota_[i] = findChild<QLineEdit*>(QStringLiteral("txtAlicuota_%1").arg(i));
        boton_[i] = findChild<QPushButton*>(QStringLiteral("cmdRow_%1").arg(i));
    }
    ui->scrRubros->verticalScrollBar()->setObjectName(QStringLiteral("vsbRubros"));
    ui->tbs110->tabBar()->setFocusPolicy(Qt::NoFocus);
    ui->TxtRazon->setValidator(new Mayusculas(ui->TxtRazon));
    // "&Ayuda" keeps its caption, but Alt+A belongs to "&Agregar"; help is also on F1.
    ui->CmdAyuda->setShortcut(QKeySequence());
    ui->splActividades->setStretchFactor(0, 1);
    ui->splActividades->setStretchFactor(1, 1);

    prgCategorias_ = new QProgressBar(this);
    prgCategorias_->setObjectName(QStringLiteral("prgCategorias"));
    prgCategorias_->setRange(0, 100);
    prgCategorias_->setMaximumWidth(180);
    prgCategorias_->hide();
    ui->sbr110->addPermanentWidget(prgCategorias_);

    mnuRubros_ = new QMenu(this);
    mnuRubros_->setObjectName(QStringLiteral("mnuRubros"));
    QAction* quitar = mnuRubros_->addAction(QStringLiteral("&Eliminar Actividad"));
    quitar->setObjectName(QStringLiteral("mnuEliminarActividad"));
    connect(quitar, &QAction::triggered, this, [this] {
        int fila = filaDe(focusWidget());
        if (fila < 0) fila = filaMenu_;
        if (fila >= 0) QuitarActividad(fila);
    });

    raiz_ = new QTreeWidgetItem(ui->tvwCategorias, QStringList{QStringLiteral("Categorías")});
    raiz_->setData(0, kRolCarpeta, true);
    raiz_->setIcon(0, IconoCarpeta(this, false));

    // Until a CUIT is looked up.
    habilitarDomicilio(false);
    habilitarComandos(false, false, false);
    irATab(kTabDomicilio);

    instalarCampos();
    conectar();
    if (parent) store::CentraVentana(parent->window(), this);
}

frmp110::~frmp110() = default;

void frmp110::instalarCampos() {
    campos_ = new store::Campos(this);
    campos_->sinVerificarAl(ui->CmdSalir);
    campos_->verificar(ui->MECuit, [this] {
        if (store::ValidaCuit(store::TextoLimpio(ui->MECuit))) return true;
        store::MsgBox(QStringLiteral("C.U.I.T. inválido."), store::Icono::Critico, windowTitle());
        return false;
    });
    campos_->verificar(ui->mskDependencia, [this] {
        if (store::SoloDigitos(store::TextoLimpio(ui->mskDependencia)) &&
            store::ValidaCuit(store::TextoLimpio(ui->MECuit)))
            Buscar();
        return true;
    });
    campos_->verificar(
        ui->MECodCalle,
        [this] {
            const QString t = store::TextoLimpio(ui->MECodCalle);
            std::optional<QString> calle;
            if (store::SoloDigitos(t))
                leer(QStringLiteral("Calle"),
                     [&] { calle = BuscarCalle(store::BaseDatos(), t.toLongLong()); });
            if (calle)
                ui->lblCalle->setText(*calle);
            else
                store::CambiaMascara(ui->MECodCalle, QStringLiteral("0"));
            return true;
        },
        true);
    campos_->verificar(
        ui->MELoca,
        [this] {
            const QString t = store::TextoLimpio(ui->MELoca);
            std::optional<Localidad> loc;
            if (store::SoloDigitos(t))
                leer(QStringLiteral("Localidad"),
                     [&] { loc = BuscarLocalidad(store::BaseDatos(), t.toLongLong()); });
            ui->LblLoca->setText(loc ? loc->nombre : QString());
            ui->lblPostal->setText(loc ? loc->postal : QString());
            ui->LblProvincia->setText(loc ? loc->provincia : QString());
            if (!loc) store::CambiaMascara(ui->MELoca, QStringLiteral("0"));
            return true;
        },
        true);
    for (int i = 0; i < kFilas; ++i) {
        campos_->verificar(
            codigo_[i], [this, i] { return alSalirCodigo(i); }, true);
        campos_->verificar(
            alicuota_[i], [this, i] { return verificarAlicuota(i); }, true);
        campos_->importe(alicuota_[i]);
    }
    // The picker keys win over the fields' own Ctrl+C (copy) and Ctrl+A (select all), while
    // their field is enabled.
    campos_->atajo(Qt::Key_C, [this] { BuscarContribuyente(); }, ui->MECuit);
    campos_->atajo(Qt::Key_A, [this] { SeleccionarCalle(); }, ui->MECodCalle);
    campos_->atajo(Qt::Key_L, [this] { SeleccionarLocalidad(); }, ui->MELoca);
    // After the field controller: this window's own filter sees the events first.
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

void frmp110::conectar() {
    connect(ui->cmdSeleccionar, &QPushButton::pressed, this, &frmp110::BuscarContribuyente);
    connect(ui->cmdSeleccionarCalle, &QPushButton::pressed, this, &frmp110::SeleccionarCalle);
    connect(ui->cmdSeleccionarLocalidad, &QPushButton::pressed, this,
            &frmp110::SeleccionarLocalidad);
    connect(ui->CmdAgregar, &QPushButton::clicked, this, &frmp110::Agregar);
    connect(ui->CmdModificar, &QPushButton::clicked, this, &frmp110::Modificar);
    connect(ui->CmdEliminar, &QPushButton::clicked, this, &frmp110::Eliminar);
    connect(ui->CmdSalir, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->CmdAyuda, &QPushButton::clicked, this, [this] { store::EnviarF1(this); });
    connect(ui->cmdAnterior, &QPushButton::clicked, this,
            [this] { irATab(ui->tbs110->currentIndex() - 1); });
    connect(ui->cmdSiguiente, &QPushButton::clicked, this,
            [this] { irATab(ui->tbs110->currentIndex() + 1); });
    connect(ui->tbs110, &QTabWidget::currentChanged, this, [this](int i) {
        ui->cmdAnterior->setEnabled(i > 0);
        ui->cmdSiguiente->setEnabled(i < ui->tbs110->count() - 1);
    });

    // A new CUIT or dependency typed over a taxpayer shown: its data goes.
    auto cambio = [this] {
        if (campos_->llenando() || ui->TxtRazon->text().isEmpty()) return;
        ficha_.Liberar();
        LimpiarCampos();
    };
    connect(ui->MECuit, &QLineEdit::textEdited, this, cambio);
    connect(ui->mskDependencia, &QLineEdit::textEdited, this, cambio);

    for (int i = 0; i < kFilas; ++i) {
        connect(boton_[i], &QPushButton::clicked, this, [this, i] {
            ResaltarFila(i);
            codigo_[i]->setFocus(Qt::MouseFocusReason);
        });
        connect(boton_[i], &QWidget::customContextMenuRequested, this,
                [this, i](const QPoint& p) { menuFila(i, p); });
    }

    QTreeWidget* arbol = ui->tvwCategorias;
    connect(arbol, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* it) { alClicNodo(it); });
    connect(arbol, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* it) {
        if (!campos_->llenando() && it) alClicNodo(it);
    });
    connect(arbol, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
        alClicNodo(it);
        const int fila = primeraFilaVacia();
        if (fila < 0) {
            QApplication::beep();
            return;
        }
        if (!recordado_.isEmpty()) AgregarActividad(recordado_, fila);
    });
    connect(arbol, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* it) {
        if (it->data(0, kRolCarpeta).toBool()) it->setIcon(0, IconoCarpeta(this, true));
    });
    connect(arbol, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* it) {
        if (it->data(0, kRolCarpeta).toBool()) it->setIcon(0, IconoCarpeta(this, false));
    });
}

bool frmp110::leer(const QString& operacion, const std::function<void()>& lectura) {
    return store::ConReintentos(store::Operacion{windowTitle(), operacion}, lectura) !=
           store::Resultado::Abandonado;
}

// ----------------------------------------------------------------------------------- events

bool frmp110::eventFilter(QObject* objeto, QEvent* evento) {
    const QEvent::Type tipo = evento->type();
    if (tipo == QEvent::ShortcutOverride || tipo == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(evento);
        if (tipo == QEvent::KeyPress && objeto == ui->tvwCategorias &&
            (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            // The keyboard's double click.
            if (QTreeWidgetItem* it = ui->tvwCategorias->currentItem())
                emit ui->tvwCategorias->itemDoubleClicked(it, 0);
            return true;
        }
        return false;
    }
    if (tipo == QEvent::FocusIn && !FocoDeVuelta(evento)) {
        if (objeto == ui->MECuit || objeto == ui->mskDependencia) {
            habilitarComandos(false, false, false);
        } else if (const int fila = filaDe(objeto); fila >= 0) {
            if (objeto == codigo_[fila]) {
                alEntrarCodigo(fila);
            } else if (!store::LeerImporte(alicuota_[fila]->text()) ||
                       alicuota_[fila]->text().trimmed().isEmpty()) {
                alicuota_[fila]->setText(QStringLiteral("0"));
            }
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

void frmp110::changeEvent(QEvent* evento) {
    QDialog::changeEvent(evento);
    if (evento->type() == QEvent::ActivationChange && isActiveWindow()) leerPortapapeles();
}

void frmp110::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    if (!activada_) {
        activada_ = true;
        // Once the window is on the screen, so the progress can be seen.
        QMetaObject::invokeMethod(
            this, [this] { CargarCategorias(); }, Qt::QueuedConnection);
    }
}

void frmp110::done(int resultado) {
    store::app().ContribuyenteActual.reset();
    QDialog::done(resultado);
}

// ------------------------------------------------------------------------------------ lookup

void frmp110::BuscarContribuyente() {
    store::CambiaMascara(ui->MECuit, QString());
    ui->TxtRazon->clear();
    const auto elegido = store::ElegirContribuyente(this);
    if (!elegido) return;
    {
        Llenado l(*campos_);
        store::PonerContribuyente(*elegido, ui->MECuit, ui->mskDependencia, false);
        ui->TxtRazon->setText(elegido->RazonSocial);
    }
    // As if the dependency had been left.
    if (store::ValidaCuit(store::TextoLimpio(ui->MECuit))) Buscar();
    ui->TxtRazon->setFocus(Qt::OtherFocusReason);
}

void frmp110::Buscar() {
    const QString cuit = store::TextoLimpio(ui->MECuit);
    const int dependencia = store::TextoLimpio(ui->mskDependencia).toInt();
    bool existe = false;
    if (!leer(QStringLiteral("Buscar"),
              [&] { existe = ficha_.Buscar(cuit.toDouble(), dependencia); }))
        return;
    if (cuit.toDouble() != 0) habilitarDomicilio(true);
    LimpiarCampos();
    if (existe) {
        CargarContribuyente();
        habilitarComandos(false, true, true);
    } else {
        habilitarComandos(true, false, false);
    }
    ParAgen_Forma();
    CargarActividades();
    formaJuridica_ = 1;
    leer(QStringLiteral("Buscar"), [&] { formaJuridica_ = ficha_.LeerFormaJuridica(); });
}

void frmp110::CargarContribuyente() {
    const DatosContribuyente d = ficha_.Datos();
    Llenado l(*campos_);
    ui->TxtRazon->setText(d.razonSocial);
    store::CambiaMascara(ui->MECodCalle, QString::number(d.codCalle));
    ui->lblCalle->setText(d.nomCalle);
    store::CambiaMascara(ui->MENro, QString::number(d.nroDom));
    ui->MEPiso->setText(d.piso.trimmed());
    ui->MEDpto->setText(d.depto.trimmed());
    ui->TxtBarrio->setText(d.barrio.trimmed());
    ui->txtcEstPostalR->setText(d.estPostal);
    ui->txtcTelR->setText(d.tel);
    store::CambiaMascara(ui->MELoca, QString::number(d.codLoc));
    std::optional<Localidad> loc;
    leer(QStringLiteral("Buscar"), [&] { loc = BuscarLocalidad(store::BaseDatos(), d.codLoc); });
    if (loc) {
        ui->LblLoca->setText(loc->nombre);
        ui->lblPostal->setText(loc->postal);
        ui->LblProvincia->setText(loc->provincia);
    }
}

void frmp110::ParAgen_Forma() {
    try {
        ficha_.LeerParAgen();
    } catch (const store::DbError& e) {
        store::MsgBox(
            QStringLiteral("Error %1,\n%2\nParAgen_Forma").arg(e.number()).arg(e.description()),
            store::Icono::Ninguno, store::TituloAplicacion());
    }
}

void frmp110::CargarActividades() {
    QVector<Actividad> filas;
    if (!leer(QStringLiteral("CargarActividades"), [&] { filas = ficha_.CargarActividades(); }))
        return;
    for (int i = 0; i < kFilas && i < filas.size(); ++i) {
        store::CambiaMascara(codigo_[i], QString::number(filas[i].codigo));
        nombre_[i]->setText(filas[i].nombre);
        nombre_[i]->setToolTip(filas[i].nombre);
        alicuota_[i]->setText(store::FormatoImporte(filas[i].alicuota));
    }
}

void frmp110::LimpiarCampos() {
    Llenado l(*campos_);
    for (QLineEdit* e : {ui->MECodCalle, ui->MENro, ui->MELoca})
        store::CambiaMascara(e, QString());
    for (QLineEdit* e :
         {ui->lblCalle, ui->MEPiso, ui->MEDpto, ui->TxtBarrio, ui->txtcEstPostalR, ui->txtcTelR})
        e->clear();
    for (QLabel* l : {ui->LblLoca, ui->lblPostal, ui->LblProvincia})
        l->clear();
    for (int i = 0; i < kFilas; ++i) {
        vaciarFila(i);
        codigoAlEntrar_[i].clear();
    }
    ResaltarFila(-1);
    recordado_.clear();
    formaJuridica_ = 1;
    irATab(kTabDomicilio);
    store::app().ContribuyenteActual.reset();
}

void frmp110::LimpiarTodo() {
    {
        Llenado l(*campos_);
        store::CambiaMascara(ui->MECuit, QString());
        store::CambiaMascara(ui->mskDependencia, QString());
        ui->TxtRazon->clear();
    }
    ficha_.Liberar();
    LimpiarCampos();
}

void frmp110::habilitarComandos(bool agregar, bool modificar, bool eliminar) {
    ui->CmdAgregar->setEnabled(agregar);
    ui->CmdModificar->setEnabled(modificar);
    ui->CmdEliminar->setEnabled(eliminar);
}

void frmp110::habilitarDomicilio(bool si) {
    for (QWidget* w : {static_cast<QWidget*>(ui->MECodCalle), static_cast<QWidget*>(ui->MEPiso),
                       static_cast<QWidget*>(ui->MEDpto), static_cast<QWidget*>(ui->MELoca)})
        w->setEnabled(si);
    ui->cmdSeleccionarCalle->setEnabled(si);
    ui->cmdSeleccionarLocalidad->setEnabled(si);
}

void frmp110::leerPortapapeles() {
    if (ui->MECodCalle->isEnabled()) store::LeeCalle(ui->MECodCalle, ui->lblCalle);
    if (ui->MELoca->isEnabled())
        store::LeeLocalidad(ui->MELoca, ui->LblLoca, ui->lblPostal, ui->LblProvincia);
}

void frmp110::irATab(int indice) {
    if (indice < 0 || indice >= ui->tbs110->count()) return;
    ui->tbs110->setCurrentIndex(indice);
    ui->cmdAnterior->setEnabled(indice > 0);
    ui->cmdSiguiente->setEnabled(indice < ui->tbs110->count() - 1);
}

void frmp110::SeleccionarCalle() {
    if (!ui->MECodCalle->isEnabled()) return;
    store::CambiaMascara(ui->MECodCalle, QString());
    ui->lblCalle->clear();
    {
        store::frmPCalles picker(this);
        store::mensajes().ejecutar(&picker);
    }
    leerPortapapeles();
}

void frmp110::SeleccionarLocalidad() {
    if (!ui->MELoca->isEnabled()) return;
    store::CambiaMascara(ui->MELoca, QString());
    for (QLabel* l : {ui->LblLoca, ui->lblPostal, ui->LblProvincia})
        l->clear();
    {
        store::frmPLocalidades picker(this);
        store::mensajes().ejecutar(&picker);
    }
    leerPortapapeles();
}

// ---------------------------------------------------------------------------- activity tree

void frmp110::CargarCategorias() {
    if (arbolCargado_) return;
    ArbolCategorias arbol;
    if (!leer(QStringLiteral("CargarCategorias"),
              [&] { arbol = LeerCategorias(store::BaseDatos()); }))
        return;
    Reloj reloj;
    prgCategorias_->setValue(0);
    prgCategorias_->show();
    QTreeWidget* tvw = ui->tvwCategorias;
    tvw->setUpdatesEnabled(false);
    qDeleteAll(raiz_->takeChildren());
    hojas_.clear();
    const QIcon cerrada = IconoCarpeta(this, false);
    const QIcon hoja = IconoHoja(this);
    auto carpeta = [&](QTreeWidgetItem* padre, const QString& clave, const QString& texto) {
        auto* it = new QTreeWidgetItem(padre, QStringList{texto});
        it->setData(0, kRolClave, ClaveNodo(clave));
        it->setData(0, kRolCarpeta, true);
        it->setIcon(0, cerrada);
        return it;
    };
    const int total = int(arbol.categorias.size());
    for (int k = 0; k < total; ++k) {
        const auto& c = arbol.categorias[size_t(k)];
        QTreeWidgetItem* nc = carpeta(raiz_, c.codigo, c.descripcion);
        for (const auto& d : c.divisiones) {
            QTreeWidgetItem* nd = carpeta(nc, QString::number(d.numero), d.descripcion);
            for (const auto& r : d.rubros) {
                auto* nr = new QTreeWidgetItem(nd, QStringList{r.nombre});
                nr->setData(0, kRolClave, ClaveNodo(QString::number(r.codigo)));
                nr->setData(0, Qt::ToolTipRole,
                            QStringLiteral("%1 - %2").arg(r.codigo).arg(r.nombre));
                nr->setIcon(0, hoja);
                if (!hojas_.contains(r.codigo)) hojas_.insert(r.codigo, nr);
            }
        }
        prgCategorias_->setValue((k + 1) * 100 / std::max(1, total));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    raiz_->setExpanded(true);
    tvw->setUpdatesEnabled(true);
    prgCategorias_->hide();
    arbolCargado_ = true;
}

void frmp110::alClicNodo(QTreeWidgetItem* item) {
    if (!item) return;
    ui->sbr110->showMessage(item->text(0));
    if (const auto codigo = CodigoDeClave(item->data(0, kRolClave).toString()))
        recordado_ = QString::number(*codigo);
}

void frmp110::seleccionarNodo(const QString& codigo) {
    QTreeWidgetItem* it = hojas_.value(codigo.toLongLong());
    if (!it) return;
    Llenado l(*campos_);
    ui->tvwCategorias->setCurrentItem(it);
    ui->tvwCategorias->scrollToItem(it);
}

// ---------------------------------------------------------------------------- activity rows

int frmp110::filaDe(const QObject* campo) const {
    if (!campo) return -1;
    for (int i = 0; i < kFilas; ++i)
        if (campo == codigo_[i] || campo == alicuota_[i] || campo == boton_[i]) return i;
    return -1;
}

bool frmp110::filaLlena(int fila) const {
    return store::SoloDigitos(store::TextoLimpio(codigo_[fila]));
}

int frmp110::primeraFilaVacia() const {
    for (int i = 0; i < kFilas; ++i)
        if (!filaLlena(i)) return i;
    return -1;
}

void frmp110::vaciarFila(int fila) {
    store::CambiaMascara(codigo_[fila], QString());
    nombre_[fila]->clear();
    nombre_[fila]->setToolTip(QString());
    alicuota_[fila]->clear();
}

void frmp110::AgregarActividad(const QString& codigo, int fila) {
    bool ok = false;
    const qint64 c = codigo.trimmed().toLongLong(&ok);
    if (!ok || fila < 0 || fila >= kFilas) return;
    for (int i = 0; i < kFilas; ++i)
        if (filaLlena(i) && store::TextoLimpio(codigo_[i]).toLongLong() == c) return;
    std::optional<Rubro> rubro;
    if (!leer(QStringLiteral("AgregarActividad"),
              [&] { rubro = BuscarRubroHabilitado(store::BaseDatos(), c); }))
        return;
    if (rubro) {
        store::CambiaMascara(codigo_[fila], QString::number(rubro->codigo));
        nombre_[fila]->setText(rubro->nombre);
        nombre_[fila]->setToolTip(rubro->nombre);
        alicuota_[fila]->setText(store::FormatoImporte(rubro->alicuota));
    } else if (c > kMayorCodigoSinMensaje) {
        store::MsgBox(QStringLiteral("Actividad incorrecta."), store::Icono::Informacion,
                      store::TituloAplicacion());
    }
}

void frmp110::QuitarActividad(int fila) {
    if (fila < 0 || fila >= kFilas) return;
    {
        Llenado l(*campos_);
        for (int i = fila; i < kFilas - 1; ++i) {
            store::CambiaMascara(codigo_[i], store::TextoLimpio(codigo_[i + 1]));
            nombre_[i]->setText(nombre_[i + 1]->text());
            nombre_[i]->setToolTip(nombre_[i + 1]->toolTip());
            alicuota_[i]->setText(alicuota_[i + 1]->text());
            codigoAlEntrar_[i] = store::TextoLimpio(codigo_[i]);
        }
        vaciarFila(kFilas - 1);
        codigoAlEntrar_[kFilas - 1].clear();
    }
    ResaltarFila(-1);
}

void frmp110::ResaltarFila(int fila) {
    filaResaltada_ = fila;
    for (int i = 0; i < kFilas; ++i) {
        for (QWidget* w : {static_cast<QWidget*>(codigo_[i]), static_cast<QWidget*>(nombre_[i]),
                           static_cast<QWidget*>(alicuota_[i])}) {
            if (i == fila) {
                QPalette p = w->palette();
                const QPalette sistema = QApplication::palette(w);
                for (auto rol : {QPalette::Base, QPalette::Window})
                    p.setColor(rol, sistema.color(QPalette::Highlight));
                for (auto rol : {QPalette::Text, QPalette::WindowText})
                    p.setColor(rol, sistema.color(QPalette::HighlightedText));
                w->setPalette(p);
            } else {
                w->setPalette(QPalette());
                w->setAttribute(Qt::WA_SetPalette, false);
            }
        }
    }
}

void frmp110::menuFila(int fila, const QPoint& donde) {
    ResaltarFila(fila);
    codigo_[fila]->setFocus(Qt::MouseFocusReason);
    filaMenu_ = fila;
    mnuRubros_->popup(boton_[fila]->mapToGlobal(donde));
}

void frmp110::alEntrarCodigo(int fila) {
    if (campos_->llenando()) return;
    if (!filaLlena(fila)) {
        if (!recordado_.isEmpty()) {
            const QString codigo = std::exchange(recordado_, QString());
            AgregarActividad(codigo, primeraFilaVacia());
        }
    } else {
        seleccionarNodo(store::TextoLimpio(codigo_[fila]));
    }
    codigoAlEntrar_[fila] = store::TextoLimpio(codigo_[fila]);
}

bool frmp110::alSalirCodigo(int fila) {
    const QString codigo = store::TextoLimpio(codigo_[fila]);
    if (codigo.isEmpty()) {
        // A code rubbed out takes its name and rate along.
        if (!codigoAlEntrar_[fila].isEmpty()) vaciarFila(fila);
        codigoAlEntrar_[fila].clear();
        return true;
    }
    // Passing through a row without changing its code keeps the rate typed for it.
    if (codigo == codigoAlEntrar_[fila] && !nombre_[fila]->text().isEmpty()) return true;
    vaciarFila(fila);
    AgregarActividad(codigo, fila);
    codigoAlEntrar_[fila] = store::TextoLimpio(codigo_[fila]);
    return true;
}

bool frmp110::verificarAlicuota(int fila) {
    QLineEdit* campo = alicuota_[fila];
    std::optional<double> valor = store::LeerImporte(campo->text());
    if (!valor || campo->text().trimmed().isEmpty()) {
        campo->setText(QStringLiteral("0"));
        valor = 0.0;
    }
    if (!AlicuotaValida(*valor)) {
        store::MsgBox(QStringLiteral("Alicuota errónea."), store::Icono::Critico,
                      QStringLiteral("Error"));
        return false;
    }
    return true;
}

// --------------------------------------------------------------------------------- commands

DatosContribuyente frmp110::datosDeCampos() const {
    DatosContribuyente d;
    d.razonSocial = ui->TxtRazon->text();
    d.codCalle = store::TextoLimpio(ui->MECodCalle).toLongLong();
    d.nomCalle = ui->lblCalle->text();
    d.nroDom = store::TextoLimpio(ui->MENro).toLongLong();
    d.piso = ui->MEPiso->text();
    d.depto = ui->MEDpto->text();
    d.barrio = ui->TxtBarrio->text();
    d.estPostal = ui->txtcEstPostalR->text();
    d.tel = ui->txtcTelR->text();
    d.codLoc = store::TextoLimpio(ui->MELoca).toLongLong();
    return d;
}

QVector<FilaActividad> frmp110::filasDeCampos() const {
    QVector<FilaActividad> filas;
    for (int i = 0; i < kFilas; ++i) {
        const QString codigo = store::TextoLimpio(codigo_[i]);
        filas << FilaActividad{store::SoloDigitos(codigo) ? codigo.toLongLong() : 0,
                               store::LeerImporte(alicuota_[i]->text()).value_or(0.0)};
    }
    return filas;
}

// A rate refused when its field was left may still be on the screen (a command reached by its
// access key): its message was shown then; the field gets the focus back.
bool frmp110::alicuotasValidas() {
    for (int i = 0; i < kFilas; ++i) {
        const QString t = alicuota_[i]->text().trimmed();
        if (t.isEmpty()) continue;
        const auto v = store::LeerImporte(t);
        if (!v || !AlicuotaValida(*v)) {
            irATab(kTabActividades);
            store::ResaltaError(alicuota_[i]);
            return false;
        }
    }
    return true;
}

bool frmp110::ValidarTodo() {
    const QString titulo = store::TituloAplicacion();
    if (ui->TxtRazon->text().trimmed().isEmpty()) {
        store::MsgBox(QStringLiteral("Ingrese Nombre o Razón Social"), store::Icono::Ninguno,
                      titulo);
        store::ResaltaError(ui->TxtRazon);
        return false;
    }
    if (!store::SoloDigitos(store::TextoLimpio(ui->mskDependencia))) {
        store::MsgBox(QStringLiteral("Dependencia no especificada."), store::Icono::Ninguno,
                      titulo);
        store::ResaltaError(ui->mskDependencia);
        return false;
    }
    if (ui->lblCalle->text().trimmed().isEmpty()) {
        irATab(kTabDomicilio);
        store::MsgBox(QStringLiteral("Ingrese nombre de Calle"), store::Icono::Critico,
                      QStringLiteral("Error"));
        store::ResaltaError(ui->lblCalle);
        return false;
    }
    if (store::TextoLimpio(ui->MELoca).toLongLong() <= 0) {
        irATab(kTabDomicilio);
        store::MsgBox(QStringLiteral("Ingrese Código de Localidad"), store::Icono::Critico,
                      QStringLiteral("Error"));
        store::ResaltaError(ui->MELoca);
        return false;
    }
    if (!filaLlena(0)) {
        irATab(kTabActividades);
        store::MsgBox(QStringLiteral("Ingrese Actividades."), store::Icono::Critico,
                      QStringLiteral("Error"));
        store::ResaltaError(codigo_[0]);
        return false;
    }
    return true;
}

void frmp110::Agregar() {
    if (!ficha_.cargado() || ficha_.existe()) return;
    if (!alicuotasValidas() || !ValidarTodo()) return;
    ResultadoGrabar r;
    {
        Reloj reloj;
        r = Grabar(ficha_, windowTitle(), datosDeCampos(), filasDeCampos());
    }
    if (r != ResultadoGrabar::Hecho) {
        // The record went in but a later step did not: it is now one to modify.
        if (ficha_.existe()) habilitarComandos(false, true, true);
        return;
    }
    LimpiarCampos();
    habilitarComandos(false, false, false);
    ui->CmdSalir->setFocus(Qt::OtherFocusReason);
    if (store::MsgBox(QStringLiteral("¿Desea confeccionar el formulario de Inicio de Actividades?"),
                      store::Icono::Pregunta, QStringLiteral("Confirmación"),
                      store::Botones::SiNo) == store::Si) {
        accept();
        store::AbrirVentana(QStringLiteral("frmp110a"));
    }
}

void frmp110::Modificar() {
    if (!ficha_.existe()) return;
    if (!alicuotasValidas() || !ValidarTodo()) return;
    ResultadoGrabar r;
    {
        Reloj reloj;
        r = Grabar(ficha_, windowTitle(), datosDeCampos(), filasDeCampos());
    }
    if (r == ResultadoGrabar::Hecho) ui->CmdSalir->setFocus(Qt::OtherFocusReason);
}

void frmp110::Eliminar() {
    if (!ficha_.cargado()) return;
    const QString nombre = ui->TxtRazon->text();
    if (store::MsgBox(QStringLiteral("El contribuyente (%1) será eliminado.\n\n"
                                     "¿Está seguro que desea eliminarlo?")
                          .arg(nombre),
                      store::Icono::Pregunta, QStringLiteral("Confirmación"),
                      store::Botones::SiNo) != store::Si)
        return;
    ui->sbr110->showMessage(QStringLiteral("Eliminando registros de (%1)").arg(nombre));
    store::Resultado r;
    {
        Reloj reloj;
        r = store::ConReintentos(store::Operacion{windowTitle(), QStringLiteral("Eliminar")},
                                 [this] { ficha_.Eliminar(); });
    }
    ui->sbr110->clearMessage();
    if (r == store::Resultado::Abandonado) return;
    LimpiarTodo();
    habilitarComandos(false, false, false);
    ui->CmdSalir->setFocus(Qt::OtherFocusReason);
}

} // namespace registry
