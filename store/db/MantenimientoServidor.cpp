/*
 * Gives the server versions of the file upkeep: VACUUM with ANALYZE over the program's tables, a
 * check of the data whose outcome is shown to the user, and the text for actions the server does
 * not take.
 */
#include "store/db/MantenimientoServidor.h"

#include "store/core/Mensajes.h"

namespace store {

void CompactarServidor(Database& db) {
    QStringList tablas;
    // Every table the connection reports is quoted. With none, no statement is sent, since VACUUM
    // with an empty list would not be valid SQL.
    for (const QString& t : db.tablas()) tablas << Database::quoteId(t);
    if (tablas.isEmpty()) return;
    // VACUUM runs outside any transaction: as a script it is sent as it is.
    db.execScript(QStringLiteral("VACUUM (ANALYZE) %1").arg(tablas.join(QStringLiteral(", "))));
}

bool RevisarServidor(Database& db) {
    const QStringList problemas = ComprobarIntegridad(db);
    if (problemas.isEmpty()) {
        MsgBox(QStringLiteral("La base de datos del servidor está sana. El servidor cuida y repara "
                              "sus propios archivos: no hay nada que reparar en este equipo."),
               Icono::Informacion, QStringLiteral("Atención"));
        return true;
    }
    MsgBox(QStringLiteral("El servidor de base de datos encontró daños: %1\nConsulte al "
                          "administrador del servidor.")
               .arg(problemas.join(QStringLiteral("; "))),
           Icono::Critico, QStringLiteral("Error"));
    return false;
}

QString NoEnServidor(const QString& accion) {
    return QStringLiteral("%1 no se hace en el servidor de base de datos: lo administra el "
                          "servidor.")
        .arg(accion);
}

}  // namespace store
