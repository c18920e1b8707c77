/*
 * Supplier picker that loads Selector::Proveedores; an empty table shows a message and disables
 * the search box.
 */
#include "store/pickers/ui/frmPProveedores.h"

namespace store {

frmPProveedores::frmPProveedores(QWidget* parent)
    : frmPSelector(QStringLiteral("Proveedores"), QStringLiteral("frmPProveedores"), 53, parent) {
    cargar([] { return Selector::Proveedores(BaseDatos()); },
           QStringLiteral("No hay Proveedores cargados."));
}

}  // namespace store
