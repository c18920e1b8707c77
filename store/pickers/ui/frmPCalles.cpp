/*
 * Street picker that loads Selector::Calles and shows no message for an empty table.
 */
#include "store/pickers/ui/frmPCalles.h"

namespace store {

frmPCalles::frmPCalles(QWidget* parent)
    : frmPSelector(QStringLiteral("Calles"), QStringLiteral("frmPCalles"), 51, parent) {
    cargar([] { return Selector::Calles(BaseDatos()); });
}

}  // namespace store
