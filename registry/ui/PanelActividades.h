#pragma once
// The activity tree and the ten activity rows of a direct taxpayer, one piece for the taxpayer
// window (frmp110) and the start-of-activities form (frmp110a): the category tree built from
// Categorias / DivisionCategorias / 4613Rub, the rows (row button, code, name, rate), a code
// remembered from the tree, the popup "&Eliminar Actividad", the rate check. The lookups are in
// registry/Contribuyentes.h.

#include "registry/Contribuyentes.h"

#include <QHash>
#include <QString>
#include <QVector>
#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace store {
class Campos;
}

namespace registry {

class PanelActividades : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFilas = 10;

    explicit PanelActividades(QWidget* parent = nullptr);

    // Joins the window: its field controller gets the code and rate checks, the status bar shows
    // the node clicked and the tree's progress. `antesDeAvisar` runs before the rate message
    // (a window with tabs shows the activities' tab). Call once the controller exists.
    void instalar(store::Campos* campos, QStatusBar* estado,
                  std::function<void()> antesDeAvisar = {});

    // Puts the panel's fields into the window's tab order between `antes` and `despues`.
    void ordenTabulacion(QWidget* antes, QWidget* despues);
    // Builds the tree (once).
    void CargarCategorias();
    bool arbolCargado() const { return arbolCargado_; }
    const QString& codigoRecordado() const { return recordado_; }
    int filaResaltada() const { return filaResaltada_; }
    QMenu* menuRubros() const { return mnuRubros_; }
    QTreeWidget* arbol() const { return tvwCategorias_; }
    QLineEdit* codigo(int fila) const { return codigo_[size_t(fila)]; }
    QLineEdit* alicuota(int fila) const { return alicuota_[size_t(fila)]; }

    void AgregarActividad(const QString& codigo, int fila);
    void QuitarActividad(int fila);
    // Puts the rows loaded (4613Det with their names) into the grid.
    void Cargar(const QVector<Actividad>& filas);
    // Empties the rows and forgets the remembered code.
    void Limpiar();
    // The ten rows as shown: code (0 when the row is empty) and rate.
    QVector<FilaActividad> Filas() const;
    bool filaLlena(int fila) const;
    // A rate refused when its field was left may still be on the screen (a command reached by
    // its access key): its field gets the focus back. false then.
    bool AlicuotasValidas();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    bool leer(const QString& operacion, const std::function<void()>& lectura);
    int filaDe(const QObject* campo) const;
    int primeraFilaVacia() const;
    void vaciarFila(int fila);
    void ResaltarFila(int fila);
    void alEntrarCodigo(int fila);
    bool alSalirCodigo(int fila);
    bool verificarAlicuota(int fila);
    void menuFila(int fila, const QPoint& donde);
    void seleccionarNodo(const QString& codigo);
    void alClicNodo(QTreeWidgetItem* item);

    QSplitter* splActividades_ = nullptr;
    QTreeWidget* tvwCategorias_ = nullptr;
    QScrollArea* scrRubros_ = nullptr;
    std::array<QLineEdit*, kFilas> codigo_{};
    std::array<QLabel*, kFilas> nombre_{};
    std::array<QLineEdit*, kFilas> alicuota_{};
    std::array<QPushButton*, kFilas> boton_{};
    std::array<QString, kFilas> codigoAlEntrar_{};
    QStatusBar* estado_ = nullptr;
    QProgressBar* prgCategorias_ = nullptr;
    QMenu* mnuRubros_ = nullptr;
    QTreeWidgetItem* raiz_ = nullptr;
    QHash<qint64, QTreeWidgetItem*> hojas_; // activity code -> its leaf
    std::function<void()> antesDeAvisar_;
    QString recordado_;
    bool arbolCargado_ = false;
    // The window's field controller: its "filling the fields" flag is this panel's too.
    store::Campos* campos_ = nullptr;
    bool llenando() const;
    bool nodoPorPrograma_ = false;
    int filaResaltada_ = -1;
    int filaMenu_ = -1;
};

} // namespace registry
