#pragma once
// Locality picker: hands a "[4613Localidades]" block to the clipboard (read back with
// LeeLocalidad).

#include "store/pickers/ui/frmPSelector.h"

namespace store {

class frmPLocalidades : public frmPSelector {
    Q_OBJECT
public:
    explicit frmPLocalidades(QWidget* parent = nullptr);
};

}  // namespace store
