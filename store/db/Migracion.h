#pragma once
// Copies the program's tables from one database to another of either engine (the file to the
// server when an office moves to one, and back), in one transaction on the receiving side.

#include "store/db/Database.h"

#include <QList>
#include <QString>

#include <functional>

namespace store {

struct TablaCopiada {
    QString tabla;
    qint64 origen = 0;   // rows read
    qint64 destino = 0;  // rows in the receiving table after the copy
};

// Copies every table of the schema that `origen` has into the same, empty table of `destino`
// (columns matched by name). The receiving tables must exist and be empty: DbError otherwise,
// with nothing written. `avance` (optional) hears each table's name before it is copied.
QList<TablaCopiada> CopiarTablas(Database& origen, Database& destino,
                                 const std::function<void(const QString&)>& avance = {});

}  // namespace store
