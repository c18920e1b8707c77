// Printing one form with a PDF417 symbol and a Code 128 line to PDF: encode the content, store
// the picture in table PDF, replace the saved query, lay out and write the file.
// Median of 20 runs, in milliseconds. Usage: impresion [folder to keep the PDFs in]

#include "store/Aplicacion.h"
#include "store/Archivos.h"
#include "store/Barras.h"
#include "store/Configuracion.h"
#include "store/Informe.h"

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

    QString contenido = QStringLiteral("6012012345678920240502024062 PEÑA HNOS. S.R.L.");
    for (int i = 0; contenido.size() < 491; ++i)
        contenido += i % 2 ? "   620" : "00000123456";
    contenido.truncate(491);
    const QString digitos = "60120123456789202405000003703682024062061";

    store::PedidoInforme pedido;
    pedido.plantilla = "prueba.rpt";
    pedido.consulta = "QPrueba";
    pedido.destino = store::Impresora;
    pedido.formulas = {"Destinatario='Para VKR'", "lblTotal='7.407,36'",
                       "Letras='Siete mil cuatrocientos siete con treinta y seis centavos.'"};

    std::vector<double> ms;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        if (!store::CodificarPDF(contenido) || !store::GuardarImagenPDF(db, 20123456789.0))
            return 1;
        if (db.existeQuery("QPrueba")) db.borrarQuery("QPrueba");
        db.crearQuery("QPrueba",
                      "SELECT p.*, \"PDF\".PDFCode, ? AS BarCode FROM \"Prueba\" p "
                      "INNER JOIN \"PDF\" ON \"PDF\".nCuit = p.nCuit",
                      {store::Codigo128(digitos)});
        const store::ResultadoInforme r = store::ImprimirInforme(pedido);
        if (!r.ok()) {
            std::fprintf(stderr, "%d %s\n", r.numero, qPrintable(r.texto));
            return 1;
        }
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf(
        "impresion (PDF417 + Code 128 a PDF): mediana %.1f ms (min %.1f, max %.1f, 20 corridas)\n",
        (ms[9] + ms[10]) / 2, ms.front(), ms.back());
    a.BaseDatos.reset();
    return 0;
}
