#pragma once
// The progress of an import: the file being read, its lines and a bar over its bytes. Escape
// asks the run to stop after the file being read.

#include <QDialog>

#include <memory>

namespace Ui {
class frmImportacion;
}

namespace exchange {

class frmImportacion : public QDialog {
    Q_OBJECT
public:
    explicit frmImportacion(QWidget* parent = nullptr);
    ~frmImportacion() override;

    void archivo(const QString& ruta, int indice, int total);
    void avance(qint64 lineas, qint64 bytesLeidos, qint64 bytesTotales);
    bool detenida() const { return detenida_; }

protected:
    void reject() override;  // Escape

private:
    std::unique_ptr<Ui::frmImportacion> ui;
    bool detenida_ = false;
};

}  // namespace exchange
