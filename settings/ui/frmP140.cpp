/*
 * Calendar window. The year field and the tax and obligation combo boxes feed Refrescar, which
 * queries CalendarioDelAno and replaces the rows of ModeloCalendario. A two-row custom header
 * draws "Ultimo dígito" across the ten digit columns. Least column widths are measured once in the
 * constructor from the month names and dates as the grid font draws them. ajustarColumnas then
 * hands any extra width to the date columns, both at construction and again on each show.
 */
#include "settings/ui/frmP140.h"

#include "ui_frmP140.h"

#include "settings/Calendario.h"
#include "settings/ModeloCalendario.h"
#include "store/db/DbError.h"
#include "store/core/Mensajes.h"
#include "store/core/RelojDeArena.h"
#include "store/ui/AyudaContexto.h"
#include "store/ui/Campos.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>

namespace settings {

namespace {

constexpr int kContextoAyuda = 4;
// 9000 × 5805 twips at 15 twips a pixel: the least it is, more where a year of dates in the
// DejaVu fonts needs it.
constexpr int kAncho = 600;
constexpr int kAlto = 387;
constexpr int kMeses = 12;

// Two rows of headings: "MES" over both, "Ultimo dígito" over the ten digit columns, each
// digit under it.
class EncabezadoCalendario : public QHeaderView {
public:
    explicit EncabezadoCalendario(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        setSectionsClickable(false);
        setHighlightSections(false);
    }

    QSize sizeHint() const override {
        QSize s = QHeaderView::sizeHint();
        // Twice the style's height leaves room for the spanning heading above each section's own
        // text.
        s.setHeight(2 * s.height());
        return s;
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int seccion) const override {
        // The month section, and any header with fewer than 11 sections, is painted plainly, so
        // "MES" fills both rows.
        if (seccion == 0 || count() < 11) {
            QHeaderView::paintSection(painter, rect, seccion);
            return;
        }
        const int mitad = rect.height() / 2;
        // The upper heading spans the digit columns; each section paints its own part of it.
        const int desde = sectionViewportPosition(1);
        const int hasta = sectionViewportPosition(10) + sectionSize(10);
        QStyleOptionHeader op;
        initStyleOption(&op);
        op.rect = QRect(desde, rect.top(), hasta - desde, mitad);
        op.section = seccion;
        op.text = ModeloCalendario::TituloDigitos();
        op.textAlignment = Qt::AlignCenter;
        op.position = QStyleOptionHeader::Middle;
        painter->save();
        // The clip keeps this section's drawing of the band to its own upper half, so it paints
        // over neither its neighbours nor the lower row.
        painter->setClipRect(QRect(rect.left(), rect.top(), rect.width(), mitad));
        style()->drawControl(QStyle::CE_Header, &op, painter, this);
        painter->restore();
        // The lower half gets the ordinary heading, which is the digit text from headerData.
        QHeaderView::paintSection(painter, rect.adjusted(0, mitad, 0, 0), seccion);
    }
};

} // namespace

frmP140::frmP140(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmP140>()), modelo_(new ModeloCalendario(this)) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    store::FijarContextoAyuda(this, kContextoAyuda);

    for (const auto& [codigo, texto] : ImpuestosDelCalendario())
        ui->cboImpuesto->addItem(texto, codigo);
    for (const auto& [codigo, texto] : ConceptosDelCalendario())
        ui->cboConcepto->addItem(texto, codigo);
    // The signals are not connected yet, so these selections start no query. Only the Refrescar at
    // the end runs one.
    ui->cboImpuesto->setCurrentIndex(0);
    ui->cboConcepto->setCurrentIndex(0);

    QTableView* grilla = ui->dbgCalendario;
    // A year of dates in ten columns: one point less than the window's text keeps it on
    // ordinary screens.
    QFont letra = grilla->font();
    letra.setPointSizeF(letra.pointSizeF() - 1);
    grilla->setFont(letra);
    grilla->setHorizontalHeader(new EncabezadoCalendario(grilla));
    grilla->setModel(modelo_);
    grilla->verticalHeader()->hide();
    grilla->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font height plus 6 pixels. It is used with kMeses below to fit twelve rows
    // without vertical scrolling.
    grilla->verticalHeader()->setDefaultSectionSize(grilla->fontMetrics().height() + 6);
    grilla->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grilla->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // Widths from the regional month names as the fonts draw them: a year fits without
    // scrolling.
    const QFontMetrics fm = grilla->fontMetrics();
    const QFontMetrics fmh = grilla->horizontalHeader()->fontMetrics();
    constexpr int kMargen = 10;
    // The month column starts at least as wide as the heading "MES", measured in the header's
    // font.
    anchoMes_ = fmh.horizontalAdvance(QStringLiteral("MES"));
    anchoFecha_ = 0;
    for (int m = 1; m <= kMeses; ++m) {
        anchoMes_ = qMax(anchoMes_, fm.horizontalAdvance(MesAbreviado(m)));
        // Day 28 exists in every month and pads to two digits like any day, so the widest of these
        // twelve dates sizes every date column.
        anchoFecha_ = qMax(anchoFecha_, fm.horizontalAdvance(FechaCalendario(QDate(2000, m, 28))));
    }
    anchoMes_ += kMargen;
    anchoFecha_ += kMargen;
    // For example, anchoMes_ 60 and anchoFecha_ 70 with a 1-pixel frame give 60 + 700 + 2 = 762.
    const int anchoGrilla = anchoMes_ + 10 * anchoFecha_ + 2 * grilla->frameWidth();
    const int altoGrilla = grilla->horizontalHeader()->sizeHint().height() +
                           kMeses * grilla->verticalHeader()->defaultSectionSize() +
                           2 * grilla->frameWidth();
    grilla->setMinimumSize(anchoGrilla, altoGrilla);
    // Four digits.
    ui->mskAno->setFixedWidth(ui->mskAno->fontMetrics().horizontalAdvance(QStringLiteral("00000")) +
                              16);

    auto* campos = new store::Campos(this);
    campos->enterPulsaBotones();
    campos->agregar(ui->mskAno);

    // Every keystroke and every list change queries again. Refrescar empties the grid until the
    // year has four digits.
    connect(ui->mskAno, &QLineEdit::textChanged, this, &frmP140::Refrescar);
    connect(ui->cboImpuesto, &QComboBox::currentIndexChanged, this, &frmP140::Refrescar);
    connect(ui->cboConcepto, &QComboBox::currentIndexChanged, this, &frmP140::Refrescar);
    connect(ui->cmdSalir, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->cmdAyuda, &QPushButton::clicked, this, [this] { store::EnviarF1(this); });

    // The dialog takes the larger of its layout's hint and kAncho × kAlto, fixed so the widths
    // computed below hold.
    setFixedSize(sizeHint().expandedTo(QSize(kAncho, kAlto)));
    ajustarColumnas();
    ui->mskAno->setFocus();
    Refrescar();
}

frmP140::~frmP140() = default;

void frmP140::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // Widths are recomputed from the grid's actual size once the dialog is shown.
    ajustarColumnas();
}

void frmP140::ajustarColumnas() {
    // Activating the layout first makes grilla->width() current before it is read.
    if (layout()) layout()->activate();
    QTableView* grilla = ui->dbgCalendario;
    // The room the window gives beyond the least widths goes to the date columns.
    int util = grilla->width() - 2 * grilla->frameWidth();
    if (grilla->verticalScrollBar()->isVisible()) util -= grilla->verticalScrollBar()->width();
    // For example, util 800 and anchoMes_ 60 give date columns of max(anchoFecha_, 74). The month
    // column then takes 800 − 740 = 60, which absorbs the remainder of the division. When util is
    // too small, the least widths stand and the horizontal scroll bar appears.
    const int fecha = qMax(anchoFecha_, (util - anchoMes_) / 10);
    QHeaderView* h = grilla->horizontalHeader();
    h->resizeSection(0, qMax(anchoMes_, util - 10 * fecha));
    for (int c = 1; c <= 10; ++c)
        h->resizeSection(c, fecha);
}

void frmP140::Refrescar() {
    const QString ano = store::TextoLimpio(ui->mskAno);
    bool esNumero = false;
    const int nAno = ano.toInt(&esNumero);
    // The text must have four characters and parse as an int, so "202" empties the grid without
    // querying.
    if (ano.size() != 4 || !esNumero) {
        modelo_->reemplazar({});
        return;
    }
    try {
        std::vector<MesCalendario> meses;
        {
            // The hourglass lives only for the query, and on a DbError it is destroyed during
            // unwinding before the message box appears.
            store::RelojDeArena reloj;
            meses = CalendarioDelAno(nAno, ui->cboImpuesto->currentData().toInt(),
                                     ui->cboConcepto->currentData().toInt());
        }
        // The model is replaced only after a successful query. On DbError the previous rows stay.
        modelo_->reemplazar(std::move(meses));
    } catch (const store::DbError& e) {
        store::MsgBox(QStringLiteral("Error: %1\n%2").arg(e.number()).arg(e.description()),
                      store::Icono::Critico, windowTitle());
    }
}

} // namespace settings
