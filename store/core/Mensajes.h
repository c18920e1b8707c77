#pragma once
// Every message box, file dialog and modal window of the program goes through one service, so
// that a test can script the answers, read what was shown, and fail on a box nobody expected.
// The real service (store/ui) shows Qt dialogs with Spanish buttons.

#include <QString>
#include <QStringList>

class QObject;

namespace store {

enum class Icono { Ninguno, Critico, Pregunta, Advertencia, Informacion };

enum class Botones { Aceptar, AceptarCancelar, AnularReintentarIgnorar, SiNoCancelar, SiNo,
                     ReintentarCancelar };

// The button pressed, numbered as the classic message box numbers them.
enum Respuesta : int {
    Aceptar = 1,
    Cancelar = 2,
    Anular = 3,
    Reintentar = 4,
    Ignorar = 5,
    Si = 6,
    No = 7,
};

struct CajaMensaje {
    QString texto;  // lines separated by "\n"
    QString titulo;
    Icono icono = Icono::Ninguno;
    Botones botones = Botones::Aceptar;
    int porDefecto = 0;  // a Respuesta, 0 = the first button
    bool ayuda = false;  // a help button beside the others
};

struct PedidoArchivos {
    QString titulo;
    QString carpeta;
    // "Descripción|patrón|Descripción|patrón..." as the program writes its filters.
    QString filtro;
    bool varios = false;
    bool guardar = false;
    int contextoAyuda = 0;
};

class ServicioMensajes {
public:
    virtual ~ServicioMensajes() = default;
    virtual int mostrar(const CajaMensaje& mensaje) = 0;
    // Full paths chosen, empty when the user cancelled.
    virtual QStringList pedirArchivos(const PedidoArchivos& pedido) = 0;
    virtual QString pedirCarpeta(const QString& titulo, const QString& carpeta) = 0;
    // Shows a modal window (a QDialog) and returns its result (1 accepted, 0 rejected).
    virtual int ejecutar(QObject* dialogo) = 0;
};

// The installed service. While it asks, the hourglass is lifted (store/core/RelojDeArena.h).
ServicioMensajes& mensajes();
// Installs the service (not owned); nullptr restores the one given by fijarServicioPorDefecto.
void instalarMensajes(ServicioMensajes* servicio);
void fijarServicioPorDefecto(ServicioMensajes* servicio);

// Shows a box a rules function described (an empty title is the program's); the Respuesta.
// Rules never show anything: they hand back the CajaMensaje, and the window shows it.
int Mostrar(const CajaMensaje& caja);

// Shorthand for the message box: text, icon, title, buttons; returns the Respuesta.
int MsgBox(const QString& texto, Icono icono = Icono::Ninguno, const QString& titulo = {},
           Botones botones = Botones::Aceptar, int porDefecto = 0);

// The program's title, used where a message has no title of its own.
QString TituloAplicacion();

}  // namespace store
