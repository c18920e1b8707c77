/*
 * Copies table by table in schema order. For each table the source has, it checks that the
 * receiving table exists and is empty, reads every source row with SELECT *, inserts the columns
 * both sides share through one prepared statement, and compares the receiving count with the rows
 * read. All of this runs in one transaction on `destino`, so any throw leaves the commit
 * unreached.
 */
#include "store/db/Migracion.h"

#include "store/db/Esquema.h"

namespace store {

namespace {

// Case-insensitive lookup that returns the name as spelled in the list, or an empty string, so
// engines that fold case differently still match.
QString nombreEn(const QStringList& nombres, const QString& nombre) {
    for (const QString& n : nombres)
        if (n.compare(nombre, Qt::CaseInsensitive) == 0) return n;
    return {};
}

qint64 filas(Database& db, const QString& tabla) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(Database::quoteId(tabla)))
        .toLongLong();
}

}  // namespace

QList<TablaCopiada> CopiarTablas(Database& origen, Database& destino,
                                 const std::function<void(const QString&)>& avance) {
    const QStringList deOrigen = origen.tablas(), deDestino = destino.tablas();
    QList<TablaCopiada> out;
    Transaction tr(destino);
    for (const QString& tabla : TablasDelEsquema()) {
        const QString desde = nombreEn(deOrigen, tabla);
        if (desde.isEmpty()) continue;
        const QString hacia = nombreEn(deDestino, tabla);
        if (hacia.isEmpty())
            throw DbError(err::TablaNoEncontrada,
                          QStringLiteral("La base de destino no tiene la tabla %1.").arg(tabla));
        // A receiving table that already has rows throws 3022 before any of its rows is written.
        if (filas(destino, hacia) != 0)
            throw DbError(err::ClaveDuplicada,
                          QStringLiteral("La tabla %1 de la base de destino no está vacía.")
                              .arg(tabla));
        if (avance) avance(tabla);
        const QStringList receptoras = destino.columnas(hacia);
        Statement leer =
            origen.prepare(QStringLiteral("SELECT * FROM %1").arg(Database::quoteId(desde)));
        QList<int> indices;
        QStringList columnas, marcas;
        // Source columns the receiver lacks are dropped. `indices` keeps each kept column's
        // position in the SELECT, so parameter k+1 is bound to source column indices[k].
        for (int i = 0; i < leer.columnCount(); ++i) {
            const QString c = nombreEn(receptoras, leer.columnName(i));
            if (c.isEmpty()) continue;
            indices << i;
            columnas << Database::quoteId(c);
            marcas << QStringLiteral("?");
        }
        Statement escribir = destino.prepare(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(Database::quoteId(hacia), columnas.join(QLatin1Char(',')),
                     marcas.join(QLatin1Char(','))));
        TablaCopiada t{tabla, 0, 0};
        while (leer.next()) {
            escribir.reset();
            for (int k = 0; k < indices.size(); ++k) escribir.bind(k + 1, leer.value(indices[k]));
            escribir.run();
            ++t.origen;
        }
        t.destino = filas(destino, hacia);
        // A count that differs from the rows read throws 3265, for example "quedó con 9 filas en
        // lugar de 10".
        if (t.destino != t.origen)
            throw DbError(err::ElementoNoEncontrado,
                          QStringLiteral("La tabla %1 quedó con %2 filas en lugar de %3.")
                              .arg(tabla)
                              .arg(t.destino)
                              .arg(t.origen));
        out << t;
    }
    tr.commit();
    return out;
}

}  // namespace store
