/*
 * Locates help pages in the folder beside the program and shows them in a top-level window with
 * Contents, Back and Close buttons. ArchivoDeTema turns a context number into a file path, and
 * MostrarTema loads that path into the text browser. The browser's history drives the Back button,
 * and its document title becomes part of the window title.
 */
#include "app/ui/frmAyuda.h"

#include "store/db/Aplicacion.h"
#include "store/core/Archivos.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace app {

QString CarpetaAyuda() { return store::RutaEn(store::app().RutaAplicacion, QStringLiteral("ayuda")); }

// Only the contents page is looked for; numbered pages may be missing while this is true.
bool HayAyuda() { return !store::BuscarArchivo(CarpetaAyuda(), QStringLiteral("index.html")).isEmpty(); }

QString ArchivoDeTema(int contexto) {
    const QString carpeta = CarpetaAyuda();
    if (contexto > 0) {
        // Leading zeros are taken by 0* and the digits after them are captured and compared as a
        // number: "0002-contribuyentes.html" gives 2. "0-x.html" gives 0 and never matches, as
        // only positive numbers reach here.
        static const QRegularExpression nombre(QStringLiteral("^0*(\\d+)-.*\\.html?$"),
                                               QRegularExpression::CaseInsensitiveOption);
        // Sorted by name, so when two files carry the same number the first in that order wins:
        // "02-b.html" comes before "2-a.html".
        const QStringList archivos = QDir(carpeta).entryList(QDir::Files, QDir::Name);
        for (const QString& a : archivos) {
            const auto m = nombre.match(a);
            if (m.hasMatch() && m.captured(1).toInt() == contexto) return store::RutaEn(carpeta, a);
        }
    }
    // Reached for 0, for negative numbers and for numbers with no page.
    return store::BuscarArchivo(carpeta, QStringLiteral("index.html"));
}

frmAyuda::frmAyuda(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmAyuda"));
    setWindowTitle(QStringLiteral("Ayuda de VKR-Nelca"));
    // The window is destroyed when closed, so whoever keeps it must hold a guarded pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(620, 480);

    txtTema_ = new QTextBrowser(this);
    txtTema_->setObjectName(QStringLiteral("txtTema"));
    txtTema_->setOpenExternalLinks(true);
    auto* contenido = new QPushButton(QStringLiteral("&Contenido"), this);
    contenido->setObjectName(QStringLiteral("cmdContenido"));
    auto* atras = new QPushButton(QStringLiteral("A&trás"), this);
    atras->setObjectName(QStringLiteral("cmdAtras"));
    auto* cerrar = new QPushButton(QStringLiteral("C&errar"), this);
    cerrar->setObjectName(QStringLiteral("cmdCerrar"));
    // Not a dialog: Enter on a focused button presses it only when asked to.
    for (QPushButton* b : {contenido, atras, cerrar})
        b->setAutoDefault(true);

    auto* botones = new QHBoxLayout;
    botones->addWidget(contenido);
    botones->addWidget(atras);
    botones->addStretch(1);
    botones->addWidget(cerrar);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(botones);
    layout->addWidget(txtTema_, 1);

    // Starts disabled because the history has nothing to go back to until a second page has been
    // shown.
    atras->setEnabled(false);
    connect(txtTema_, &QTextBrowser::backwardAvailable, atras, &QPushButton::setEnabled);
    connect(atras, &QPushButton::clicked, txtTema_, &QTextBrowser::backward);
    connect(contenido, &QPushButton::clicked, this, [this] { MostrarTema(0); });
    connect(cerrar, &QPushButton::clicked, this, &QWidget::close);
    connect(txtTema_, &QTextBrowser::sourceChanged, this, [this] {
        const QString titulo = txtTema_->documentTitle();
        setWindowTitle(titulo.isEmpty() ? QStringLiteral("Ayuda de VKR-Nelca")
                                        : QStringLiteral("Ayuda de VKR-Nelca - ") + titulo);
    });
    // Escape needs its own shortcut, as a plain widget has no reject on Escape.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);
}

void frmAyuda::MostrarTema(int contexto) {
    txtTema_->setSource(QUrl::fromLocalFile(ArchivoDeTema(contexto)));
}

QUrl frmAyuda::temaActual() const { return txtTema_->source(); }

}  // namespace app
