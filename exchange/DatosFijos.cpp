/*
 * Replaces fixed reference tables in the main database with the tables found in a transfer
 * database, and creates such a transfer file. TablasFijas lists origin and destination name pairs
 * in processing order. ActualizarDatosFijos walks them, skips origins that transf lacks and copies
 * each one with ProcesoMDB in a transaction. On a lock conflict it retries while the user asks to,
 * and it reports every table through avance. CrearArchivoTransferencia builds a new file with the
 * origin tables and fills them from CSV files.
 */
#include "exchange/DatosFijos.h"

#include "store/core/Archivos.h"
#include "store/db/Esquema.h"
#include "store/core/Mensajes.h"
#include "store/db/Reintentos.h"

#include <QFile>

namespace exchange {

namespace {
// Identifiers are always quoted, since several table names start with digits.
QString Q(const QString& n) { return store::Database::quoteId(n); }
}  // namespace

const std::vector<TablaFija>& TablasFijas() {
    // The list order is the order in which the tables are copied and created.
    static const std::vector<TablaFija> tablas = {
        {QStringLiteral("3852Loca"), QStringLiteral("4613Loca"), 1},
        {QStringLiteral("3852Call"), QStringLiteral("4613Call"), 2},
        {QStringLiteral("3852Rub"), QStringLiteral("4613Rub"), 3},
        {QStringLiteral("3852CalFis"), QStringLiteral("4613CalFis"), 4},
        {QStringLiteral("3852Pref"), QStringLiteral("4613Pref"), 5},
        {QStringLiteral("3852Conceptos"), QStringLiteral("4613Conceptos"), 6},
        {QStringLiteral("Categorias"), QStringLiteral("Categorias"), 7},
        {QStringLiteral("DivisionCategorias"), QStringLiteral("DivisionCategorias"), 8},
        {QStringLiteral("Impuestos"), QStringLiteral("Impuesto"), 9},
        {QStringLiteral("Producto"), QStringLiteral("PRODUCTO"), 10},
    };
    return tablas;
}

QString NombreOrigen(const QString& tabla) {
    bool numero = false;
    tabla.left(4).toInt(&numero);
    // When the first four characters parse as a number, they are replaced by "3852", so "4613Rub"
    // gives "3852Rub" and "Categorias" is unchanged.
    return numero && tabla.size() >= 4 ? QStringLiteral("3852") + tabla.mid(4) : tabla;
}

QString RutaTransf(const QString& carpeta) {
    return store::RutaEn(carpeta, QStringLiteral("TRANSF.MDB"));
}

bool HayTabla(store::Database& transf, const QString& tabla) { return transf.existeTabla(tabla); }

int ProcesoMDB(store::Database& base, store::Database& transf, const TablaFija& tabla) {
    try {
        store::Transaction t(base);
        // The destination is emptied first, so the copy replaces the table's contents instead of
        // adding to them.
        base.exec(QStringLiteral("DELETE FROM %1").arg(Q(tabla.destino)));
        const QStringList columnas = base.columnas(tabla.destino);
        store::Statement origen = transf.query(QStringLiteral("SELECT * FROM %1").arg(Q(tabla.origen)));
        const int n = origen.columnCount();
        // Columns are matched by position, not by name: origin column i goes into the
        // destination's i-th column. An origin with more columns is rejected.
        if (n > columnas.size())
            throw store::DbError(store::err::ElementoNoEncontrado,
                                 QStringLiteral("Elemento no encontrado en esta colección (la "
                                                "columna %1 no existe).")
                                     .arg(n));
        QStringList nombres, marcas;
        for (int i = 0; i < n; ++i) {
            nombres << Q(columnas[i]);
            marcas << QStringLiteral("?");
        }
        store::Statement ins = base.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                .arg(Q(tabla.destino), nombres.join(QLatin1Char(',')),
                                                     marcas.join(QLatin1Char(','))));
        int filas = 0;
        while (origen.next()) {
            // The prepared insert is reset before each row so that it can run again with new
            // bindings.
            ins.reset();
            for (int i = 0; i < n; ++i) ins.bind(i + 1, origen.value(i));
            ins.run();
            ++filas;
        }
        t.commit();
        return filas;
    } catch (const store::DbError& e) {
        // The error is rethrown with the destination table named, keeping its number and engine
        // code.
        throw store::DbError(e.number(),
                             QStringLiteral("%1\nTabla: %2").arg(e.description(), tabla.destino),
                             e.engineCode());
    }
}

std::vector<ResultadoTabla> ActualizarDatosFijos(
    store::Database& base, store::Database& transf, const QString& caption,
    const std::function<void(const ResultadoTabla&)>& avance,
    const std::function<void(bool)>& ocupado) {
    auto avisar = [&](bool b) {
        // The busy state is turned off before any dialog and back on after it.
        if (ocupado) ocupado(b);
    };
    const store::Operacion op{caption, QStringLiteral("ProcesoMDB")};
    std::vector<ResultadoTabla> hechas;
    for (const TablaFija& t : TablasFijas()) {
        bool hay = false;
        // An error while checking for the table is treated as the table being absent.
        try {
            hay = HayTabla(transf, t.origen);
        } catch (const store::DbError&) {
        }
        if (!hay) continue;
        ResultadoTabla r;
        r.tabla = &t;
        // A retry repeats the whole copy, starting again from the delete.
        for (;;) {
            try {
                r.filas = ProcesoMDB(base, transf, t);
                r.estado = ResultadoTabla::Copiada;
                break;
            } catch (const store::DbError& e) {
                // Another station holding the table may let go: Retry copies it again. Anything
                // else is in the update file itself and is named with its table.
                const bool contencion = e.number() == store::err::RegistroBloqueado ||
                                        e.number() == store::err::BloqueadoPorOtro ||
                                        e.number() == store::err::CambiadoPorOtro;
                r.numero = e.number();
                r.descripcion = e.description();
                avisar(false);
                if (contencion) {
                    const int b = store::ErrorMultiusuario(e);
                    avisar(true);
                    if (b == store::Reintentar) continue;
                    r.estado = ResultadoTabla::Abandonada;
                } else {
                    store::MostrarErrorDesconocido(op, e.number(), e.description());
                    avisar(true);
                    r.estado = ResultadoTabla::Fallida;
                }
                break;
            }
        }
        if (r.estado == ResultadoTabla::Copiada) {
            // A copy that succeeds after a retry drops the error left by the earlier attempt.
            r.numero = 0;
            r.descripcion.clear();
        }
        hechas.push_back(r);
        if (avance) avance(hechas.back());
    }
    return hechas;
}

int CrearArchivoTransferencia(const QString& ruta, const QString& carpetaDatos) {
    // Any existing file is removed first, so the new database starts empty.
    QFile::remove(ruta);
    auto db = store::Database::create(ruta, QString());
    int filas = 0;
    for (const TablaFija& t : TablasFijas()) {
        db->exec(store::DefinicionTabla(t.destino, t.origen));
        const QString csv = store::RutaEn(carpetaDatos, t.destino + QStringLiteral(".csv"));
        // Each origin-named table is filled from the destination-named CSV in carpetaDatos when
        // that file exists; the return value is the total of rows loaded.
        if (QFile::exists(csv)) filas += store::CargarCsv(*db, t.origen, csv);
    }
    return filas;
}

}  // namespace exchange
