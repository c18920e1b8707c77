#pragma once
// "Impresión Formulario  601": prints again the saved monthly declaration of a direct taxpayer.
// The taxpayer and period are typed here; a hidden declaration window (frmp210) loads that
// declaration as its own window would show it and prints it, so both print the same form.

#include <QDialog>

#include <memory>

namespace Ui {
class frmp310;
}

namespace store {
class Campos;
}

namespace direct {

class frmp210;

class frmp310 : public QDialog {
    Q_OBJECT
public:
    explicit frmp310(QWidget* parent = nullptr);
    ~frmp310() override;

    // The hidden declaration window that loads and prints; null once this window has closed.
    frmp210* declaracion() const { return declaracion_.get(); }

    void done(int resultado) override;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    void BuscarContribuyente(); // the taxpayer picker
    bool salirDependencia();
    // Puts the typed key into the hidden window and, with a whole period, loads its declaration.
    void cargar();
    // "&Vista Previa" (0) and "Imprimir" (1).
    void Imprimir(int destino);
    // After a change of CUIT (dependency too) or of dependency: what depended on them goes.
    void limpiar(bool dependenciaTambien);
    void estado(const QString& texto);
    QString clave() const;

    std::unique_ptr<Ui::frmp310> ui;
    std::unique_ptr<frmp210> declaracion_;
    store::Campos* campos_ = nullptr;
    bool cargando_ = false; // the program, not the user, is changing fields
    QString intento_;       // the key of the last load, and whether it loaded
    bool cargada_ = false;
};

} // namespace direct
