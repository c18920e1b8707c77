#pragma once
// What the four lookup pickers share: the search box, the grid over the rows, "&Anterior" and
// "&Siguiente", choosing (double click, Enter in the grid, "Aceptar") and cancelling.

#include "store/pickers/ModeloSelector.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class frmPSelector;
}

namespace store {

class frmPSelector : public QDialog {
    Q_OBJECT
public:
    ~frmPSelector() override;

    const Selector& filas() const { return modelo_->selector(); }
    ModeloSelector* modelo() const { return modelo_; }
    // The current row of the grid, -1 for none.
    int filaActual() const;
    void irAFila(int fila);

    void Buscar();      // the search as typed
    void Siguiente();   // "&Siguiente"
    void Anterior();    // "&Anterior"
    void Elegir();      // choose the current row
    void ConfirmarBusqueda();  // Enter in the search box

protected:
    frmPSelector(QString caption, QString nombreVentana, int contextoAyuda, QWidget* parent);
    // Loads the rows through `leer` (engine errors follow the retry policy; giving up leaves the
    // grid empty). With no rows, shows `mensajeVacio` (when given) and disables the search box.
    void cargar(const std::function<Selector()>& leer, const QString& mensajeVacio = {});
    // After the block is on the clipboard, before the picker closes.
    virtual void alElegir(int fila);

    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

    std::unique_ptr<Ui::frmPSelector> ui;

private:
    void centrar();
    ModeloSelector* modelo_;
    bool buscando_ = true;
};

}  // namespace store
