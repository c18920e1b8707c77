// The taxpayer picker over 100,000 taxpayers: time to load the rows, to open the window and paint
// it, and the answer to each keystroke of the search (search + current row + grid repaint).
//
//   build-bench/bench/selectores [filas]

#include "store/db/Aplicacion.h"
#include "store/db/Database.h"
#include "store/db/Esquema.h"
#include "store/pickers/Selectores.h"
#include "store/pickers/ui/frmPContribuyentes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Reloj = std::chrono::steady_clock;

// Milliseconds since `desde` on the steady clock.
double Ms(Reloj::time_point desde) {
    return std::chrono::duration<double, std::milli>(Reloj::now() - desde).count();
}

// The two figures each series reports.
struct Resumen {
    double mediana = 0, maximo = 0;
};

// Sorts a copy. The median is the upper middle element and the maximum the last: for 5 loads,
// index 2 and index 4.
Resumen Resumir(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

// Names as a register of taxpayers has them: surnames, given names, firms, accents and Ñ.
QString Nombre(quint32& semilla) {
    // UTF-8 literals, read with fromUtf8 below so accents, Ñ and apostrophes reach the database as
    // written.
    static const char* apellidos[] = {
        "GONZÁLEZ", "RODRÍGUEZ", "GÓMEZ", "FERNÁNDEZ", "LÓPEZ", "DÍAZ", "MARTÍNEZ", "PÉREZ",
        "GARCÍA", "SÁNCHEZ", "ROMERO", "SOSA", "TORRES", "ÁLVAREZ", "RUIZ", "RAMÍREZ", "FLORES",
        "BENÍTEZ", "ACOSTA", "MEDINA", "HERRERA", "SUÁREZ", "AGUIRRE", "GIMÉNEZ", "MOLINA",
        "PERALTA", "CASTRO", "ORTIZ", "NÚÑEZ", "IBÁÑEZ", "O'CONNOR", "D'ANGELO", "ZUBIRÍA",
        "KRAUSE", "SCHMIDT", "WIDMER", "DUARTE", "VILLALBA", "CÁCERES", "OJEDA"};
    static const char* nombres[] = {"JUAN", "MARÍA", "CARLOS", "ANA", "JOSÉ", "LUCÍA", "PEDRO",
                                    "SOFÍA", "MIGUEL", "VALERIA", "JORGE", "NOEMÍ", "RAÚL",
                                    "GABRIELA", "HÉCTOR", "MARTINA"};
    static const char* firmas[] = {"S.A.", "S.R.L.", "HNOS.", "Y CÍA.", "S.A.S."};
    // A linear congruential step on the caller's seed. The same starting seed always gives the
    // same list of names. The shift drops the low eight bits, whose cycles are shortest in such a
    // generator.
    auto azar = [&](quint32 n) {
        semilla = semilla * 1664525u + 1013904223u;
        return (semilla >> 8) % n;
    };
    // Two surnames, then in one case of five (azar(5) == 0) a firm ending, otherwise a given name:
    // "GÓMEZ SOSA S.A." or "GÓMEZ SOSA JUAN".
    const QString a = QString::fromUtf8(apellidos[azar(std::size(apellidos))]);
    const QString b = QString::fromUtf8(apellidos[azar(std::size(apellidos))]);
    if (azar(5) == 0)
        return a + QLatin1Char(' ') + b + QLatin1Char(' ') +
               QString::fromUtf8(firmas[azar(std::size(firmas))]);
    return a + QLatin1Char(' ') + b + QLatin1Char(' ') +
           QString::fromUtf8(nombres[azar(std::size(nombres))]);
}

// sendEvent delivers both events synchronously, so the line edit has handled the key, and whatever
// search it runs, before the call returns and the timing continues.
void Tecla(QWidget* w, int tecla, const QString& texto) {
    QKeyEvent pulsa(QEvent::KeyPress, tecla, Qt::NoModifier, texto);
    QKeyEvent suelta(QEvent::KeyRelease, tecla, Qt::NoModifier, texto);
    QApplication::sendEvent(w, &pulsa);
    QApplication::sendEvent(w, &suelta);
}

}  // namespace

int main(int argc, char** argv) {
    // Offscreen unless a platform was chosen, so the bench runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const int filas = argc > 1 ? std::atoi(argv[1]) : 100000;

    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("VKR-NELCA.mdb"));
    auto& a = store::app();
    // The picker window reads the database through store::app(), so it is created there rather
    // than as a local.
    a.BaseDatos = store::Database::create(ruta, QStringLiteral("bench"));
    store::CrearEsquema(*a.BaseDatos);
    {
        const auto t0 = Reloj::now();
        // One transaction and one prepared statement for all inserts.
        store::Transaction tx(*a.BaseDatos);
        store::Statement st = a.BaseDatos->prepare(QStringLiteral(
            "INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc) VALUES (?, ?, 'D', ?)"));
        // A fixed seed: every run inserts the same names in the same order.
        quint32 semilla = 12345;
        for (int i = 0; i < filas; ++i) {
            st.reset();
            // Keys spaced by 7 from the base key, dependency cycling 0, 1, 2, and a generated
            // name.
            st.bindAll({20000000000.0 + i * 7.0, i % 3, Nombre(semilla)});
            st.run();
        }
        tx.commit();
        std::printf("%d contribuyentes insertados en %.0f ms\n", filas, Ms(t0));
    }

    std::vector<double> cargas;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Reloj::now();
        const store::Selector s = store::Selector::Contribuyentes(*a.BaseDatos, 0);
        cargas.push_back(Ms(t0));
        // Ends with status 1 when the selector holds a different number of rows than were
        // inserted, so a timing over a partial list is never reported.
        if (s.filas() != filas) return 1;
    }
    const Resumen carga = Resumir(cargas);
    std::printf("Lectura de las filas (consulta, orden, índice): mediana %.1f ms, máximo %.1f ms\n",
                carga.mediana, carga.maximo);

    std::vector<double> aperturas;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Reloj::now();
        // A new window per sample. repaint() and processEvents() make the time include painting,
        // not just building it.
        store::frmPContribuyentes w;
        w.show();
        w.repaint();
        QCoreApplication::processEvents();
        aperturas.push_back(Ms(t0));
    }
    const Resumen apertura = Resumir(aperturas);
    std::printf("Apertura de la ventana hasta pintada: mediana %.1f ms, máximo %.1f ms\n",
                apertura.mediana, apertura.maximo);

    // One window kept open for all the keystroke series.
    store::frmPContribuyentes w;
    w.show();
    QCoreApplication::processEvents();
    // The search box, grid and "next" button are looked up by object name.
    auto* buscar = w.findChild<QLineEdit*>(QStringLiteral("txtBuscar"));
    auto* grilla = w.findChild<QTableView*>(QStringLiteral("DBGrid1"));
    auto* siguiente = w.findChild<QPushButton*>(QStringLiteral("cmdSiguiente"));
    buscar->setFocus();

    struct Serie {
        const char* nombre;
        QString texto;
    };
    // Each series exercises a different search case: a common prefix found early, a name near the
    // end, a match in mid-name, an apostrophe, and no match at all, which scans every row.
    const Serie series[] = {
        {"prefijo común", QStringLiteral("GONZÁLEZ")},
        {"cerca del final", QStringLiteral("ZUBIRÍA KRAUSE")},
        {"en medio del nombre", QStringLiteral("z cas")},
        {"apóstrofo", QStringLiteral("o'con")},
        {"sin coincidencia (recorre todo)", QStringLiteral("qqxzw")},
    };
    std::vector<double> todas;
    for (const Serie& s : series) {
        buscar->clear();
        std::vector<double> tiempos;
        for (QChar c : s.texto) {
            const auto t0 = Reloj::now();
            // Letters and ASCII signs are sent with their upper-case code, which is their Qt key
            // code. Anything else is sent as Key_unknown, with the character in the text: 'z' is
            // sent as 'Z', 'Í' as Key_unknown.
            Tecla(buscar, c.toUpper().unicode() < 128 ? int(c.toUpper().unicode()) : int(Qt::Key_unknown),
                  QString(c));
            // Repaints the grid synchronously so each sample covers search, current row and
            // repaint.
            grilla->viewport()->repaint();
            tiempos.push_back(Ms(t0));
        }
        // As many backspaces as characters typed, each timed too: "o'con" gives 10 samples.
        for (int i = 0; i < s.texto.size(); ++i) {
            const auto t0 = Reloj::now();
            Tecla(buscar, Qt::Key_Backspace, {});
            grilla->viewport()->repaint();
            tiempos.push_back(Ms(t0));
        }
        const Resumen r = Resumir(tiempos);
        todas.insert(todas.end(), tiempos.begin(), tiempos.end());
        std::printf("Tecla, %-32s: mediana %.2f ms, máximo %.2f ms (%zu teclas)\n", s.nombre,
                    r.mediana, r.maximo, tiempos.size());
    }
    const Resumen teclas = Resumir(todas);
    std::printf("Todas las teclas: mediana %.2f ms, máximo %.2f ms\n", teclas.mediana, teclas.maximo);

    // A search text that repeats across many names, so each "next" click moves to another match.
    buscar->setText(QStringLiteral("pérez"));
    std::vector<double> saltos;
    for (int i = 0; i < 200; ++i) {
        const auto t0 = Reloj::now();
        siguiente->click();
        grilla->viewport()->repaint();
        saltos.push_back(Ms(t0));
    }
    const Resumen salto = Resumir(saltos);
    std::printf("\"&Siguiente\": mediana %.2f ms, máximo %.2f ms\n", salto.mediana, salto.maximo);
    // Closes the database while its temporary folder still exists. The folder is removed when
    // `dir` goes out of scope.
    a.BaseDatos.reset();
    return 0;
}
