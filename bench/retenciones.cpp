// The retentions register with a year of work: 100,000 retentions of one agent (and as many of
// another, so the agent's rows are not the whole table). Medians of
//   - opening the grid: reading the agent's voucher numbers and the first screen of cells;
//   - scrolling: the cells of a screen (30 rows) at 200 random places;
//   - one save of a new voucher with its commit (UltRet read again, row, UltRet).
//   retenciones [rows] [runs]

#include "agent/ModeloRetenciones.h"
#include "agent/Retenciones.h"
#include "store/db/Configuracion.h"
#include "store/db/Database.h"
#include "store/db/Esquema.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Reloj = std::chrono::steady_clock;

// Milliseconds since `desde` on the steady clock, so a change to the wall clock during a run
// cannot skew the sample.
double ms(Reloj::time_point desde) {
    return std::chrono::duration<double, std::milli>(Reloj::now() - desde).count();
}

// Takes the samples by value so sorting leaves the caller's order alone. Returns the upper middle
// element: with 9 runs index 4, with 1800 screen samples index 900.
double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The agent whose grid and numbering are measured. llenar writes as many rows for a second key so
// this agent's rows are only half the table.
constexpr double kAgente = 20123456786.0;

// One transaction around every insert and one prepared statement reset and rebound per row, 2 ×
// filas rows in all. Dates cycle months 1–12 and days 1–28, so every date is valid. Every 50th row
// gets "A" in cCodComp.
void llenar(store::Database& db, int filas) {
    store::Transaction t(db);
    store::Statement st = db.prepare(QStringLiteral(
        "INSERT INTO \"4613Reten\" (nCuit, nCodDpcia, nRet, FecRet, nCuit3, cRazSoc, cDomicilio, "
        "nCodConcepto, nValor, nCantUnit, nImpuesto, nAdicional, cCodComp, nOrdenPago) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    const QString razon = QStringLiteral("PROVEEDOR S.R.L."), dom = QStringLiteral("SAN MARTIN 1234");
    for (double cuit : {kAgente, 30500000003.0}) {
        for (int i = 1; i <= filas; ++i) {
            // reset() before binding again: the statement was run in the previous turn.
            st.reset();
            st.bindValues(cuit, 0, qint64(i), QDate(2004, 1 + i % 12, 1 + i % 28), 30700000008.0,
                          razon, dom, 11, 1000.0 + i, 3.5, 35.0, 3.5,
                          QString::fromLatin1(i % 50 == 0 ? "A" : " "), QStringLiteral("  00000"));
            st.run();
        }
    }
    // One UltRet row for the agent, whose last bound value is filas, the highest nRet just
    // written, so the timed save continues from there.
    db.exec(QStringLiteral("INSERT INTO \"UltRet\" VALUES (?, 0, 0, ?)"), {kAgente, filas});
    t.commit();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication programa(argc, argv);
    // atoi gives 0 for text that is not a number.
    const int filas = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int corridas = argc > 2 ? std::atoi(argv[2]) : 9;
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("VKR-NELCA.mdb"));
    {
        // Built and filled in an inner scope so that connection is closed before the measured one
        // is opened.
        auto db = store::Database::create(ruta, store::ClaveBasePorDefecto());
        store::CrearEsquema(*db);
        llenar(*db, filas);
    }
    auto db = store::Database::open(ruta, store::ClaveBasePorDefecto());

    std::vector<double> apertura, pantalla, alta;
    int visibles = 0;
    agent::Retencion r;
    r.cuit = kAgente;
    r.cuit3 = 30700000008.0;
    r.razonSocial = QStringLiteral("PROVEEDOR S.R.L.");
    r.domicilio = QStringLiteral("SAN MARTIN 1234");
    r.fecha = QDate(2004, 3, 15);
    r.concepto = 11;
    r.valor = 1000;
    r.cantUnit = 3.5;
    r.impuesto = 35;
    r.adicional = 3.5;
    r.numeroOrden = QStringLiteral("00000");
    // A new model per run, so every opening loads the agent's numbers from scratch instead of
    // reusing the previous run's rows.
    for (int c = 0; c < corridas; ++c) {
        agent::ModeloRetenciones modelo;
        auto t0 = Reloj::now();
        modelo.cargar(*db, kAgente, 0);
        // The first screen: 30 rows by 4 columns, each cell read through data() as a view would.
        for (int f = 0; f < 30; ++f)
            for (int k = 0; k < 4; ++k) modelo.data(modelo.index(f, k));
        apertura.push_back(ms(t0));
        visibles = modelo.rowCount();

        for (int s = 0; s < 200; ++s) {
            // bounded(n) returns 0..n-1, so the first row is at most rowCount()-31 and the 30-row
            // screen ends inside the grid.
            const int desde = int(QRandomGenerator::global()->bounded(modelo.rowCount() - 30));
            t0 = Reloj::now();
            for (int f = desde; f < desde + 30; ++f)
                for (int k = 0; k < 4; ++k) modelo.data(modelo.index(f, k));
            pantalla.push_back(ms(t0));
        }

        // The save is timed from reading the next correlative through AgregarRetencion, as one
        // voucher would be saved.
        t0 = Reloj::now();
        const int proximo = agent::ProximoCorrelativo(*db, kAgente, 0, 0);
        agent::AgregarRetencion(*db, r, 0, proximo);
        alta.push_back(ms(t0));
    }
    std::printf("%d retenciones del agente (%d en la grilla), %d corridas\n", filas, visibles,
                corridas);
    std::printf("abrir la grilla (números + primera pantalla): mediana %.1f ms, peor %.1f ms\n",
                mediana(apertura), *std::max_element(apertura.begin(), apertura.end()));
    std::printf("una pantalla de 30 filas en un lugar al azar: mediana %.2f ms, peor %.1f ms\n",
                mediana(pantalla), *std::max_element(pantalla.begin(), pantalla.end()));
    std::printf("un alta con su commit: mediana %.1f ms, peor %.1f ms\n", mediana(alta),
                *std::max_element(alta.begin(), alta.end()));
    return 0;
}
