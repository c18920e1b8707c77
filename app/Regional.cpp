/*
 * Supplies the explanations of the regional-settings check and finds a desktop tool for changing
 * those settings. PanelRegional scans a fixed table of tools through an injected lookup, so it can
 * be tested without searching the real PATH. AbrirPanelRegional passes it XDG_CURRENT_DESKTOP and
 * QStandardPaths, then starts the tool it finds, detached.
 */
#include "app/Regional.h"

#include <QProcess>
#include <QStandardPaths>

namespace app {

QString TextoConfiguracionRegional() {
    return QStringLiteral(
        "La configuración regional de su PC no es correcta.\n"
        "\n"
        "Posibles causas:\n"
        "\n"
        " -. En número: El Símbolo decimal es igual al Símbolo de separación de miles.\n"
        " -. En Moneda: El Símbolo decimal es igual al Símbolo de separación de miles.\n"
        " -. Símbolo decimal en Número diferente a Símbolo decimal en Moneda.\n"
        " -. Símbolo de separación de miles en Número diferente a Símbolo de separación de "
        "miles en Moneda.");
}

QString TextoSinPanelRegional() {
    return QStringLiteral(
        "No se encontró la configuración regional del escritorio.\n"
        "\n"
        "Los símbolos decimal y de separación de miles de números y de moneda se toman de la "
        "configuración regional del escritorio (Formatos) o de las variables de entorno "
        "LC_NUMERIC y LC_MONETARY (o LANG), por ejemplo es_AR.UTF-8.\n"
        "\n"
        "Corríjalos y vuelva a iniciar el programa.");
}

namespace {

// escritorio is matched case-insensitively as a substring, so "ubuntu:GNOME" matches "GNOME". A
// null argumento starts the tool with no argument. Within one pass, table order decides which tool
// wins.
struct Herramienta {
    const char* escritorio; // matched inside XDG_CURRENT_DESKTOP
    const char* programa;
    const char* argumento;
};

// Region and formats panels of the common desktops.
const Herramienta kHerramientas[] = {
    {"GNOME", "gnome-control-center", "region"},     {"KDE", "systemsettings", "kcm_regionandlang"},
    {"KDE", "systemsettings5", "kcm_regionandlang"}, {"KDE", "kcmshell6", "kcm_regionandlang"},
    {"KDE", "kcmshell5", "kcm_regionandlang"},       {"LXQt", "lxqt-config-locale", nullptr},
};

} // namespace

std::optional<ComandoPanel> PanelRegional(const QString& escritorio,
                                          const std::function<QString(const QString&)>& buscar) {
    // The current desktop's tools first, then any other that is installed.
    for (int pasada = 0; pasada < 2; ++pasada) {
        for (const Herramienta& h : kHerramientas) {
            const bool propio =
                escritorio.contains(QLatin1String(h.escritorio), Qt::CaseInsensitive);
            // Pass 0 tries only tools whose desktop name appears in escritorio, and pass 1 only
            // the rest. With "KDE" and only gnome-control-center installed, pass 0 skips it and
            // pass 1 returns it. An empty escritorio matches nothing, so only pass 1 finds a tool.
            if (propio != (pasada == 0)) continue;
            const QString ruta = buscar(QString::fromLatin1(h.programa));
            if (ruta.isEmpty()) continue;
            ComandoPanel c{ruta, {}};
            if (h.argumento) c.argumentos << QString::fromLatin1(h.argumento);
            return c;
        }
    }
    return std::nullopt;
}

bool AbrirPanelRegional() {
    const auto panel =
        PanelRegional(qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                      [](const QString& nombre) { return QStandardPaths::findExecutable(nombre); });
    // Gives false when no tool is found or the start fails. The started process is not waited for.
    return panel && QProcess::startDetached(panel->programa, panel->argumentos);
}

} // namespace app
