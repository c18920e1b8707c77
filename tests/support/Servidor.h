#pragma once
// The engine the tests run on, chosen by a test parameter (--motor=servidor on the command line
// or VKR_MOTOR=servidor), and the throwaway database server of the test program: a cluster of
// its own made with initdb and started with pg_ctl in a temporary folder, reached only through a
// socket in that folder, stopped when the program ends (or dies).

#include "store/db/Servidor.h"

#include <QMap>
#include <QString>
#include <QVariantList>

namespace vkrtest {

// Whether the shared database of the tests (Entorno) lives on the server.
bool EnServidor();
void ElegirMotor(bool servidor);

// Why the server cannot be used here (no server binaries, initdb failed...), empty when it can.
// Starts the cluster at the first call.
QString ServidorNoDisponible();

// A new, empty schema of the test cluster: its connection data. With `conEsquema` it has the
// program's tables; with `conDatos` also the reference data of a new installation.
store::DatosServidor NuevaBaseServidor(bool conEsquema = true, bool conDatos = false);

// Writes into the settings file `archivoIni` the choice of the server database `d`.
void ElegirServidorEn(const QString& archivoIni, const store::DatosServidor& d);

// A trigger that makes the engine refuse a change of `tabla` (`evento`: UPDATE, DELETE, INSERT)
// with `texto`, for the rows where `cuando` holds (SQL on OLD/NEW; empty: every row), written for
// the engine of `db`; QuitarRechazo removes it.
void Rechazar(store::Database& db, const QString& nombre, const QString& evento,
              const QString& tabla, const QString& cuando, const QString& texto);
void QuitarRechazo(store::Database& db, const QString& nombre, const QString& tabla);

// Every table of the program's schema in `db`, rows sorted, numbers as doubles (a DOUBLE
// column reads whole on one engine and real on the other): equal for equal databases.
QMap<QString, QList<QVariantList>> ContenidoBase(store::Database& db);

}  // namespace vkrtest

// Skips the test with the reason when the server cannot be used on this machine.
#define VKR_REQUIERE_SERVIDOR()                                                                 \
    do {                                                                                        \
        const QString motivo_ = vkrtest::ServidorNoDisponible();                                \
        if (!motivo_.isEmpty()) GTEST_SKIP() << motivo_.toStdString();                          \
    } while (0)
