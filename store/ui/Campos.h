#pragma once
// Field helpers of the data-entry windows, and the one piece every window installs to get the
// common behaviour of its fields instead of repeating it:
//
//   - Enter moves to the next field as Tab does (except in fields that opt out);
//   - a field selects its text when it gets the focus (masked fields: the whole mask), also
//     when the focus comes back to it after a message box or a picker, or is sent to it while
//     one was open (setFocus, ResaltaError); not when the user comes back from another program;
//   - masked fields show blanks (kBlancoMascara) in their empty places;
//   - amount fields take keys through TeclaImporte (the point as it is shown, "1.234,56"; two
//     decimals at most), refuse pasted text that is no amount, show the bare number while
//     edited ("1234,5") and "#,##0.00" after ("1.234,50");
//   - focus-out checks: when a field is left (and is not empty) its check runs; a check that
//     fails has shown its own message, and the field blinks (ResaltaError) and takes the focus
//     back. While a check's message is open no other check starts;
//   - the period fields checked alike in every window (periodo());
//   - Ctrl+<key> for the pickers anywhere in the window (atajo()), and Enter on a command
//     button pressing it (enterPulsaBotones());
//   - the window's one "the program is filling the fields" flag (Llenado, llenando()).
//
// Use, in a window's constructor after setupUi:
//
//   auto* campos = new store::Campos(this);          // every input field of the window
//   campos->verificar(ui->MECuit, [this] {
//       if (store::ValidaCuit(store::TextoLimpio(ui->MECuit))) return true;
//       store::MsgBox("C.U.I.T. inválido.", store::Icono::Critico, windowTitle());
//       return false;
//   });
//   campos->importe(ui->txtImporte);                  // an amount field
//   campos->sinVerificarAl(ui->cmdCancelar);          // leaving for "Cancelar" checks nothing
//   campos->sinEnterComoTab(ui->txtObservaciones);   // Enter keeps its meaning there
//   campos->periodo(ui->mskAno, ui->mskMes, [this] { cargar(); });
//   campos->atajo(Qt::Key_C, [this] { BuscarContribuyente(); });  // Ctrl+C: the picker
//   campos->enterPulsaBotones();
//
//   connect(ui->MECuit, &QLineEdit::textEdited, this, [this] {
//       if (!campos_->llenando()) limpiar();    // the user typed, not the program
//   });
//   { store::Campos::Llenado l(*campos_); ui->MECuit->setText(...); }
//
// A command that saves can run a field's check again with verificarAhora(field).
// Multi-line texts, grids and buttons are not fields: Enter keeps its meaning there.
// The check runs inside the focus change, before a click on the button that took the focus;
// when it fails, that click is dropped. Windows put amounts into their fields with
// FormatoImporte and read them with LeerImporte(field->text()), which takes either form.

#include <QColor>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

class QKeyEvent;
class QLineEdit;
class QWidget;

namespace store {

// Puts a value into a masked field without the mask's checks: removes the mask, sets the text,
// puts the mask back.
void CambiaMascara(QLineEdit* campo, const QString& valor);
// Selects the whole text (line edits, spin boxes, editable lists).
void SeleccionaTexto(QWidget* campo);
// The same over the field's maximum length: the whole mask of a masked field.
void SeleccionaTodo(QWidget* campo);
// Blinks the field light red twice (0.1 s steps) without blocking, and gives it the focus.
// Does nothing to the focus of a field that cannot take it.
void ResaltaError(QWidget* campo);
QColor ColorResalte();
constexpr int kPasoResalteMs = 100;
// Centres the window over the container (a window), or over its screen when there is none.
void CentraVentana(QWidget* contenedor, QWidget* ventana);
// 1-based position of the window among the program's open windows, 0 when it is not open.
int FormCargado(const QWidget* ventana);
// The same for a window known by its name (objectName or class name, e.g. "frmp110").
int FormCargado(const QString& nombre);
// A date field: empty or a valid date (dd/mm/yyyy in a line edit; a date edit always holds one).
bool FechaOpcional(const QWidget* campo);
// The text of a line edit without its mask literals and surrounding blanks ("--" -> "").
QString TextoLimpio(const QLineEdit* campo);

class Campos : public QObject {
    Q_OBJECT
public:
    // Returns true when the value is acceptable; otherwise it has shown its message.
    using Verificacion = std::function<bool()>;

    // Installs on every input field of the window (line edits, spin boxes, lists, check boxes,
    // option buttons). The controller belongs to the window.
    explicit Campos(QWidget* ventana);

    // Adds a field created after the controller.
    Campos& agregar(QWidget* campo);
    // The focus-out check of a field; empty fields are skipped unless `tambienVacio`.
    Campos& verificar(QWidget* campo, Verificacion verificacion, bool tambienVacio = false);
    // An amount field, with an optional check run after the decimal is normalised.
    Campos& importe(QLineEdit* campo, Verificacion verificacion = {});
    Campos& sinEnterComoTab(QWidget* campo);
    // Moving the focus to this widget does not run the check of the field left.
    Campos& sinVerificarAl(QWidget* destino);
    // The same only for the field `desde`.
    Campos& sinVerificarAl(QWidget* destino, QWidget* desde);

    // The year and month fields of a period, checked as every window checks them
    // (store::RevisaAno, store::RevisaMes: the message, then the field takes the focus back).
    // Once a field is right, `despues` runs (the window loads the period). `mesVacio`: an empty
    // month is checked too, as month 0.
    Campos& periodo(QLineEdit* ano, QLineEdit* mes, std::function<void()> despues,
                    bool mesVacio = false);
    // A period typed as MMYYYY in one field (store::RevisaPeriodo).
    Campos& periodo(QLineEdit* mmaaaa, std::function<void()> despues = {});

    // Ctrl+<tecla> anywhere in the window runs `accion` (the pickers: Ctrl+C the taxpayer),
    // ahead of what the focused widget does with the key (Ctrl+C copy). With `campo`, only
    // while that field is enabled. A key that a text field edits with (Ctrl+A select all,
    // Ctrl+V paste, Ctrl+X, Ctrl+Z, Ctrl+Y) keeps that meaning in every text field but `campo`
    // and `tambien` (the picker's own fields, e.g. the street's code and name).
    Campos& atajo(Qt::Key tecla, std::function<void()> accion, QWidget* campo = nullptr);
    Campos& atajo(Qt::Key tecla, std::function<void()> accion, QWidget* campo,
                  std::initializer_list<QWidget*> tambien);

    // What a masked field shows in its empty places, in every window.
    static constexpr QChar kBlancoMascara = QLatin1Char(' ');
    // Enter on a command button presses it. The windows have no default button: Enter in a
    // field moves on.
    Campos& enterPulsaBotones();

    // "The program, not the user, is filling the fields": the window's reactions to the user's
    // edits ask llenando() and keep quiet while it is raised.
    bool llenando() const { return llenando_ > 0; }
    // Raises the flag for the life of the object (nests; down again however the scope ends).
    class Llenado {
    public:
        explicit Llenado(Campos& campos) : campos_(campos) { ++campos_.llenando_; }
        ~Llenado() { --campos_.llenando_; }
        Llenado(const Llenado&) = delete;
        Llenado& operator=(const Llenado&) = delete;

    private:
        Campos& campos_;
    };

    // Runs the field's check now; false when it failed (the field then has the focus).
    bool verificarAhora(QWidget* campo);
    // True while a check (and its message) is running.
    bool validando() const { return validando_; }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    struct Campo {
        Verificacion verificacion;
        bool tambienVacio = false;
        bool importe = false;
        bool enterComoTab = true;
    };
    struct Atajo {
        Qt::Key tecla;
        std::function<void()> accion;
        QPointer<QWidget> campo;
        QList<QPointer<QWidget>> propios; // where it takes the text fields' editing keys
    };
    static bool esPropio(const Atajo& a, const QObject* objeto);
    Campo* buscar(QObject* objeto);
    Campo& registrar(QWidget* campo);
    bool teclaImporte(QLineEdit* campo, QKeyEvent* tecla);
    // An amount the user typed that can be read and that the fixed-width fields can hold;
    // otherwise shows why and is false.
    bool importeLegible(QLineEdit* campo);
    // The keys of the whole window (atajos, Enter on buttons): true when handled.
    bool teclaDeVentana(QObject* objeto, QEvent* evento);
    // Every widget of the window passes its keys through this controller.
    void cubrirVentana();
    // Normalises an amount, runs the check; on failure blinks and refocuses. true when valid.
    bool salir(QWidget* campo, Campo& c);

    QPointer<QWidget> ventana_;
    std::map<QObject*, Campo> campos_;
    QMultiHash<QObject*, QObject*> sinVerificar_; // destination -> field left (null: any)
    std::vector<Atajo> atajos_;
    bool enterBotones_ = false;
    bool cubierta_ = false;
    int llenando_ = 0;
    bool validando_ = false;
    bool primerFoco_ = false; // the window was shown and no field has had the focus yet
    bool otraVentana_ = false;  // another window of the program had the focus since this one
    bool regreso_ = false;      // the window is being activated back from such a window
    QPointer<QWidget> enPausa_; // the field that had the focus when the window was left
};

} // namespace store
