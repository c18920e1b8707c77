/*
 * Base dialog of the lookup pickers. A subclass calls cargar with a function that builds its
 * Selector, and the grid shows those rows through ModeloSelector. Typing moves the current row
 * through Selector::buscar, and the two buttons step with siguiente and anterior. Enter in the
 * search box writes the row's name back and moves focus on. Choosing puts the row's block on the
 * clipboard, calls alElegir and accepts. The buscando_ flag is shared by the text-change handler
 * and ConfirmarBusqueda.
 */
#include "store/pickers/ui/frmPSelector.h"

#include "ui_frmPSelector.h"

#include "store/core/Mensajes.h"
#include "store/db/Reintentos.h"
#include "store/ui/AyudaContexto.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>

namespace store {

namespace {

// 6615 × 3855 twips at 15 twips per pixel.
constexpr int kAncho = 441;
constexpr int kAlto = 257;

bool EsEnter(QEvent* evento) {
    if (evento->type() != QEvent::KeyPress) return false;
    const int k = static_cast<QKeyEvent*>(evento)->key();
    return k == Qt::Key_Return || k == Qt::Key_Enter;
}

}  // namespace

frmPSelector::frmPSelector(QString caption, QString nombreVentana, int contextoAyuda,
                           QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmPSelector>()),
      modelo_(new ModeloSelector(this)) {
    ui->setupUi(this);
    setObjectName(nombreVentana);
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFixedSize(kAncho, kAlto);
    FijarContextoAyuda(this, contextoAyuda);

    QTableView* grilla = ui->DBGrid1;
    grilla->setModel(modelo_);
    grilla->verticalHeader()->hide();
    // Fixed row heights: the view never measures a hundred thousand rows.
    grilla->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grilla->verticalHeader()->setDefaultSectionSize(grilla->fontMetrics().height() + 4);
    grilla->horizontalHeader()->setHighlightSections(false);
    grilla->setCornerButtonEnabled(false);

    // Gated by buscando_, which ConfirmarBusqueda clears while it writes the name, so that write
    // does not start a new search.
    connect(ui->txtBuscar, &QLineEdit::textChanged, this, [this] {
        if (buscando_) Buscar();
    });
    connect(ui->cmdSiguiente, &QPushButton::clicked, this, &frmPSelector::Siguiente);
    connect(ui->cmdAnterior, &QPushButton::clicked, this, &frmPSelector::Anterior);
    connect(ui->cmdAceptar, &QPushButton::clicked, this, &frmPSelector::Elegir);
    connect(ui->cmdCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(grilla, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.isValid()) Elegir();
    });
    // Both filters catch Enter: in the search box it confirms the search, and in the grid it
    // chooses the row.
    ui->txtBuscar->installEventFilter(this);
    grilla->installEventFilter(this);
    centrar();
}

frmPSelector::~frmPSelector() = default;

void frmPSelector::cargar(const std::function<Selector()>& leer, const QString& mensajeVacio) {
    Selector filas;
    const Resultado r =
        ConReintentos(Operacion{windowTitle(), QStringLiteral("Cargar")}, [&] { filas = leer(); });
    modelo_->reemplazar(std::move(filas));
    // Re-enabled on every load, since an earlier empty load may have disabled it.
    ui->txtBuscar->setEnabled(true);
    // After a read that failed (and was reported) the table is not known to be empty.
    if (r == Resultado::Hecho && modelo_->selector().filas() == 0) {
        if (!mensajeVacio.isEmpty()) {
            MsgBox(mensajeVacio, Icono::Informacion, QStringLiteral("Atención"));
            ui->txtBuscar->setEnabled(false);
        }
    }
    // Column widths that fit the window: each column its characters, the name the rest.
    const Selector& sel = modelo_->selector();
    QHeaderView* h = ui->DBGrid1->horizontalHeader();
    h->setStretchLastSection(false);
    const QFontMetrics fm = ui->DBGrid1->fontMetrics();
    const QFontMetrics fmh = h->fontMetrics();
    int fijo = 0;
    for (int c = 0; c < sel.columnas(); ++c) {
        if (c == sel.columnaNombre()) continue;
        const QChar muestra = sel.numerica(c) ? QLatin1Char('0') : QLatin1Char('N');
        // With a 7-pixel digit, a 5-character numeric column with a shorter header gets 35 + 14 =
        // 49 pixels.
        const int ancho = std::max(fm.horizontalAdvance(QString(sel.ancho(c), muestra)),
                                   fmh.horizontalAdvance(sel.encabezado(c))) +
                          14;
        h->resizeSection(c, ancho);
        fijo += ancho;
    }
    // This is the width left for the name column in the fixed window. A 1-pixel frame and a
    // 17-pixel scroll bar give 441 - 16 - 2 - 17 - 2 = 404. With 150 pixels taken by the other
    // columns, the name column gets 254, and never less than 100.
    const int util = kAncho - 16 - 2 * ui->DBGrid1->frameWidth() -
                     style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 2;
    if (sel.columnas() > 0) h->resizeSection(sel.columnaNombre(), std::max(100, util - fijo));
    irAFila(modelo_->selector().filas() > 0 ? 0 : -1);
}

int frmPSelector::filaActual() const {
    const QModelIndex i = ui->DBGrid1->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void frmPSelector::irAFila(int fila) {
    QTableView* grilla = ui->DBGrid1;
    // Out-of-range rows clear the current index instead of selecting anything; this includes the
    // -1 that buscar gives for an empty table.
    if (fila < 0 || fila >= modelo_->rowCount()) {
        grilla->setCurrentIndex({});
        return;
    }
    const QModelIndex i = modelo_->index(fila, 0);
    grilla->selectionModel()->setCurrentIndex(
        i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grilla->scrollTo(i, QAbstractItemView::EnsureVisible);
}

void frmPSelector::Buscar() { irAFila(filas().buscar(ui->txtBuscar->text())); }

void frmPSelector::Siguiente() {
    const int f = filas().siguiente(filaActual(), ui->txtBuscar->text());
    // When there is no further match, the current row stays where it is.
    if (f >= 0) irAFila(f);
}

void frmPSelector::Anterior() {
    const int f = filas().anterior(filaActual(), ui->txtBuscar->text());
    if (f >= 0) irAFila(f);
}

void frmPSelector::ConfirmarBusqueda() {
    const int f = filaActual();
    if (f >= 0) {
        // The current row stays: searching again for the full name could land on an earlier
        // row that contains it.
        buscando_ = false;
        ui->txtBuscar->setText(filas().nombre(f));
        buscando_ = true;
    }
    focusNextChild();
}

void frmPSelector::Elegir() {
    const int f = filaActual();
    // Choosing with no current row closes the picker as a cancel, so nothing reaches the
    // clipboard.
    if (f < 0) {
        reject();
        return;
    }
    QClipboard* portapapeles = QGuiApplication::clipboard();
    // The clipboard is emptied before the block is set. alElegir runs before accept, so the
    // subclass acts while the dialog is still open.
    portapapeles->clear();
    portapapeles->setText(filas().bloque(f));
    alElegir(f);
    accept();
}

void frmPSelector::alElegir(int) {}

bool frmPSelector::eventFilter(QObject* objeto, QEvent* evento) {
    if (EsEnter(evento)) {
        if (objeto == ui->txtBuscar) {
            ConfirmarBusqueda();
            // Returning true consumes the key, so Enter goes no further than this filter.
            return true;
        }
        if (objeto == ui->DBGrid1) {
            Elegir();
            return true;
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

void frmPSelector::showEvent(QShowEvent* evento) {
    // Centred again on each show, since the main window may have moved or appeared after
    // construction.
    centrar();
    QDialog::showEvent(evento);
}

// Over the main window when there is one, else over the window that opened the picker.
void frmPSelector::centrar() {
    QWidget* contenedor = nullptr;
    // If several visible top-level widgets carry that name, the last one listed wins.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("MDIfrmPpal") && w->isVisible()) contenedor = w;
    if (!contenedor && parentWidget()) contenedor = parentWidget()->window();
    // Falls back to the screen's free area, and to a rectangle at the origin when the dialog has
    // no screen.
    QRect area = contenedor ? contenedor->geometry()
                 : screen()  ? screen()->availableGeometry()
                             : QRect(0, 0, kAncho, kAlto);
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

}  // namespace store
