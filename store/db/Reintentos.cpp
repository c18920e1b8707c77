#include "store/db/Reintentos.h"

#include "store/core/Mensajes.h"
#include "store/db/Database.h"

#include <optional>

namespace store {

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
    case 61:
        return MsgBox(QStringLiteral("Disco está lleno.\n¿Continua?"), Icono::Advertencia, titulo,
                      Botones::SiNo);
    case 62:
    case 64: return reintentar(QStringLiteral("Nombre o número de archivo incorrecto."));
    case 68: return reintentar(QStringLiteral("El Dispositivo no está disponible."));
    case 71: return reintentar(QStringLiteral("El disco no está listo..."));
    case 76: return reintentar(QStringLiteral("No se encontró ruta de acceso."));
    default: return 21;
    }
}

void MostrarErrorDesconocido(const Operacion& op, int numero, const QString& descripcion) {
    const QString texto = QStringLiteral("Error Nº: %1\n%2").arg(numero).arg(descripcion);
    const QString caption = op.titulo.isEmpty() ? TituloAplicacion() : op.titulo;
    if (op.marcador == Marcador::Texto)
        MsgBox(texto + QStringLiteral("\n«%1»").arg(op.nombre), Icono::Critico, caption);
    else
        MsgBox(texto, Icono::Critico, caption + QStringLiteral(" (%1)").arg(op.nombre));
}

namespace {

struct Fallo {
    int respuesta = 0;
    int numero = 0;
    QString descripcion;
};

// Runs `paso`; nothing when it ran to the end, otherwise the error as the classifiers answered it
// (their message is shown here, after everything `paso` held has been released).
std::optional<Fallo> intentar(const std::function<void()>& paso) {
    try {
        paso();
        return std::nullopt;
    } catch (const DbError& e) {
        return Fallo{ErrorMultiusuario(e), e.number(), e.description()};
    } catch (const FileError& e) {
        const int r = ErrorArchivo(e);
        return Fallo{r == 21 ? 0 : r, e.number(), e.description()};
    }
}

enum class Despues { Reintentar, Ignorar, Salir };

Despues decidir(const Operacion& op, const Fallo& f) {
    switch (f.respuesta) {
    case Reintentar:
    case Si: // "Disco está lleno. ¿Continua?": Yes tries again
        return Despues::Reintentar;
    case Ignorar: return Despues::Ignorar;
    case Aceptar:
    case Cancelar:
    case Anular:
    case No: return Despues::Salir;
    default: MostrarErrorDesconocido(op, f.numero, f.descripcion); return Despues::Salir;
    }
}

} // namespace

Resultado ConReintentos(const Operacion& op, const std::function<void()>& paso) {
    for (;;) {
        const std::optional<Fallo> f = intentar(paso);
        if (!f) return Resultado::Hecho;
        switch (decidir(op, *f)) {
        case Despues::Reintentar: continue;
        case Despues::Ignorar: return Resultado::Ignorado;
        case Despues::Salir: return Resultado::Abandonado;
        }
    }
}

Resultado GrabarEnTransaccion(Database& db, const QString& titulo, const std::vector<Paso>& pasos,
                              Marcador marcador) {
    std::vector<bool> saltar(pasos.size(), false);
    bool salteado = false;
    for (;;) {
        size_t enCurso = 0;
        const std::optional<Fallo> f = intentar([&] {
            Transaction t(db);
            for (enCurso = 0; enCurso < pasos.size(); ++enCurso)
                if (!saltar[enCurso]) pasos[enCurso].trabajo();
            enCurso = pasos.empty() ? 0 : pasos.size() - 1;
            t.commit();
        });
        if (!f) return salteado ? Resultado::Ignorado : Resultado::Hecho;
        const QString nombre = pasos.empty() ? QString() : pasos[enCurso].nombre;
        switch (decidir(Operacion{titulo, nombre, marcador}, *f)) {
        case Despues::Reintentar: continue;
        case Despues::Ignorar:
            if (!pasos.empty()) saltar[enCurso] = true;
            salteado = true;
            continue;
        case Despues::Salir: return Resultado::Abandonado;
        }
    }
}

} // namespace store
