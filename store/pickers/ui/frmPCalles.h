#pragma once
// Street picker: hands a "[4613Calles]" block to the clipboard (read back with LeeCalle).

#include "store/pickers/ui/frmPSelector.h"

namespace store {

class frmPCalles : public frmPSelector {
    Q_OBJECT
public:
    explicit frmPCalles(QWidget* parent = nullptr);
};

}  // namespace store
