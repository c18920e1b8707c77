/*
 * Table model for the calendar grid. It holds the months from CalendarioDelAno and shows column 0
 * as the month's abbreviated name and columns 1 to 10 as the due dates for last digits 0 to 9,
 * both in the locale given to setRegional. reemplazar swaps every row through a model reset, while
 * setRegional only asks views to redraw the existing cells. The model is flat and read-only: items
 * are enabled and selectable but never editable.
 */
#include "settings/ModeloCalendario.h"

namespace settings {

ModeloCalendario::ModeloCalendario(QObject* parent) : QAbstractTableModel(parent) {}

QString ModeloCalendario::TituloDigitos() {
    return QStringLiteral("Ultimo dígito");
}

void ModeloCalendario::reemplazar(std::vector<MesCalendario> meses) {
    // The reset brackets the move so attached views drop the old rows before meses_ changes.
    beginResetModel();
    meses_ = std::move(meses);
    endResetModel();
}

void ModeloCalendario::setRegional(const QLocale& regional) {
    regional_ = regional;
    // The row count does not change, so one dataChanged over every cell redraws the names and
    // dates. It is skipped when empty, because rowCount() - 1 would be -1.
    if (!meses_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int ModeloCalendario::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(meses_.size());
}

int ModeloCalendario::columnCount(const QModelIndex& parent) const {
    // 11 is the month column plus one column per digit 0 to 9. Child indexes get no columns
    // because the table is flat.
    return parent.isValid() ? 0 : 11;
}

QVariant ModeloCalendario::data(const QModelIndex& index, int role) const {
    // Invalid indexes and indexes with a valid parent are rejected before meses_ is indexed by
    // row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MesCalendario& m = meses_[std::size_t(index.row())];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(index.column() == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                                       : Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    if (index.column() == 0) {
        // periodo is year × 100 + month, so 202002 gives month 2.
        const int mes = m.periodo % 100;
        // A month the agency's data gets wrong still shows, as its number.
        return mes >= 1 && mes <= 12 ? MesAbreviado(mes, regional_) : QString::number(mes);
    }
    // Column c shows digit c − 1, so column 1 is digit 0.
    return FechaCalendario(m.vencimientos[std::size_t(index.column() - 1)], regional_);
}

QVariant ModeloCalendario::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= 11) return {};
    // Columns 1 to 10 are headed "0" to "9", and their tooltip prefixes TituloDigitos().
    if (role == Qt::DisplayRole)
        return section == 0 ? QStringLiteral("MES") : QString::number(section - 1);
    if (role == Qt::ToolTipRole && section > 0)
        return TituloDigitos() + QLatin1Char(' ') + QString::number(section - 1);
    return {};
}

Qt::ItemFlags ModeloCalendario::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace settings
