#pragma once
// The monthly file of an agent's retentions for the agency: one 106-byte line per retention
// of the month that is not annulled, Windows-1252, CR LF, no header or trailer.

#include "exchange/Generacion.h"

namespace exchange {

constexpr int kLargoAgencia = 106; // bytes of a line without its CR LF

// "Ret" + dashed CUIT + dependency (2 digits) + period (MMYYYY) + ".txt".
QString NombreArchivoAgencia(const Seleccion& s);

// The agent's retention declaration of that month was issued (4613ParAgen: nPeriRet = the
// month and nCodEstR > 0, whatever the dependency). The agency refuses a file of a month that
// was not declared.
bool DeclaracionEmitida(store::Database& db, double cuit, int periodo);

class ArchivoAgencia : public Generador {
public:
    explicit ArchivoAgencia(Seleccion s) : s_(s) {}

    QString nombreArchivo() const override { return NombreArchivoAgencia(s_); }
    qint64 contar(store::Database& db) override;
    int largoLinea() const override { return kLargoAgencia + 2; }
    void escribir(store::Database& db, SalidaAtomica& salida, const Progreso& progreso) override;
    // Every line: its length, digits where digits belong, the agent, month and dependency of
    // the selection, no annulled mark; the lines' amounts add up to the rows' totals and
    // there is one line per row written.
    void verificar(const QString& ruta) const override;

    // What the written rows add up to, in cents (taxable amount, tax, additional, units).
    struct Totales {
        qint64 filas = 0;
        qint64 valor = 0;
        qint64 impuesto = 0;
        qint64 adicional = 0;
        qint64 unidades = 0;
        bool operator==(const Totales&) const = default;
    };
    const Totales& totales() const { return totales_; }

private:
    Seleccion s_;
    qint64 total_ = 0;
    Totales totales_;
};

} // namespace exchange
