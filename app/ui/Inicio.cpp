#include "app/ui/Inicio.h"

#include "app/BaseDeDatos.h"
#include "app/ui/Comandos.h"
#include "app/ui/FondoPpal.h"
#include "app/ui/MDIfrmPpal.h"
#include "app/ui/frmSplash.h"

#include "store/db/Aplicacion.h"
#include "store/core/Archivos.h"
#include "store/db/Ayudas.h"
#include "store/db/ClaveAdelantada.h"
#include "store/db/Carpetas.h"
#include "store/db/Configuracion.h"
#include "store/core/Mensajes.h"
#include "store/values/Redondeo.h"
#include "store/core/Servicios.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace app {

namespace {

// Hooks of the main window installed here (when the window does not install its own).
bool g_ganchosPropios = false;

void instalarGanchos(MDIfrmPpal* ventana) {
    auto& s = store::servicios();
    if (s.mensaje && !g_ganchosPropios) return;
    QPointer<MDIfrmPpal> v(ventana);
    s.mensaje = [v](const QString& texto) {
        if (v) v->Mensaje(texto);
    };
    s.habilitarMenues = [v](bool a, bool b) {
        if (v) v->HabilitarMenues(a, b);
    };
    g_ganchosPropios = true;
}

// The main window's maintenance and about commands run the code of this folder.
void conectarComandos() {
    auto& c = comandos();
    c.compactarBase = [] { return CompactarBase(); };
    c.repararBase = [] { return RepararBase(); };
    c.abrirBaseDatos = [] { AbrirBaseDatos(false); };
    c.acercaDe = [](QWidget* principal) { MostrarAcercaDe(principal); };
    c.cerrarSplash = [] { CerrarSplash(); };
}

void quitarGanchos() {
    if (!g_ganchosPropios) return;
    store::servicios().mensaje = nullptr;
    store::servicios().habilitarMenues = nullptr;
    g_ganchosPropios = false;
}

} // namespace

ResultadoInicio::ResultadoInicio() = default;
ResultadoInicio::ResultadoInicio(ResultadoInicio&&) noexcept = default;
ResultadoInicio& ResultadoInicio::operator=(ResultadoInicio&&) noexcept = default;
ResultadoInicio::~ResultadoInicio() {
    if (ventana) quitarGanchos();
}

ResultadoInicio IniciarAplicacion(const OpcionesInicio& opciones) {
    using Estado = ResultadoInicio::Estado;
    ResultadoInicio r;
    auto& a = store::app();

    // 1. One running copy per user.
    r.instancia = TomarInstancia();
    if (r.instancia.otraCopia) {
        store::MsgBox(QStringLiteral("Ya está siendo ejecutado."), store::Icono::Informacion,
                      QStringLiteral("Atención"));
        r.estado = Estado::OtraCopia;
        return r;
    }

    auto fallo = [&](int numero, const QString& descripcion) {
        store::DescartarClaveAdelantada();
        FondoPpal::DescartarDibujos();
        store::MsgBox(TextoErrorInicio(numero, descripcion), store::Icono::Critico,
                      QStringLiteral("Error"));
        CerrarSplash();
        FijarAvisoEstado(nullptr);
        if (r.ventana) quitarGanchos();
        r.ventana.reset();
        a.BaseDatos.reset();
        r.estado = Estado::Error;
    };
    auto terminar = [&] {
        store::DescartarClaveAdelantada();
        FondoPpal::DescartarDibujos();
        CerrarSplash();
        FijarAvisoEstado(nullptr);
        if (r.ventana) quitarGanchos();
        r.ventana.reset();
        a.BaseDatos.reset();
        r.estado = Estado::Terminado;
    };

    try {
        // 2. The program folder: where the executable, the empty database of a new
        // installation, the templates and the help live.
        // Installed under a prefix, that folder is <prefix>/share/vkr-nelca, read-only: the
        // database, "VKR-Nelca.ini" and logs go to the user's data and configuration folders.
        const QString programa =
            opciones.carpetaPrograma.isEmpty()
                ? store::UbicarPrograma(QCoreApplication::applicationDirPath())
                : opciones.carpetaPrograma;
        a.RutaAplicacion = store::ConSeparador(programa);
        // The key of the database is derived, and the main window's pictures drawn, while the
        // splash is painted.
        AdelantarClaveBase();
        FondoPpal::AdelantarDibujos(SitioWeb());
        // 3.
        MostrarSplash();
        FijarAvisoEstado(&AccionSplash);
        // 4.
        FijarArchivoAyuda(store::RutaEn(programa, QStringLiteral("VKR-NELCA.hlp")));
        // 5.
        a.ConexionBase = QStringLiteral(";PWD=") + store::ClaveBase();
        if (store::Instalado()) PonerProviInstalado(programa, store::CarpetaEscritura());
        // 6 and 7.
        if (UbicarBase() == Ubicacion::Terminar) {
            terminar();
            return r;
        }
        // 8. A dialog may have covered it.
        MostrarSplash();
        // 9, 10 and 11.
        PrepararBase();
        store::DescartarClaveAdelantada();  // a key derived for a file that was not opened
        // 12.
        conectarComandos();
        r.ventana = std::make_unique<MDIfrmPpal>(opciones.argumentos);
        instalarGanchos(r.ventana.get());
        if (!r.ventana->Cargar()) {
            terminar();
            return r;
        }
        // 13.
        store::Modulos modulos;
        try {
            if (const auto leidos = store::LeerParametros()) modulos = *leidos;
        } catch (const store::DbError& e) {
            store::Mostrar(store::AvisoLeerParametros(e));
        }
        r.ventana->HabilitarMenues(modulos.lBoleta2044, modulos.lRetYPer);
        // 14. Nothing to install: the report engine draws the Code 128 bars itself.
        // 15. A shown main window is in the task list already.
        // 16. The column nRedondeo came with the schema upgrades of step 11.
        a.Redondeo = store::CrearRedondeo(store::BaseDatos());
        // 17. Also done with the schema upgrades of step 11 (nOrdenPago).
        // 18.
        FijarAvisoEstado(nullptr);
        r.ventana->show();
        CerrarSplash();
        r.estado = Estado::Iniciado;
    } catch (const store::ErrorNumerado& e) {
        fallo(e.number(), e.description());
    } catch (const std::exception& e) {
        fallo(51, QString::fromLocal8Bit(e.what()));
    }
    return r;
}

namespace {

class AvisoDePintura : public QObject {
public:
    AvisoDePintura(QWidget* ventana, QElapsedTimer reloj, bool salir)
        : QObject(ventana), ventana_(ventana), reloj_(reloj), salir_(salir) {}

protected:
    // The first paint of the main window or of anything inside it.
    bool eventFilter(QObject* objeto, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(objeto);
        if (event->type() == QEvent::Paint && !hecho_ && w && w->window() == ventana_) {
            hecho_ = true;
            const qint64 ms = reloj_.elapsed();
            const bool salir = salir_;
            QTimer::singleShot(0, qApp, [ms, salir] {
                std::printf("VKR-Nelca: ventana principal en %lld ms\n",
                            static_cast<long long>(ms));
                std::fflush(stdout);
                if (salir) QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(objeto, event);
    }

private:
    QWidget* ventana_;
    QElapsedTimer reloj_;
    bool salir_;
    bool hecho_ = false;
};

} // namespace

void AvisarArranque(QWidget* ventana, const QElapsedTimer& reloj) {
    const QByteArray modo = qgetenv(kVariableArranque);
    if (modo != "avisar" && modo != "medir") return;
    qApp->installEventFilter(new AvisoDePintura(ventana, reloj, modo == "medir"));
    ventana->update();
}

} // namespace app
