#pragma once
// "Iniciación de Actividades": the registration form of a direct taxpayer — real address, legal
// form, company contract, commercial register, VAT regime, taxes, activities, books and
// partners — saved and printed. The rules are in registry/InicioActividades.h and
// registry/ImpresionInicio.h; this class moves values between them and the fields.

#include "registry/InicioActividades.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QLineEdit;

namespace Ui {
class frmp110a;
}

namespace store {
class Campos;
}

namespace registry {

class PanelActividades;

class frmp110a : public QDialog {
    Q_OBJECT
public:
    static constexpr int kContextoAyuda = 7;

    explicit frmp110a(QWidget* parent = nullptr);
    ~frmp110a() override;

    PanelActividades* actividades() const;
    // The window's operations.
    void BuscarContribuyente();          // Ctrl+C
    void SeleccionarCalle();             // Ctrl+A
    void SeleccionarLocalidad();         // Ctrl+L
    void SeleccionarLocalidadRegistro(); // Ctrl+R
    void CargarInicioActiv();
    void LimpiarInicio(bool conservarCuit);
    bool ValidarInicio();
    void Actualizar();
    void Imprimir();
    // What the fields hold, as the rules take it.
    FormularioInicio formulario() const;

    void done(int resultado) override;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void changeEvent(QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    void instalarCampos();
    void conectar();
    void Buscar();
    void irATab(int indice);
    void alCambiarForma();
    void alMarcarImpuesto();
    void habilitarEmpleados(bool si, bool mover);
    bool verificarNumeroConBarra(QLineEdit* campo, const QString& mensaje);
    bool leer(const QString& operacion, const std::function<void()>& lectura);
    void mostrarLocalidad(qint64 codigo);
    void mostrarLocalidadRegistro(qint64 codigo);
    QWidget* campo(const QString& nombre) const;
    // The fields as values, to tell whether there is unsaved work.
    QStringList instantanea() const;
    void marcarGuardado();

    std::unique_ptr<Ui::frmp110a> ui;
    store::Campos* campos_ = nullptr;
    bool activada_ = false;
    QStringList cargado_; // the fields as loaded or saved last
};

} // namespace registry
