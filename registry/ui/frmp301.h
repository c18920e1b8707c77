#pragma once
// "Clientes/Proveedores": the clients and suppliers of an agent (rows of 4613Con of type "I"):
// CUIT, name and legal/fiscal address, with the list of all of them. The rules are in
// registry/Clientes.h; this class moves values between them and the fields.

#include "registry/Clientes.h"

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class frmp301;
}

namespace store {
class Campos;
}

namespace registry {

class frmp301 : public QDialog {
    Q_OBJECT
public:
    static constexpr int kContextoAyuda = 19;

    explicit frmp301(QWidget* parent = nullptr);
    ~frmp301() override;

    const Cliente& cliente() const { return cliente_; }
    void LlenarGrilla();
    void ElegirDeGrilla();
    bool ValidarTodo();
    void Agregar();
    void Modificar();
    void Eliminar();

    void done(int resultado) override;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void changeEvent(QEvent* evento) override;

private:
    void instalarCampos();
    void Buscar();
    void CargarCampos();
    void LimpiarCampos(bool tambienCuit);
    void habilitarComandos(bool agregar, bool modificar, bool eliminar);
    void habilitarDomicilio(bool si);
    DatosContribuyente datosDeCampos() const;
    // The fields as values, to tell whether there is unsaved work.
    QStringList instantanea() const;

    std::unique_ptr<Ui::frmp301> ui;
    store::Campos* campos_ = nullptr;
    Cliente cliente_;
    QStringList cargado_; // the fields as loaded or saved last
};

} // namespace registry
