// A workstation of the agent's contention tests: adds retentions, or prints payment forms, as
// fast as it can on a shared database file, answering every message as a clerk in a hurry would
// (Retry while locked, OK otherwise) and reporting each on stdout.
//
//   vkr_trabajador_retenciones <program folder> <database> agregar <cuit> <dep> <branch> <n> [ms]
//   vkr_trabajador_retenciones <program folder> <database> imprimir <cuit> <dep> <nRet> <n>
//
// [ms]: the clerk takes up to that many milliseconds between the proposal of the number and the
// save, as a clerk typing the voucher does. The password comes on the first line of stdin. Output lines:
//   alta <nRet>                         a retention saved with that number
//   impreso <nRet> <copies>             a form printed (to the PDF folder of VKR_IMPRESORA_PDF)
//   msg <title>|<text>                  a message box, line breaks as "\n"
//   fin <done> <refused> <seconds>

#include "agent/ImpresionRetenciones.h"
#include "agent/Retenciones.h"
#include "store/core/Mensajes.h"
#include "store/db/Aplicacion.h"
#include "store/db/Servidor.h"
#include "store/db/Reintentos.h"
#include "store/values/Redondeo.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <QGuiApplication>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void linea(const QString& s) {
    std::fputs((s + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

class Apurado : public store::ServicioMensajes {
public:
    int mostrar(const store::CajaMensaje& m) override {
        QString texto = m.texto;
        texto.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        linea(QStringLiteral("msg %1|%2").arg(m.titulo, texto));
        return m.botones == store::Botones::ReintentarCancelar ? store::Reintentar : store::Aceptar;
    }
    QStringList pedirArchivos(const store::PedidoArchivos&) override { return {}; }
    QString pedirCarpeta(const QString&, const QString&) override { return {}; }
    int ejecutar(QObject*) override { return 0; }
};

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication programa(argc, argv);
    if (argc != 8 && argc != 9) return 2;
    std::string clave;
    std::getline(std::cin, clave);
    Apurado servicio;
    store::instalarMensajes(&servicio);

    auto& a = store::app();
    a.RutaAplicacion = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    a.ArchivoBase = QString::fromLocal8Bit(argv[2]);
    // Opening waits on a busy file like any write; the clerk retries as the program's start does.
    store::ConReintentos({QStringLiteral("Retenciones"), QStringLiteral("Abrir")}, [&] {
        a.BaseDatos = store::AbrirBaseConfigurada(a.ArchivoBase, QString::fromStdString(clave));
    });
    if (!a.BaseDatos) return 3;
    a.Redondeo = std::make_shared<store::clsRound>(1);
    store::Database& db = *a.BaseDatos;

    const QString modo = QString::fromLatin1(argv[3]);
    const double cuit = QString::fromLatin1(argv[4]).toDouble();
    const int dependencia = QString::fromLatin1(argv[5]).toInt();
    const qint64 clave2 = QString::fromLatin1(argv[6]).toLongLong();
    const int n = QString::fromLatin1(argv[7]).toInt();
    const int pausa = argc == 9 ? QString::fromLatin1(argv[8]).toInt() : 0;
    const QString caption = QStringLiteral("Retenciones");

    int hechos = 0, rechazos = 0;
    QElapsedTimer reloj;
    reloj.start();
    if (modo == QLatin1String("agregar")) {
        const int sucursal = int(clave2);
        agent::Retencion r;
        r.cuit = cuit;
        r.dependencia = dependencia;
        r.cuit3 = 30700000008.0;
        r.razonSocial = QStringLiteral("PROVEEDOR DE PRUEBA");
        r.domicilio = QStringLiteral("RIVADAVIA 455");
        r.fecha = QDate(2004, 3, 15);
        r.concepto = 11;
        r.valor = 1000;
        r.cantUnit = 3.5;
        r.impuesto = 35;
        r.adicional = 3.5;
        r.numeroOrden = QStringLiteral("00000");
        while (hechos < n) {
            // The window proposes the next number when the branch is left...
            int correlativo = 0;
            store::ConReintentos({caption, QStringLiteral("ProximoCorrelativo")}, [&] {
                correlativo = agent::ProximoCorrelativo(db, cuit, dependencia, sucursal);
            });
            // ...and the clerk saves it.
            if (pausa > 0) QThread::usleep(QRandomGenerator::global()->bounded(pausa * 1000));
            const agent::Alta alta = agent::Agregar(db, r, sucursal, correlativo, caption);
            if (alta.hecho) {
                ++hechos;
                linea(QStringLiteral("alta %1").arg(alta.nRet));
            } else {
                ++rechazos;
            }
        }
    } else if (modo == QLatin1String("imprimir")) {
        for (int i = 0; i < n; ++i) {
            const agent::ResultadoComprobante res = store::ConReintentosResultado([&] {
                return agent::ImpresionComprobante(
                    db, {cuit, dependencia, clave2, store::Impresora, caption}, *a.Redondeo);
            });
            for (const store::CajaMensaje& aviso : res.avisos) store::Mostrar(aviso);
            if (res.impreso) {
                ++hechos;
                linea(QStringLiteral("impreso %1 %2").arg(clave2).arg(res.copias));
            } else {
                ++rechazos;
            }
        }
    } else {
        return 2;
    }
    linea(QStringLiteral("fin %1 %2 %3").arg(hechos).arg(rechazos).arg(reloj.elapsed() / 1000.0));
    a.BaseDatos.reset();
    return 0;
}
