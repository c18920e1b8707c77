/*
 * Shows the program's message boxes and file and folder pickers with Qt dialogs, each parented to
 * the active window. mostrar turns a message's button set into Spanish-labelled buttons with Qt
 * roles, picks the default and escape buttons, and returns the Respuesta of the button clicked.
 * FiltroQt rewrites a "name|patterns" filter into Qt's form with case-insensitive letters for
 * pedirArchivos. InstalarMensajesQt registers one static instance through fijarServicioPorDefecto.
 */
#include "store/ui/MensajesQt.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

namespace store {

namespace {

struct BotonDef {
    Respuesta respuesta;
    const char* texto;
    QMessageBox::ButtonRole rol;
};

// The list order is the order the buttons are added. The last entry is also the answer when no
// listed button was clicked. An unknown set gives an empty list.
QList<BotonDef> botonesDe(Botones b) {
    switch (b) {
    case Botones::Aceptar: return {{Aceptar, "Aceptar", QMessageBox::AcceptRole}};
    case Botones::AceptarCancelar:
        return {{Aceptar, "Aceptar", QMessageBox::AcceptRole},
                {Cancelar, "Cancelar", QMessageBox::RejectRole}};
    case Botones::AnularReintentarIgnorar:
        return {{Anular, "&Anular", QMessageBox::RejectRole},
                {Reintentar, "&Reintentar", QMessageBox::AcceptRole},
                {Ignorar, "&Ignorar", QMessageBox::AcceptRole}};
    case Botones::SiNoCancelar:
        return {{Si, "&Sí", QMessageBox::YesRole},
                {No, "&No", QMessageBox::NoRole},
                {Cancelar, "Cancelar", QMessageBox::RejectRole}};
    case Botones::SiNo: return {{Si, "&Sí", QMessageBox::YesRole}, {No, "&No", QMessageBox::NoRole}};
    case Botones::ReintentarCancelar:
        return {{Reintentar, "&Reintentar", QMessageBox::AcceptRole},
                {Cancelar, "Cancelar", QMessageBox::RejectRole}};
    }
    return {};
}

QMessageBox::Icon iconoQt(Icono i) {
    switch (i) {
    case Icono::Critico: return QMessageBox::Critical;
    case Icono::Pregunta: return QMessageBox::Question;
    case Icono::Advertencia: return QMessageBox::Warning;
    case Icono::Informacion: return QMessageBox::Information;
    case Icono::Ninguno: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

int MensajesQt::mostrar(const CajaMensaje& m) {
    QMessageBox box(iconoQt(m.icono), m.titulo, m.texto, QMessageBox::NoButton,
                    QApplication::activeWindow());
    const QList<BotonDef> defs = botonesDe(m.botones);
    QList<QPushButton*> botones;
    for (const BotonDef& d : defs) {
        QPushButton* b = box.addButton(QString::fromUtf8(d.texto), d.rol);
        botones << b;
        // A button whose answer equals porDefecto becomes the default. With porDefecto 0, the
        // first button added is the default.
        if (d.respuesta == m.porDefecto || (m.porDefecto == 0 && botones.size() == 1))
            box.setDefaultButton(b);
    }
    // Escape goes to Cancelar when the set has it, or to the only button of a one-button set. SiNo
    // and AnularReintentarIgnorar get no escape button.
    for (int i = 0; i < defs.size(); ++i)
        if (defs[i].respuesta == Cancelar || defs.size() == 1) box.setEscapeButton(botones[i]);
    if (m.ayuda) box.addButton(QStringLiteral("Ay&uda"), QMessageBox::HelpRole);
    // The window manager cuts a title longer than the box ("For… 601"): widen the box.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        // The spacer spans the whole new last row, so the box is at least the title's width plus
        // 120 pixels.
        const int ancho = box.fontMetrics().horizontalAdvance(m.titulo) + 120;
        grid->addItem(new QSpacerItem(ancho, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
    // When the box closed without a listed button, the loop finds nothing and the last
    // definition's answer is returned, for example No for SiNo.
    for (int i = 0; i < defs.size(); ++i)
        if (box.clickedButton() == botones[i]) return defs[i].respuesta;
    return defs.isEmpty() ? Aceptar : defs.last().respuesta;
}

QString FiltroQt(const QString& filtro) {
    const QStringList partes = filtro.split(QLatin1Char('|'));
    QStringList out;
    // Parts come in name/patterns pairs, and a trailing name without patterns is dropped. For
    // example, "Bases|*.mdb;*.txt" gives "Bases (*.[mM][dD][bB] *.[tT][xX][tT])".
    for (int i = 0; i + 1 < partes.size(); i += 2) {
        QString patrones = partes[i + 1];
        patrones.replace(QLatin1Char(';'), QLatin1Char(' '));
        // File names on Linux are case-sensitive but the agency's files come in any case
        // ("VKR-NELCA.MDB", "RET01.TXT"): every letter matches both of its cases.
        QString glob;
        for (const QChar c : std::as_const(patrones)) {
            const QChar mi = c.toLower(), ma = c.toUpper();
            // Only letters with distinct cases become classes; digits, '*' and '.' pass unchanged.
            if (c.isLetter() && mi != ma)
                glob += QLatin1Char('[') + mi + ma + QLatin1Char(']');
            else
                glob += c;
        }
        out << QStringLiteral("%1 (%2)").arg(partes[i], glob);
    }
    return out.join(QStringLiteral(";;"));
}

QStringList MensajesQt::pedirArchivos(const PedidoArchivos& p) {
    QFileDialog dlg(QApplication::activeWindow(), p.titulo, p.carpeta, FiltroQt(p.filtro));
    dlg.setAcceptMode(p.guardar ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts any name. Opening needs existing files, and several only when varios is set.
    dlg.setFileMode(p.guardar ? QFileDialog::AnyFile
                    : p.varios ? QFileDialog::ExistingFiles
                               : QFileDialog::ExistingFile);
    dlg.setOption(QFileDialog::DontUseNativeDialog, false);
    dlg.setOption(QFileDialog::HideNameFilterDetails); // the bracketed patterns are unreadable
    // A cancelled dialog gives an empty list.
    if (dlg.exec() != QDialog::Accepted) return {};
    return dlg.selectedFiles();
}

QString MensajesQt::pedirCarpeta(const QString& titulo, const QString& carpeta) {
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), titulo, carpeta);
}

int MensajesQt::ejecutar(QObject* dialogo) {
    auto* d = qobject_cast<QDialog*>(dialogo);
    // Anything that is not a QDialog is not shown and gives 0.
    return d ? d->exec() : 0;
}

void InstalarMensajesQt() {
    // The same instance is kept for the program's life, so repeated calls register the same
    // object.
    static MensajesQt servicio;
    fijarServicioPorDefecto(&servicio);
}

}  // namespace store
