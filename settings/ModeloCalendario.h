#pragma once
// The calendar grid: one row per month ("MES", the month's abbreviated name), then one column
// per last CUIT digit 0 to 9 with the due date "dd/mmm/yyyy". Read-only.

#include "settings/Calendario.h"

#include <QAbstractTableModel>
#include <QLocale>

#include <vector>

namespace settings {

class ModeloCalendario : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ModeloCalendario(QObject* parent = nullptr);

    // The heading over the digit columns.
    static QString TituloDigitos();

    void reemplazar(std::vector<MesCalendario> meses);
    const std::vector<MesCalendario>& meses() const { return meses_; }
    // The regional settings whose month names are shown (the process's by default).
    void setRegional(const QLocale& regional);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<MesCalendario> meses_;
    QLocale regional_;
};

} // namespace settings
