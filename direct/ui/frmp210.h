#pragma once
// "Formulario SI2601": the monthly declaration of a direct taxpayer. The window shows and
// edits; the figures and the data access live in direct/Declaracion.h.
//
// The reprint window drives a hidden instance through the public operations below:
//
//   direct::frmp210 forma(this);                          // never shown
//   if (forma.FijarClave(cuit, dependencia, ano, mes) && forma.CargarForma())
//       forma.Imprimir(destino);
//   // forma.CierrePedido(): the taxpayer has no activities (the window asked to close)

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

    // Back to the empty state: amounts of the totals at zero, every other field, the period and
    // the dependency empty (the CUIT stays), commands and the activity grid disabled.
    void LimpiarForma();
    // Loads the declaration of the period in the header fields: the saved one of that period, or
    // the defaults with the month's payments on account; the activity rows; the totals; the due
    // date from the tax calendar. Locks the period. false when nothing was loaded (an error, or a
    // taxpayer without activities: then the window also asks to close, see CierrePedido).
    bool CargarForma();
    // Prints form 601 of what the window shows: 0 preview, 1 printer. true when the first copy
    // was produced.
    bool Imprimir(int destino);
    // Clears the window, puts CUIT (11 digits), dependency, year and month into the header as the
    // user would have typed them, and looks the taxpayer up without messages or focus changes.
    // true when the taxpayer (type "D") exists; then CargarForma can run.
    bool FijarClave(const QString& cuit, int dependencia, const QString& ano, const QString& mes);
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
    void limpiar(bool dependenciaTambien);
    bool buscarContribuyente(bool conMensajes);
    void mostrarContribuyente(const Contribuyente* c);
    void intentarCargar();
    // Fills the fields for CargarForma; false when the taxpayer has no activities.
    bool cargarDeclaracion(double cuit, int dependencia, int ano, int mes);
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
    bool cargando_ = false;         // the program is filling or clearing fields
    bool periodoBloqueado_ = false; // a declaration is loaded
    bool encontrado_ = false;       // the taxpayer of the header exists
    bool cierrePedido_ = false;
    bool enGuardaSolapa_ = false;
};

} // namespace direct
