#pragma once
// The reliability suite's side of the worker processes (obrero/obrero.cpp), the counts of the
// short and the long form, and what every trial checks after a process died or ran out of disk.
//
// The short form runs in CI. The long form raises the counts:
//   VKR_FIABILIDAD_LARGA=1 build/tests/tests_fiabilidad
// VKR_FIABILIDAD_SEMILLA=<n> repeats the random moments of an earlier run.

#include "store/db/Database.h"

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <random>

namespace fiabilidad {

bool Larga();
// `corta` in the short form, `larga` in the long one.
int Cuantos(int corta, int larga);
// The random source of the run; its seed is printed once.
std::mt19937& Azar();
// A number from 0 to n - 1.
int AlAzar(int n);

// Taxpayer n of the worker has the CUIT kCuitBase + n.
constexpr double kCuitBase = 20000000000.0;

class Obrero {
public:
    // Starts vkr_obrero <orden> <carpeta> <numeros...> with these extra environment variables.
    Obrero(const QString& orden, const QString& carpeta, const QList<int>& numeros = {},
           const QMap<QString, QString>& entorno = {});
    ~Obrero();
    Obrero(const Obrero&) = delete;
    Obrero& operator=(const Obrero&) = delete;

    bool esperarListo(int ms = 60000);
    // true when the process ended by itself within `ms`.
    bool esperarFin(int ms = 300000);
    void matar();
    bool termino() const { return proceso_.state() == QProcess::NotRunning; }
    // Ended by itself, exit code 0.
    bool terminoBien() const;

    QStringList lineas();
    // The numbers of the "ok" and "no" lines.
    QList<qint64> hechos();
    QList<qint64> noHechos();
    // "rechazo <n> <texto>" lines: the numbers.
    QList<qint64> rechazos();
    // The texts of the message boxes shown.
    QStringList mensajes();
    // The text after "no <n> " or "no abrir ": what ended an operation that was not a box.
    QStringList fallos();
    qint64 escritos();
    int sentencias();
    // Milliseconds from "listo" to the end.
    qint64 duracion() const { return duracion_; }

private:
    void leer();
    QProcess proceso_;
    QStringList lineas_;
    qint64 inicio_ = 0;
    qint64 listo_ = -1;
    qint64 duracion_ = 0;
};

// Opens the database of `carpeta` as the next start of the program does: the shared open of
// app::AbrirBaseDatos, with the shared state pointing at that folder.
store::Database& AbrirComoAlIniciar(const QString& carpeta);
// Back to the state of a new process (closes the database).
void Cerrar();

// "ok" from PRAGMA integrity_check.
bool Sana(store::Database& db);
// The files left in a folder, without the lock companions.
QStringList Archivos(const QString& carpeta);
// Texts of the engine or of the libraries that a Spanish user should never read.
bool PareceIngles(const QString& texto);

// The figures of a test, printed at its end: "FIABILIDAD <prueba>: <texto>".
void Informar(const QString& prueba, const QString& texto);

} // namespace fiabilidad
