#include "store/db/Reconstruccion.h"

#include <algorithm>

namespace store {

namespace {

QString prefijoEsquema(const QString& esquema) {
    return esquema.isEmpty() ? QString() : esquema + QLatin1Char('.');
}

QString listaNombres(const QStringList& nombres) {
    QStringList q;
    for (const QString& n : nombres)
        q << Database::quoteId(n);
    return q.join(QStringLiteral(", "));
}

} // namespace

QList<Campo> CamposDe(Database& db, const QString& tabla, const QString& esquema) {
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

    Transaction t(db);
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

} // namespace store
