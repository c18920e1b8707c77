#pragma once
// "Formulario SI2601": the monthly declaration of a direct taxpayer. The window shows and
// edits; the loading, the figures and the data access live in direct/Declaracion.h, the
// printing in direct/Formulario601.h (shown through direct/ui/Impresion601.h).

#include "direct/Declaracion.h"

#include <QDialog>

#include <array>
#include <memory>

class QLabel;
class QLineEdit;
class QTimer;

namespace Ui {
class frmp210;
}

namespace store {
class Campos;
}

namespace direct {

class frmp210 : public QDialog {
    Q_OBJECT
public:
    explicit frmp210(QWidget* parent = nullptr);
    ~frmp210() override;

    // The window asked to close itself (a taxpayer without activities).
    bool CierrePedido() const { return cierrePedido_; }

    // What the window shows, as it is saved and printed.
    Declaracion DeclaracionMostrada() const;

signals:
    // Emitted when the window asks to close itself (a taxpayer without activities).
    void pedidoCierre();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    // Back to the empty state: amounts of the totals at zero, every other field, the period and
    // the dependency empty (the CUIT stays unless told), commands and the activity grid disabled.
    void limpiar(bool dependenciaTambien);
    // Loads the declaration of the period in the header fields (direct::CargarDeclaracion) and
    // locks the period. false when nothing was loaded (an error, or a taxpayer without
    // activities: then the window also asks to close, see CierrePedido).
    bool CargarForma();
    void mostrarDeclaracion(const DeclaracionCargada& cargada);
    // Prints form 601 of what the window shows: 0 preview, 1 printer.
    bool Imprimir(int destino);
    bool buscarContribuyente();
    void mostrarContribuyente(const Contribuyente* c);
    void intentarCargar();
    void BuscarContribuyente(); // the taxpayer picker
    void Actualizar();
    void CalcularTotales();
    void MostrarInteres();
    void calcularFila(int fila);
    void marcarModificado();
    // True when nothing is unsaved or the user agrees to drop it.
    bool descartaCambios();
    void alCambiarSolapa(int indice);
    void habilitarEncabezado(bool datos);
    void estado(const QString& texto);
    void pasoFecha(QLineEdit* campo, int dias);
    void actualizarReloj();

    std::unique_ptr<Ui::frmp210> ui;
    store::Campos* campos_ = nullptr;
    std::array<QLabel*, kFilasRubros> codigo_{}, nombre_{}, impuesto_{};
    std::array<QLineEdit*, kFilasRubros> monto_{}, alicuota_{};
    std::array<QLabel*, 3> panel_{};
    QTimer* reloj_ = nullptr;
    Totales totales_;
    bool periodoBloqueado_ = false; // a declaration is loaded
    bool encontrado_ = false;       // the taxpayer of the header exists
    bool cierrePedido_ = false;
    bool enGuardaSolapa_ = false;
};

} // namespace direct
