#pragma once
// The scripted messages service of the tests: answers from a queue, records what was shown
// (icon, title, text, buttons) and fails the test on a box, file dialog or window nobody scripted.

#include "store/core/Mensajes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace vkrtest {

struct Mostrado {
    store::CajaMensaje mensaje;
    int respuesta = 0;
};

class Guion : public store::ServicioMensajes {
public:
    Guion();   // installs itself
    ~Guion() override;  // uninstalls; fails the test when scripted answers were left unused

    // The next message box is answered with `respuesta`; when `texto` is given it must be the
    // box's exact text.
    Guion& responder(int respuesta, const QString& texto = {});
    // The next message box is answered by `accion` (which may act before answering).
    Guion& responder(std::function<int(const store::CajaMensaje&)> accion);
    // `accion` must show exactly one box, with this text: it is answered OK, forgotten, and
    // returned for its title and icon to be checked.
    store::CajaMensaje unMensaje(const QString& texto, const std::function<void()>& accion);
    // The next file dialog answers these paths (empty: cancelled).
    Guion& archivos(const QStringList& rutas);
    Guion& carpeta(const QString& ruta);
    // The next modal window is handed to `accion`, which drives it and returns its result.
    Guion& ventana(std::function<int(QObject*)> accion);

    const std::vector<Mostrado>& mostrados() const { return mostrados_; }
    std::vector<store::PedidoArchivos> pedidosArchivos;
    QStringList textos() const;
    const store::CajaMensaje& ultimo() const;
    void olvidar() { mostrados_.clear(); }

    int mostrar(const store::CajaMensaje& mensaje) override;
    QStringList pedirArchivos(const store::PedidoArchivos& pedido) override;
    QString pedirCarpeta(const QString& titulo, const QString& carpeta) override;
    int ejecutar(QObject* dialogo) override;

private:
    struct Respuesta {
        int boton;
        QString texto;
        std::function<int(const store::CajaMensaje&)> accion;
    };
    std::deque<Respuesta> respuestas_;
    std::deque<QStringList> archivos_;
    std::deque<QString> carpetas_;
    std::deque<std::function<int(QObject*)>> ventanas_;
    std::vector<Mostrado> mostrados_;
};

// Installed by the test main: any box shown outside a Guion fails the test.
void InstalarServicioEstricto();

}  // namespace vkrtest
