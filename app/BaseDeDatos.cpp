#include "app/BaseDeDatos.h"

#include "store/db/Aplicacion.h"
#include "store/core/Archivos.h"
#include "store/db/FileLock.h"
#include "store/db/MantenimientoServidor.h"
#include "store/db/Servidor.h"
#include "store/core/Mensajes.h"
#include "store/core/Servicios.h"
#include "store/db/Reintentos.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace app {

using store::Database;
using store::DbError;
using store::FileError;
using store::OpenMode;
namespace err = store::err;

namespace {

QString claveActual() {
    return store::ClaveDeConexion(store::app().ConexionBase);
}

// Working files of a compaction and of a repair, beside the database.
QString archivoCompactado(const QString& archivo) {
    return archivo + QStringLiteral(".compactada");
}

QString archivoReparado(const QString& archivo) {
    return archivo + QStringLiteral(".reparada");
}

void borrarConCompania(const QString& archivo);

// Another station busy with the file: wait as for any lock, then let the user retry.
bool reintentarApertura(const DbError& e) {
    if (e.number() == err::RegistroBloqueado)
        return store::ErrorMultiusuario(e) == store::Reintentar;
    if (e.number() == err::ArchivoEnUso)
        return store::MsgBox(e.description(), store::Icono::Informacion, QStringLiteral("Atención"),
                             store::Botones::ReintentarCancelar) == store::Reintentar;
    return false;
}

void abrir(bool exclusivo, bool reparar) {
    auto& a = store::app();
    a.BaseDatos.reset();
    a.ArchivoBase = ArchivoBaseEn(a.RutaBase);
    const OpenMode modo = exclusivo ? OpenMode::Exclusive : OpenMode::Shared;
    for (;;) {
        try {
            a.BaseDatos = store::AbrirBaseConfigurada(a.ArchivoBase, claveActual(), modo);
            break;
        } catch (const DbError& e) {
            if (e.number() == err::ArchivoDanado && reparar) {
                RepararBase();
                a.BaseDatos.reset();
                a.BaseDatos = store::AbrirBaseConfigurada(a.ArchivoBase, claveActual(), modo);
                break;
            }
            if (exclusivo || !reintentarApertura(e)) throw;
        }
    }
    // While this connection holds the file no compaction or repair can be running: what one cut
    // short left behind goes now.
    borrarConCompania(archivoCompactado(a.ArchivoBase));
    borrarConCompania(archivoReparado(a.ArchivoBase));
}

// Every box lifts the hourglass while it is open (store/core/RelojDeArena.h).
void restaurarPuntero() {}

// Opens BaseDatos shared again after a maintenance step; a failure here is left for the next
// use of the database to report.
void reabrirSinErrores() {
    try {
        abrir(false, false);
    } catch (const DbError&) {
        store::app().BaseDatos.reset();
    }
}

void borrarConCompania(const QString& archivo) {
    if (archivo.isEmpty()) return;
    QFile::remove(archivo);
    QFile::remove(archivo + QStringLiteral("-journal"));
    QFile::remove(store::FileLock::companionPath(archivo));
}

// ---------------------------------------------------------------- repair

bool estaSana(Database& db) {
    try {
        store::Statement st = db.query(QStringLiteral("PRAGMA integrity_check"));
        return st.next() && st.toText(0) == QLatin1String("ok");
    } catch (const DbError& e) {
        if (e.number() == err::ArchivoDanado || e.number() == err::NoEsBaseDatos) return false;
        throw;
    }
}

struct Rescate {
    QStringList tablasIncompletas; // tables where some rows could not be read
    QStringList objetosPerdidos;   // indexes or views that could not be made again
};

// Every row of `tabla` that can still be read goes into `destino` (same columns). Rows are read
// in rowid order; past a damaged page the reading starts again further on, and the rows between
// the damage and that point are read backwards until the damage is met again.
bool copiarFilas(Database& origen, Database& destino, const QString& tabla, int columnas) {
    QStringList marcas;
    for (int i = 0; i < columnas; ++i)
        marcas << QStringLiteral("?");
    store::Statement ins =
        destino.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)")
                            .arg(Database::quoteId(tabla), marcas.join(QLatin1Char(','))));
    auto insertar = [&](const store::Statement& st) {
        ins.reset();
        for (int i = 0; i < columnas; ++i)
            ins.bind(i + 1, st.value(i + 1));
        ins.run();
    };
    const QString adelante =
        QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid > ? ORDER BY rowid")
            .arg(Database::quoteId(tabla));
    const QString atras =
        QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid > ? AND rowid < ? ORDER BY rowid DESC")
            .arg(Database::quoteId(tabla));

    bool completa = true;
    qint64 desde = std::numeric_limits<qint64>::min();
    for (;;) {
        try {
            store::Statement st = origen.query(adelante, {desde});
            while (st.next()) {
                desde = st.toInt(0);
                insertar(st);
            }
            return completa;
        } catch (const DbError& e) {
            if (e.number() != err::ArchivoDanado) throw;
        }
        completa = false;
        // Look for a readable row further on, in growing steps.
        bool seguir = false;
        for (int k = 0; k < 63 && !seguir; ++k) {
            const qint64 paso = qint64(1) << k;
            if (desde > std::numeric_limits<qint64>::max() - paso) break;
            try {
                store::Statement st = origen.query(adelante, {desde + paso});
                if (!st.next()) break; // nothing readable beyond the damage
                const qint64 hallado = st.toInt(0);
                // Rows between the damage and the row found, read backwards.
                try {
                    store::Statement bt = origen.query(atras, {desde, hallado});
                    while (bt.next())
                        insertar(bt);
                } catch (const DbError& e) {
                    if (e.number() != err::ArchivoDanado) throw;
                }
                insertar(st);
                desde = hallado;
                seguir = true;
            } catch (const DbError& e) {
                if (e.number() != err::ArchivoDanado) throw;
            }
        }
        if (!seguir) return false;
    }
}

Rescate rescatar(Database& danada, const QString& nuevo, const QString& clave) {
    struct Objeto {
        QString tipo, nombre, sql;
    };
    QList<Objeto> objetos;
    {
        store::Statement st = danada.query(QStringLiteral(
            "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE "
            "'sqlite\\_%' ESCAPE '\\' ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 "
            "ELSE 2 END, rowid"));
        while (st.next())
            objetos.append({st.toText(0), st.toText(1), st.toText(2)});
    }
    Rescate r;
    auto db = Database::create(nuevo, clave);
    for (const Objeto& o : objetos) {
        if (o.tipo != QLatin1String("table")) continue;
        db->exec(o.sql);
        const int columnas = int(CamposDe(danada, o.nombre).size());
        store::Transaction t(*db);
        if (!copiarFilas(danada, *db, o.nombre, columnas)) r.tablasIncompletas << o.nombre;
        t.commit();
    }
    for (const Objeto& o : objetos) {
        if (o.tipo == QLatin1String("table")) continue;
        try {
            db->exec(o.sql);
        } catch (const DbError&) {
            r.objetosPerdidos << o.nombre;
        }
    }
    return r;
}

} // namespace

QString ArchivoBaseEn(const QString& carpeta) {
    const QString hallado = store::BuscarArchivo(carpeta, store::kArchivoBase);
    return hallado.isEmpty() ? store::RutaEn(carpeta, store::kArchivoBase) : hallado;
}

void AbrirBaseDatos(bool exclusivo) {
    abrir(exclusivo, true);
}

// On the server: its VACUUM, with the shared connection (no file to replace).
static bool compactarServidor() {
    auto& a = store::app();
    try {
        if (!a.BaseDatos) abrir(false, false);
        store::CompactarServidor(*a.BaseDatos);
        return true;
    } catch (const DbError& e) {
        restaurarPuntero();
        store::MsgBox(
            QStringLiteral("No se pudo compactar la Base de Datos.\nNúmero de error: %1\n%2")
                .arg(e.number())
                .arg(e.description()),
            store::Icono::Critico, store::TituloAplicacion());
        return false;
    }
}

bool CambiarClave(const QString& archivo, const QString& claveVieja, const QString& claveNueva) {
    if (store::ServidorConfigurado()) return false;  // the server's users have their own passwords
    try {
        auto db = Database::open(archivo, claveVieja, OpenMode::Exclusive);
        if (claveVieja != claveNueva) db->rekey(claveNueva);
        return true;
    } catch (const DbError&) {
        return false;
    }
}

bool CompactarBase() {
    auto& a = store::app();
    if (store::ServidorConfigurado()) return compactarServidor();
    a.BaseDatos.reset();
    const QString temporal = archivoCompactado(a.ArchivoBase);
    // The file stays exclusively this connection's until the compacted one is in its place.
    std::unique_ptr<Database> db;
    auto fallo = [&](int numero, const QString& descripcion) {
        // The working file is this compaction's only while it holds the database.
        if (db) borrarConCompania(temporal);
        db.reset();
        reabrirSinErrores();
        restaurarPuntero();
        store::MsgBox(
            QStringLiteral("No se pudo compactar la Base de Datos.\nNúmero de error: %1\n%2")
                .arg(numero)
                .arg(descripcion),
            store::Icono::Critico, store::TituloAplicacion());
        return false;
    };
    try {
        const QString clave = claveActual();
        db = Database::open(a.ArchivoBase, clave, OpenMode::Exclusive);
        borrarConCompania(temporal);
        ExigirEspacio(a.ArchivoBase, QFileInfo(a.ArchivoBase).size());
        // Beside the database, so that the last step is a rename on the same disk. The engine
        // attaches only files that exist.
        {
            QFile f(temporal);
            if (!f.open(QIODevice::WriteOnly)) throw FileError::fromErrno(errno, temporal);
        }
        CopiarModo(a.ArchivoBase, temporal);
        db->attach(temporal, QStringLiteral("compacta"), clave);
        // A working file that is thrown away on any failure needs no journal; it is flushed to
        // disk once, whole, before it takes the database's place.
        db->exec(QStringLiteral("PRAGMA compacta.journal_mode = OFF"));
        db->exec(QStringLiteral("PRAGMA compacta.synchronous = OFF"));
        db->scalar(QStringLiteral("SELECT sqlcipher_export('compacta')"));
        db->detach(QStringLiteral("compacta"));
        SincronizarArchivo(temporal);
#ifdef Q_OS_WIN
        db.reset(); // an open file cannot be replaced there
#endif
        ReemplazarArchivo(temporal, a.ArchivoBase);
        // Compacted: whatever the reopening meets, the compaction is not reported as failed.
        db.reset();
        reabrirSinErrores();
        return true;
    } catch (const DbError& e) {
        return fallo(e.number(), e.description());
    } catch (const FileError& e) {
        return fallo(e.number(), e.description());
    }
}

bool RepararBase() {
    auto& a = store::app();
    if (store::ServidorConfigurado()) {
        if (!a.BaseDatos) abrir(false, false);
        return store::RevisarServidor(*a.BaseDatos);
    }
    a.BaseDatos.reset();
    const QString archivo = a.ArchivoBase;
    const QString nuevo = archivoReparado(archivo);
    auto mostrar = [](int numero, const QString& descripcion) {
        restaurarPuntero();
        store::MsgBox(
            QStringLiteral("No se pudo reparar la bases de datos\nNúmero de error: %1\n%2")
                .arg(numero)
                .arg(descripcion),
            store::Icono::Critico, store::TituloAplicacion());
    };
    std::unique_ptr<Database> db;
    auto fallo = [&](int numero, const QString& descripcion) {
        // The working file is this repair's only while it holds the database.
        if (db) borrarConCompania(nuevo);
        db.reset();
        reabrirSinErrores();
        mostrar(numero, descripcion);
    };
    try {
        const QString clave = claveActual();
        db = Database::open(archivo, clave, OpenMode::Exclusive);
        if (estaSana(*db)) {
            db.reset();
            reabrirSinErrores();
            return true;
        }
        borrarConCompania(nuevo);
        // The rescued file and a copy of the damaged one.
        ExigirEspacio(archivo, 2 * QFileInfo(archivo).size());
        const Rescate r = rescatar(*db, nuevo, clave);
        CopiarModo(archivo, nuevo);
        const QString copia =
            archivo + QStringLiteral(".%1.dañada")
                          .arg(store::Ahora().toString(QStringLiteral("yyyyMMdd-HHmmss")));
        CopiarArchivo(archivo, copia);
#ifdef Q_OS_WIN
        db.reset();
#endif
        ReemplazarArchivo(nuevo, archivo);
        db.reset();
        QFile::remove(store::FileLock::companionPath(nuevo));
        reabrirSinErrores();
        if (!r.tablasIncompletas.isEmpty() || !r.objetosPerdidos.isEmpty()) {
            QString texto = QStringLiteral("La base de datos estaba dañada.");
            if (!r.tablasIncompletas.isEmpty())
                texto += QStringLiteral("\nNo se pudieron leer todos los registros de: %1.")
                             .arg(r.tablasIncompletas.join(QStringLiteral(", ")));
            if (!r.objetosPerdidos.isEmpty())
                texto += QStringLiteral("\nNo se pudieron crear otra vez: %1.")
                             .arg(r.objetosPerdidos.join(QStringLiteral(", ")));
            texto += QStringLiteral("\nEl archivo dañado se guardó como \"%1\".")
                         .arg(QFileInfo(copia).fileName());
            restaurarPuntero();
            store::MsgBox(texto, store::Icono::Advertencia, store::TituloAplicacion());
        }
        return true;
    } catch (const DbError& e) {
        fallo(e.number(), e.description());
    } catch (const FileError& e) {
        fallo(e.number(), e.description());
    }
    return false;
}

// ---------------------------------------------------------------- files

void CopiarArchivo(const QString& origen, const QString& destino) {
    QFile in(origen);
    if (!in.open(QIODevice::ReadOnly)) throw FileError::fromErrno(errno ? errno : ENOENT, origen);
    QSaveFile out(destino);
    // Unbuffered: a failed write reports at once, with the system's reason still in errno.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError::fromErrno(errno ? errno : EACCES, destino);
    QByteArray bloque;
    while (!(bloque = in.read(1 << 20)).isEmpty()) {
        errno = 0;
        if (out.write(bloque) != bloque.size()) {
            const int codigo = errno ? errno : EIO;
            out.cancelWriting();
            throw FileError::fromErrno(codigo, destino);
        }
    }
    if (in.error() != QFileDevice::NoError) {
        out.cancelWriting();
        throw FileError::fromErrno(EIO, origen);
    }
    errno = 0;
    if (!out.commit()) throw FileError::fromErrno(errno ? errno : EIO, destino);
    CopiarModo(origen, destino);
}

void CopiarModo(const QString& origen, const QString& destino) {
#ifdef Q_OS_UNIX
    struct stat st {};
    const QByteArray desde = QFile::encodeName(origen), hacia = QFile::encodeName(destino);
    if (::stat(desde.constData(), &st) != 0) return;
    // The owner and group go where the system lets them; the mode always.
    if (::chown(hacia.constData(), st.st_uid, st.st_gid) != 0 &&
        ::chown(hacia.constData(), uid_t(-1), st.st_gid) != 0) {
    }
    ::chmod(hacia.constData(), st.st_mode & 07777);
#else
    QFile::setPermissions(destino, QFile::permissions(origen));
#endif
}

void SincronizarArchivo(const QString& archivo) {
    QFile f(archivo);
    if (!f.open(QIODevice::ReadWrite)) throw FileError::fromErrno(errno ? errno : EACCES, archivo);
#ifdef Q_OS_UNIX
    if (::fsync(f.handle()) != 0) throw FileError::fromErrno(errno, archivo);
#endif
}

void ExigirEspacio(const QString& archivo, qint64 bytes) {
    const qint64 libre = store::EspacioLibre(QFileInfo(archivo).absolutePath());
    if (libre >= 0 && libre < bytes) throw FileError::fromErrno(ENOSPC, {});
}

void ReemplazarArchivo(const QString& origen, const QString& destino) {
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(origen.toStdU16String()),
                            std::filesystem::path(destino.toStdU16String()), ec);
    if (ec) throw FileError::fromErrno(ec.value(), destino);
#ifdef Q_OS_UNIX
    // The rename itself reaches the disk with the folder.
    const int carpeta = ::open(QFile::encodeName(QFileInfo(destino).absolutePath()).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (carpeta >= 0) {
        ::fsync(carpeta);
        ::close(carpeta);
    }
#endif
}

} // namespace app
