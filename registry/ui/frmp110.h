#pragma once
// "Contribuyentes": the master record of a direct taxpayer — CUIT and dependency, business name,
// legal/fiscal address and up to ten activities with their rates. The rules and the SQL are in
// registry/Contribuyentes.h; this class moves values between them and the fields.

#include "registry/Contribuyentes.h"

#include <QDialog>
#include <QHash>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeWidgetItem;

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
    static constexpr int kFilas = 10;
    static constexpr int kContextoAyuda = 2;

    explicit frmp110(QWidget* parent = nullptr);
    ~frmp110() override;

    // Builds the activity tree (done on the first activation).
    void CargarCategorias();
    bool arbolCargado() const { return arbolCargado_; }
    // The activity code remembered from the last tree node clicked (empty when none).
    const QString& codigoRecordado() const { return recordado_; }
    // The highlighted activity row, -1 for none.
    int filaResaltada() const { return filaResaltada_; }
    // The legal form of the taxpayer loaded (1..17), kept for the registration form.
    int formaJuridica() const { return formaJuridica_; }
    const Contribuyente& contribuyente() const { return ficha_; }
    QMenu* menuRubros() const { return mnuRubros_; }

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

    // Activity rows.
    int filaDe(const QObject* campo) const;
    int primeraFilaVacia() const;
    bool filaLlena(int fila) const;
    void vaciarFila(int fila);
    void ResaltarFila(int fila);
    void alEntrarCodigo(int fila);
    bool alSalirCodigo(int fila);
    bool verificarAlicuota(int fila);
    void menuFila(int fila, const QPoint& donde);
    void seleccionarNodo(const QString& codigo);
    void alClicNodo(QTreeWidgetItem* item);

    DatosContribuyente datosDeCampos() const;
    QVector<FilaActividad> filasDeCampos() const;
    bool alicuotasValidas();

    std::unique_ptr<Ui::frmp110> ui;
    store::Campos* campos_ = nullptr;
    Contribuyente ficha_;
    std::array<QLineEdit*, kFilas> codigo_{};
    std::array<QLabel*, kFilas> nombre_{};
    std::array<QLineEdit*, kFilas> alicuota_{};
    std::array<QPushButton*, kFilas> boton_{};
    std::array<QString, kFilas> codigoAlEntrar_{};
    QProgressBar* prgCategorias_ = nullptr;
    QMenu* mnuRubros_ = nullptr;
    QTreeWidgetItem* raiz_ = nullptr;
    QHash<qint64, QTreeWidgetItem*> hojas_; // activity code -> its leaf
    QString recordado_;
    bool arbolCargado_ = false;
    bool activada_ = false;
    int filaResaltada_ = -1;
    int filaMenu_ = -1;
    int formaJuridica_ = 1;
};

} // namespace registry
