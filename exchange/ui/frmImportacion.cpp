/*
 * Shows an import's progress while the importer drives it: archivo resets the texts and bar at the
 * start of each file, avance updates them as bytes are read, and the importer polls detenida to
 * know whether to stop after the current file. Escape calls the overridden reject, which only sets
 * the flag and the notice and leaves the window open.
 */
#include "exchange/ui/frmImportacion.h"

#include "ui_frmImportacion.h"

#include "store/ui/AyudaContexto.h"
#include "store/ui/Campos.h"

#include <QFileInfo>
#include <QLocale>

namespace exchange {

namespace {
constexpr int kContextoAyuda = 42;
}

frmImportacion::frmImportacion(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmImportacion>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    // Application-modal, so the rest of the program takes no input while the import runs.
    setWindowModality(Qt::ApplicationModal);
    store::FijarContextoAyuda(this, kContextoAyuda);
    // The bar counts in thousandths of the file's bytes.
    ui->Progreso->setRange(0, 1000);
    ui->Progreso->setValue(0);
    setFixedSize(sizeHint().expandedTo(QSize(440, 0)));
    if (parent) store::CentraVentana(parent, this);
}

frmImportacion::~frmImportacion() = default;

// indice counts from zero: index 0 of 3 reads "archivo 1 de 3".
void frmImportacion::archivo(const QString& ruta, int indice, int total) {
    ui->lblArchivo->setText(QStringLiteral("Importando %1... (archivo %2 de %3)")
                                .arg(QFileInfo(ruta).fileName())
                                .arg(indice + 1)
                                .arg(total));
    ui->lblLineas->setText(QStringLiteral("Líneas leídas: 0"));
    ui->Progreso->setValue(0);
}

void frmImportacion::avance(qint64 lineas, qint64 bytesLeidos, qint64 bytesTotales) {
    ui->lblLineas->setText(
        QStringLiteral("Líneas leídas: %1").arg(QLocale(QLocale::Spanish, QLocale::Argentina)
                                                    .toString(lineas)));
    // 250 bytes read of 1000 gives 250. An empty file, or any zero total, shows a full bar. The
    // product is taken in 64 bits before dividing.
    ui->Progreso->setValue(bytesTotales > 0 ? int(bytesLeidos * 1000 / bytesTotales) : 1000);
}

void frmImportacion::reject() {
    // The file being read is finished: a file is stored whole or not at all.
    detenida_ = true;
    // QDialog::reject is not called, so the window stays open.
    ui->lblAviso->setText(QStringLiteral("La importación se detendrá al terminar este archivo."));
}

}  // namespace exchange
