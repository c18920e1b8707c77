// The retention listing of one month to PDF: the saved query, the layout inside the write
// transaction and the output of both copies ("P/ VKR" and "P/ Agente Retención"), as the
// printer button does with the printer redirected to a folder.
// Usage: detalle_retenciones [retentions, default 10000] [folder to keep the PDFs in]
// Prints the time (wall and CPU) of the whole print and the peak resident memory of the
// process; run it once per row count (the peak of a process only grows).

#include "agent/Detalle.h"
#include "store/core/Archivos.h"
#include "store/db/Aplicacion.h"
#include "store/db/Configuracion.h"
#include "store/print/Informe.h"
#include "store/values/Redondeo.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

double cpuSegundos() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long picoKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    const QString salida = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath("pdf");
    qputenv(store::kVariableImpresoraPdf, QFile::encodeName(salida));

    auto& a = store::app();
    a.RutaAplicacion = store::ConSeparador(dir.path());
    a.Redondeo = std::make_shared<store::clsRound>(1);
    const QString base = dir.filePath(store::kArchivoBase);
    QFile::copy(VKR_PROGRAM_DIR "/VKR-Provi.mdb", base);
    QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner);
    QFile::copy(VKR_PROGRAM_DIR "/crppSI2612.rpt", dir.filePath("crppSI2612.rpt"));
    a.BaseDatos = store::Database::open(base, store::ClaveBase());
    auto& db = store::BaseDatos();
    const double cuit = 20123456786.0;
    {
        store::Transaction t(db);
        db.exec("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, CNomCalle, "
                "nNroDom, nCodLoc) VALUES (?, 0, 'D', 'YERBATERA OBERÁ S.A.', 'AV. MITRE', 1234, "
                "101)",
                {cuit});
        db.exec("INSERT INTO \"4613ParAgen\" (nCuit, nCodDpcia, nCodEstR, nPeriRet) VALUES "
                "(?, 0, 1, 32004)",
                {cuit});
        store::Statement ins = db.prepare(
            "INSERT INTO \"4613Reten\" (nCuit, nCodDpcia, nRet, FecRet, nCuit3, cRazSoc, "
            "cDomicilio, nCodConcepto, nValor, nCantUnit, nCodProd, nImpuesto, nAdicional, "
            "nRecargo, cCodComp, nOrdenPago) VALUES (?, 0, ?, ?, 30500010912, ?, "
            "'SAN MARTÍN 100', ?, ?, ?, ?, ?, ?, 0, ?, 'OP00012')");
        for (int i = 1; i <= n; ++i) {
            const bool pp = i % 7 == 0;
            const QString estado = i % 50 == 0 ? "A" : i % 3 == 0 ? "B" : "C";
            ins.reset();
            ins.bindValues(cuit, i, QDate(2004, 3, 1 + i % 31).toString(Qt::ISODate),
                           QStringLiteral("PROVEEDOR %1 S.R.L.").arg(i), pp ? 22 : 11,
                           pp ? 12.5 : 1000.0 + i, pp ? 4.0 : 3.0, pp ? 2 : 0,
                           pp ? 50.0 : 30.0 + i * 0.03, pp ? 5.0 : 3.0 + i * 0.003, estado);
            ins.run();
        }
        t.commit();
    }
    const long antes = picoKb();

    agent::DatosDetalle d;
    d.cuit = cuit;
    d.ano = 2004;
    d.mes = 3;
    d.razonSocial = QStringLiteral("YERBATERA OBERÁ S.A.");
    d.vencimiento = QDate(2004, 4, 20);
    // Every page: an empty "Hasta:" would stop at page 999.
    d.paginaFinal = 1000000;
    QElapsedTimer reloj;
    reloj.start();
    const double cpu = cpuSegundos();
    const agent::ResultadoDetalle r =
        agent::ImprimirDetalle(db, d, store::Impresora, QStringLiteral("Detalle de Retenciones"));
    const qint64 ms = reloj.elapsed();
    const double cpuMs = (cpuSegundos() - cpu) * 1000;
    if (r.estado != agent::ResultadoDetalle::Impreso) {
        std::fprintf(stderr, "error %d: %s\n", r.informe.numero, qPrintable(r.informe.texto));
        return 1;
    }
    qint64 bytes = 0;
    for (const QString& f : r.archivos)
        bytes += QFileInfo(f).size();
    std::printf("%d retenciones, %d páginas x 2 ejemplares: %lld ms (%.0f ms de CPU), %lld KB de "
                "PDF; memoria máxima %ld KB (antes de imprimir %ld KB)\n",
                n, r.paginas, ms, cpuMs, bytes / 1024, picoKb(), antes);
    return 0;
}
