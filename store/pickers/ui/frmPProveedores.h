#pragma once
// Supplier picker (clients and suppliers of an agent): hands a "[4613Proveedor]" block with
// the address to the clipboard (read back with LeeProveedor).

#include "store/pickers/ui/frmPSelector.h"

namespace store {

class frmPProveedores : public frmPSelector {
    Q_OBJECT
public:
    explicit frmPProveedores(QWidget* parent = nullptr);
};

}  // namespace store
