#pragma once
// "DDJJ Agente de Retención": the monthly retention declaration of an agent (form 611), printed
// in two copies; once printed on the printer the month counts as declared.
//
// Also the common ground of the three agent windows by period (declaration, listing, closing):
// the agent's CUIT, dependency and name with the taxpayer picker, the year and the month.

#include "agent/DeclaracionAgente.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace Ui {
class frmP320;
}

namespace store {
class Campos;
}

namespace agent {

class VentanaAgente : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

protected:
    // After setupUi: the agent and period fields and what they do.
    //   limpiaDependencia: a change of the CUIT empties the dependency too.
    void iniciarAgente(QLineEdit* cuit, QLineEdit* dependencia, QPushButton* selector,
                       QLabel* razon, QLineEdit* ano, QLineEdit* mes, bool limpiaDependencia);
    // The year or the month was left valid (or the agent picked): look up what depends on them.
    virtual void alCambiarPeriodo() {}
    // Blinks the field a failed check names (Ninguno: none) after its message.
    void mostrarFalla(const FallaCampo& f, QWidget* vencimiento = nullptr,
                      QWidget* otro = nullptr);

    QString cuit() const;
    int dependencia() const;
    QString ano() const;
    QString mes() const;
    QString razonSocial() const;

    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void BuscaAgente();

    store::Campos* campos_ = nullptr;

public:
    // The hourglass while the program works; lifted before anything waits for the user.
    static void Ocupado(bool si);

private:
    bool salirDependencia();

    QLineEdit* cuit_ = nullptr;
    QLineEdit* dependencia_ = nullptr;
    QLabel* razon_ = nullptr;
    QLineEdit* ano_ = nullptr;
    QLineEdit* mes_ = nullptr;
};

class frmP320 : public VentanaAgente {
    Q_OBJECT
public:
    explicit frmP320(QWidget* parent = nullptr);
    ~frmP320() override;

    // The folder of the primary-production system's database (WIN.INI, read by the shell).
    void fijarCarpetaProduccionPrimaria(const QString& carpeta) { carpetaPP_ = carpeta; }

    // "&Imprimir" (store::Impresora) and "&Vista Previa" (store::VentanaPrevia).
    void Imprimir(int destino);

protected:
    void alCambiarPeriodo() override;
    void showEvent(QShowEvent* evento) override;

private:
    void PagosProduccionPrimaria();
    std::unique_ptr<Ui::frmP320> ui;
    QString carpetaPP_;
    QDate vencimiento_;
};

} // namespace agent
