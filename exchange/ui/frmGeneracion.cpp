/*
 * The common half of the two generation windows: a subclass calls iniciar from its constructor
 * after setupUi, and iniciar hooks the field checks run on leaving each field, the buttons, the
 * key filter and the default folder. Generar checks the typed CUIT, dependency, year and month,
 * lets the subclass refuse through its virtual checks, builds the month's range and hands the
 * subclass's Generador to Correr. Correr counts the rows, checks the disk space, then writes,
 * verifies and publishes through one SalidaAtomica, each step under ConReintentos. While a step
 * runs it holds the thread, so the progress frame is repainted with user input held back. Editing
 * the CUIT or the dependency clears the name shown and hides the progress frame.
 */
#include "exchange/ui/frmGeneracion.h"

#include "store/core/Archivos.h"
#include "store/core/Mensajes.h"
#include "store/core/RelojDeArena.h"
#include "store/db/Aplicacion.h"
#include "store/db/Ayudas.h"
#include "store/db/Carpetas.h"
#include "store/db/Reintentos.h"
#include "store/pickers/ui/frmPContribuyentes.h"
#include "store/ui/AyudaContexto.h"
#include "store/ui/Campos.h"
#include "store/values/Validacion.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace exchange {

namespace {

using Llenado = store::Campos::Llenado;

// The digits of a masked CUIT: the dashes and spaces are removed from the text store::TextoLimpio
// gives, so "20-12345678-6" becomes "20123456786".
QString digitos(const QLineEdit* campo) {
    return store::TextoLimpio(campo).remove(QLatin1Char('-')).remove(QLatin1Char(' '));
}

} // namespace

// The free-space measure is store::EspacioLibre until setEspacioLibre replaces it; Correr calls it
// with the destination folder.
frmGeneracion::frmGeneracion(QWidget* parent) : QDialog(parent), espacioLibre_(&store::EspacioLibre) {}

frmGeneracion::~frmGeneracion() = default;

void frmGeneracion::iniciar(const Piezas& piezas, int contextoAyuda) {
    // The pieces are copied here, and every later method reaches the form through p_. Before this
    // call all its pointers are null.
    p_ = piezas;
    // Fixed border; the close box and Escape close it.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    store::FijarContextoAyuda(this, contextoAyuda);

    campos_ = new store::Campos(this);
    // Each verificar registers a check that campos_ runs when its field is left; a false result
    // refuses the exit.
    campos_->verificar(p_.cuit, [this] { return salirCuit(); });
    campos_->verificar(
        p_.dependencia,
        [this] {
            // Leaving the dependency never refuses the exit: it only puts it in order and looks up
            // the agent's name.
            salirDependencia();
            return true;
        },
        true);
    campos_->verificar(p_.ano, [this] { return salirAno(); });
    campos_->verificar(p_.mes, [this] {
        const QString texto = store::TextoLimpio(p_.mes);
        const int mes = texto.toInt();
        // Digits only, from 1 to 12: "00" and "13" are refused.
        if (!store::SoloDigitos(texto) || mes < 1 || mes > 12) {
            store::MsgBox(QStringLiteral("Mes inválido."), store::Icono::Critico,
                          QStringLiteral("Error"));
            return false;
        }
        if (texto.size() == 1) {
            // While a Llenado lives, the change counts as the program's own, so handlers that
            // check llenando() ignore it; "5" is shown as "05".
            Llenado c(*campos_);
            store::CambiaMascara(p_.mes, QStringLiteral("0") + texto);
        }
        return true;
    });
    // Leaving for help, to close, or for the folder is no reason to check a field.
    campos_->sinVerificarAl(p_.salir);
    campos_->sinVerificarAl(p_.ayuda);

    connect(p_.cuit, &QLineEdit::textEdited, this, [this] {
        if (campos_->llenando()) return;
        ocultarProgreso();
        // With no name shown there is nothing to undo, and the dependency stays as typed.
        if (p_.razon->text().isEmpty()) return;
        Llenado c(*campos_);
        // The name and the dependency belonged to the old CUIT, so both are cleared.
        p_.razon->clear();
        store::CambiaMascara(p_.dependencia, QString());
    });
    connect(p_.dependencia, &QLineEdit::textEdited, this, [this] {
        if (campos_->llenando()) return;
        ocultarProgreso();
        // A new dependency may be another taxpayer, so the name shown no longer applies.
        p_.razon->clear();
    });
    // Only the line edits and buttons present now get the filter, so Enter on a button and Ctrl+C
    // work from each of them.
    for (QLineEdit* f : findChildren<QLineEdit*>())
        f->installEventFilter(this);
    for (QPushButton* b : findChildren<QPushButton*>())
        b->installEventFilter(this);

    connect(p_.seleccionar, &QPushButton::clicked, this, [this] { BuscarContribuyente(); });
    connect(p_.elegirDestino, &QPushButton::clicked, this, [this] { elegirCarpeta(); });
    connect(p_.generar, &QPushButton::clicked, this, [this] { Generar(); });
    connect(p_.ayuda, &QPushButton::clicked, this, [this] { store::EnviarF1(this); });
    connect(p_.salir, &QPushButton::clicked, this, [this] { reject(); });

    // The program's folder until the user chooses another.
    // Installed, the program folder is read-only: the user's home instead.
    setCarpetaDestino(store::Instalado()                      ? QDir::homePath()
                      : store::app().RutaAplicacion.isEmpty() ? QDir::currentPath()
                                                              : store::app().RutaAplicacion);
    // The frame keeps its place while hidden: showing it moves nothing.
    QSizePolicy sp = p_.marco->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    p_.marco->setSizePolicy(sp);
    QSizePolicy spb = p_.barra->sizePolicy();
    spb.setRetainSizeWhenHidden(true);
    p_.barra->setSizePolicy(spb);
    ocultarProgreso();
    // Measured with the frame hidden but still holding its place, so the fixed size already has
    // room for it.
    setFixedSize(sizeHint());
    p_.cuit->setFocus();
}

QString frmGeneracion::carpetaDestino() const {
    return p_.destino->text().trimmed();
}

void frmGeneracion::setCarpetaDestino(const QString& carpeta) {
    p_.destino->setText(QDir::toNativeSeparators(carpeta));
}

void frmGeneracion::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // Spontaneous shows come from the window system, such as a restore; only a show by the program
    // hides the progress and centres the window on its parent's window.
    if (evento->spontaneous()) return;
    ocultarProgreso();
    store::CentraVentana(parentWidget() ? parentWidget()->window() : nullptr, this);
}

void frmGeneracion::done(int resultado) {
    // The picker's choice does not outlive the window.
    store::app().ContribuyenteActual.reset();
    // The reset comes before QDialog::done, so it happens on Salir, on the close box and on Escape
    // alike.
    QDialog::done(resultado);
}

bool frmGeneracion::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(evento);
        // Enter or Return without Ctrl, Alt or Shift on a focused button clicks it and the key
        // goes no further.
        if (auto* boton = qobject_cast<QPushButton*>(objeto)) {
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
                !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
                boton->click();
                return true;
            }
        }
        // Ctrl+C, with or without other modifiers, opens the picker from any filtered widget and
        // is consumed, so it does not reach the line edits.
        if (k->key() == Qt::Key_C && (k->modifiers() & Qt::ControlModifier)) {
            BuscarContribuyente();
            return true;
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

// ------------------------------------------------------------------------------ fields

void frmGeneracion::BuscarContribuyente() {
    // Cleared first: a cancelled pick leaves them empty.
    {
        Llenado c(*campos_);
        // Done under Llenado so the edit handlers take it as the program's own change.
        store::CambiaMascara(p_.cuit, QString());
        p_.razon->clear();
    }
    ocultarProgreso();
    const auto elegido = store::ElegirContribuyente(this, 0);
    // nullopt means the pick was cancelled.
    if (!elegido) return;
    {
        Llenado c(*campos_);
        // PonerContribuyente fills the CUIT and dependency fields from the choice.
        store::PonerContribuyente(*elegido, p_.cuit, p_.dependencia);
        p_.razon->setText(elegido->RazonSocial);
    }
    // Puts the dependency in order and reads the name again from the database, so the name shown
    // is the database's one.
    salirDependencia();
    p_.ano->setFocus(Qt::OtherFocusReason);
}

void frmGeneracion::salirDependencia() {
    // Anything not all digits becomes "0".
    if (!store::SoloDigitos(store::TextoLimpio(p_.dependencia))) {
        Llenado c(*campos_);
        store::CambiaMascara(p_.dependencia, QStringLiteral("0"));
    }
    const QString cuit = digitos(p_.cuit);
    // No lookup while the CUIT is incomplete or not numeric.
    if (!store::SoloDigitos(cuit)) return;
    std::optional<QString> nombre;
    const int dependencia = store::TextoLimpio(p_.dependencia).toInt();
    // When the user gives up the retries, the name shown is left as it was.
    if (store::ConReintentos({windowTitle(), QStringLiteral("LeerContribuyente")}, [&] {
            // The CUIT is passed as a double: "20123456786" gives 20123456786.0, which a double
            // holds exactly.
            nombre = RazonSocialAgente(store::BaseDatos(), cuit.toDouble(), dependencia);
        }) != store::Resultado::Hecho)
        return;
    if (nombre) {
        p_.razon->setText(*nombre);
        return;
    }
    // A CUIT and dependency with no taxpayer: the name goes and the subclass decides what to show.
    p_.razon->clear();
    contribuyenteNoEncontrado();
}

void frmGeneracion::elegirCarpeta() {
    const QString elegida =
        store::mensajes().pedirCarpeta(QStringLiteral("Carpeta de destino"), carpetaDestino());
    // An empty answer means the choice was cancelled, and the folder stays.
    if (!elegida.isEmpty()) setCarpetaDestino(elegida);
    p_.generar->setFocus(Qt::OtherFocusReason);
}

// ------------------------------------------------------------------------------ the run

void frmGeneracion::ocultarProgreso() {
    // Callers may reach this before iniciar has given the pieces, while p_ still holds null
    // pointers.
    if (!p_.marco) return;
    p_.barra->setValue(0);
    p_.barra->hide();
    p_.marco->hide();
}

void frmGeneracion::mostrarProgreso(const QString& texto) {
    p_.etiqueta->setText(texto);
    p_.marco->show();
    p_.barra->show();
    // Repaint now: the run keeps the thread until it ends; typing and clicks wait.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmGeneracion::Generar() {
    const QString titulo = windowTitle();
    // Shows the message, marks the field and returns nothing, so each check below ends Generar
    // with "return mal(...)".
    auto mal = [&](const QString& texto, QLineEdit* campo) {
        store::MsgBox(texto, store::Icono::Critico, titulo);
        if (campo) store::ResaltaError(campo);
        return;
    };
    const QString cuit = digitos(p_.cuit);
    // The checks run in this order, and the first one to fail stops the rest.
    if (!store::ValidaCuit(cuit)) return mal(QStringLiteral("C.U.I.T. Inválido."), p_.cuit);
    if (!verificarDependencia()) return;
    const QString ano = store::TextoLimpio(p_.ano);
    if (!store::SoloDigitos(ano)) return mal(QStringLiteral("Año Inválido."), p_.ano);
    const QString mes = store::TextoLimpio(p_.mes);
    if (!store::SoloDigitos(mes)) return mal(QStringLiteral("Mes Inválido."), p_.mes);

    Seleccion s;
    s.cuit = cuit.toDouble();
    s.dependencia = store::TextoLimpio(p_.dependencia).toInt();
    s.ano = ano.toInt();
    s.mes = mes.toInt();
    // The subclass sees the whole selection but its range, which is set only after this check
    // passes.
    if (!verificarDeclaracion(s)) return;
    try {
        // A single-digit month is padded, so month "5" gives "05/" followed by the year.
        s.rango = store::cecBetween(
            QStringLiteral("%1/%2").arg(mes.rightJustified(2, QLatin1Char('0')), ano));
    } catch (const store::ErrorNumerado& e) {
        store::Mostrar(store::AvisoBetween(e));
        return;
    }

    const std::unique_ptr<Generador> g = generador(s);
    // Only a run with no rows closes the window; after a failure or success it stays open for
    // another try.
    if (Correr(*g) == Fin::SinFilas) reject();
}

frmGeneracion::Fin frmGeneracion::Correr(Generador& g) {
    const QString titulo = windowTitle();
    const store::Operacion op{titulo, QStringLiteral("Generar"), store::Marcador::Texto};
    const QString fracaso = QStringLiteral("El proceso no terminó con éxito");

    qint64 filas = 0;
    // The count runs under the hourglass and retries like the other steps.
    if (store::ConReintentos(op, [&] {
            store::RelojDeArena reloj;
            filas = g.contar(store::BaseDatos());
        }) != store::Resultado::Hecho)
        return Fin::Fallo;
    if (filas == 0) {
        store::MsgBox(textoSinFilas(), store::Icono::Informacion, QStringLiteral("Atención"));
        return Fin::SinFilas;
    }

    // The whole file must fit beside what the folder holds; the user may make room and retry.
    const QString carpeta = carpetaDestino();
    // The space needed is rows times line length: 1000 rows of 120 bytes need 120000 bytes.
    const qint64 necesario = filas * g.largoLinea();
    // Free space equal to the need is also too little. Each Retry measures again, and any other
    // answer ends the run with the failure message.
    while (necesario >= espacioLibre_(carpeta)) {
        if (store::MsgBox(QStringLiteral("No hay espacio suficiente en disco."),
                          store::Icono::Informacion, titulo,
                          store::Botones::ReintentarCancelar) != store::Reintentar) {
            store::MsgBox(fracaso, store::Icono::Critico, titulo);
            return Fin::Fallo;
        }
    }

    mostrarProgreso(QStringLiteral("Generando..."));
    // QProgressBar counts in int, so counts above INT_MAX are capped.
    p_.barra->setRange(0, int(std::min<qint64>(filas, INT_MAX)));
    const Progreso progreso = [this](qint64 hechas, qint64 total) {
        // The maximum is set again on each call, so the bar follows the total the generator
        // reports rather than the earlier count.
        p_.barra->setMaximum(int(std::min<qint64>(total, INT_MAX)));
        p_.barra->setValue(int(std::min<qint64>(hechas, INT_MAX)));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };

    // Declared outside the retried steps so verification and publishing use the same output.
    std::unique_ptr<SalidaAtomica> salida;
    store::Resultado r = store::Resultado::Hecho;
    try {
        r = store::ConReintentos(op, [&] {
            store::RelojDeArena reloj;
            salida.reset(); // a retry starts the file again
            // Writes in the destination folder under the name the generator gives.
            salida = std::make_unique<SalidaAtomica>(carpeta, g.nombreArchivo());
            g.escribir(store::BaseDatos(), *salida, progreso);
            salida->terminar();
        });
        // The temporary file is checked before it is published, so a file that fails verification
        // never reaches its final name.
        if (r == store::Resultado::Hecho) {
            p_.etiqueta->setText(QStringLiteral("Verificando..."));
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            r = store::ConReintentos(op, [&] {
                store::RelojDeArena reloj;
                g.verificar(salida->rutaTemporal());
            });
        }
        if (r == store::Resultado::Hecho) {
            p_.etiqueta->setText(QStringLiteral("Copiando..."));
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            r = store::ConReintentos(op, [&] { salida->publicar(); });
        }
    } catch (const ErrorDatos& e) {
        salida.reset();
        ocultarProgreso();
        store::MostrarErrorDesconocido(op, e.numero(), e.descripcion());
        return Fin::Fallo;
    } catch (const ErrorVerificacion& e) {
        salida.reset();
        ocultarProgreso();
        store::MsgBox(e.texto(), store::Icono::Critico, titulo);
        return Fin::Fallo;
    }
    salida.reset(); // an unfinished temporary file goes
    ocultarProgreso();
    // Fallo when the user gave up the retries of any step.
    if (r != store::Resultado::Hecho) return Fin::Fallo;
    store::MsgBox(QStringLiteral("Diskette generado con éxito."), store::Icono::Informacion, titulo);
    return Fin::Exito;
}

} // namespace exchange
