#include "app/Traslado.h"

#include "app/BaseDeDatos.h"
#include "app/Inicio.h"

#include "store/db/Aplicacion.h"
#include "store/core/Archivos.h"
#include "store/core/Mensajes.h"
#include "store/db/Carpetas.h"
#include "store/db/Configuracion.h"
#include "store/db/Esquema.h"
#include "store/db/FileLock.h"

#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdlib>

namespace app {

using store::Database;
using store::DbError;
namespace err = store::err;

namespace {

const QString kNueva = QStringLiteral("nueva");

void puntoDeCorte(int paso) {
    static const int corte = qEnvironmentVariableIntValue(kVariableCorteTraslado);
    if (corte != paso) return;
#ifdef Q_OS_UNIX
    std::raise(SIGKILL);
#endif
    std::_Exit(137);
}

bool existeEnNueva(Database& db, const QString& tabla) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM nueva.sqlite_master WHERE type = 'table' "
                                    "AND lower(name) = lower(?)"),
                     {tabla})
               .toInt() > 0;
}

// Rows of old tables that the new file's keys refuse (an old database could hold the same
// taxpayer twice): the first is kept, the others are counted and skipped.
int filasOmitidas = 0;

// The rows of the user's table into the new file's table of the same name. Columns go by name
// (the new table's order), so a column added or removed between releases never shifts the others.
void copiarTabla(Database& db, const QString& tabla) {
    const QList<Campo> destino = CamposDe(db, tabla, kNueva);
    const QList<Campo> origen = CamposDe(db, tabla);
    if (destino.isEmpty())
        throw DbError(err::TablaNoEncontrada,
                      QStringLiteral("No se encuentra la tabla '%1' en la base nueva.").arg(tabla));
    QStringList hacia, desde;
    for (const Campo& d : destino)
        for (const Campo& o : origen)
            if (o.nombre.compare(d.nombre, Qt::CaseInsensitive) == 0) {
                hacia << Database::quoteId(d.nombre);
                desde << Database::quoteId(o.nombre);
                break;
            }
    const int filas =
        db.scalar(QStringLiteral("SELECT count(*) FROM main.%1").arg(Database::quoteId(tabla)))
            .toInt();
    const int copiadas =
        db.exec(QStringLiteral("INSERT OR IGNORE INTO nueva.%1 (%2) SELECT %3 FROM main.%1")
                    .arg(Database::quoteId(tabla), hacia.join(QLatin1Char(',')),
                         desde.join(QLatin1Char(','))));
    filasOmitidas += filas - copiadas;
}

void crearEnNuevaSiFalta(Database& db, const QString& tabla) {
    if (existeEnNueva(db, tabla)) return;
    QString sql = store::DefinicionTabla(tabla);
    sql.replace(0, QStringLiteral("CREATE TABLE ").size(), QStringLiteral("CREATE TABLE nueva."));
    db.exec(sql);
}

void borrarConCompania(const QString& archivo) {
    QFile::remove(archivo);
    QFile::remove(archivo + QStringLiteral("-journal"));
    QFile::remove(store::FileLock::companionPath(archivo));
}

// The working copy of a transfer cut short is opened once before it goes, so that the engine
// rolls its half of the transaction back and clears the journal the two files shared.
void descartarTrabajo(const QString& trabajo, const QString& clave) {
    if (QFile::exists(trabajo + QStringLiteral("-journal"))) {
        try {
            Database::open(trabajo, clave);
        } catch (const DbError&) {
            // It goes anyway.
        }
    }
    borrarConCompania(trabajo);
}

} // namespace

void TrasladarDatos() {
    auto& a = store::app();
    const QString carpeta = store::CarpetaEscritura();
    const QString actual = ArchivoBaseEn(carpeta);
    QString provi = store::BuscarArchivo(carpeta, store::kArchivoProvi);
    if (provi.isEmpty()) provi = store::RutaEn(carpeta, store::kArchivoProvi);
    const QString trabajo = store::RutaEn(carpeta, QStringLiteral("VKR-Traslado.tmp"));
    const QString clave = store::ClaveDeConexion(a.ConexionBase);

    AvisarEstado(QStringLiteral("Actualizando..."));
    CambiarClave(actual, store::ClaveAnterior(), store::ClaveBase());
    puntoDeCorte(1);

    filasOmitidas = 0;
    try {
        // A transfer cut short leaves its working copy behind: start again from a clean one.
        descartarTrabajo(trabajo, clave);
        CopiarArchivo(provi, trabajo);
        puntoDeCorte(2);

        a.BaseDatos = Database::open(actual, clave, store::OpenMode::Exclusive);
        Database& db = *a.BaseDatos;
        db.attach(trabajo, kNueva, clave);
        {
            // Both files change together or not at all.
            store::Transaction t(db);
            copiarTabla(db, QStringLiteral("4613Con"));
            puntoDeCorte(3);
            // One agent-parameter row, at its defaults, per own taxpayer.
            db.exec(QStringLiteral(
                "INSERT OR IGNORE INTO nueva.\"4613ParAgen\" (nCuit, nCodDpcia) "
                "SELECT nCuit, nCodDpcia FROM main.\"4613Con\" WHERE cTipoCont = 'D'"));
            puntoDeCorte(4);
            SaltandoCampos(
                [&] { EliminarCampo(db, QStringLiteral("4613Bol"), QStringLiteral("nRecargo")); });
            SaltandoCampos(
                [&] { EliminarCampo(db, QStringLiteral("4613Bol"), QStringLiteral("nGastoAdm")); });
            puntoDeCorte(5);
            copiarTabla(db, QStringLiteral("4613Bol"));
            puntoDeCorte(6);
            for (const char* tabla :
                 {"4613Det", "4613PagCta", "4613Pagos", "4613Percep", "4613Reten"})
                if (db.existeTabla(QLatin1String(tabla))) copiarTabla(db, QLatin1String(tabla));
            // Retentions of a release without payment orders read "  00000", as the upgrade
            // of an old database leaves them.
            if (db.existeTabla(QStringLiteral("4613Reten")) &&
                !db.existeCampo(QStringLiteral("4613Reten"), QStringLiteral("nOrdenPago")))
                db.exec(QStringLiteral("UPDATE nueva.\"4613Reten\" SET nOrdenPago = '  00000' "
                                       "WHERE nOrdenPago IS NULL"));
            puntoDeCorte(7);
            crearEnNuevaSiFalta(db, QStringLiteral("UltRet"));
            if (db.existeTabla(QStringLiteral("UltRet"))) {
                copiarTabla(db, QStringLiteral("UltRet"));
            } else {
                // The last number of each agent, office and branch, from the retentions: the
                // branch is the first two of the eight digits of nRet, the number the last six.
                db.exec(QStringLiteral(
                    "INSERT INTO nueva.\"UltRet\" (nCuit, nCodDpcia, nSucursal, nCorrela) "
                    "SELECT nCuit, nCodDpcia, CAST(nRet AS INTEGER) / 1000000, "
                    "MAX(CAST(nRet AS INTEGER) % 1000000) FROM nueva.\"4613Reten\" "
                    "GROUP BY nCuit, nCodDpcia, CAST(nRet AS INTEGER) / 1000000"));
            }
            puntoDeCorte(8);
            for (const char* tabla : {"InicioActiv", "ContSocio", "ContribImpuesto", "4613Rep"})
                if (db.existeTabla(QLatin1String(tabla))) copiarTabla(db, QLatin1String(tabla));
            puntoDeCorte(9);
            t.commit();
        }
        puntoDeCorte(10);
        db.detach(kNueva);

        // The new file is complete. The old one is kept as "BD.OLD" (one generation) and the
        // new one takes its place in a single rename, with the old one's mode. The exclusive
        // connection stays open until then: another station that opened the old file now
        // would write where nobody will ever read.
        for (const QString& viejo : store::BuscarArchivos(carpeta, store::kArchivoViejo))
            if (QFileInfo(viejo).fileName() != store::kArchivoViejo) QFile::remove(viejo);
        CopiarArchivo(actual, store::RutaEn(carpeta, store::kArchivoViejo));
        puntoDeCorte(11);
        CopiarModo(actual, trabajo);
#ifdef Q_OS_WIN
        a.BaseDatos.reset(); // an open file cannot be replaced there
#endif
        ReemplazarArchivo(trabajo, actual);
        a.BaseDatos.reset();
        puntoDeCorte(12);
        AbrirBaseDatos(false);
        CompletarCalles();
        puntoDeCorte(13);
        // Last: while "VKR-Provi.mdb" is there, a start cut short before this point runs the
        // transfer again, from the file that now holds the data.
        borrarConCompania(provi);
        puntoDeCorte(14);
    } catch (...) {
        a.BaseDatos.reset();
        borrarConCompania(trabajo);
        throw;
    }

    if (filasOmitidas > 0)
        store::MsgBox(QStringLiteral("Se omitieron %1 filas repetidas de la base anterior; se "
                                     "conservó la primera de cada una.")
                          .arg(filasOmitidas),
                      store::Icono::Informacion, store::TituloAplicacion());
    AvisarEstado(QStringLiteral("Compactando..."));
    CompactarBase();
    a.BaseDatos.reset();
}

void CompletarCalles() {
    Database& db = store::BaseDatos();
    store::Transaction t(db);
    db.exec(QStringLiteral(
        "UPDATE \"4613Con\" SET CNomCalle = (SELECT c.CNomCalle FROM \"4613Call\" c "
        "WHERE c.nCodCalle = \"4613Con\".nCodCalle) "
        "WHERE EXISTS (SELECT 1 FROM \"4613Call\" c WHERE c.nCodCalle = \"4613Con\".nCodCalle)"));
    t.commit();
}

} // namespace app
