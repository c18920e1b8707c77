#pragma once
// "Importación de datos.": the update of the reference data from "TRANSF.MDB" in a chosen
// drive and folder.

#include <QDialog>

#include <memory>

namespace Ui {
class Frmp120;
}
class QListWidgetItem;

namespace exchange {

class Frmp120 : public QDialog {
    Q_OBJECT
public:
    explicit Frmp120(QWidget* parent = nullptr);
    ~Frmp120() override;

    // The folder list's path, and moving it (the drive list follows).
    QString Carpeta() const { return carpeta_; }
    void FijarCarpeta(const QString& carpeta);

    // "&Leer": checks the update file and replaces the ten tables.
    void Leer();
    // The update file exists in the folder (else it has said so).
    bool ValidoTodo(QString& archivo);

private:
    void llenarUnidades();
    void cambioUnidad(int indice);
    void llenarCarpetas();
    void abrirItem(QListWidgetItem* item);

    std::unique_ptr<Ui::Frmp120> ui;
    QString carpeta_;
    QString unidadPrograma_;
    bool cambiando_ = false;
};

}  // namespace exchange
