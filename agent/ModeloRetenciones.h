#pragma once
// The grid of an agent's vouchers (frmp410, "Comprobantes"): "Comprobante", "Fecha",
// "Proveedor", "Impuesto" (tax + additional), by number, annulled ones left out.
//
// A year of work is a hundred thousand vouchers, so the grid holds no copy of them: it reads
// the numbers once (8 bytes each) and the cells of a block of rows when the view first asks for
// one of them, keeping the last blocks it read. Errors while reading leave the grid as it was
// (the load) or the cells empty (a block).

#include "store/db/Database.h"

#include <QAbstractTableModel>
#include <QDate>

#include <list>
#include <unordered_map>
#include <vector>

namespace agent {

class ModeloRetenciones : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kFilasPorBloque = 128;
    static constexpr int kBloquesGuardados = 64;

    explicit ModeloRetenciones(QObject* parent = nullptr);

    // Reads the agent's voucher numbers (ListaRetenciones). false when the read failed: the grid
    // then keeps what it showed.
    bool cargar(store::Database& db, double cuit, int dependencia);
    // Empties the grid (another agent is being typed).
    void vaciar();

    qint64 nRet(int fila) const { return numeros_[size_t(fila)]; }
    // The row of a voucher number, -1 when it is not listed.
    int filaDe(qint64 nRet) const;
    // Blocks read from the database since the last load (for the benchmark and the tests).
    int lecturas() const { return lecturas_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // "15/mar/2004".
    static QString FormatoFecha(const QDate& fecha);

private:
    struct Fila {
        QDate fecha;
        QString proveedor;
        double impuesto = 0;
        bool leida = false;
    };
    using Bloque = std::vector<Fila>;
    const Bloque& bloque(int numero) const;

    store::Database* db_ = nullptr;
    double cuit_ = 0;
    int dependencia_ = 0;
    std::vector<qint64> numeros_;
    // Blocks by number, the most recently used first.
    mutable std::list<std::pair<int, Bloque>> bloques_;
    mutable std::unordered_map<int, std::list<std::pair<int, Bloque>>::iterator> indice_;
    mutable int lecturas_ = 0;
};

} // namespace agent
