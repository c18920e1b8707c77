#pragma once
// The grid model of a picker: reads the picker's rows in place, one cell at a time, so a grid
// over a hundred thousand taxpayers holds no copy of them.

#include "store/pickers/Selectores.h"

#include <QAbstractTableModel>

namespace store {

class ModeloSelector : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ModeloSelector(QObject* parent = nullptr);

    const Selector& selector() const { return selector_; }
    void reemplazar(Selector selector);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    Selector selector_;
};

}  // namespace store
