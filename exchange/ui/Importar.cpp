/*
 * ImportarArchivos runs an Importacion over the given paths, with ObservadorVentana reporting the
 * progress. A DbError or FileError is shown in a message box and ends the run. When the run
 * produced a log, the user is told and the log is opened: with the viewer set by FijarVisorTexto
 * if there is one, otherwise with the desktop's default application.
 */
#include "exchange/ui/Importar.h"

#include "exchange/Importacion.h"
#include "exchange/ui/frmImportacion.h"

#include "store/core/Archivos.h"
#include "store/core/Mensajes.h"
#include "store/core/RelojDeArena.h"
#include "store/core/Servicios.h"
#include "store/db/Aplicacion.h"
#include "store/db/Carpetas.h"
#include "store/ui/Campos.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <optional>

namespace exchange {

namespace {

// This is built on first use and stays empty until FijarVisorTexto sets it.
VisorTexto& Visor() {
    static VisorTexto visor;
    return visor;
}

// Shows the run: the progress window appears only when the run lasts, and the window repaints
// and reads Escape a few times a second.
class ObservadorVentana : public Observador {
public:
    ObservadorVentana() { reloj_.start(); }
    // The QPointer reads null once the window is gone, so no window is deleted twice.
    ~ObservadorVentana() override { delete ventana_.data(); }

    // The current file is kept so that a window created later in avance can show it.
    void archivo(const QString& ruta, int indice, int total) override {
        store::Mensaje(QStringLiteral("Importando ") + QFileInfo(ruta).fileName() +
                       QStringLiteral("..."));
        ruta_ = ruta;
        indice_ = indice;
        total_ = total;
        if (ventana_) ventana_->archivo(ruta, indice, total);
        procesar(true);
    }
    void avance(qint64 lineas, qint64 leidos, qint64 totales) override {
        // The window appears only once 400 ms have passed since the observer was made, so short
        // runs never show it.
        if (!ventana_ && reloj_.elapsed() >= kDemoraMs) {
            ventana_ = new frmImportacion(QApplication::activeWindow());
            ventana_->archivo(ruta_, indice_, total_);
            ventana_->show();
        }
        if (ventana_) ventana_->avance(lineas, leidos, totales);
        procesar(false);
    }
    bool detener() override {
        procesar(true);
        // There is nothing to stop from until the window exists, so a run can be stopped only
        // after it appears.
        return ventana_ && ventana_->detenida();
    }
    void error(const store::CajaMensaje& caja) override {
        store::mensajes().mostrar(caja); // lifts the hourglass while it is open
    }

private:
    static constexpr int kDemoraMs = 400;
    void procesar(bool ahora) {
        if (!ventana_) return;
        // Without ahora, events are processed at most every 100 ms. For example, progress reports
        // arriving every 30 ms are processed about every fourth time. Without a window, no events
        // are processed at all.
        if (!ahora && pintado_.isValid() && pintado_.elapsed() < 100) return;
        pintado_.start();
        QApplication::processEvents();
    }
    QElapsedTimer reloj_, pintado_;
    QPointer<frmImportacion> ventana_;
    QString ruta_;
    int indice_ = 0, total_ = 0;
};

}  // namespace

void FijarVisorTexto(VisorTexto visor) { Visor() = std::move(visor); }

void ImportarArchivos(const QStringList& rutas) {
    store::Mensaje(QStringLiteral("Espere por favor..."));
    std::optional<store::RelojDeArena> reloj(std::in_place);
    ResultadoImportacion res;
    try {
        ObservadorVentana observador;
        const store::clsRound redondeo =
            store::app().Redondeo ? *store::app().Redondeo : store::clsRound(0);
        // "Resultados.log" goes to the user's data folder when installed.
        const QString carpetaLog =
            store::Instalado() ? store::CarpetaEscritura() : store::app().RutaAplicacion;
        Importacion importacion(store::BaseDatos(), carpetaLog, redondeo, store::Hoy(),
                                &observador);
        // The observer and the Importacion end with the try block, even when it throws, so the
        // progress window is gone before any message box.
        res = importacion.CargarArchivos(rutas);
    } catch (const store::DbError& e) {
        reloj.reset();
        store::Mensaje(QString());
        store::MsgBox(QStringLiteral("%1 %2").arg(e.number()).arg(e.description()),
                      store::Icono::Critico, QStringLiteral("CargarArchivos"));
        return;
    } catch (const store::FileError& e) {
        reloj.reset();
        store::Mensaje(QString());
        store::MsgBox(QStringLiteral("%1 %2").arg(e.number()).arg(e.description()),
                      store::Icono::Critico, QStringLiteral("CargarArchivos"));
        return;
    }
    reloj.reset();
    store::Mensaje(QString());
    // A run that wrote no log ends without a message.
    if (!res.hayLog) return;
    store::MsgBox(QStringLiteral("Se ha generado el archivo 'Resultados.log'"),
                  store::Icono::Informacion, QStringLiteral("Importación"));
    if (Visor())
        Visor()(res.log);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(res.log));
}

}  // namespace exchange
