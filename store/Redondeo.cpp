#include "store/Redondeo.h"

// Placeholder until the amounts module lands.

namespace store {

double clsRound::Redondear(double importe) const { return importe; }

std::shared_ptr<clsRound> CrearRedondeo(Database&) { return std::make_shared<clsRound>(1); }

QString ImporteEnLetras(double) { return {}; }

QString FormatoImporte(double importe) { return QString::number(importe, 'f', 2); }

}  // namespace store
