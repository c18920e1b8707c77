/*
 * Runs a print of form 601 for a window and shows what each outcome of Imprimir601 means. A status
 * text and an hourglass stay up for the whole call. An engine error is put to the retry policy of
 * the step in r.paso, and a yes reruns the entire print. The payment-code overflow is warned at
 * most once per call, and only when the picture was stored.
 */
#include "direct/ui/Impresion601.h"

#include "direct/Formulario601.h"
#include "store/core/Mensajes.h"
#include "store/core/RelojDeArena.h"
#include "store/core/Servicios.h"
#include "store/db/Reintentos.h"
#include "store/print/Informe.h"

namespace direct {

namespace {

using store::Icono;

const QString kAtencion = QStringLiteral("Atención");
// The classic overflow number and text for a value too large for its field.
constexpr int kDesbordamiento = 6;
const QString kTextoDesbordamiento = QStringLiteral("Desbordamiento");

// The status text for the length of a print, however it ends.
class TextoDeEstado {
public:
    // The constructor and destructor bracket the print, so the status line is cleared on every
    // return path.
    TextoDeEstado() { store::Mensaje(QStringLiteral("Generando impresión...")); }
    ~TextoDeEstado() { store::Mensaje(QString()); }
    TextoDeEstado(const TextoDeEstado&) = delete;
    TextoDeEstado& operator=(const TextoDeEstado&) = delete;
};

// Engine errors that have no retry policy end with this one message naming the print step.
void errorImprimir(const store::ErrorNumerado& e) {
    store::MsgBox(QStringLiteral("Error %1\n%2\n=> Imprimir").arg(e.number()).arg(e.description()),
                  Icono::Critico, QStringLiteral("Error en impresión"));
}

// The message of the database step that stopped the print, under that step's policy: true when
// the user asked to try again.
bool otraVez(const Resultado601& r, const QString& titulo) {
    try {
        // Rethrown to reach the numbered error's number and text; seguir is passed to the policy
        // calls and not read afterwards.
        std::rethrow_exception(r.error);
    } catch (const store::ErrorNumerado& e) {
        store::Resultado seguir = store::Resultado::Abandonado;
        switch (r.paso) {
        case Paso601::ImagenPDF:
            if (store::DecidirReintento({titulo, QStringLiteral("ImagenPDF")}, e, seguir))
                return true;
            // Shown only when the policy declined a retry.
            store::MsgBox(QStringLiteral("No se pudo generar Imagen."), Icono::Critico, kAtencion);
            return false;
        case Paso601::BorrarConsulta:
            return store::DecidirReintento(
                {store::TituloAplicacion(), QStringLiteral("cecBorraQuery")}, e, seguir);
        case Paso601::Consulta: {
            // Only a DbError goes through the multiuser dialog. Any other error, or an answer of
            // 0, gets the plain message, and other answers end without one.
            const auto* db = dynamic_cast<const store::DbError*>(&e);
            const int respuesta = db ? store::ErrorMultiusuario(*db) : 0;
            if (respuesta == store::Reintentar) return true;
            if (respuesta == 0) errorImprimir(e);
            return false;
        }
        case Paso601::Lectura:
            errorImprimir(e);
            return false;
        }
    }
    return false;
}

} // namespace

bool ImprimirFormulario601(const Declaracion601& d, int destino, const QString& titulo) {
    TextoDeEstado estado;
    store::RelojDeArena reloj; // every box, and the preview, lift it while they wait
    bool avisadoPago = false;
    for (;;) {
        const Resultado601 r = Imprimir601(d, destino);
        // The flag keeps a retried print from repeating the warning.
        if (r.desbordePago && r.pasoLaImagen() && !avisadoPago) {
            avisadoPago = true;
            store::MsgBox(
                QStringLiteral("Error %1\n%2").arg(kDesbordamiento).arg(kTextoDesbordamiento),
                Icono::Ninguno, QStringLiteral("Error.\n=> BarCode"));
        }
        switch (r.fallo) {
        case Fallo601::Ninguno:
            // Engine errors are shown, but the result is impreso, so a failed second copy still
            // counts as printed.
            if (!r.informe.ok()) store::Mostrar(store::AvisoImpresion(r.informe, titulo));
            return r.impreso;
        case Fallo601::SinRubros:
            store::MsgBox(QStringLiteral("Contribuyente sin rubros.  Impresion cancelada."),
                          Icono::Informacion, kAtencion);
            return false;
        case Fallo601::Desborde:
            store::MsgBox(QStringLiteral("Error %1\n%2\n=> GenerarCodigoPDFBoleta")
                              .arg(kDesbordamiento)
                              .arg(kTextoDesbordamiento));
            // An overflow shows its own message and then the encoder's.
            [[fallthrough]];
        case Fallo601::SinCodigoPDF:
            store::MsgBox(QStringLiteral("No se pudo generar Código PDF."), Icono::Critico,
                          kAtencion);
            return false;
        case Fallo601::SinImagen:
            store::MsgBox(QStringLiteral("No se pudo generar Imagen."), Icono::Critico, kAtencion);
            return false;
        case Fallo601::FaltanDatos:
            store::MsgBox(QStringLiteral("Faltan datos del contribuyente para el formulario "
                                         "(localidad del domicilio o actividades).  Impresion "
                                         "cancelada."),
                          Icono::Informacion, kAtencion);
            return false;
        case Fallo601::BaseDeDatos:
            // A retry reruns the whole print, starting again from the activity-row check.
            if (otraVez(r, titulo)) continue;
            return false;
        }
        return false;
    }
}

} // namespace direct
