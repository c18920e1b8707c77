/*
 * Turns a caught numbered error into a message box and a decision, and repeats work on that
 * decision. DecidirReintento sends a DbError to ErrorMultiusuario and a FileError to ErrorArchivo.
 * It maps the button pressed to retry, Ignorado or Abandonado, and falls back to
 * MostrarErrorDesconocido when neither classifier knows the error. ConReintentos wraps one step in
 * that loop. GrabarEnTransaccion wraps a whole transaction of steps and remembers across attempts
 * which steps the user chose to ignore.
 */
#include "store/db/Reintentos.h"

#include "store/core/Mensajes.h"
#include "store/db/Database.h"

namespace store {

// Returns the button of the box shown. A duplicate key only offers OK, which DecidirReintento
// turns into Abandonado. Any other number returns 0, which falls through to the unknown-error
// message.
int ErrorMultiusuario(const DbError& e) {
    const QString titulo = QStringLiteral("Atención");
    switch (e.number()) {
    case err::RegistroBloqueado:
        return MsgBox(QStringLiteral("Imposible grabar en este momento."), Icono::Informacion,
                      titulo, Botones::ReintentarCancelar);
    case err::BloqueadoPorOtro:
        return MsgBox(QStringLiteral("Imposible actualizar en este momento."), Icono::Informacion,
                      titulo, Botones::ReintentarCancelar);
    case err::CambiadoPorOtro:
        return MsgBox(QStringLiteral("La información ha sido cambiada por otro usuario."),
                      Icono::Pregunta, titulo, Botones::ReintentarCancelar);
    case err::ClaveDuplicada:
        return MsgBox(QStringLiteral("La información ya existe o fue dada de alta por otro "
                                     "usuario.\nImposible terminar transacción."),
                      Icono::Informacion, titulo, Botones::Aceptar);
    default: return 0;
    }
}

int ErrorArchivo(const FileError& e) {
    const QString titulo = QStringLiteral("Error de Disco");
    auto reintentar = [&](const QString& texto) {
        return MsgBox(texto, Icono::Advertencia, titulo, Botones::ReintentarCancelar);
    };
    switch (e.number()) {
    case 54: return reintentar(QStringLiteral("Modo de archivo incorrecto."));
    case 55: return reintentar(QStringLiteral("El archivo ya está abierto."));
    case 57: return reintentar(QStringLiteral("Error E/S del dispositivo."));
    // Disk full asks Yes/No instead of Retry/Cancel: DecidirReintento treats Yes as a retry and No
    // as leaving.
    case 61:
        return MsgBox(QStringLiteral("Disco está lleno.\n¿Continua?"), Icono::Advertencia, titulo,
                      Botones::SiNo);
    case 62:
    case 64: return reintentar(QStringLiteral("Nombre o número de archivo incorrecto."));
    case 68: return reintentar(QStringLiteral("El Dispositivo no está disponible."));
    case 71: return reintentar(QStringLiteral("El disco no está listo..."));
    case 76: return reintentar(QStringLiteral("No se encontró ruta de acceso."));
    // 21 marks an error this classifier does not know; DecidirReintento maps it to 0, so it
    // reaches the unknown-error message.
    default: return 21;
    }
}

// Example: titulo "Clientes", nombre "Imprimir", marcador Titulo, number 7 and description "X"
// show "Error Nº: 7\nX" titled "Clientes (Imprimir)". With Texto the title is just "Clientes" and
// the text ends in "«Imprimir»".
void MostrarErrorDesconocido(const Operacion& op, int numero, const QString& descripcion) {
    const QString texto = QStringLiteral("Error Nº: %1\n%2").arg(numero).arg(descripcion);
    const QString caption = op.titulo.isEmpty() ? TituloAplicacion() : op.titulo;
    if (op.marcador == Marcador::Texto)
        MsgBox(texto + QStringLiteral("\n«%1»").arg(op.nombre), Icono::Critico, caption);
    else
        MsgBox(texto, Icono::Critico, caption + QStringLiteral(" (%1)").arg(op.nombre));
}

bool DecidirReintento(const Operacion& op, const ErrorNumerado& e, Resultado& resultado) {
    int respuesta = 0;
    // An ErrorNumerado of neither kind leaves respuesta at 0, so it is reported as unknown, like
    // the classifiers' own unknown errors.
    if (const auto* db = dynamic_cast<const DbError*>(&e))
        respuesta = ErrorMultiusuario(*db);
    else if (const auto* archivo = dynamic_cast<const FileError*>(&e))
        if ((respuesta = ErrorArchivo(*archivo)) == 21) respuesta = 0;
    switch (respuesta) {
    case Reintentar:
    case Si: // "Disco está lleno. ¿Continua?": Yes tries again
        return true;
    case Ignorar: resultado = Resultado::Ignorado; return false;
    case Aceptar:
    case Cancelar:
    case Anular:
    case No: resultado = Resultado::Abandonado; return false;
    default:
        MostrarErrorDesconocido(op, e.number(), e.description());
        resultado = Resultado::Abandonado;
        return false;
    }
}

Resultado ConReintentos(const Operacion& op, const std::function<void()>& paso) {
    // Only ErrorNumerado is caught; any other exception leaves to the caller. Each Retry runs paso
    // again from its start.
    for (;;) {
        try {
            paso();
            return Resultado::Hecho;
        } catch (const ErrorNumerado& e) {
            Resultado r = Resultado::Abandonado;
            if (!DecidirReintento(op, e, r)) return r;
        }
    }
}

Resultado GrabarEnTransaccion(Database& db, const QString& titulo, const std::vector<Paso>& pasos,
                              Marcador marcador) {
    // saltar lives outside the retry loop, so a step ignored once stays skipped on every later
    // attempt; salteado turns the final result into Ignorado.
    std::vector<bool> saltar(pasos.size(), false);
    bool salteado = false;
    for (;;) {
        // Reset on each attempt and set before the transaction opens, so an error raised while it
        // opens is charged to step 0. After the loop it is moved to the last step, so a failed
        // commit is charged there.
        size_t enCurso = 0;
        try {
            Transaction t(db);
            for (enCurso = 0; enCurso < pasos.size(); ++enCurso)
                if (!saltar[enCurso]) pasos[enCurso].trabajo();
            enCurso = pasos.empty() ? 0 : pasos.size() - 1;
            t.commit();
            return salteado ? Resultado::Ignorado : Resultado::Hecho;
        } catch (const ErrorNumerado& e) {
            // The transaction is rolled back here, before any message is shown.
            const QString nombre = pasos.empty() ? QString() : pasos[enCurso].nombre;
            Resultado r = Resultado::Abandonado;
            if (DecidirReintento(Operacion{titulo, nombre, marcador}, e, r)) continue;
            if (r != Resultado::Ignorado) return r;
            // Example: of three steps the second fails and the user ignores it. saltar[1] becomes
            // true, the loop opens a new transaction, runs the first and third steps and commits,
            // returning Ignorado.
            if (!pasos.empty()) saltar[enCurso] = true;
            salteado = true;
        }
    }
}

} // namespace store
