/*
 * Serves an agent's non-annulled vouchers to a Qt view as four columns, ordered by number. cargar
 * reads only the sorted voucher numbers and records the database, CUIT and dependency that bloque
 * later queries with, so it must run before any cell can show data. Column 0 is built from the
 * number alone. The other columns come from bloque, which reads a block of kFilasPorBloque rows in
 * one query and keeps recent blocks in a list ordered by use, with indice_ mapping each block
 * number to its list node. vaciar clears the database pointer, so cells then stay empty.
 */
#include "agent/ModeloRetenciones.h"

#include "agent/Retenciones.h"
#include "store/values/Redondeo.h"

#include <algorithm>

namespace agent {

namespace {

// Indexed by QDate::month() - 1; a valid date's month is 1 to 12, giving indexes 0 to 11.
const char* const kMeses[] = {"ene", "feb", "mar", "abr", "may", "jun",
                              "jul", "ago", "sep", "oct", "nov", "dic"};

} // namespace

ModeloRetenciones::ModeloRetenciones(QObject* parent) : QAbstractTableModel(parent) {}

QString ModeloRetenciones::FormatoFecha(const QDate& fecha) {
    // Invalid dates show as an empty cell; a valid one such as 5 January 2004 gives "05/ene/2004".
    if (!fecha.isValid()) return {};
    return QStringLiteral("%1/%2/%3")
        .arg(fecha.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(kMeses[fecha.month() - 1]))
        .arg(fecha.year(), 4, 10, QLatin1Char('0'));
}

// The numbers are read into a local vector before the model is touched, so a DbError returns false
// with no reset signal and the previous list and database stay in use.
bool ModeloRetenciones::cargar(store::Database& db, double cuit, int dependencia) {
    std::vector<qint64> numeros;
    try {
        store::Statement st = db.query(
            QStringLiteral("SELECT nRet FROM \"4613Reten\" WHERE nCuit = ? AND nCodDpcia = ? "
                           "AND (cCodComp IS NULL OR cCodComp <> 'A') ORDER BY nRet"),
            {cuit, dependencia});
        while (st.next()) numeros.push_back(st.toInt(0));
    } catch (const store::DbError&) {
        return false;
    }
    // Cached blocks and the read counter belong to the previous key, so they are cleared inside
    // the same reset.
    beginResetModel();
    db_ = &db;
    cuit_ = cuit;
    dependencia_ = dependencia;
    numeros_ = std::move(numeros);
    bloques_.clear();
    indice_.clear();
    lecturas_ = 0;
    endResetModel();
    return true;
}

void ModeloRetenciones::vaciar() {
    // An already empty model emits no reset. The CUIT and dependency are kept, but with db_ null,
    // bloque returns unread rows.
    if (numeros_.empty() && !db_) return;
    beginResetModel();
    db_ = nullptr;
    numeros_.clear();
    bloques_.clear();
    indice_.clear();
    endResetModel();
}

int ModeloRetenciones::filaDe(qint64 nRet) const {
    // For numbers {5, 9, 12}, nRet 9 lands on index 1 and gives row 1. nRet 10 lands on 12, which
    // differs, so the result is -1.
    const auto it = std::lower_bound(numeros_.begin(), numeros_.end(), nRet);
    if (it == numeros_.end() || *it != nRet) return -1;
    return int(it - numeros_.begin());
}

const ModeloRetenciones::Bloque& ModeloRetenciones::bloque(int numero) const {
    if (const auto it = indice_.find(numero); it != indice_.end()) {
        // splice moves the node to the front without invalidating iterators, so the iterator
        // stored in indice_ stays correct.
        bloques_.splice(bloques_.begin(), bloques_, it->second);
        return it->second->second;
    }
    // Block 2 covers rows 256 to 383. The last block is cut at the list size, so it can hold fewer
    // rows.
    const size_t desde = size_t(numero) * kFilasPorBloque;
    const size_t hasta = std::min(numeros_.size(), desde + kFilasPorBloque);
    Bloque filas(hasta - desde);
    if (db_ && hasta > desde) {
        try {
            // The query takes every stored number between the block's first and last, without the
            // state filter. Annulled vouchers and numbers added after the load can therefore come
            // back and must be matched against numeros_.
            store::Statement st = db_->query(
                QStringLiteral("SELECT nRet, FecRet, cRazSoc, nImpuesto, nAdicional "
                               "FROM \"4613Reten\" WHERE nCuit = ? AND nCodDpcia = ? "
                               "AND nRet BETWEEN ? AND ? ORDER BY nRet"),
                {cuit_, dependencia_, numeros_[desde], numeros_[hasta - 1]});
            size_t i = desde;
            // Both sequences are ascending, so one forward pass pairs them. Rows beyond the block
            // end the loop.
            while (st.next()) {
                const qint64 n = st.toInt(0);
                while (i < hasta && numeros_[i] < n) ++i;
                if (i >= hasta) break;
                if (numeros_[i] != n) continue; // annulled since the numbers were read
                Fila& f = filas[i - desde];
                f.fecha = st.toDate(1);
                f.proveedor = st.isNull(2) ? QString() : st.toText(2);
                // The Impuesto column shows tax plus additional, with a null counted as 0.
                f.impuesto = (st.isNull(3) ? 0.0 : st.toDouble(3)) +
                             (st.isNull(4) ? 0.0 : st.toDouble(4));
                // Rows that no query row matched keep leida false, and data shows them as an empty
                // string.
                f.leida = true;
            }
            // Only successful block reads are counted.
            ++lecturas_;
        } catch (const store::DbError&) {
            // The cells stay empty; the block is read again next time.
            static Bloque vacio;
            vacio.assign(hasta - desde, Fila{});
            return vacio;
        }
    }
    // With more than kBloquesGuardados (64) blocks, the back block, which is the least recently
    // used, is dropped, so at most 64 × 128 = 8192 rows are held. Blocks read while db_ is null
    // are cached unread.
    bloques_.emplace_front(numero, std::move(filas));
    indice_[numero] = bloques_.begin();
    if (int(bloques_.size()) > kBloquesGuardados) {
        indice_.erase(bloques_.back().first);
        bloques_.pop_back();
    }
    return bloques_.front().second;
}

int ModeloRetenciones::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(numeros_.size());
}

int ModeloRetenciones::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

// Row 300 maps to block 300 / 128 = 2 and offset 300 % 128 = 44. Column 0 never triggers a
// database read.
QVariant ModeloRetenciones::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (index.column() == 3 ? Qt::AlignRight : Qt::AlignLeft));
    // Tooltip and display return the same text.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    const int fila = index.row();
    if (index.column() == 0) return FormatoComprobante(numeros_[size_t(fila)]);
    const Bloque& b = bloque(fila / kFilasPorBloque);
    const Fila& f = b[size_t(fila % kFilasPorBloque)];
    if (!f.leida) return QString();
    switch (index.column()) {
    case 1: return FormatoFecha(f.fecha);
    case 2: return f.proveedor;
    case 3: return store::FormatoImporte(f.impuesto);
    default: return {};
    }
}

QVariant ModeloRetenciones::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the four horizontal display headers have text.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 3)
        return {};
    static const char* const kTitulos[] = {"Comprobante", "Fecha", "Proveedor", "Impuesto"};
    return QString::fromLatin1(kTitulos[section]);
}

Qt::ItemFlags ModeloRetenciones::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace agent
