// Printing one form with a PDF417 symbol and a Code 128 line to PDF: encode the content, store
// the picture in table PDF, replace the saved query, lay out and write the file.
// Median of 20 runs, in milliseconds. Usage: impresion [folder to keep the PDFs in]

#include "store/db/Aplicacion.h"
#include "store/core/Archivos.h"
#include "store/print/Barras.h"
#include "store/db/Configuracion.h"
#include "store/print/Informe.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QTemporaryDir dir;
    const QString salida = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath("pdf");
    qputenv(store::kVariableImpresoraPdf, QFile::encodeName(salida));

    auto& a = store::app();
    a.RutaAplicacion = store::ConSeparador(dir.path());
    const QString base = dir.filePath(store::kArchivoBase);
    QFile::copy(VKR_PROGRAM_DIR "/VKR-Provi.mdb", base);
    // Owner read and write are set on the copy, so the database can be written whatever mode the
    // source had.
    QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner);
    QFile::copy(VKR_DATA_DIR "/../tests/data/prueba.rpt", dir.filePath("prueba.rpt"));
    a.BaseDatos = store::Database::open(base, store::ClaveBase());
    auto& db = store::BaseDatos();
    db.exec(
        "CREATE TABLE \"Prueba\" (nCuit DOUBLE PRECISION, cRazSoc VARCHAR(50), nAnoDec INTEGER, "
        "nMesDec INTEGER, FecVenc DATE, nCodRubro INTEGER, cNomRubro VARCHAR(80), "
        "nMontoImp DOUBLE PRECISION, nAlicuota DOUBLE PRECISION, nImpuesto DOUBLE PRECISION)");
    for (int i = 0; i < 3; ++i)
        db.exec("INSERT INTO \"Prueba\" VALUES (20123456789, 'PEÑA HNOS. S.R.L.', 2024, 5, "
                "'2024-06-20', ?, ?, "
                "?, 3, ?)",
                {620 + i, QStringLiteral("Actividad %1").arg(i + 1), 41152.0 * (i + 1),
                 1234.56 * (i + 1)});

    // The content starts from a fixed prefix and grows by alternating blocks of 11 and 6
    // characters. It is then cut to exactly 491 characters, whatever the last block added.
    QString contenido = QStringLiteral("6012012345678920240502024062 PEÑA HNOS. S.R.L.");
    for (int i = 0; contenido.size() < 491; ++i)
        contenido += i % 2 ? "   620" : "00000123456";
    contenido.truncate(491);
    // These digits go to store::Codigo128, and its result is bound as the BarCode column of the
    // saved query.
    const QString digitos = "60120123456789202405000003703682024062061";

    store::PedidoInforme pedido;
    pedido.plantilla = "prueba.rpt";
    pedido.consulta = "QPrueba";
    pedido.destino = store::Impresora;
    pedido.formulas = {"Destinatario='Para VKR'", "lblTotal='7.407,36'",
                       "Letras='Siete mil cuatrocientos siete con treinta y seis centavos.'"};

    // Whole print, and its parts: symbol and picture in table PDF, saved query, report to PDF.
    std::vector<double> total, simbolo, consulta, informe;
    // Averages the two middle values after sorting, which with 20 runs are sorted entries 9 and
    // 10.
    auto mediana = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        // The first span is encoding the content and saving the picture row for nCuit 20123456789,
        // the same nCuit as every Prueba row, so the join below finds it.
        if (!store::CodificarPDF(contenido) || !store::GuardarImagenPDF(db, 20123456789.0))
            return 1;
        const qint64 t1 = t.nsecsElapsed();
        // The saved query is made again on every run, and any existing one is dropped first, so
        // every run times the same replace step.
        if (db.existeQuery("QPrueba")) db.borrarQuery("QPrueba");
        // Each Prueba row is joined to the PDF row with the same nCuit to gain its PDFCode, and
        // the bound Code 128 value becomes the BarCode column of every row.
        db.crearQuery("QPrueba",
                      "SELECT p.*, \"PDF\".PDFCode, ? AS BarCode FROM \"Prueba\" p "
                      "INNER JOIN \"PDF\" ON \"PDF\".nCuit = p.nCuit",
                      {store::Codigo128(digitos)});
        const qint64 t2 = t.nsecsElapsed();
        const store::ResultadoInforme r = store::ImprimirInforme(pedido);
        if (!r.ok()) {
            std::fprintf(stderr, "%d %s\n", r.numero, qPrintable(r.texto));
            return 1;
        }
        const qint64 t3 = t.nsecsElapsed();
        // All spans come from one timer: symbol is t1, query is t2 - t1, report is t3 - t2, and
        // the total t3 is their sum.
        total.push_back(double(t3) / 1e6);
        simbolo.push_back(double(t1) / 1e6);
        consulta.push_back(double(t2 - t1) / 1e6);
        informe.push_back(double(t3 - t2) / 1e6);
    }
    std::printf("impresion (PDF417 + Code 128 a PDF): mediana %.1f ms de 20 corridas "
                "(min %.1f, max %.1f)\n",
                mediana(total), *std::min_element(total.begin(), total.end()),
                *std::max_element(total.begin(), total.end()));
    std::printf("  simbolo y tabla PDF %.1f ms, consulta %.1f ms, informe a PDF %.1f ms\n",
                mediana(simbolo), mediana(consulta), mediana(informe));
    // The database is released before the application objects go out of scope.
    a.BaseDatos.reset();
    return 0;
}
