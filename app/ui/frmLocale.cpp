/*
 * Checks the regional number and currency separators at start-up. While they disagree, it shows a
 * warning dialog that can open the desktop's settings, retry or cancel. RevisaConfiguracion loops:
 * it reads the separators and shows the warnings gathered while reading. Then it either records
 * the separators and returns true, or runs the dialog and goes round again only on the retry code.
 */
#include "app/ui/frmLocale.h"

#include "ui_frmLocale.h"

#include "app/Regional.h"
#include "store/db/Aplicacion.h"
#include "store/core/Mensajes.h"
#include "store/values/Regional.h"
#include "store/ui/Campos.h"

#include <QApplication>
#include <QStyle>

namespace app {

frmLocale::frmLocale(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::frmLocale>()) {
    ui->setupUi(this);
    // No control box: the dialog ends only through its buttons (or Escape, "Reintentar").
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Sized by the style's message-box icon metric, so the warning matches a standard message box.
    const int lado = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    ui->imgAviso->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(lado, lado));
    ui->lblMsg->setText(TextoConfiguracionRegional());
    ui->cmdRegional->setDefault(true);
    ui->cmdRegional->setAutoDefault(true);

    // This button never ends the dialog; when the settings cannot be opened it only says so.
    connect(ui->cmdRegional, &QPushButton::clicked, this, [] {
        if (!AbrirPanelRegional())
            store::MsgBox(TextoSinPanelRegional(), store::Icono::Informacion,
                          QStringLiteral("Atención"));
    });
    connect(ui->cmdReintentar, &QPushButton::clicked, this, [this] { done(store::Reintentar); });
    connect(ui->cmdCancelar, &QPushButton::clicked, this, [this] { done(store::Cancelar); });

    // 6750 x 2640 twips at 15 twips a pixel; taller when the fonts need it.
    setMinimumSize(450, 176);
    // heightForWidth gives -1 when the layout has no such dependency, and the size hint is used
    // then; 176 is the floor either way.
    resize(450, qMax(176, heightForWidth(450) > 0 ? heightForWidth(450) : sizeHint().height()));
}

frmLocale::~frmLocale() = default;

// Escape lands here; without this override it would finish with QDialog::Rejected rather than the
// retry code.
void frmLocale::reject() {
    done(store::Reintentar);
}

void frmLocale::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    store::CentraVentana(nullptr, this);
}

bool RevisaConfiguracion() {
    for (;;) {
        // Fresh each round, so warnings from an earlier round are not shown again.
        std::vector<store::CajaMensaje> avisos;
        const store::Separadores s = store::LeerSeparadores(avisos);
        for (const store::CajaMensaje& aviso : avisos)
            store::Mostrar(aviso);
        if (store::SeparadoresCoherentes(s)) {
            // Only the first character of each separator is kept; an empty one is stored as a null
            // QChar.
            store::app().SeparadorDecimal =
                s.decimalNumero.isEmpty() ? QChar() : s.decimalNumero[0];
            store::app().SeparadorMiles = s.milesNumero.isEmpty() ? QChar() : s.milesNumero[0];
            return true;
        }
        // Built anew each round, so its message text is fetched again.
        frmLocale dialogo(QApplication::activeWindow());
        // Only "Reintentar" checks again; "&Cancelar" (or a dialog that could not be shown)
        // ends the program rather than looping.
        if (store::mensajes().ejecutar(&dialogo) != store::Reintentar) return false;
    }
}

} // namespace app
