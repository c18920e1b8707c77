#pragma once
// "Calendario Fiscal": a year of the agency's due dates for a tax and obligation, one row per
// month and one column per last CUIT digit.

#include <QDialog>

#include <memory>

namespace Ui {
class frmP140;
}

namespace settings {

class ModeloCalendario;

class frmP140 : public QDialog {
    Q_OBJECT
public:
    explicit frmP140(QWidget* parent = nullptr);
    ~frmP140() override;

    ModeloCalendario* modelo() const { return modelo_; }
    // Fills the grid from the year and the two lists: empty until the year has four digits.
    // A failing query is shown and leaves the grid as it was.
    void Refrescar();

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void ajustarColumnas();

    std::unique_ptr<Ui::frmP140> ui;
    ModeloCalendario* modelo_;
    int anchoMes_ = 0;   // least width of the "MES" column
    int anchoFecha_ = 0; // least width of a date column
};

} // namespace settings
