#pragma once
// "Retenciones": the register in which a withholding agent records each retention it makes,
// numbered per agent, dependency and branch, and prints the voucher S.I. 2214 or the payment form
// S.I. 2213. The window shows and edits; the rules, the SQL and the printing live in
// agent/Retenciones.h and agent/ImpresionRetenciones.h.

#include "agent/ImpresionRetenciones.h"
#include "agent/Retenciones.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;

namespace Ui {
class frmp410;
}

namespace store {
class Campos;
}

namespace agent {

class ModeloRetenciones;

class frmp410 : public QDialog {
    Q_OBJECT
public:
    explicit frmp410(QWidget* parent = nullptr);
    ~frmp410() override;

    ModeloRetenciones* modelo() const { return modelo_; }
    // The voucher the commands act on (0: none).
    qint64 RetencionActualNumero() const { return actual_ ? actual_->nRet() : 0; }
    // What the window shows, as it is saved.
    Retencion RetencionMostrada() const;

    // The fields hold something that is not saved (a voucher typed or changed).
    bool hayCambios() const;

public slots:
    void done(int resultado) override;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;

private:
    // Procedures of the register.
    void BuscaAgente();
    void ListaRetenciones();
    void LimpiaCampos();
    void HabilitaCampos();
    void DeshabilitaCampos();
    void CalculaRetencion();
    void CargaRetencion(const Retencion& r);
    bool ValidarTodo();
    void ElegirProveedor();

    bool salirDependencia();
    void entrarSucursal();
    void salirSucursal();
    // Enter in the voucher number, or leaving it towards `destino`.
    void entrarComprobante(QWidget* destino);
    bool salirCuitProveedor();
    void salirPagoCheque();
    void cambioConcepto();
    void cambioProducto();
    void totalPago();
    void comandos(bool agregar, bool modificar, bool anular, bool vista, bool imprimir);
    void cambioAgente();

    void Agregar();
    bool Modificar();
    void Anular();
    void Imprimir(int destino);
    bool totalesCoinciden();
    PedidoComprobante pedido(int destino) const;
    // Runs a command; an error it did not handle is shown and the command left.
    void protegido(const QString& operacion, const std::function<void()>& orden);

    double cuitAgente() const;
    int dependencia() const;
    QString sucursalTexto() const;
    QString comprobanteTexto() const;
    void ponerImporte(QLineEdit* campo, double valor);

    std::unique_ptr<Ui::frmp410> ui;
    store::Campos* campos_ = nullptr;
    ModeloRetenciones* modelo_ = nullptr;
    std::vector<Agente> agentes_;
    std::vector<Producto> productos_;
    std::unique_ptr<RetencionActual> actual_;
    // What the fields are compared with to know whether something is unsaved: the stored
    // voucher, or the empty new one; none while no voucher is shown.
    std::optional<Retencion> referencia_;
    bool enComprobante_ = false; // the voucher number is being entered
    bool focoPrograma_ = false; // the program moves the focus: entering a field does nothing
};

} // namespace agent
