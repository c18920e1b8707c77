/*
 * Keeps one table from lower-cased window name to factory. RegistrarVentana, QuitarVentana and
 * FabricaDe all reach it through Tabla, so whichever is called first fills it with the program's
 * windows. Names are lower-cased on the way in and out, so "frmP140" and "FRMP140" are one key.
 */
#include "app/ui/Ventanas.h"

#include "agent/ui/frmP320.h"
#include "agent/ui/frmP350.h"
#include "agent/ui/frmP450.h"
#include "app/Ini.h"
#include "agent/ui/frmp410.h"
#include "direct/ui/frmp210.h"
#include "direct/ui/frmp310.h"
#include "exchange/ui/frmP160.h"
#include "exchange/ui/frmP510.h"
#include "exchange/ui/Frmp120.h"
#include "registry/ui/frmp110.h"
#include "registry/ui/frmp110a.h"
#include "registry/ui/frmp301.h"
#include "settings/ui/frmP140.h"
#include "settings/ui/frmp130.h"

#include <QHash>

namespace app {

namespace {

// One line per task window, e.g.
//   RegistrarVentana(QStringLiteral("frmp130"), [](QWidget* p) { return new settings::frmp130(p); });
void RegistrarVentanasDelPrograma() {
    RegistrarVentana(QStringLiteral("Frmp120"), [](QWidget* p) { return new exchange::Frmp120(p); });
    RegistrarVentana(QStringLiteral("frmp110"), [](QWidget* p) { return new registry::frmp110(p); });
    RegistrarVentana(QStringLiteral("frmp110a"), [](QWidget* p) { return new registry::frmp110a(p); });
    RegistrarVentana(QStringLiteral("frmp301"), [](QWidget* p) { return new registry::frmp301(p); });
    // A static function serves as well as a lambda, as long as it takes the parent and returns the
    // dialog.
    RegistrarVentana(QStringLiteral("frmp130"), &settings::frmp130::Crear);
    RegistrarVentana(QStringLiteral("frmP140"), [](QWidget* p) { return new settings::frmP140(p); });
    RegistrarVentana(QStringLiteral("frmp210"), [](QWidget* p) { return new direct::frmp210(p); });
    RegistrarVentana(QStringLiteral("frmp310"), [](QWidget* p) { return new direct::frmp310(p); });
    // This factory does more than construct: the folder is read from the settings file each time
    // the window is built, not once at registration, with an empty default passed.
    RegistrarVentana(QStringLiteral("frmP320"), [](QWidget* p) {
        auto* w = new agent::frmP320(p);
        w->fijarCarpetaProduccionPrimaria(
            LeerIni(QStringLiteral("VKR-NELCA"), QStringLiteral("PathProduccionPrimaria"), {}));
        return w;
    });
    RegistrarVentana(QStringLiteral("frmP350"), [](QWidget* p) { return new agent::frmP350(p); });
    RegistrarVentana(QStringLiteral("frmP450"), [](QWidget* p) { return new agent::frmP450(p); });
    RegistrarVentana(QStringLiteral("frmP160"), [](QWidget* p) { return new exchange::frmP160(p); });
    RegistrarVentana(QStringLiteral("frmP510"), [](QWidget* p) { return new exchange::frmP510(p); });
    RegistrarVentana(QStringLiteral("frmp410"), [](QWidget* p) { return new agent::frmp410(p); });
}

// The table is filled on first use. A window registered from outside before then still goes in
// after the program's own lines, and replaces one of the same name.
QHash<QString, FabricaVentana>& Tabla() {
    static QHash<QString, FabricaVentana> tabla;
    static bool iniciada = false;
    if (!iniciada) {
        iniciada = true;  // before filling: the table's lines come back here
        RegistrarVentanasDelPrograma();
    }
    return tabla;
}

}  // namespace

void RegistrarVentana(const QString& nombre, FabricaVentana fabrica) {
    // QHash::insert overwrites an existing key, which is how a second registration replaces the
    // first.
    Tabla().insert(nombre.toLower(), std::move(fabrica));
}

void QuitarVentana(const QString& nombre) { Tabla().remove(nombre.toLower()); }

// value() yields a default-built std::function, which is empty, for an unknown name, so the result
// must be tested before it is called.
FabricaVentana FabricaDe(const QString& nombre) { return Tabla().value(nombre.toLower()); }

}  // namespace app
