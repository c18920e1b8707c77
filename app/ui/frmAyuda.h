#pragma once
// The help window: the program's help topics are HTML pages in the folder "ayuda" beside the
// program, "index.html" for the contents and one page per context number, named
// "<number>-<subject>.html" (leading zeros allowed: "0002-contribuyentes.html").

#include <QUrl>
#include <QWidget>

class QTextBrowser;

namespace app {

// RutaAplicacion + "ayuda".
QString CarpetaAyuda();
// Whether the help folder and its contents page are there.
bool HayAyuda();
// The page of a context number; the contents page for 0 or an unknown number.
QString ArchivoDeTema(int contexto);

class frmAyuda : public QWidget {
    Q_OBJECT
public:
    explicit frmAyuda(QWidget* parent = nullptr);

    void MostrarTema(int contexto);
    QUrl temaActual() const;
    QTextBrowser* navegador() const { return txtTema_; }

private:
    QTextBrowser* txtTema_;
};

}  // namespace app
