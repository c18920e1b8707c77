// Printing form 601 to PDF, from the declaration's values to the files: the whole print (two
// copies, as the printer gets them), and its parts: content, symbol and picture in table PDF;
// one copy of the report. Median of 20 runs, in milliseconds.
// Usage: formulario601 [folder to keep the PDFs in]

#include "direct/Formulario601.h"
#include "store/db/Aplicacion.h"
#include "store/core/Archivos.h"
#include "store/print/Barras.h"
#include "store/db/Configuracion.h"
#include "store/print/Informe.h"
#include "store/core/Mensajes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A print that shows any message has failed: say so and answer OK.
class MensajesEnConsola : public store::ServicioMensajes {
public:
    // Any message during a print counts as a failure. The flag is raised and checked in main after
    // each whole print, and Aceptar is returned so the print code goes on without waiting for a
    // user.
    int mostrar(const store::CajaMensaje& m) override {
        std::fprintf(stderr, "mensaje: %s\n", qPrintable(m.texto));
        fallo = true;
        return store::Aceptar;
    }
    // With no user at the console, file and folder requests get empty answers, and ejecutar
    // returns 0 without touching the object it is given.
    QStringList pedirArchivos(const store::PedidoArchivos&) override { return {}; }
    QString pedirCarpeta(const QString&, const QString&) override { return {}; }
    int ejecutar(QObject*) override { return 0; }
    bool fallo = false;
};

// Sorts a copy and averages the two middle values; with the 20 runs kept here that means sorted
// entries 9 and 10. The caller's vectors keep their order because the vector is taken by value.
double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    MensajesEnConsola mensajes;
    store::instalarMensajes(&mensajes);
    QTemporaryDir dir;
    const QString salida = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath("pdf");
    // The variable named by kVariableImpresoraPdf gets the output folder: the first argument, or a
    // pdf folder inside the temporary one.
    qputenv(store::kVariableImpresoraPdf, QFile::encodeName(salida));

    auto& a = store::app();
    a.RutaAplicacion = store::ConSeparador(dir.path());
    const QString base = dir.filePath(store::kArchivoBase);
    QFile::copy(VKR_PROGRAM_DIR "/VKR-Provi.mdb", base);
    // Owner read and write are set on the copy, so the database can be written whatever mode the
    // source file had.
    QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner);
    QFile::copy(VKR_DATA_DIR "/../reports/crppsi2601.rpt", dir.filePath(direct::kPlantilla601));
    a.BaseDatos = store::Database::open(base, store::ClaveBase());
    auto& db = store::BaseDatos();

    // A taxpayer with three activities, saved as the declaration window saves it.
    const double cuit = 20123456789.0;
    db.exec("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, CNomCalle, nNroDom, "
            "nCodLoc) VALUES (?, 1, 'D', 'PEÑA HNOS. S.R.L.', 'AV. MITRE', 1234, 101)",
            {cuit});
    db.exec("INSERT INTO \"4613Bol\" (nCuit, nCodDpcia, nMesDec, nAnoDec, nTipoDDJJ, FecVenc, "
            "nPagCta, nSaldoAntFavor, nFSP, nMontoFSP) "
            "VALUES (?, 1, 5, 2024, 1, '2024-06-20', 0, 0, 1234.56, 123456)",
            {cuit});
    direct::Declaracion601 d;
    d.cuit = cuit;
    d.dependencia = 1;
    d.ano = 2024;
    d.mes = 5;
    d.vencimiento = QDate(2024, 6, 20);
    d.razonSocial = QStringLiteral("PEÑA HNOS. S.R.L.");
    // Each activity's amount is 41152 times its position and its tax is 3 percent of that:
    // 1234.56, 2469.12 and 3703.68. The same values go both to 4613Det and to d.filas, so the
    // stored rows and the declaration agree.
    const int codigos[] = {101110, 101120, 101130};
    for (int i = 0; i < 3; ++i) {
        const double monto = 41152.0 * (i + 1), impuesto = monto * 3 / 100;
        db.exec("INSERT INTO \"4613Det\" VALUES (?, 1, ?, ?, 3, ?, ?)",
                {cuit, i + 1, codigos[i], monto, impuesto});
        d.filas[size_t(i)] = {QString::number(codigos[i]), monto, 3.0, impuesto};
    }
    d.baseFSP = 123456;
    // Fund, balance and total all take 1234.56, the same value saved as nFSP in 4613Bol above.
    d.fondo = d.saldo = d.total = 1234.56;
    d.leyendaSaldo = QStringLiteral("Saldo a favor de la V.K.R.:");

    std::vector<double> total, simbolo, copia;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        if (!direct::Imprimir601(d, store::Impresora).ok() || mensajes.fallo)
            return 1;
        total.push_back(double(t.nsecsElapsed()) / 1e6);

        // This span times the parts apart from the whole print: only encoding the content and
        // saving the picture in table PDF.
        t.restart();
        if (!store::CodificarPDF(direct::ContenidoPDF601(d)) || !store::GuardarImagenPDF(db, cuit))
            return 1;
        simbolo.push_back(double(t.nsecsElapsed()) / 1e6);

        // The request is filled before the restart, so only ImprimirInforme falls in this span.
        store::PedidoInforme pedido;
        pedido.plantilla = direct::kPlantilla601;
        pedido.consulta = direct::kConsulta601;
        pedido.destino = store::Impresora;
        pedido.formulas = direct::Formulas601(d);
        t.restart();
        const store::ResultadoInforme r = store::ImprimirInforme(pedido);
        if (!r.ok()) {
            std::fprintf(stderr, "%d %s\n", r.numero, qPrintable(r.texto));
            return 1;
        }
        copia.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("formulario 601 a PDF (dos ejemplares): mediana %.1f ms de 20 corridas "
                "(min %.1f, max %.1f)\n",
                mediana(total), *std::min_element(total.begin(), total.end()),
                *std::max_element(total.begin(), total.end()));
    std::printf("  contenido, simbolo y tabla PDF %.1f ms; un ejemplar a PDF %.1f ms\n",
                mediana(simbolo), mediana(copia));
    // The database is released first, and the handler is uninstalled before mensajes, a local,
    // goes out of scope at return.
    a.BaseDatos.reset();
    store::instalarMensajes(nullptr);
    return 0;
}
