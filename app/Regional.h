#pragma once
// The regional settings check of start-up: the explanation shown while the separators are
// inconsistent, and the desktop's panel where the user changes them.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace app {

// The text of frmLocale (lines separated by "\n").
QString TextoConfiguracionRegional();

// Shown when no desktop panel for the regional settings can be started.
QString TextoSinPanelRegional();

struct ComandoPanel {
    QString programa;       // full path
    QStringList argumentos; // fixed; no shell is involved
};

// The desktop's region settings tool: the first known one that `buscar` (name -> full path,
// empty when absent) finds, the current desktop's own first. `escritorio` is
// XDG_CURRENT_DESKTOP ("GNOME", "KDE", "ubuntu:GNOME", ...).
std::optional<ComandoPanel> PanelRegional(const QString& escritorio,
                                          const std::function<QString(const QString&)>& buscar);

// Starts the panel of this desktop, detached (the dialog stays open). false when there is none,
// or it cannot start: the window then explains where the settings are changed
// (TextoSinPanelRegional, information, "Atención").
bool AbrirPanelRegional();

} // namespace app
