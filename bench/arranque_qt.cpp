// A bare Qt main window, for comparison with the program's start-up: it writes the time to its
// first paint in the same form as the program does with VKR_ARRANQUE=medir, and ends.
// With "maximizada" the window is what the program's main window is made of, without the
// program: maximised, a menu bar, a status bar and a line of text.

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>

namespace {

class PrimerPintado : public QObject {
public:
    PrimerPintado(QWidget* ventana, QElapsedTimer reloj) : ventana_(ventana), reloj_(reloj) {}

protected:
    bool eventFilter(QObject* objeto, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(objeto);
        if (!hecho_ && event->type() == QEvent::Paint && w && w->window() == ventana_) {
            hecho_ = true;
            const qint64 ms = reloj_.elapsed();
            QTimer::singleShot(0, qApp, [ms] {
                std::printf("VKR-Nelca: ventana principal en %lld ms\n",
                            static_cast<long long>(ms));
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    QWidget* ventana_;
    QElapsedTimer reloj_;
    bool hecho_ = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QElapsedTimer reloj;
    reloj.start();
    QApplication a(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Ventana"));
    w.resize(640, 480);
    const bool maximizada = argc > 1 && qstrcmp(argv[1], "maximizada") == 0;
    if (maximizada) {
        for (const char* m : {"&Sistema", "&Declaraciones Juradas", "Da&tos", "&Impresiones",
                              "&Generación de Datos", "A&yuda"})
            w.menuBar()->addMenu(QString::fromUtf8(m))->addAction(QStringLiteral("Salir"));
        w.setCentralWidget(new QLabel(QStringLiteral("Contribuyentes directos y agentes de retención")));
        w.statusBar()->showMessage(QStringLiteral("17/12/2026"));
    }
    a.installEventFilter(new PrimerPintado(&w, reloj));
    if (maximizada)
        w.showMaximized();
    else
        w.show();
    return a.exec();
}
