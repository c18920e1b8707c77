#pragma once
// What the file for the agency and the export share: one agent, dependency and month chosen,
// the rows counted, written line by line into a SalidaAtomica, checked, and put in place.

#include "exchange/LineaFija.h"
#include "exchange/SalidaAtomica.h"
#include "store/db/Ayudas.h"
#include "store/db/Database.h"

#include <QString>

#include <functional>
#include <optional>

namespace exchange {

struct Seleccion {
    double cuit = 0;
    int dependencia = 0;
    int ano = 0;
    int mes = 0;
    store::RangoMes rango; // the month's first and last day (cecBetween)

    // The agent's period code: month x 10000 + year (March 2001 = 32001).
    int periodo() const { return mes * 10000 + ano; }
};

// "##-########-#": the CUIT's 11 digits with their dashes, as the file names carry it.
QString CuitConGuiones(double cuit);

// The business name of the direct taxpayer ('D') with that CUIT and dependency.
std::optional<QString> RazonSocialAgente(store::Database& db, double cuit, int dependencia);

// The generated file read back does not follow its layout; the text says where, in Spanish.
class ErrorVerificacion : public std::exception {
public:
    explicit ErrorVerificacion(QString texto)
        : texto_(std::move(texto)), what_(texto_.toStdString()) {}
    const QString& texto() const { return texto_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString texto_;
    std::string what_;
};

// Rows done and rows in all, every few hundred rows and at the end.
using Progreso = std::function<void(qint64 hechas, qint64 total)>;

class Generador {
public:
    virtual ~Generador() = default;
    // The file's name in the destination folder.
    virtual QString nombreArchivo() const = 0;
    // The rows the file will hold (0: nothing to generate).
    virtual qint64 contar(store::Database& db) = 0;
    // Bytes of one whole line with its CR LF: rows x this is the most the file takes.
    virtual int largoLinea() const = 0;
    // Writes every line. Throws store::DbError, store::FileError or ErrorDatos.
    virtual void escribir(store::Database& db, SalidaAtomica& salida, const Progreso& progreso) = 0;
    // Reads the complete file back before it goes into place; throws ErrorVerificacion or
    // store::FileError. Nothing by default.
    virtual void verificar(const QString& ruta) const;
};

// The whole run without a window: counts, writes, checks and puts the file in place.
// Returns the final path, or empty text when there were no rows (nothing is written).
// Throws what the steps throw; the destination is untouched on any failure.
QString GenerarArchivo(Generador& generador, store::Database& db, const QString& carpeta,
                       const Progreso& progreso = {});

} // namespace exchange
