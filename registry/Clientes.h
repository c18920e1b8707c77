#pragma once
// The clients and suppliers of an agent: rows of 4613Con of type "I", keyed by CUIT alone.
// Widget-free: the window frmp301 moves values between these and its fields.

#include "registry/Contribuyentes.h"
#include "store/db/Database.h"

#include <QString>
#include <QVector>

#include <memory>
#include <optional>

namespace registry {

// Clients and suppliers.
inline const QString kTipoCliente = QStringLiteral("I");

// This window's own CUIT check: ten digits at least, the check digit of the first ten, and when
// that comes out as 10, the check of the same number with the prefix "23".
enum class CuitCliente { Valido, Corto, DigitoErroneo };
CuitCliente ValidaCuitCliente(const QString& digitos);
// The message of a refused CUIT ("Ingrese Nro.Correcto", "Dígito erróneo.").
QString MensajeCuitCliente(CuitCliente resultado);

struct FilaCliente {
    double cuit = 0;
    QString razonSocial;
};
// The grid: every row of type "I", by CUIT.
QVector<FilaCliente> LeerClientes(store::Database& db);

// One client or supplier, from lookup to save or delete.
class Cliente {
public:
    explicit Cliente(store::Database& db) : db_(db) {}

    // Opens the 4613Con row of the CUIT and type "I"; whether it exists.
    bool Buscar(double cuit);
    bool cargado() const { return fila_ != nullptr; }
    bool existe() const { return fila_ && fila_->exists(); }
    double cuit() const { return cuit_; }
    void Liberar();

    // The fields of the row (the address as the taxpayer record keeps it).
    DatosContribuyente Datos() const;

    // AddNewPer: inserts the row when it did not exist at lookup (Agregar), otherwise edits the
    // row read then (Modificar): 3197 when another process changed it, 3167 when it was deleted,
    // 3022 when another process added the same CUIT first. Saving again after 3197 (the user's
    // Retry) writes over the other user's change.
    void AddNewPer(const DatosContribuyente& datos);

    // Deletes the client: its 4613Con row, and the declaration header and activity rows of the
    // same CUIT unless they belong to a direct taxpayer with that CUIT. A row already gone is
    // passed over. The agent's registers are not touched.
    void Eliminar();

private:
    store::Database& db_;
    double cuit_ = 0;
    std::unique_ptr<store::EditableRow> fila_;
};

} // namespace registry
