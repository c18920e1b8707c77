#include "store/Aplicacion.h"
#include "store/Archivos.h"
#include "store/Configuracion.h"
#include "store/ui/MensajesQt.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>

int main(int argc, char* argv[]) {
    QApplication a(argc, argv);
    store::InstalarMensajesQt();
    store::app().RutaAplicacion = store::ConSeparador(QCoreApplication::applicationDirPath());
    const QString archivo = store::RutaEn(QCoreApplication::applicationDirPath(), store::kArchivoProvi);
    try {
        store::app().BaseDatos = store::Database::open(archivo, store::ClaveBase());
    } catch (const store::DbError& e) {
        store::MsgBox(QStringLiteral("Error %1\n%2").arg(e.number()).arg(e.description()),
                      store::Icono::Critico, QStringLiteral("Error"));
        return 1;
    }
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("VKR-Nelca"));
    w.setCentralWidget(new QLabel(QStringLiteral("%1 tablas").arg(store::BaseDatos().tablas().size())));
    w.resize(640, 480);
    w.show();
    return a.exec();
}
