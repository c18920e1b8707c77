/*
 * Exposes a Selector as a flat, read-only table model: every cell, header and alignment is asked
 * of the selector when a view needs it. reemplazar swaps the whole selector inside a model reset,
 * so attached views drop their old indexes and rows.
 */
#include "store/pickers/ModeloSelector.h"

namespace store {

ModeloSelector::ModeloSelector(QObject* parent) : QAbstractTableModel(parent) {}

void ModeloSelector::reemplazar(Selector selector) {
    beginResetModel();
    selector_ = std::move(selector);
    endResetModel();
}

int ModeloSelector::rowCount(const QModelIndex& parent) const {
    // A valid parent would mean children of a cell, and a flat table has none.
    return parent.isValid() ? 0 : selector_.filas();
}

int ModeloSelector::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : selector_.columnas();
}

QVariant ModeloSelector::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return selector_.texto(index.row(), index.column());
    case Qt::TextAlignmentRole:
        // Numeric columns align right and text columns left, both centred vertically.
        return QVariant::fromValue(Qt::AlignVCenter | (selector_.numerica(index.column())
                                                           ? Qt::AlignRight
                                                           : Qt::AlignLeft));
    default: return {};
    }
}

QVariant ModeloSelector::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= selector_.columnas())
        return {};
    if (role == Qt::DisplayRole) return selector_.encabezado(section);
    return {};
}

Qt::ItemFlags ModeloSelector::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // ItemIsEditable is left out: the grid only lets a row be selected.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace store
