#pragma once
// "Impresión Formulario  601": prints again the saved monthly declaration of a direct taxpayer.
// The taxpayer and period are typed here; the declaration is loaded by the rules the declaration
// window loads it with (direct::CargarDeclaracion), so both print the same form.

#include "direct/Declaracion.h"

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class frmp310;
}

namespace store {
class Campos;
}

namespace direct {

class frmp310 : public QDialog {
    Q_OBJECT
public:
    explicit frmp310(QWidget* parent = nullptr);
    ~frmp310() override;

    // The declaration of the typed key, once a whole period has been loaded; empty otherwise.
    const std::optional<DeclaracionCargada>& cargada() const { return cargada_; }

    void done(int resultado) override;

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void BuscarContribuyente(); // the taxpayer picker
    bool salirDependencia();
    // With a whole period typed, loads the declaration of the key.
    void cargar();
    // "&Vista Previa" (0) and "Imprimir" (1).
    void Imprimir(int destino);
    // After a change of CUIT (dependency too) or of dependency: what depended on them goes.
    void limpiar(bool dependenciaTambien);
    void estado(const QString& texto);
    QString clave() const;

    std::unique_ptr<Ui::frmp310> ui;
    store::Campos* campos_ = nullptr;
    QString intento_; // the key of the last load
    std::optional<DeclaracionCargada> cargada_;
};

} // namespace direct
