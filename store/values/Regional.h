#pragma once
// The user's regional number settings: the decimal and thousands separators of numbers and of
// currency. They come from a service so that tests can fix them; the program's own separators
// (app().SeparadorDecimal/SeparadorMiles) are set from them once, by the check at start.

#include "store/core/Mensajes.h"

#include <QString>

#include <stdexcept>
#include <vector>

namespace store {

// Item numbers of the regional settings, as the program has always asked for them.
enum ItemRegional : int {
    DecimalNumero = 0x0E,
    MilesNumero = 0x0F,
    DecimalMoneda = 0x16,
    MilesMoneda = 0x17,
};

// A regional item that cannot be read.
class ErrorRegional : public std::runtime_error {
public:
    explicit ErrorRegional(const QString& descripcion)
        : std::runtime_error(descripcion.toStdString()), descripcion_(descripcion) {}
    const QString& descripcion() const { return descripcion_; }

private:
    QString descripcion_;
};

class ServicioRegional {
public:
    virtual ~ServicioRegional() = default;
    // The item's text; throws ErrorRegional for an item it does not know.
    virtual QString valor(int item) const = 0;
};

// The process's locale (LC_NUMERIC and LC_MONETARY of the environment). An item the locale
// leaves empty (the "C" locale has no currency format and no thousands separator) is taken
// from Qt's system locale, so a machine without regional settings still starts.
class RegionalDelSistema : public ServicioRegional {
public:
    QString valor(int item) const override;
};

// Fixed values, for tests and for a command line that must not depend on the machine.
class RegionalFijo : public ServicioRegional {
public:
    RegionalFijo(QString milesNumero, QString decimalNumero, QString milesMoneda,
                 QString decimalMoneda);
    QString valor(int item) const override;

    QString milesNumero, decimalNumero, milesMoneda, decimalMoneda;
};

ServicioRegional& regional();
// Installs a service (not owned); nullptr gives the system's back.
void instalarRegional(ServicioRegional* servicio);

// Reads one item; throws ErrorRegional when it cannot be read.
QString cecGetLocaleInfo(int item);
// What the window says for an item that cannot be read: "Error número: ..." (critical, title
// " Editando valor " + item).
CajaMensaje AvisoRegional(int item, const ErrorRegional& e);

struct Separadores {
    QString milesNumero, decimalNumero, milesMoneda, decimalMoneda;
};
// An item that cannot be read is left empty, and `avisos` gets what to say about it, in the
// order read.
Separadores LeerSeparadores(std::vector<CajaMensaje>& avisos);
// Amounts are typed and shown with these symbols, so both pairs must agree and differ.
bool SeparadoresCoherentes(const Separadores& s);

} // namespace store
