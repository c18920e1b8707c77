#pragma once
// The program's parameters: the single preferences row of "4613Pref" (surcharge percentage,
// administrative charge, module flags, rounding mode), read for editing and saved back.

#include "store/db/Database.h"
#include "store/db/Preferencias.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

namespace settings {

using store::Preferencias;

// The preferences row loaded for editing. The table has no key: it holds one row, edited as an
// EditableRow by its row number, so saving writes that row only when it is still as it was read
// (another process that changed it gives 3197; a table emptied meanwhile, by the fixed-data
// update, gives 3167). After a 3197 the row read is taken as the new starting point, so that
// saving again (Retry) writes over it, as the user was told.
class FilaPreferencias {
public:
    // Reads the row; engine errors go to the caller.
    explicit FilaPreferencias(store::Database& db);
    ~FilaPreferencias();

    bool existe() const;
    Preferencias valores() const;
    // Writes the values in one transaction; throws DbError.
    void grabar(const Preferencias& p);
    void releer();

private:
    store::Database& db_;
    std::unique_ptr<store::EditableRow> fila_;
};

// Items of the rounding list: the stored value and the text shown.
QList<QPair<int, QString>> FormasDeRedondeo();
// The item shown for a stored value: "Bancos" for 1, "Jurisdicciones" for any other value,
// which is how the program rounds with it.
int ItemDeRedondeo(int nRedondeo);

// The amount of a parameter field. While the field still shows the text it was given at load,
// the value loaded is kept (the field shows two decimals; a stored 3.125 must not become 3.13
// because another setting was saved). Otherwise the text as typed with the regional
// separators; nullopt when it is not a number, blank included.
std::optional<double> ImporteDelCampo(const QString& texto, const QString& mostrado,
                                      double cargado);

// The error a parameter that is not a number stops the save with.
constexpr int kErrorTipos = 13;
QString DescripcionErrorTipos();

// Saves the row under the retry policy (title `caption` + " (Actualizar)") and then applies
// the rounding mode and the module flags to the running program. false when it was not saved:
// nothing was applied either.
bool ActualizarPreferencias(FilaPreferencias& fila, const Preferencias& p, const QString& caption);

// The rounding mode and the menus of the modules, at once.
void AplicarPreferencias(const Preferencias& p);

} // namespace settings
