#pragma once
// "Contribuyentes": the master record of a direct taxpayer — CUIT and dependency, business name,
// legal/fiscal address and up to ten activities with their rates. The rules and the SQL are in
// registry/Contribuyentes.h; this class moves values between them and the fields.

#include "registry/Contribuyentes.h"
#include "registry/ui/PanelActividades.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMenu;

namespace Ui {
class frmp110;
}

namespace store {
class Campos;
}

namespace registry {

class frmp110 : public QDialog {
    Q_OBJECT
public:
    static constexpr int kFilas = PanelActividades::kFilas;
    static constexpr int kContextoAyuda = 2;

    explicit frmp110(QWidget* parent = nullptr);
    ~frmp110() override;

    // The activity tree and rows, shared with the start-of-activities form.
    PanelActividades* actividades() const;
    // Builds the activity tree (done on the first activation).
    void CargarCategorias();
    bool arbolCargado() const;
    // The activity code remembered from the last tree node clicked (empty when none).
    const QString& codigoRecordado() const;
    // The highlighted activity row, -1 for none.
    int filaResaltada() const;
    // The legal form of the taxpayer loaded (1..17), kept for the registration form.
    int formaJuridica() const { return formaJuridica_; }
    const Contribuyente& contribuyente() const { return ficha_; }
    QMenu* menuRubros() const;

    // The window's operations.
    void BuscarContribuyente();  // the taxpayer picker (Ctrl+C)
    void SeleccionarCalle();     // Ctrl+A
    void SeleccionarLocalidad(); // Ctrl+L
    void AgregarActividad(const QString& codigo, int fila);
    void QuitarActividad(int fila);
    bool ValidarTodo();
    void Agregar();
    void Modificar();
    void Eliminar();

    void done(int resultado) override;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void changeEvent(QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    void conectar();
    void instalarCampos();
    // The lookup run when the dependency is left (or a taxpayer is picked).
    void Buscar();
    void CargarContribuyente();
    void ParAgen_Forma();
    void CargarActividades();
    // Empties everything but CUIT, dependency and business name.
    void LimpiarCampos();
    // Also CUIT, dependency and business name.
    void LimpiarTodo();
    void habilitarComandos(bool agregar, bool modificar, bool eliminar);
    void habilitarDomicilio(bool si);
    void leerPortapapeles();
    void irATab(int indice);
    // Runs a read under the retry policy; false when the user gave up.
    bool leer(const QString& operacion, const std::function<void()>& lectura);

    DatosContribuyente datosDeCampos() const;
    QStringList instantanea() const;

    std::unique_ptr<Ui::frmp110> ui;
    store::Campos* campos_ = nullptr;
    Contribuyente ficha_;
    bool activada_ = false;
    // The fields as loaded or saved last, to tell whether there is unsaved work.
    QStringList cargado_;
    int formaJuridica_ = 1;
};

} // namespace registry
