#pragma once
// The program's start: IniciarAplicacion runs every step in order under one error handler and
// hands back the main window, shown, or nothing when the program must end.

#include "app/Inicio.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace app {

class MDIfrmPpal;

struct OpcionesInicio {
    QStringList argumentos;  // the command line ("/n", "/x")
    QString carpetaPrograma; // empty: the executable's folder
};

struct ResultadoInicio {
    enum class Estado {
        Iniciado,  // the main window is shown
        OtraCopia, // another copy is running: "Ya está siendo ejecutado."
        Terminado, // the user ended it (Cancel, no file chosen, regional check)
        Error,     // the start-up error handler showed the error
    };
    Estado estado = Estado::Error;
    std::unique_ptr<MDIfrmPpal> ventana;
    Instancia instancia;

    ResultadoInicio();
    ResultadoInicio(ResultadoInicio&&) noexcept;
    ResultadoInicio& operator=(ResultadoInicio&&) noexcept;
    ~ResultadoInicio();
};

ResultadoInicio IniciarAplicacion(const OpcionesInicio& opciones = {});

// With VKR_ARRANQUE=avisar the program writes "VKR-Nelca: ventana principal en <ms> ms" on its
// standard output when the main window is first painted; with VKR_ARRANQUE=medir it then ends
// (start-up time measurements, tests that start the program).
inline constexpr char kVariableArranque[] = "VKR_ARRANQUE";
void AvisarArranque(QWidget* ventana, const QElapsedTimer& reloj);

} // namespace app
