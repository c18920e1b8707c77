#include "app/BaseDeDatos.h"

#include "store/db/Aplicacion.h"
#include "store/core/Archivos.h"
#include "store/db/FileLock.h"
#include "store/core/Mensajes.h"
#include "store/core/Servicios.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>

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

void abrir(bool exclusivo, bool reparar) {
    auto& a = store::app();
    a.BaseDatos.reset();
    a.ArchivoBase = ArchivoBaseEn(a.RutaBase);
    const OpenMode modo = exclusivo ? OpenMode::Exclusive : OpenMode::Shared;
    try {
        a.BaseDatos = Database::open(a.ArchivoBase, claveActual(), modo);
    } catch (const DbError& e) {
        if (e.number() != err::ArchivoDanado || !reparar) throw;
        RepararBase();
        a.BaseDatos.reset();
        a.BaseDatos = Database::open(a.ArchivoBase, claveActual(), modo);
    }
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

QString prefijoEsquema(const QString& esquema) {
    return esquema.isEmpty() ? QString() : esquema + QLatin1Char('.');
}

QString listaNombres(const QStringList& nombres) {
    QStringList q;
    for (const QString& n : nombres)
        q << Database::quoteId(n);
    return q.join(QStringLiteral(", "));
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

bool CambiarClave(const QString& archivo, const QString& claveVieja, const QString& claveNueva) {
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
    a.BaseDatos.reset();
    QString temporal;
    auto fallo = [&](int numero, const QString& descripcion) {
        borrarConCompania(temporal);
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
        // The new, empty file stays: the engine attaches only files that exist.
        temporal = store::ArchivoTemporal(store::DirectorioTemporal(), QStringLiteral("VKR"));
        const QString clave = claveActual();
        auto db = Database::open(a.ArchivoBase, clave, OpenMode::Exclusive);
        db->attach(temporal, QStringLiteral("compacta"), clave);
        db->scalar(QStringLiteral("SELECT sqlcipher_export('compacta')"));
        db->detach(QStringLiteral("compacta"));
#ifdef Q_OS_WIN
        db.reset(); // an open file cannot be replaced there
#endif
        // While the exclusive connection is open nobody else can open the file, so no other
        // process is left working on the file being replaced.
        CopiarArchivo(temporal, a.ArchivoBase);
        db.reset();
        QFile::remove(temporal);
        abrir(false, true);
        return true;
    } catch (const DbError& e) {
        return fallo(e.number(), e.description());
    } catch (const FileError& e) {
        return fallo(e.number(), e.description());
    }
}

bool RepararBase() {
    auto& a = store::app();
    a.BaseDatos.reset();
    const QString archivo = a.ArchivoBase;
    const QString nuevo = archivo + QStringLiteral(".reparada");
    auto mostrar = [](int numero, const QString& descripcion) {
        restaurarPuntero();
        store::MsgBox(
            QStringLiteral("No se pudo reparar la bases de datos\nNúmero de error: %1\n%2")
                .arg(numero)
                .arg(descripcion),
            store::Icono::Critico, store::TituloAplicacion());
    };
    try {
        const QString clave = claveActual();
        auto db = Database::open(archivo, clave, OpenMode::Exclusive);
        if (estaSana(*db)) {
            db.reset();
            reabrirSinErrores();
            return true;
        }
        borrarConCompania(nuevo);
        const Rescate r = rescatar(*db, nuevo, clave);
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
        borrarConCompania(nuevo);
        reabrirSinErrores();
        mostrar(e.number(), e.description());
    } catch (const FileError& e) {
        borrarConCompania(nuevo);
        reabrirSinErrores();
        mostrar(e.number(), e.description());
    }
    return false;
}

// ---------------------------------------------------------------- table rebuilds

QList<Campo> CamposDe(Database& db, const QString& tabla, const QString& esquema) {
    QList<Campo> campos;
    store::Statement st = db.prepare(QStringLiteral("PRAGMA %1table_info(%2)")
                                         .arg(prefijoEsquema(esquema), Database::quoteId(tabla)));
    while (st.next()) {
        Campo c;
        c.nombre = st.toText(1);
        c.tipo = st.toText(2);
        c.requerido = st.toInt(3) != 0;
        c.porDefecto = st.isNull(4) ? QString() : st.toText(4);
        c.posicionClave = int(st.toInt(5));
        campos.append(c);
    }
    return campos;
}

QStringList ClaveDe(const QList<Campo>& campos) {
    QList<const Campo*> enClave;
    for (const Campo& c : campos)
        if (c.posicionClave > 0) enClave.append(&c);
    std::sort(enClave.begin(), enClave.end(),
              [](const Campo* x, const Campo* y) { return x->posicionClave < y->posicionClave; });
    QStringList out;
    for (const Campo* c : enClave)
        out << c->nombre;
    return out;
}

void ReconstruirTabla(Database& db, const QString& tabla, const QList<Campo>& campos,
                      const QStringList& clave) {
    // The table's name as stored, and its own indexes (the key's index is part of the table).
    QString nombre = tabla;
    for (const QString& t : db.tablas())
        if (t.compare(tabla, Qt::CaseInsensitive) == 0) nombre = t;
    QStringList indices;
    {
        store::Statement st = db.query(
            QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                           "AND sql IS NOT NULL"),
            {nombre});
        while (st.next())
            indices << st.toText(0);
    }
    QStringList anteriores;
    for (const Campo& c : CamposDe(db, nombre))
        anteriores << c.nombre;

    QStringList definiciones, comunes;
    for (const Campo& c : campos) {
        QString d = Database::quoteId(c.nombre);
        if (!c.tipo.isEmpty()) d += QLatin1Char(' ') + c.tipo;
        if (c.requerido) d += QStringLiteral(" NOT NULL");
        if (!c.porDefecto.isEmpty()) d += QStringLiteral(" DEFAULT ") + c.porDefecto;
        definiciones << d;
        for (const QString& a : anteriores)
            if (a.compare(c.nombre, Qt::CaseInsensitive) == 0) comunes << a;
    }
    if (!clave.isEmpty())
        definiciones
            << QStringLiteral("CONSTRAINT PrimaryKey PRIMARY KEY (%1)").arg(listaNombres(clave));
    const QString temporal = QStringLiteral("vkr_reconstruida_") + nombre;

    store::Transaction t(db);
    db.exec(QStringLiteral("CREATE TABLE %1 (%2)")
                .arg(Database::quoteId(temporal), definiciones.join(QStringLiteral(", "))));
    db.exec(
        QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
            .arg(Database::quoteId(temporal), listaNombres(comunes), Database::quoteId(nombre)));
    db.exec(QStringLiteral("DROP TABLE %1").arg(Database::quoteId(nombre)));
    db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                .arg(Database::quoteId(temporal), Database::quoteId(nombre)));
    for (const QString& sql : indices) {
        try {
            db.exec(sql);
        } catch (const DbError& e) {
            // An index on a column that is gone goes with it.
            if (e.number() != err::CampoNoExiste) throw;
        }
    }
    t.commit();
}

void EliminarCampo(Database& db, const QString& tabla, const QString& campo) {
    QList<Campo> campos = CamposDe(db, tabla);
    for (int i = 0; i < campos.size(); ++i) {
        if (campos[i].nombre.compare(campo, Qt::CaseInsensitive) != 0) continue;
        if (campos[i].posicionClave > 0)
            throw DbError(3280, QStringLiteral("No se puede eliminar el campo '%1': es parte de la "
                                               "clave de la tabla '%2'.")
                                    .arg(campo, tabla));
        campos.removeAt(i);
        ReconstruirTabla(db, tabla, campos, ClaveDe(campos));
        return;
    }
    throw DbError(err::CampoNoExiste,
                  QStringLiteral("El campo no existe: %1 en la tabla %2").arg(campo, tabla));
}

// ---------------------------------------------------------------- files

void CopiarArchivo(const QString& origen, const QString& destino) {
    QFile in(origen);
    if (!in.open(QIODevice::ReadOnly)) throw FileError::fromErrno(ENOENT, origen);
    QSaveFile out(destino);
    if (!out.open(QIODevice::WriteOnly))
        throw FileError(75,
                        QStringLiteral("Error de acceso a la ruta o archivo (%1)").arg(destino));
    QByteArray bloque;
    while (!(bloque = in.read(1 << 20)).isEmpty())
        if (out.write(bloque) != bloque.size()) {
            out.cancelWriting();
            throw FileError(
                61, QStringLiteral("No se pudo escribir %1: %2").arg(destino, out.errorString()));
        }
    if (in.error() != QFileDevice::NoError) {
        out.cancelWriting();
        throw FileError(57, QStringLiteral("No se pudo leer %1: %2").arg(origen, in.errorString()));
    }
    if (!out.commit())
        throw FileError(
            61, QStringLiteral("No se pudo escribir %1: %2").arg(destino, out.errorString()));
}

void ReemplazarArchivo(const QString& origen, const QString& destino) {
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(origen.toStdU16String()),
                            std::filesystem::path(destino.toStdU16String()), ec);
    if (ec) throw FileError::fromErrno(ec.value(), destino);
}

} // namespace app
