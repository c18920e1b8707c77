#pragma once
// What the window of the retention file for the agency (frmP510) and the export window
// (frmP160) share: an agent, dependency and month typed or picked, a destination folder, and
// one generation run with its progress frame, space question, retries and final messages.
// Each window brings its own form and says what differs: the field messages, the checks
// before generating, and the file it writes.

#include "exchange/Generacion.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace store {
class Campos;
}

namespace exchange {

class frmGeneracion : public QDialog {
    Q_OBJECT
public:
    ~frmGeneracion() override;

    // The destination folder shown.
    QString carpetaDestino() const;
    void setCarpetaDestino(const QString& carpeta);

    // Free bytes of a folder's volume (tests give a full disk); store::EspacioLibre by default.
    void setEspacioLibre(std::function<qint64(const QString&)> medir) { espacioLibre_ = std::move(medir); }

    // "&Generar": checks, then the run.
    void Generar();

    void done(int resultado) override;

protected:
    explicit frmGeneracion(QWidget* parent);

    struct Piezas {
        QLineEdit* cuit;
        QLineEdit* dependencia;
        QLineEdit* ano;
        QLineEdit* mes;
        QLabel* razon;
        QPushButton* seleccionar;
        QLineEdit* destino;
        QPushButton* elegirDestino;
        QFrame* marco;
        QProgressBar* barra;
        QLabel* etiqueta;
        QPushButton* generar;
        QPushButton* ayuda;
        QPushButton* salir;
    };
    // Called by the window's constructor once its form is set up.
    void iniciar(const Piezas& piezas, int contextoAyuda);

    // ---- what each window says
    // The check of the CUIT when it is left (none by default).
    virtual bool salirCuit() { return true; }
    // The check of the year when it is left (none by default).
    virtual bool salirAno() { return true; }
    // A dependency whose taxpayer is not found: a message, or nothing.
    virtual void contribuyenteNoEncontrado() {}
    // The checks before generating after the CUIT's (true: go on); they show their messages.
    virtual bool verificarDependencia() { return true; }
    virtual bool verificarDeclaracion(const Seleccion&) { return true; }
    virtual std::unique_ptr<Generador> generador(const Seleccion& s) = 0;
    // "No hay registros para generar." and the like.
    virtual QString textoSinFilas() const = 0;

    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

    const Piezas& piezas() const { return p_; }
    store::Campos* campos() const { return campos_; }

private:
    void BuscarContribuyente();
    void salirDependencia();
    void elegirCarpeta();
    void ocultarProgreso();
    void mostrarProgreso(const QString& texto);
    // The run after the checks; false when it did not end with the file in place.
    enum class Fin { Exito, SinFilas, Fallo };
    Fin Correr(Generador& g);

    Piezas p_{};
    store::Campos* campos_ = nullptr;
    std::function<qint64(const QString&)> espacioLibre_;
};

} // namespace exchange
