#include "store/db/Aplicacion.h"

namespace store {

Aplicacion& app() {
    static Aplicacion a;
    return a;
}

Database& BaseDatos() {
    if (!app().BaseDatos)
        throw DbError(err::ArchivoNoEncontrado, QStringLiteral("La base de datos no está abierta."));
    return *app().BaseDatos;
}

QString ClaveDeConexion(const QString& conexion) {
    // ";PWD=" may be written in any case and may be followed by other ";key=value" items.
    const int at = int(conexion.indexOf(QLatin1String("PWD="), 0, Qt::CaseInsensitive));
    if (at < 0) return {};
    const int start = at + 4;
    const int end = int(conexion.indexOf(QLatin1Char(';'), start));
    return end < 0 ? conexion.mid(start) : conexion.mid(start, end - start);
}

}  // namespace store
