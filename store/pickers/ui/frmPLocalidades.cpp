/*
 * Locality picker that loads Selector::Localidades; unlike the supplier picker, an empty table
 * shows no message.
 */
#include "store/pickers/ui/frmPLocalidades.h"

namespace store {

frmPLocalidades::frmPLocalidades(QWidget* parent)
    : frmPSelector(QStringLiteral("Localidades"), QStringLiteral("frmPLocalidades"), 52, parent) {
    cargar([] { return Selector::Localidades(BaseDatos()); });
}

}  // namespace store
