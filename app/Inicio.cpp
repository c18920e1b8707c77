/*
 * Runs the start-up steps of the program. It takes a single-instance lock, finds the database
 * folder from WIN.INI or by asking the user, and renames or transfers the provisional database. It
 * then opens the main database, falling back to the older release's password, and updates the
 * schema. `UbicarBase` must run before `PrepararBase`, since it sets `store::app().RutaBase`,
 * which the opening uses. It also keeps the help file name and the status callback as module
 * state, and builds the version text.
 */
#include "app/Inicio.h"

#include "app/BaseDeDatos.h"
#include "app/Ini.h"
#include "app/Traslado.h"

#include "store/db/Actualizaciones.h"
#include "store/db/Aplicacion.h"
#include "store/db/ClaveAdelantada.h"
#include "store/db/Servidor.h"
#include "store/core/Archivos.h"
#include "store/db/Carpetas.h"
#include "store/db/Configuracion.h"
#include "store/db/MantenimientoServidor.h"
#include "store/db/Servidor.h"
#include "store/core/Mensajes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QDateTime>
#include <QLibraryInfo>
#include <QTranslator>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace app {

namespace {

// Empty until `FijarArchivoAyuda` is called.
QString g_archivoAyuda;
// Without a callback, `AvisarEstado` does nothing.
std::function<void(const QString&)> g_aviso;

const QString kSeccion = QStringLiteral("VKR-JURISDICCIONES");
const QString kClavePath = QStringLiteral("Path");

// The program folder of the database rules: the user's data folder when installed.
QString carpetaPrograma() { return store::CarpetaEscritura(); }

// "VKR-Provi.mdb" becomes "VKR-NELCA.mdb" (the first start of a new installation).
void renombrarProvi(const QString& carpeta) {
    // The rename takes place only inside `carpeta`. Callers use it only when no "VKR-NELCA.mdb"
    // lies there, as `QFile::rename` does not overwrite an existing file.
    const QString provi = store::BuscarArchivo(carpeta, store::kArchivoProvi);
    if (provi.isEmpty())
        throw store::FileError(53, QStringLiteral("No se encontró el archivo (%1)")
                                       .arg(store::RutaEn(carpeta, store::kArchivoProvi)));
    const QString destino = store::RutaEn(carpeta, store::kArchivoBase);
    if (!QFile::rename(provi, destino))
        throw store::FileError(
            75, QStringLiteral("Error de acceso a la ruta o archivo (%1)").arg(destino));
}

} // namespace

QString TextoVersion() {
    return QStringLiteral("Versión %1.%2.%3.")
        .arg(kVersionMayor)
        .arg(kVersionMenor)
        .arg(kVersionRevision);
}

QString LineaEdicion() {
    return QStringLiteral("Edición 2026");
}

QString DireccionWeb() {
    return store::LeerConfiguracion(QStringLiteral("Programa/SitioWeb"),
                                    QStringLiteral("https://www.vkr-nelca.example/"))
        .toString();
}

QString ArchivoAyuda() {
    return g_archivoAyuda;
}

void FijarArchivoAyuda(const QString& archivo) {
    g_archivoAyuda = archivo;
}

void AvisarEstado(const QString& texto) {
    if (g_aviso) g_aviso(texto);
}

void FijarAvisoEstado(std::function<void(const QString&)> aviso) {
    g_aviso = std::move(aviso);
}

Instancia TomarInstancia() {
    QString carpeta = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (carpeta.isEmpty()) carpeta = QDir::tempPath();
    QDir().mkpath(carpeta);
    Instancia r;
    // The lock is held for as long as the returned shared pointer lives.
    r.bloqueo = std::make_shared<QLockFile>(carpeta + QStringLiteral("/VKR-Nelca.lock"));
    // Only a lock whose process is gone is stale, however old.
    r.bloqueo->setStaleLockTime(0);
    if (!r.bloqueo->tryLock(0)) {
        // Only `LockFailedError` means another live process holds the lock. Other failures, such
        // as permissions, leave `otraCopia` as `Instancia` sets it. A null `bloqueo` always means
        // no lock is held.
        r.otraCopia = r.bloqueo->error() == QLockFile::LockFailedError;
        r.bloqueo.reset();
    }
    return r;
}

AccionUbicacion DecidirUbicacion(bool hayBase, bool hayProvi, bool esCarpetaPrograma) {
    // A provisional file beside the program with a database present is transferred; without a
    // database it is renamed. A provisional file anywhere else, or none at all, is left alone.
    if (hayProvi && esCarpetaPrograma)
        return hayBase ? AccionUbicacion::Trasladar : AccionUbicacion::Renombrar;
    return AccionUbicacion::Ninguna;
}

QString CarpetaDeIni(const QString& valor, const QString& carpetaPrograma) {
    const QString v = valor.trimmed();
    if (v.isEmpty()) return {};
    QString c = QDir::fromNativeSeparators(v);
    if (QDir::isRelativePath(c)) c = QDir(carpetaPrograma).filePath(c);
    c = QDir::cleanPath(c);
    // Trailing slashes are cut, but "/" and "C:/" keep theirs so a root stays a root.
    while (c.size() > 1 && c.endsWith(QLatin1Char('/')) && !c.endsWith(QLatin1String(":/")))
        c.chop(1);
    return QDir::toNativeSeparators(c);
}

QString CarpetaDeArchivoElegido(const QString& ruta) {
    const QString mayusculas = ruta.toUpper();
    int corte = -1;
    for (const QString& sep : {QStringLiteral("\\"), QStringLiteral("/")}) {
        // The name is searched in upper case after either separator, and the earliest hit wins.
        // "C:\Datos\vkr-nelca.mdb" cuts at 8 and gives "C:\Datos".
        const int i = int(mayusculas.indexOf(sep + QStringLiteral("VKR-NELCA.MDB")));
        if (i >= 0 && (corte < 0 || i < corte)) corte = i;
    }
    if (corte < 0)
        throw ErrorInicio(5, QStringLiteral("El archivo elegido no es la base de datos "
                                            "VKR-NELCA.mdb: %1")
                                 .arg(ruta));
    // A database at the root of a drive keeps the root's separator ("/", "C:\\").
    const bool raiz = corte == 0 || (corte == 2 && ruta.at(1) == QLatin1Char(':'));
    return QDir::toNativeSeparators(ruta.left(raiz ? corte + 1 : corte));
}

Ubicacion UbicarBase() {
    auto& a = store::app();
    // `RutaBase` is set on every path that returns `Seguir`.
    const QString programa = carpetaPrograma();
    // The database is on a server: no file to look for, to name or to fill from an older one.
    // An older release's file waiting for its transfer is left as it is, and the user is told.
    if (store::ServidorConfigurado()) {
        a.RutaBase = CarpetaDeIni(LeerIni(kSeccion, kClavePath, QString()), programa);
        if (a.RutaBase.isEmpty()) a.RutaBase = programa;
        if (!store::BuscarArchivo(a.RutaBase, store::kArchivoBase).isEmpty() &&
            !store::BuscarArchivo(programa, store::kArchivoProvi).isEmpty())
            store::MsgBox(store::NoEnServidor(QStringLiteral("El traslado de datos")),
                          store::Icono::Informacion, QStringLiteral("Atención"));
        return Ubicacion::Seguir;
    }
    a.RutaBase = CarpetaDeIni(LeerIni(kSeccion, kClavePath, QString()), programa);
    // An INI folder that is not the program folder never has its provisional file acted on. When
    // it is the program folder, `renombrarProvi(programa)` works in `RutaBase` itself.
    if (!a.RutaBase.isEmpty()) {
        const bool hayBase = !store::BuscarArchivo(a.RutaBase, store::kArchivoBase).isEmpty();
        const bool hayProvi = !store::BuscarArchivo(a.RutaBase, store::kArchivoProvi).isEmpty();
        switch (DecidirUbicacion(hayBase, hayProvi, store::MismaCarpeta(a.RutaBase, programa))) {
        case AccionUbicacion::Trasladar:
            TrasladarDatos();
            break;
        case AccionUbicacion::Renombrar:
            renombrarProvi(programa);
            break;
        case AccionUbicacion::Ninguna:
            break;
        }
        return Ubicacion::Seguir;
    }

    // With no INI entry, Yes takes the program folder, No opens a file dialog and Cancel ends the
    // program. Only Yes and a chosen file record the folder in WIN.INI.
    const int respuesta = store::MsgBox(
        QStringLiteral("¿La base de datos se encuentra ubicada en este equipo?"),
        store::Icono::Pregunta, QStringLiteral("VKR-NELCA"), store::Botones::SiNoCancelar);
    if (respuesta == store::Cancelar) return Ubicacion::Terminar;
    if (respuesta == store::Si) {
        a.RutaBase = programa;
        const bool hayBase = !store::BuscarArchivo(programa, store::kArchivoBase).isEmpty();
        const bool hayProvi = !store::BuscarArchivo(programa, store::kArchivoProvi).isEmpty();
        if (!hayBase)
            renombrarProvi(programa);
        else if (hayProvi)
            TrasladarDatos();
        EscribirIni(kSeccion, kClavePath, programa);
        return Ubicacion::Seguir;
    }

    store::PedidoArchivos pedido;
    pedido.titulo = QStringLiteral("Seleccione la ubicación de la base de datos");
    pedido.filtro = QStringLiteral("Vkr-Nelca.mdb|vkr-Nelca.mdb");
    const QStringList elegidos = store::mensajes().pedirArchivos(pedido);
    // A cancelled dialog gives an empty list or an empty first name; both end the program after a
    // critical message.
    if (elegidos.isEmpty() || elegidos.first().isEmpty()) {
        store::MsgBox(QStringLiteral("Debe seleccionar la ubicación de la base de datos para poder "
                                     "ejecutar la aplicación."),
                      store::Icono::Critico);
        return Ubicacion::Terminar;
    }
    a.RutaBase = CarpetaDeArchivoElegido(elegidos.first());
    EscribirIni(kSeccion, kClavePath, a.RutaBase);
    return Ubicacion::Seguir;
}

void AdelantarClaveBase() {
    if (store::ServidorConfigurado()) return;
    // Reads the same INI entry independently and leaves `RutaBase` untouched, so it can run before
    // `UbicarBase`. Without an entry, nothing is done.
    const QString carpeta = CarpetaDeIni(LeerIni(kSeccion, kClavePath, QString()), carpetaPrograma());
    if (carpeta.isEmpty()) return;
    // A new installation's first start renames the empty database beside the program: the same
    // file, so the same key.
    QString archivo = store::BuscarArchivo(carpeta, store::kArchivoBase);
    if (archivo.isEmpty() && store::MismaCarpeta(carpeta, carpetaPrograma()))
        archivo = store::BuscarArchivo(carpeta, store::kArchivoProvi);
    if (!archivo.isEmpty()) store::AdelantarClave(archivo, store::ClaveBase());
}

void PrepararBase() {
    auto& a = store::app();
    // The password of an older release is changed only when the current one does not open the
    // file: each try with a password costs a key derivation, and almost every start needs none.
    try {
        // The first open uses the current password. Only `NoEsBaseDatos` leads to a try with the
        // older one; if that change fails, the original error is rethrown.
        AbrirBaseDatos(false);
    } catch (const store::DbError& e) {
        if (e.number() != store::err::NoEsBaseDatos ||
            !CambiarClave(ArchivoBaseEn(a.RutaBase), store::ClaveAnterior(), store::ClaveBase()))
            throw;
        // Errors of the second open go to the caller unhandled. The schema is updated only after
        // an open succeeds.
        AbrirBaseDatos(false);
    }
    store::ActualizarEsquema(store::BaseDatos());
}

bool InstalarTraduccionQt() {
    static QTranslator traduccion;
    // The static translator loads once; later calls return true without reloading. A failed load
    // leaves it empty, so the next call tries again.
    if (!traduccion.isEmpty()) return true;
    if (!traduccion.load(QStringLiteral("qtbase_es"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&traduccion);
}

bool PonerProviInstalado(const QString& carpetaRecursos, const QString& carpetaDatos) {
    const QString origen = store::BuscarArchivo(carpetaRecursos, store::kArchivoProvi);
    if (origen.isEmpty()) return false;
    // The installed file's size and time tell one package version from the next.
    const QFileInfo info(origen);
    // A stamp such as "4096 1234" (size, then modification time in milliseconds) equal to the
    // stored one means this package's file was already copied, and the function returns false.
    const QByteArray sello = QByteArray::number(info.size()) + ' ' +
                             QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    const QString archivoSello = store::RutaEn(carpetaDatos, QStringLiteral("VKR-Provi.instalado"));
    {
        QFile f(archivoSello);
        if (f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == sello) return false;
    }
    QDir().mkpath(carpetaDatos);
    const QString destino = store::RutaEn(carpetaDatos, store::kArchivoProvi);
    // Every case variant of an older copy is removed first, so only one provisional file remains.
    for (const QString& viejo : store::BuscarArchivos(carpetaDatos, store::kArchivoProvi))
        QFile::remove(viejo);
    if (!QFile::copy(origen, destino))
        throw store::FileError(
            75, QStringLiteral("Error de acceso a la ruta o archivo (%1)").arg(destino));
    // The owner gets read and write permission, since the installed copy may arrive read-only.
    QFile::setPermissions(destino,
                          QFile::permissions(destino) | QFile::WriteOwner | QFile::ReadOwner);
    // The stamp is written last, so a failed copy is tried again on the next start. True only when
    // a new copy was made.
    QSaveFile s(archivoSello);
    if (!s.open(QIODevice::WriteOnly) || s.write(sello + '\n') < 0 || !s.commit())
        throw store::FileError(
            75, QStringLiteral("Error de acceso a la ruta o archivo (%1)").arg(archivoSello));
    return true;
}

QString TextoErrorInicio(int numero, const QString& descripcion) {
    // For example, 53 and "No se encontró el archivo" give "Error 53" and that description on the
    // next line.
    return QStringLiteral("Error %1\n%2").arg(numero).arg(descripcion);
}

} // namespace app
