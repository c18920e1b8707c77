/*
 * Prepares and inspects trials of the program's write operations, each run by a worker process.
 * For each Tipo, plantilla builds one template folder with the starting database and the values a
 * correct outcome must show. Each Ensayo copies that folder, lanzar starts an Obrero in the copy,
 * and revisar reopens the folder the way a program start does, checks the data for that operation
 * and lists leftover files. The template cache and Duracion's timings are function-level statics
 * shared by all trials in the process, so only the first trial of a Tipo pays for building them.
 */
#include "Ensayo.h"

#include "Comprobar.h"

#include "app/BaseDeDatos.h"
#include "app/Traslado.h"
#include "store/core/Archivos.h"
#include "store/core/Mensajes.h"
#include "store/db/Aplicacion.h"
#include "store/db/Configuracion.h"
#include "support/Entorno.h"
#include "support/Guion.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>

namespace fiabilidad {

namespace {

const QString kBase = store::kArchivoBase;
const QString kProvi = store::kArchivoProvi;
const QString kViejo = store::kArchivoViejo;
constexpr int kAltas = 100000;   // the worker's new taxpayers start here
constexpr int kDelTraslado = 30; // taxpayers of the user's database to transfer
// Each template that inserts retentions writes this many; revisar expects exactly this count after
// a transfer.
constexpr int kRetenciones = 3000;

// SHA-256 of the whole file. An unopenable file gives an empty array, so it only matches a digest
// of another unopenable file.
QByteArray huella(const QString& archivo) {
    QFile f(archivo);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

// All inserts share one transaction and one prepared statement, reset before each rebind. Rows get
// nRet 1..cuantas and nValor 100 + i, so i = 3 gives 103.
void insertarRetenciones(store::Database& db, int cuantas) {
    store::Transaction t(db);
    store::Statement ins = db.prepare(QStringLiteral(
        "INSERT INTO \"4613Reten\" (nCuit, nCodDpcia, nRet, FecRet, cRazSoc, nValor) VALUES "
        "(20000000001, 0, ?, '2024-03-01', 'Proveedor con un nombre bastante largo', ?)"));
    for (int i = 1; i <= cuantas; ++i) {
        ins.reset();
        ins.bindAll({i, 100.0 + i}).run();
    }
    t.commit();
}

// What compaction must keep: the rows and the objects of the file.
QString contenido(store::Database& db) {
    // For the compaction template this begins with 2000 rows totalling 3,200,000: 3000 inserted,
    // minus the 1000 with nRet divisible by 3. The 4613Con count and the sqlite_master object
    // count follow.
    return QStringList{db.scalar(QStringLiteral("SELECT count(*) || '/' || total(nValor) FROM "
                                                "\"4613Reten\""))
                           .toString(),
                       QString::number(Filas(db, QStringLiteral("4613Con"))),
                       db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")).toString()}
        .join(QLatin1Char(' '));
}

// Overwrites `paginas` pages of the file from page `desde` (1-based, 1,024-byte pages).
void danar(const QString& archivo, int desde, int paginas) {
    // Each page is written from 100 bytes past its start, for 300 bytes, and p - 1 makes page 1
    // begin at offset 0. Example: desde 5 overwrites bytes 4196 to 4495.
    QFile f(archivo);
    if (!f.open(QIODevice::ReadWrite)) throw std::runtime_error("no se pudo dañar el archivo");
    for (int p = desde; p < desde + paginas; ++p) {
        f.seek(qint64(p - 1) * 1024 + 100);
        f.write(QByteArray(300, '\x5a'));
    }
}

// Clears the shared test state and points the program's settings at carpeta. app calls such as
// RepararBase and TrasladarDatos then work on that folder's files with the base password.
void apuntarA(const QString& carpeta) {
    vkrtest::LimpiarEstado();
    auto& a = store::app();
    a.RutaAplicacion = store::ConSeparador(carpeta);
    a.RutaBase = carpeta;
    a.ArchivoBase = app::ArchivoBaseEn(carpeta);
    a.ConexionBase = QStringLiteral(";PWD=") + store::ClaveBase();
}

// The files a trial starts from, made once per operation.
struct Plantilla {
    // Holds the template files; the cached Plantillas live until process exit.
    QTemporaryDir dir;
    QString contenido;   // compaction: what the file holds
    QByteArray danada;   // repair: the damaged file
    int rescatadas = -1; // repair: the retentions a whole repair gets back
};

// Each case opens the database inside its own block, so the handle is released before any copy is
// made.
Plantilla& plantilla(Tipo t) {
    static std::map<Tipo, std::unique_ptr<Plantilla>> hechas;
    auto& p = hechas[t];
    if (p) return *p;
    p = std::make_unique<Plantilla>();
    const QString base = store::RutaEn(p->dir.path(), kBase);
    switch (t) {
    case Tipo::Contribuyente: {
        vkrtest::CrearBase(base, true);
        auto db = store::Database::open(base, store::ClaveBase());
        CrearContribuyente(*db, 0, 0);
        break;
    }
    case Tipo::Declaracion: {
        vkrtest::CrearBase(base, true);
        auto db = store::Database::open(base, store::ClaveBase());
        CrearDeclarante(*db, 0);
        break;
    }
    case Tipo::Compactacion: {
        vkrtest::CrearBase(base, true);
        auto db = store::Database::open(base, store::ClaveBase());
        CrearContribuyente(*db, 1, 1);
        insertarRetenciones(*db, kRetenciones);
        // The expected content is recorded after the deletion, so compaction must keep exactly the
        // remaining 2000 retentions.
        db->exec(QStringLiteral("DELETE FROM \"4613Reten\" WHERE nRet % 3 = 0"));
        p->contenido = contenido(*db);
        break;
    }
    case Tipo::Reparacion: {
        vkrtest::CrearBase(base, false);
        {
            auto db = store::Database::open(base, store::ClaveBase());
            CrearContribuyente(*db, 1, 1);
            insertarRetenciones(*db, kRetenciones);
        }
        // Six pages are damaged starting two thirds into the file; a 300-page file gets pages 200
        // to 205 overwritten.
        const int paginas = int(QFileInfo(base).size() / 1024);
        danar(base, paginas * 2 / 3, 6);
        // revisar compares against this digest to tell whether the worker's repair changed the
        // file at all.
        p->danada = huella(base);
        // What a whole repair gets back, from a repair run here.
        QTemporaryDir otra;
        // The reference repair runs on a copy in another folder, so the template keeps the damaged
        // file, with Aceptar given as the answer through the Guion.
        QFile::copy(base, store::RutaEn(otra.path(), kBase));
        apuntarA(otra.path());
        {
            vkrtest::Guion g;
            g.responder(store::Aceptar);
            app::RepararBase();
        }
        // This is read before LimpiarEstado, while store::BaseDatos() still refers to the repaired
        // copy.
        p->rescatadas = Filas(store::BaseDatos(), QStringLiteral("4613Reten"));
        vkrtest::LimpiarEstado();
        break;
    }
    case Tipo::Traslado: {
        vkrtest::CrearBase(base, true);
        vkrtest::CrearBase(store::RutaEn(p->dir.path(), kProvi), true);
        auto db = store::Database::open(base, store::ClaveBase());
        // Taxpayers 1..30 at versions 1..30; revisar counts the 'VERSION %' names afterwards and
        // expects kDelTraslado.
        for (int n = 1; n <= kDelTraslado; ++n)
            CrearContribuyente(*db, n, n);
        insertarRetenciones(*db, kRetenciones);
        // The old file's agent rows carry a mark the new file's never have.
        db->exec(QStringLiteral("UPDATE \"4613ParAgen\" SET nCodEstR = 7"));
        break;
    }
    }
    return *p;
}

// Splits the worker's done numbers. With mayor true it keeps those >= desde (the new taxpayers
// from kAltas); with false it keeps the rest (versions of taxpayer 0).
QList<qint64> mayores(const QList<qint64>& numeros, qint64 desde, bool mayor) {
    QList<qint64> out;
    for (qint64 n : numeros)
        if ((n >= desde) == mayor) out << n;
    return out;
}

// Returns the largest number, or 0 for an empty list, so with nothing confirmed the template's
// version 0 is expected.
qint64 ultimo(const QList<qint64>& numeros) {
    qint64 m = 0;
    for (qint64 n : numeros)
        m = std::max(m, n);
    return m;
}

} // namespace

const char* Nombre(Tipo t) {
    switch (t) {
    case Tipo::Contribuyente:
        return "grabación de contribuyente";
    case Tipo::Declaracion:
        return "grabación de declaración";
    case Tipo::Compactacion:
        return "compactación";
    case Tipo::Reparacion:
        return "reparación";
    case Tipo::Traslado:
        return "traslado";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

const char* Identificador(Tipo t) {
    switch (t) {
    case Tipo::Contribuyente: return "Contribuyente";
    case Tipo::Declaracion: return "Declaracion";
    case Tipo::Compactacion: return "Compactacion";
    case Tipo::Reparacion: return "Reparacion";
    case Tipo::Traslado: return "Traslado";
    }
    return "";
}

const std::vector<Tipo>& Tipos() {
    static const std::vector<Tipo> todos{Tipo::Contribuyente, Tipo::Declaracion, Tipo::Compactacion,
                                         Tipo::Reparacion, Tipo::Traslado};
    return todos;
}

// Every template file except '-lock' files is copied into this trial's folder. The tmp folder that
// lanzar passes as TMPDIR is then created; revisar reports anything left in it.
Ensayo::Ensayo(Tipo tipo) : tipo_(tipo) {
    const Plantilla& p = plantilla(tipo);
    for (const QString& n : QDir(p.dir.path()).entryList(QDir::Files))
        if (!n.endsWith(QLatin1String("-lock")))
            QFile::copy(store::RutaEn(p.dir.path(), n), store::RutaEn(carpeta(), n));
    QDir(carpeta()).mkdir(QStringLiteral("tmp"));
}

Ensayo::~Ensayo() {
    Cerrar();
}

std::unique_ptr<Obrero> Ensayo::lanzar(int veces, const QMap<QString, QString>& entorno) {
    QMap<QString, QString> env = entorno;
    // TMPDIR points inside the trial folder, so any temporary file the worker leaves is found by
    // revisar.
    env.insert(QStringLiteral("TMPDIR"), store::RutaEn(carpeta(), QStringLiteral("tmp")));
    switch (tipo_) {
    case Tipo::Contribuyente:
        // kAltas here is also the boundary revisar uses with mayores to split hechos into new
        // taxpayers and versions.
        return std::make_unique<Obrero>("mixto", carpeta(), QList<int>{kAltas, veces, 0}, env);
    case Tipo::Declaracion:
        return std::make_unique<Obrero>("declaraciones", carpeta(), QList<int>{0, veces}, env);
    case Tipo::Compactacion:
        return std::make_unique<Obrero>("compactar", carpeta(), QList<int>{}, env);
    case Tipo::Reparacion:
        return std::make_unique<Obrero>("reparar", carpeta(), QList<int>{}, env);
    case Tipo::Traslado:
        return std::make_unique<Obrero>("trasladar", carpeta(), QList<int>{}, env);
    }
    return nullptr;
}

QStringList Ensayo::revisar(Obrero& obrero, QString* estado) {
    QStringList d;
    const Plantilla& p = plantilla(tipo_);
    const QString base = store::RutaEn(carpeta(), kBase);
    QString hecho = QStringLiteral("hecha");
    const QList<qint64> hechos = obrero.hechos();
    vkrtest::Guion g;
    try {
        // An unchanged digest means the worker's repair left the damaged file untouched.
        if (tipo_ == Tipo::Reparacion && huella(base) == p.danada)
            hecho = QStringLiteral("sin hacer");
        if (tipo_ == Tipo::Traslado && QFile::exists(store::RutaEn(carpeta(), kProvi))) {
            // As the next start does: both files in the program folder mean a transfer to make.
            hecho = QStringLiteral("rehecha");
            apuntarA(carpeta());
            app::TrasladarDatos();
        }
        // Opens the folder the way a start does. Later checks read store::BaseDatos(), which
        // follows a possible second repair.
        store::Database& db = AbrirComoAlIniciar(carpeta());
        if (tipo_ == Tipo::Reparacion && hecho == QLatin1String("sin hacer")) {
            // The user runs it again.
            g.responder(store::Aceptar);
            if (!app::RepararBase()) d << QStringLiteral("la reparación repetida falló");
            hecho = QStringLiteral("rehecha");
        }
        store::Database& abierta = store::BaseDatos();
        // This applies to every Tipo, before the operation-specific checks.
        if (!Sana(abierta)) d << QStringLiteral("el archivo no pasa integrity_check");
        switch (tipo_) {
        case Tipo::Contribuyente: {
            d += Defectos(abierta);
            // Every new taxpayer the worker reported done must be present exactly once.
            for (qint64 n : mayores(hechos, kAltas, true))
                if (abierta
                        .scalar(QStringLiteral("SELECT count(*) FROM \"4613Con\" WHERE nCuit = ?"),
                                {kCuitBase + n})
                        .toInt() != 1)
                    d << QStringLiteral("el alta %1 confirmada no está").arg(n);
            // The version may be the last confirmed save or one beyond it, when the process ended
            // after the commit but before reporting it; confirmed 7 accepts 7 or 8.
            const qint64 confirmada = ultimo(mayores(hechos, kAltas, false));
            const int v = Version(abierta, 0);
            if (v != confirmada && v != confirmada + 1)
                d << QStringLiteral("versión %1, la última confirmada fue %2")
                         .arg(v)
                         .arg(confirmada);
            // Whether the save the process died in made it, whole, or not at all.
            if (!obrero.terminoBien())
                hecho = v == confirmada + 1 ? QStringLiteral("grabada") : QStringLiteral("sin grabar");
            break;
        }
        case Tipo::Declaracion: {
            int v = 0;
            d += DefectosDeclaracion(abierta, 0, &v);
            // Here hechos holds declaration versions; with none confirmed, 0 or 1 is accepted.
            const qint64 confirmada = ultimo(hechos);
            if (v != confirmada && v != confirmada + 1)
                d << QStringLiteral("declaración %1, la última confirmada fue %2")
                         .arg(v)
                         .arg(confirmada);
            if (!obrero.terminoBien())
                hecho = v == confirmada + 1 ? QStringLiteral("grabada") : QStringLiteral("sin grabar");
            break;
        }
        case Tipo::Compactacion:
            // Compares with the text the template recorded, so a lost row, a changed total or a
            // missing schema object all show.
            if (contenido(abierta) != p.contenido)
                d << QStringLiteral("contenido %1 en lugar de %2")
                         .arg(contenido(abierta), p.contenido);
            break;
        case Tipo::Reparacion: {
            // The count must match what the template's own repair recovered, neither more nor
            // less.
            const int r = Filas(abierta, QStringLiteral("4613Reten"));
            if (r != p.rescatadas)
                d << QStringLiteral("%1 retenciones rescatadas en lugar de %2")
                         .arg(r)
                         .arg(p.rescatadas);
            break;
        }
        case Tipo::Traslado: {
            // Requires exactly the 30 old taxpayers, none duplicated by a second transfer, all
            // retentions, and no agent row with the old file's mark 7.
            const int versiones = abierta
                                      .scalar(QStringLiteral("SELECT count(*) FROM \"4613Con\" "
                                                             "WHERE cRazSoc LIKE 'VERSION %'"))
                                      .toInt();
            if (versiones != kDelTraslado)
                d << QStringLiteral("%1 contribuyentes en lugar de %2")
                         .arg(versiones)
                         .arg(kDelTraslado);
            if (Repetidas(abierta, QStringLiteral("4613Con"), QStringLiteral("nCuit, nCodDpcia")))
                d << QStringLiteral("contribuyentes repetidos");
            if (Filas(abierta, QStringLiteral("4613Reten")) != kRetenciones)
                d << QStringLiteral("%1 retenciones")
                         .arg(Filas(abierta, QStringLiteral("4613Reten")));
            if (abierta
                    .scalar(
                        QStringLiteral("SELECT count(*) FROM \"4613ParAgen\" WHERE nCodEstR = 7"))
                    .toInt())
                d << QStringLiteral("la base en uso es la vieja");
            d += Defectos(abierta);
            // The old file kept as kViejo, if present, must also be sound.
            const QString viejo = store::RutaEn(carpeta(), kViejo);
            if (QFile::exists(viejo)) {
                auto v = store::Database::open(viejo, store::ClaveBase());
                if (!Sana(*v)) d << QStringLiteral("BD.OLD no pasa integrity_check");
            }
            break;
        }
        }
        (void)db;
    } catch (const store::DbError& e) {
        d << QStringLiteral("error %1: %2").arg(e.number()).arg(e.description());
    } catch (const store::FileError& e) {
        d << QStringLiteral("error de archivo %1: %2").arg(e.number()).arg(e.description());
    }
    // Closed before the folder listing, so the listing shows what remains once the program's files
    // are closed.
    Cerrar();

    // Nothing of the operation's work is left behind after the next start. The engine's own
    // journals are the engine's business: one that was never completed is not hot, holds nothing
    // and goes with the next write.
    for (const QString& n : Archivos(carpeta())) {
        // Allowed files are the base, its journal and '-mj' files, the old file after a transfer,
        // and a '.dañada' file after a repair; any other file is reported.
        const bool esperado = n == kBase || n == kBase + QStringLiteral("-journal") ||
                              n.startsWith(kBase + QStringLiteral("-mj")) ||
                              (tipo_ == Tipo::Traslado && n == kViejo) ||
                              (tipo_ == Tipo::Reparacion && n.endsWith(QStringLiteral(".dañada")));
        if (!esperado) d << QStringLiteral("quedó el archivo %1").arg(n);
    }
    // Any file still in tmp is reported.
    for (const QString& n : Archivos(store::RutaEn(carpeta(), QStringLiteral("tmp"))))
        d << QStringLiteral("quedó el archivo temporal %1").arg(n);
    if (estado) *estado = hecho;
    return d;
}

// Cached per Tipo for the whole process. Saves run 20 times and the other operations once, keeping
// the shortest of three runs. For saves the value is then cut to a quarter with a floor of 20 ms,
// so 400 becomes 100 and 60 becomes 20.
qint64 Duracion(Tipo t) {
    static std::map<Tipo, qint64> medidas;
    auto it = medidas.find(t);
    if (it != medidas.end()) return it->second;
    // The shortest of three runs: a kill inside it lands while the operation works.
    const bool grabacion = t == Tipo::Contribuyente || t == Tipo::Declaracion;
    qint64 ms = -1;
    for (int i = 0; i < 3; ++i) {
        Ensayo e(t);
        auto o = e.lanzar(grabacion ? 20 : 1);
        o->esperarListo();
        o->esperarFin();
        ms = ms < 0 ? o->duracion() : std::min(ms, o->duracion());
    }
    // The saves run for as long as the kill is awaited; the window covers a few of them.
    if (grabacion) ms = std::max<qint64>(ms / 4, 20);
    medidas[t] = ms;
    return ms;
}

} // namespace fiabilidad
