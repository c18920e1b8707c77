#include "store/db/Reconstruccion.h"

#include <algorithm>

namespace store {

namespace {

QString prefijoEsquema(const QString& esquema) {
    return esquema.isEmpty() ? QString() : esquema + QLatin1Char('.');
}

// Each name is quoted on its own and the results joined with ", ", for column lists and key lists.
QString listaNombres(const QStringList& nombres) {
    QStringList q;
    for (const QString& n : nombres)
        q << Database::quoteId(n);
    return q.join(QStringLiteral(", "));
}

// The server describes a table in its catalogue; the types read as it names them
// ("character varying(30)", "double precision").
QList<Campo> camposEnServidor(Database& db, const QString& tabla) {
    // The stored spelling of the name is looked up case-insensitively, with the last match
    // winning; a name that matches no table is used as given.
    QString nombre = tabla;
    for (const QString& t : db.tablas())
        if (t.compare(tabla, Qt::CaseInsensitive) == 0) nombre = t;
    QList<Campo> campos;
    Statement st = db.query(
        QStringLiteral(
            "SELECT a.attname::text, format_type(a.atttypid, a.atttypmod), a.attnotnull, "
            "pg_get_expr(d.adbin, d.adrelid), "
            "COALESCE(array_position(i.indkey::int2[], a.attnum), 0) "
            "FROM pg_attribute a "
            "JOIN pg_class c ON c.oid = a.attrelid "
            "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
            "LEFT JOIN pg_index i ON i.indrelid = c.oid AND i.indisprimary "
            "WHERE c.relnamespace = current_schema()::regnamespace AND c.relname = ? "
            "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"),
        {nombre});
    while (st.next()) {
        Campo c;
        c.nombre = st.toText(0);
        c.tipo = st.toText(1).toUpper();
        // The catalogue's boolean arrives as the text "t" or "f".
        c.requerido = st.toText(2) == QLatin1String("t");
        c.porDefecto = st.isNull(3) ? QString() : st.toText(3);
        c.posicionClave = int(st.toInt(4));
        campos.append(c);
    }
    return campos;
}

// On the server the columns change in place, in one transaction.
void reconstruirEnServidor(Database& db, const QString& tabla, const QList<Campo>& campos,
                           const QStringList& clave) {
    QString nombre = tabla;
    for (const QString& t : db.tablas())
        if (t.compare(tabla, Qt::CaseInsensitive) == 0) nombre = t;
    const QString q = Database::quoteId(nombre);
    Transaction t(db);
    // The current columns are read inside the transaction, so the comparisons below see the same
    // state the ALTERs change.
    const QList<Campo> antes = camposEnServidor(db, nombre);
    auto buscar = [](const QList<Campo>& en, const QString& n) -> const Campo* {
        for (const Campo& c : en)
            if (c.nombre.compare(n, Qt::CaseInsensitive) == 0) return &c;
        return nullptr;
    };
    // Keys compare as lowercase comma lists, so "Id,Fecha" equals "id,fecha" and causes no change,
    // while "fecha,id" counts as a new key.
    const QString claveAntes = ClaveDe(antes).join(QLatin1Char(',')).toLower();
    const QString claveNueva = clave.join(QLatin1Char(',')).toLower();
    // The old constraint is dropped only when the key changes and the table had one; its name is
    // looked up because it need not follow the "_pk" pattern used below.
    if (claveAntes != claveNueva && !claveAntes.isEmpty()) {
        const QString restriccion =
            db.scalar(QStringLiteral("SELECT conname::text FROM pg_constraint WHERE contype = 'p' "
                                     "AND conrelid = to_regclass(?)"),
                      {q})
                .toString();
        db.exec(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2")
                    .arg(q, Database::quoteId(restriccion)));
    }
    // Columns absent from the wanted list are dropped before any are added.
    for (const Campo& a : antes)
        if (!buscar(campos, a.nombre))
            db.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(q, Database::quoteId(a.nombre)));
    // A new column gets its type, default and NOT NULL; an existing column only has its
    // nullability changed, so its type and default stay as they are.
    for (const Campo& c : campos) {
        const Campo* a = buscar(antes, c.nombre);
        // An existing column keeps its stored spelling in the ALTER statements.
        const QString col = Database::quoteId(a ? a->nombre : c.nombre);
        if (!a) {
            QString d = col + QLatin1Char(' ') + c.tipo;
            if (!c.porDefecto.isEmpty()) d += QStringLiteral(" DEFAULT ") + c.porDefecto;
            if (c.requerido) d += QStringLiteral(" NOT NULL");
            db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(q, d));
        } else if (a->requerido != c.requerido) {
            db.exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 %3 NOT NULL")
                        .arg(q, col, c.requerido ? QStringLiteral("SET") : QStringLiteral("DROP")));
        }
    }
    // The new key is added after all columns exist and is named after the lowercased table, e.g.
    // "clientes_pk".
    if (claveAntes != claveNueva && !clave.isEmpty())
        db.exec(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 PRIMARY KEY (%3)")
                    .arg(q, Database::quoteId(nombre.toLower() + QStringLiteral("_pk")),
                         listaNombres(clave)));
    t.commit();
}

} // namespace

QList<Campo> CamposDe(Database& db, const QString& tabla, const QString& esquema) {
    if (db.esServidor() && esquema.isEmpty()) return camposEnServidor(db, tabla);
    QList<Campo> campos;
    Statement st = db.prepare(QStringLiteral("PRAGMA %1table_info(%2)")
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

// Example: A with position 0, B with 2 and C with 1 give {C, B}; columns with position 0 are left
// out.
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
    // The server reshapes in place, so none of the copy steps below apply to it.
    if (db.esServidor()) return reconstruirEnServidor(db, tabla, campos, clave);
    // The table's name as stored, and its own indexes (the key's index is part of the table).
    QString nombre = tabla;
    for (const QString& t : db.tablas())
        if (t.compare(tabla, Qt::CaseInsensitive) == 0) nombre = t;
    QStringList indices;
    {
        // Indexes the engine creates for constraints have NULL sql and are excluded; the new
        // table's own key recreates its index.
        Statement st = db.query(
            QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                           "AND sql IS NOT NULL"),
            {nombre});
        while (st.next())
            indices << st.toText(0);
    }
    QStringList anteriores;
    for (const Campo& c : CamposDe(db, nombre))
        anteriores << c.nombre;

    // comunes holds the old spelling of every wanted column that already exists, so only their
    // data is copied; new columns start with their default or NULL.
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
    // The key becomes a table constraint named PrimaryKey inside the CREATE TABLE.
    if (!clave.isEmpty())
        definiciones
            << QStringLiteral("CONSTRAINT PrimaryKey PRIMARY KEY (%1)").arg(listaNombres(clave));
    const QString temporal = QStringLiteral("vkr_reconstruida_") + nombre;

    Transaction t(db);
    db.exec(QStringLiteral("CREATE TABLE %1 (%2)")
                .arg(Database::quoteId(temporal), definiciones.join(QStringLiteral(", "))));
    db.exec(
        QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
            .arg(Database::quoteId(temporal), listaNombres(comunes), Database::quoteId(nombre)));
    // The old table must be gone before the rename can take its name; its indexes go with it,
    // hence their recreation afterwards.
    db.exec(QStringLiteral("DROP TABLE %1").arg(Database::quoteId(nombre)));
    db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                .arg(Database::quoteId(temporal), Database::quoteId(nombre)));
    // Each index is recreated from its stored CREATE INDEX text.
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
    // The field is matched case-insensitively against the table's current columns.
    for (int i = 0; i < campos.size(); ++i) {
        if (campos[i].nombre.compare(campo, Qt::CaseInsensitive) != 0) continue;
        // A key column is refused with error 3280 before anything is changed.
        if (campos[i].posicionClave > 0)
            throw DbError(3280, QStringLiteral("No se puede eliminar el campo '%1': es parte de la "
                                               "clave de la tabla '%2'.")
                                    .arg(campo, tabla));
        campos.removeAt(i);
        // The key is recomputed from the remaining columns; it is the same key, since the removed
        // field was not part of it.
        ReconstruirTabla(db, tabla, campos, ClaveDe(campos));
        return;
    }
    // Reached only when no column matched.
    throw DbError(err::CampoNoExiste,
                  QStringLiteral("El campo no existe: %1 en la tabla %2").arg(campo, tabla));
}

} // namespace store
