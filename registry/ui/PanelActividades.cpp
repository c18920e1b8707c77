/*
 * Builds and runs the activity panel: a category tree over a scroll area with ten rows, each
 * holding a row button, a six-digit code, a name label and a rate. A code reaches a row in one of
 * three ways: it is typed into the code field, it is picked in the tree (double click or Enter),
 * or a tree click remembers it and entering an empty code field uses it. Each lookup runs through
 * `leer` under database retries. The window's field controller, given in `instalar`, runs the code
 * and rate checks when a field is left. Its filling flag silences this panel's row-entry logic
 * while rows are filled or shifted. `codigoAlEntrar_` keeps the code each row had on entry, so
 * leaving the field can tell whether the code changed.
 */
#include "registry/ui/PanelActividades.h"

#include "store/core/Mensajes.h"
#include "store/core/RelojDeArena.h"
#include "store/db/Aplicacion.h"
#include "store/db/Reintentos.h"
#include "store/pickers/Selectores.h"
#include "store/ui/Campos.h"
#include "store/values/Redondeo.h"
#include "store/values/Validacion.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace registry {

namespace {

using Llenado = store::Campos::Llenado;

// Item data roles. The first holds the node key built by ClaveNodo. The second marks folders (the
// root, categories and divisions), whose icon switches between open and closed as they expand and
// collapse.
constexpr int kRolClave = Qt::UserRole;
constexpr int kRolCarpeta = Qt::UserRole + 1;

QIcon IconoCarpeta(const QWidget* w, bool abierta) {
    return w->style()->standardIcon(abierta ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon);
}

// Leaves: an empty box, ticked while the leaf is selected.
QIcon IconoHoja(const QWidget* w) {
    // Draws the style's own checkbox indicator into a transparent square one indicator wide. The
    // unticked square goes to Normal mode and the ticked one to Selected mode, so the view swaps
    // them by itself.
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
    // Only called for FocusIn events from eventFilter, so the cast holds.
    const auto r = static_cast<const QFocusEvent*>(evento)->reason();
    return r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason ||
           r == Qt::MenuBarFocusReason;
}

} // namespace

PanelActividades::PanelActividades(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlActividades"));
    auto* caja = new QVBoxLayout(this);
    caja->setContentsMargins(0, 0, 0, 0);
    splActividades_ = new QSplitter(Qt::Vertical, this);
    splActividades_->setObjectName(QStringLiteral("splActividades"));
    // Neither pane can be dragged shut.
    splActividades_->setChildrenCollapsible(false);
    caja->addWidget(splActividades_);

    tvwCategorias_ = new QTreeWidget(splActividades_);
    tvwCategorias_->setObjectName(QStringLiteral("tvwCategorias"));
    tvwCategorias_->setHeaderHidden(true);
    // A double click is handled by the itemDoubleClicked handler below, which adds the activity,
    // so it must not also expand or collapse the node.
    tvwCategorias_->setExpandsOnDoubleClick(false);
    tvwCategorias_->setUniformRowHeights(true);

    scrRubros_ = new QScrollArea(splActividades_);
    scrRubros_->setObjectName(QStringLiteral("scrRubros"));
    scrRubros_->setWidgetResizable(true);
    scrRubros_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrRubros_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrRubros_->verticalScrollBar()->setObjectName(QStringLiteral("vsbRubros"));
    // The grid's row 0 holds the column titles in columns 1 to 3. Table row i sits at grid row i +
    // 1: button, code, name, rate.
    auto* fra = new QWidget;
    fra->setObjectName(QStringLiteral("fraRubros"));
    auto* grd = new QGridLayout(fra);
    grd->setObjectName(QStringLiteral("grdRubros"));
    grd->setContentsMargins(4, 4, 4, 4);
    grd->setHorizontalSpacing(2);
    grd->setVerticalSpacing(2);
    auto titulo = [&](const char* nombre, const QString& texto, int columna) {
        auto* l = new QLabel(texto, fra);
        l->setObjectName(QLatin1String(nombre));
        grd->addWidget(l, 0, columna);
    };
    titulo("lblTitCodigo", QStringLiteral("Código"), 1);
    titulo("lblTitActividad", QStringLiteral("Actividad"), 2);
    titulo("lblTitAlicuota", QStringLiteral("Alícuota"), 3);
    for (int i = 0; i < kFilas; ++i) {
        auto* b = new QPushButton(QString::number(i + 1), fra);
        b->setObjectName(QStringLiteral("cmdRow_%1").arg(i));
        // Row buttons never take focus, so Tab walks only the code and rate fields. A click sends
        // focus to the row's code field instead.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        b->setMaximumWidth(28);
        auto* c = new QLineEdit(fra);
        c->setObjectName(QStringLiteral("msknCodRubro_%1").arg(i));
        c->setInputMask(QStringLiteral("999999"));
        c->setFixedWidth(72);
        auto* n = new QLabel(fra);
        n->setObjectName(QStringLiteral("lblcNomRubro_%1").arg(i));
        n->setFrameShape(QFrame::Panel);
        n->setFrameShadow(QFrame::Sunken);
        n->setAutoFillBackground(true);
        // Ignored width with stretch 1: a long activity name takes the spare width but never
        // widens the grid. The full name stays in the tooltip.
        QSizePolicy sp(QSizePolicy::Ignored, QSizePolicy::Preferred);
        sp.setHorizontalStretch(1);
        n->setSizePolicy(sp);
        auto* a = new QLineEdit(fra);
        a->setObjectName(QStringLiteral("txtAlicuota_%1").arg(i));
        a->setMaxLength(8);
        a->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        a->setFixedWidth(70);
        grd->addWidget(b, i + 1, 0);
        grd->addWidget(c, i + 1, 1);
        grd->addWidget(n, i + 1, 2);
        grd->addWidget(a, i + 1, 3);
        boton_[size_t(i)] = b;
        codigo_[size_t(i)] = c;
        nombre_[size_t(i)] = n;
        alicuota_[size_t(i)] = a;
    }
    scrRubros_->setWidget(fra);
    // Tab order: tree, code 1, rate 1, code 2, rate 2 and so on up to rate 10.
    QWidget::setTabOrder(tvwCategorias_, codigo_[0]);
    for (int i = 0; i < kFilas; ++i) {
        if (i > 0) QWidget::setTabOrder(alicuota_[size_t(i - 1)], codigo_[size_t(i)]);
        QWidget::setTabOrder(codigo_[size_t(i)], alicuota_[size_t(i)]);
    }
    splActividades_->setStretchFactor(0, 1);
    splActividades_->setStretchFactor(1, 1);

    mnuRubros_ = new QMenu(this);
    mnuRubros_->setObjectName(QStringLiteral("mnuRubros"));
    QAction* quitar = mnuRubros_->addAction(QStringLiteral("&Eliminar Actividad"));
    quitar->setObjectName(QStringLiteral("mnuEliminarActividad"));
    connect(quitar, &QAction::triggered, this, [this] {
        // Which row to delete: the row whose field has focus, otherwise the row whose button last
        // opened the menu. Nothing happens when neither is known.
        int fila = filaDe(QApplication::focusWidget());
        if (fila < 0) fila = filaMenu_;
        if (fila >= 0) QuitarActividad(fila);
    });

    raiz_ = new QTreeWidgetItem(tvwCategorias_, QStringList{QStringLiteral("Categorías")});
    raiz_->setData(0, kRolCarpeta, true);
    raiz_->setIcon(0, IconoCarpeta(this, false));

    for (int i = 0; i < kFilas; ++i) {
        connect(boton_[size_t(i)], &QPushButton::clicked, this, [this, i] {
            ResaltarFila(i);
            codigo_[size_t(i)]->setFocus(Qt::MouseFocusReason);
        });
        connect(boton_[size_t(i)], &QWidget::customContextMenuRequested, this,
                [this, i](const QPoint& p) { menuFila(i, p); });
    }
    connect(tvwCategorias_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* it) { alClicNodo(it); });
    connect(tvwCategorias_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* it) {
        // Skipped while seleccionarNodo moves the current item, so making the tree follow a row
        // does not overwrite the remembered code or the status text.
        if (!nodoPorPrograma_ && it) alClicNodo(it);
    });
    connect(tvwCategorias_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
        if (!it || it->isDisabled()) return;
        alClicNodo(it);
        // The double click first remembers the node's code, then places it in the first empty row.
        // When all ten rows are full it only beeps. The remembered code is not cleared here.
        const int fila = primeraFilaVacia();
        if (fila < 0) {
            QApplication::beep();
            return;
        }
        if (!recordado_.isEmpty()) AgregarActividad(recordado_, fila);
    });
    connect(tvwCategorias_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* it) {
        if (it->data(0, kRolCarpeta).toBool()) it->setIcon(0, IconoCarpeta(this, true));
    });
    connect(tvwCategorias_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* it) {
        if (it->data(0, kRolCarpeta).toBool()) it->setIcon(0, IconoCarpeta(this, false));
    });
}

bool PanelActividades::llenando() const {
    // Without a controller the panel never counts as filling.
    return campos_ && campos_->llenando();
}

void PanelActividades::instalar(store::Campos* campos, QStatusBar* estado,
                                std::function<void()> antesDeAvisar) {
    campos_ = campos;
    estado_ = estado;
    antesDeAvisar_ = std::move(antesDeAvisar);
    if (estado_) {
        // The progress bar exists only when a status bar was given. Every later use checks for
        // null.
        prgCategorias_ = new QProgressBar(estado_);
        prgCategorias_->setObjectName(QStringLiteral("prgCategorias"));
        prgCategorias_->setRange(0, 100);
        prgCategorias_->setMaximumWidth(180);
        prgCategorias_->hide();
        estado_->addPermanentWidget(prgCategorias_);
    }
    for (int i = 0; i < kFilas; ++i) {
        // Each code and rate field is checked by the controller when it is left. alSalirCodigo
        // always accepts; verificarAlicuota can refuse.
        campos->verificar(
            codigo_[size_t(i)], [this, i] { return alSalirCodigo(i); }, true);
        campos->verificar(
            alicuota_[size_t(i)], [this, i] { return verificarAlicuota(i); }, true);
        campos->importe(alicuota_[size_t(i)]);
    }
    // After the field controller: this filter sees the events first.
    tvwCategorias_->installEventFilter(this);
    for (int i = 0; i < kFilas; ++i) {
        codigo_[size_t(i)]->installEventFilter(this);
        alicuota_[size_t(i)]->installEventFilter(this);
    }
}

void PanelActividades::ordenTabulacion(QWidget* antes, QWidget* despues) {
    // Chains `antes`, the tree, each code and rate pair, then `despues`. A null `antes` starts the
    // chain at the tree, and a null `despues` ends it at rate 10.
    QWidget* previo = antes;
    auto siguiente = [&previo](QWidget* w) {
        if (previo) QWidget::setTabOrder(previo, w);
        previo = w;
    };
    siguiente(tvwCategorias_);
    for (int i = 0; i < kFilas; ++i) {
        siguiente(codigo_[size_t(i)]);
        siguiente(alicuota_[size_t(i)]);
    }
    if (despues) siguiente(despues);
}

bool PanelActividades::leer(const QString& operacion, const std::function<void()>& lectura) {
    // Succeeds unless the retry loop ended in Abandonado. The operation carries the window title
    // and the step name.
    return store::ConReintentos(store::Operacion{window()->windowTitle(), operacion}, lectura) !=
           store::Resultado::Abandonado;
}

bool PanelActividades::eventFilter(QObject* objeto, QEvent* evento) {
    const QEvent::Type tipo = evento->type();
    if (tipo == QEvent::KeyPress && objeto == tvwCategorias_) {
        auto* k = static_cast<QKeyEvent*>(evento);
        if (k->modifiers() == Qt::NoModifier &&
            (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            // The keyboard's double click.
            if (QTreeWidgetItem* it = tvwCategorias_->currentItem())
                emit tvwCategorias_->itemDoubleClicked(it, 0);
            // Enter is swallowed even when no item is current, so it never reaches the tree's own
            // key handling.
            return true;
        }
    }
    // Focus coming back after a message box, picker or menu does not re-run row entry. Otherwise
    // the code snapshot would be retaken, and a remembered code could be placed again.
    if (tipo == QEvent::FocusIn && !FocoDeVuelta(evento)) {
        if (const int fila = filaDe(objeto); fila >= 0) {
            if (objeto == codigo_[size_t(fila)]) {
                alEntrarCodigo(fila);
            } else if (filaLlena(fila) &&
                       (!store::LeerImporte(alicuota_[size_t(fila)]->text()) ||
                        alicuota_[size_t(fila)]->text().trimmed().isEmpty())) {
                // A row without an activity (e.g. one just refused) gets no rate.
                alicuota_[size_t(fila)]->setText(QStringLiteral("0"));
            }
        }
    }
    // Events are passed on, never consumed here, so the field controller still sees every focus
    // change.
    return QWidget::eventFilter(objeto, evento);
}

// ---------------------------------------------------------------------------- activity tree

void PanelActividades::CargarCategorias() {
    // Builds only once. If the read is abandoned, the function returns before setting the flag, so
    // the next call tries again.
    if (arbolCargado_) return;
    ArbolCategorias arbol;
    if (!leer(QStringLiteral("CargarCategorias"),
              [&] { arbol = LeerCategorias(store::BaseDatos()); }))
        return;
    store::RelojDeArena reloj;
    if (prgCategorias_) {
        prgCategorias_->setValue(0);
        prgCategorias_->show();
    }
    tvwCategorias_->setUpdatesEnabled(false);
    // Drops any earlier children and the code-to-leaf map before rebuilding.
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
                // Only the admitted activities can be picked; the others are shown greyed.
                if (!store::CodigosRubrosHabilitados().contains(int(r.codigo)))
                    nr->setDisabled(true);
                // A code that appears under several divisions maps to its first leaf, so
                // seleccionarNodo always goes there.
                if (!hojas_.contains(r.codigo)) hojas_.insert(r.codigo, nr);
            }
        }
        // Advances once per category. For example, with 21 categories the bar reads 33 after the
        // 7th, since 7 * 100 / 21 = 33. The max only guards the divisor.
        if (prgCategorias_) prgCategorias_->setValue((k + 1) * 100 / std::max(1, total));
        // Lets the progress bar repaint while building, without letting clicks or keys reach the
        // half-built tree.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    raiz_->setExpanded(true);
    tvwCategorias_->setUpdatesEnabled(true);
    if (prgCategorias_) prgCategorias_->hide();
    arbolCargado_ = true;
}

void PanelActividades::alClicNodo(QTreeWidgetItem* item) {
    if (!item || item->isDisabled()) return;
    if (estado_) estado_->showMessage(item->text(0));
    // The remembered code changes only when the node's key decodes to a code. Otherwise the
    // previous one stays.
    if (const auto codigo = CodigoDeClave(item->data(0, kRolClave).toString()))
        recordado_ = QString::number(*codigo);
}

void PanelActividades::seleccionarNodo(const QString& codigo) {
    // An unknown code, or a tree not built yet, finds no leaf and leaves the selection alone.
    QTreeWidgetItem* it = hojas_.value(codigo.toLongLong());
    if (!it) return;
    // The tree follows the row: that is not a click on the node.
    QScopedValueRollback<bool> porPrograma(nodoPorPrograma_, true);
    tvwCategorias_->setCurrentItem(it);
    tvwCategorias_->scrollToItem(it);
}

// ---------------------------------------------------------------------------- activity rows

int PanelActividades::filaDe(const QObject* campo) const {
    if (!campo) return -1;
    // Matches a row's code field, rate field or button. The name label does not match, and any
    // other object gives -1.
    for (int i = 0; i < kFilas; ++i)
        if (campo == codigo_[size_t(i)] || campo == alicuota_[size_t(i)] ||
            campo == boton_[size_t(i)])
            return i;
    return -1;
}

bool PanelActividades::filaLlena(int fila) const {
    // A row counts as filled by its cleaned code text alone, whatever the name and rate hold.
    return store::SoloDigitos(store::TextoLimpio(codigo_[size_t(fila)]));
}

int PanelActividades::primeraFilaVacia() const {
    for (int i = 0; i < kFilas; ++i)
        if (!filaLlena(i)) return i;
    return -1;
}

void PanelActividades::vaciarFila(int fila) {
    // Clears the code through the mask helper, along with the name, its tooltip and the rate.
    store::CambiaMascara(codigo_[size_t(fila)], QString());
    nombre_[size_t(fila)]->clear();
    nombre_[size_t(fila)]->setToolTip(QString());
    alicuota_[size_t(fila)]->clear();
}

void PanelActividades::AgregarActividad(const QString& codigo, int fila) {
    bool ok = false;
    const qint64 c = codigo.trimmed().toLongLong(&ok);
    // An unparsable code or a row outside 0..9 is ignored silently, as is a code already shown in
    // any filled row.
    if (!ok || fila < 0 || fila >= kFilas) return;
    for (int i = 0; i < kFilas; ++i)
        if (filaLlena(i) && store::TextoLimpio(codigo_[size_t(i)]).toLongLong() == c) return;
    std::optional<Rubro> rubro;
    if (!leer(QStringLiteral("AgregarActividad"),
              [&] { rubro = BuscarRubroHabilitado(store::BaseDatos(), c); }))
        return;
    if (rubro) {
        store::CambiaMascara(codigo_[size_t(fila)], QString::number(rubro->codigo));
        nombre_[size_t(fila)]->setText(rubro->nombre);
        nombre_[size_t(fila)]->setToolTip(rubro->nombre);
        alicuota_[size_t(fila)]->setText(store::FormatoImporte(rubro->alicuota));
    } else if (c > kMayorCodigoSinMensaje) {
        store::MsgBox(QStringLiteral("Actividad incorrecta."), store::Icono::Informacion,
                      store::TituloAplicacion());
    }
}

void PanelActividades::QuitarActividad(int fila) {
    if (fila < 0 || fila >= kFilas) return;
    {
        // Requires instalar to have run. While the guard lives, the controller counts as filling,
        // so moving fields does not trigger row entry.
        Llenado l(*campos_);
        // Shifts the rows below up by one. For example, deleting row 3 copies rows 4 to 10 into
        // rows 3 to 9 and empties row 10. Each snapshot takes the shifted code, so leaving that
        // field later sees no change and does not look it up again.
        for (int i = fila; i < kFilas - 1; ++i) {
            const size_t k = size_t(i);
            store::CambiaMascara(codigo_[k], store::TextoLimpio(codigo_[k + 1]));
            nombre_[k]->setText(nombre_[k + 1]->text());
            nombre_[k]->setToolTip(nombre_[k + 1]->toolTip());
            alicuota_[k]->setText(alicuota_[k + 1]->text());
            codigoAlEntrar_[k] = store::TextoLimpio(codigo_[k]);
        }
        vaciarFila(kFilas - 1);
        codigoAlEntrar_[kFilas - 1].clear();
    }
    ResaltarFila(-1);
}

void PanelActividades::Cargar(const QVector<Actividad>& filas) {
    // Fills at most ten rows from the top; extra entries are ignored. Rows past the end of `filas`
    // are left as they were, and no filling guard is taken.
    for (int i = 0; i < kFilas && i < filas.size(); ++i) {
        const size_t k = size_t(i);
        store::CambiaMascara(codigo_[k], QString::number(filas[i].codigo));
        nombre_[k]->setText(filas[i].nombre);
        nombre_[k]->setToolTip(filas[i].nombre);
        alicuota_[k]->setText(store::FormatoImporte(filas[i].alicuota));
        codigoAlEntrar_[k].clear();
    }
}

void PanelActividades::Limpiar() {
    // Dereferences the controller, so instalar must come first.
    Llenado l(*campos_);
    for (int i = 0; i < kFilas; ++i) {
        vaciarFila(i);
        codigoAlEntrar_[size_t(i)].clear();
    }
    ResaltarFila(-1);
    recordado_.clear();
}

QVector<FilaActividad> PanelActividades::Filas() const {
    QVector<FilaActividad> filas;
    // Always returns ten entries. A code that is not all digits gives 0, and an unreadable rate
    // gives 0.0.
    for (int i = 0; i < kFilas; ++i) {
        const QString codigo = store::TextoLimpio(codigo_[size_t(i)]);
        filas << FilaActividad{store::SoloDigitos(codigo) ? codigo.toLongLong() : 0,
                               store::LeerImporte(alicuota_[size_t(i)]->text()).value_or(0.0)};
    }
    return filas;
}

bool PanelActividades::AlicuotasValidas() {
    for (int i = 0; i < kFilas; ++i) {
        const QString t = alicuota_[size_t(i)]->text().trimmed();
        // Blank rates are skipped. The first unreadable or invalid rate stops the scan, so later
        // rows are not checked.
        if (t.isEmpty()) continue;
        const auto v = store::LeerImporte(t);
        if (!v || !AlicuotaValida(*v)) {
            if (antesDeAvisar_) antesDeAvisar_();
            store::ResaltaError(alicuota_[size_t(i)]);
            return false;
        }
    }
    return true;
}

void PanelActividades::ResaltarFila(int fila) {
    // -1 removes the highlight from every row.
    filaResaltada_ = fila;
    for (int i = 0; i < kFilas; ++i) {
        const size_t k = size_t(i);
        for (QWidget* w : {static_cast<QWidget*>(codigo_[k]), static_cast<QWidget*>(nombre_[k]),
                           static_cast<QWidget*>(alicuota_[k])}) {
            if (i == fila) {
                QPalette p = w->palette();
                const QPalette sistema = QApplication::palette(w);
                // Base colours the edit fields and Window colours the name label, so all three
                // widgets take the system highlight.
                for (auto rol : {QPalette::Base, QPalette::Window})
                    p.setColor(rol, sistema.color(QPalette::Highlight));
                for (auto rol : {QPalette::Text, QPalette::WindowText})
                    p.setColor(rol, sistema.color(QPalette::HighlightedText));
                w->setPalette(p);
            } else {
                // Resetting the palette and clearing WA_SetPalette lets the widget inherit its
                // parent's palette again.
                w->setPalette(QPalette());
                w->setAttribute(Qt::WA_SetPalette, false);
            }
        }
    }
}

void PanelActividades::menuFila(int fila, const QPoint& donde) {
    ResaltarFila(fila);
    // Focus moves to the row first, so the menu action's focus lookup finds this row. filaMenu_
    // remains the fallback.
    codigo_[size_t(fila)]->setFocus(Qt::MouseFocusReason);
    filaMenu_ = fila;
    // The menu pops up at the click point, mapped from button coordinates to the screen.
    mnuRubros_->popup(boton_[size_t(fila)]->mapToGlobal(donde));
}

void PanelActividades::alEntrarCodigo(int fila) {
    // Row entry is skipped while the controller or this panel fills the rows.
    if (llenando()) return;
    if (!filaLlena(fila)) {
        if (!recordado_.isEmpty()) {
            // The remembered code is used up here: std::exchange clears it. It goes to the first
            // empty row, which may be above the row just entered.
            const QString codigo = std::exchange(recordado_, QString());
            AgregarActividad(codigo, primeraFilaVacia());
        }
    } else {
        seleccionarNodo(store::TextoLimpio(codigo_[size_t(fila)]));
    }
    // This snapshot is what alSalirCodigo compares against to decide whether the code changed.
    codigoAlEntrar_[size_t(fila)] = store::TextoLimpio(codigo_[size_t(fila)]);
}

bool PanelActividades::alSalirCodigo(int fila) {
    const size_t k = size_t(fila);
    // Always returns true, so leaving a code field is never blocked. A failed lookup simply leaves
    // the row empty.
    const QString codigo = store::TextoLimpio(codigo_[k]);
    if (codigo.isEmpty()) {
        // A code rubbed out takes its name and rate along.
        if (!codigoAlEntrar_[k].isEmpty()) vaciarFila(fila);
        codigoAlEntrar_[k].clear();
        return true;
    }
    // Passing through a row without changing its code keeps the rate typed for it.
    if (codigo == codigoAlEntrar_[k] && !nombre_[k]->text().isEmpty()) return true;
    // A new or changed code empties the row, code included, before the lookup. An unknown code
    // therefore ends up blank.
    vaciarFila(fila);
    AgregarActividad(codigo, fila);
    // Retakes the snapshot from the field after the lookup, so it holds the found code or blank.
    codigoAlEntrar_[k] = store::TextoLimpio(codigo_[k]);
    return true;
}

bool PanelActividades::verificarAlicuota(int fila) {
    QLineEdit* campo = alicuota_[size_t(fila)];
    std::optional<double> valor = store::LeerImporte(campo->text());
    // The emptiness check runs before the rate is read for the check below.
    if (!filaLlena(fila) && campo->text().trimmed().isEmpty()) return true; // no activity, no rate
    // A blank or unreadable rate on a filled row becomes 0, and 0 then goes through the same range
    // check.
    if (!valor || campo->text().trimmed().isEmpty()) {
        campo->setText(QStringLiteral("0"));
        valor = 0.0;
    }
    if (!AlicuotaValida(*valor)) {
        // The callback runs first, so a tabbed window can show the activities before the message
        // box appears.
        if (antesDeAvisar_) antesDeAvisar_();
        store::MsgBox(QStringLiteral("Alicuota errónea."), store::Icono::Critico,
                      QStringLiteral("Error"));
        // false makes the controller refuse the leave.
        return false;
    }
    return true;
}

} // namespace registry
