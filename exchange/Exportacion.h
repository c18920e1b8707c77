#pragma once
// The export of an agent's retentions of one month and dependency, for another installation:
// the retention line that the import reads (158 bytes; 165 with the payment order when the
// installation rounds by jurisdiction), ordered by retention number, annulled ones included.

#include "exchange/Generacion.h"
#include "store/values/Redondeo.h"

namespace exchange {

// The line length the import expects under a rounding mode: 165 in mode 2, else 158.
int LargoExportacion(int modoRedondeo);

// "RetExp" + dashed CUIT + dependency (2 digits) + ".txt": no period, so a second export of the
// same agent and dependency replaces the first.
QString NombreArchivoExportacion(const Seleccion& s);

// A missing name or address (or one longer than its 30 or 50 places) stops the export with
// ErrorDatos; any other missing value is written as no characters, so the line comes out
// short and the import refuses it by its length rather than taking a made-up value.
class Exportacion : public Generador {
public:
    Exportacion(Seleccion s, store::clsRound redondeo) : s_(s), redondeo_(redondeo) {}

    QString nombreArchivo() const override { return NombreArchivoExportacion(s_); }
    qint64 contar(store::Database& db) override;
    int largoLinea() const override { return LargoExportacion(redondeo_.Modo()) + 2; }
    void escribir(store::Database& db, SalidaAtomica& salida, const Progreso& progreso) override;

private:
    Seleccion s_;
    store::clsRound redondeo_;
    qint64 total_ = 0;
};

} // namespace exchange
