// A workstation that prints form 601 over and over, for the tests of printing isolated between
// workstations:
//   vkr_impresor <database> <program folder> <pdf folder> <cuit> <dependency> <year> <month> <n>
// (the password on the first line of stdin). It loads the saved declaration as the reprint
// window does and prints it n times to the printer, which is the pdf folder here. A print the
// other workstation holds back ("locked") is tried again, as the user's Retry would. Answers one
// line: "ok <prints> <retries>" or "err <what>".

#include "direct/Declaracion.h"
#include "direct/Formulario601.h"
#include "store/core/Archivos.h"
#include "store/db/Aplicacion.h"
#include "store/db/Servidor.h"
#include "store/print/Informe.h"
#include "store/values/Redondeo.h"

#include <QFile>
#include <QGuiApplication>

#include <iostream>
#include <string>

namespace {

int responder(const QString& linea, int codigo) {
    std::cout << linea.toStdString() << std::endl;
    return codigo;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication aplicacion(argc, argv); // the fonts of the PDF pages
    if (argc != 9) return responder(QStringLiteral("err argumentos"), 2);
    std::string clave;
    std::getline(std::cin, clave);
    const QStringList a = QCoreApplication::arguments();
    try {
        auto& app = store::app();
        app.RutaAplicacion = store::ConSeparador(a[2]);
        // The database of the test's settings: the file, or the test's database on the server.
        app.BaseDatos = store::AbrirBaseConfigurada(a[1], QString::fromStdString(clave));
        qputenv(store::kVariableImpresoraPdf, QFile::encodeName(a[3]));
        const direct::CargaDeclaracion carga =
            direct::CargarDeclaracion(*app.BaseDatos, a[4].toDouble(), a[5].toInt(), a[6].toInt(),
                                      a[7].toInt(), store::clsRound(1));
        if (!carga.ok()) return responder(QStringLiteral("err sin declaración"), 1);
        const int n = a[8].toInt();
        int reintentos = 0;
        for (int i = 0; i < n;) {
            const direct::Resultado601 r =
                direct::Imprimir601(carga.datos.declaracion.formulario, store::Impresora);
            if (r.ok() && r.informe.ok()) {
                ++i;
                continue;
            }
            if (r.fallo == direct::Fallo601::BaseDeDatos) {
                try {
                    std::rethrow_exception(r.error);
                } catch (const store::DbError& e) {
                    if (e.number() == store::err::RegistroBloqueado ||
                        e.number() == store::err::BloqueadoPorOtro) {
                        ++reintentos;
                        continue;
                    }
                    return responder(QStringLiteral("err %1 %2").arg(e.number()).arg(e.description()), 1);
                } catch (const std::exception& e) {
                    return responder(QStringLiteral("err %1").arg(QString::fromLocal8Bit(e.what())), 1);
                }
            }
            return responder(QStringLiteral("err fallo %1, informe %2 %3")
                                 .arg(int(r.fallo))
                                 .arg(r.informe.numero)
                                 .arg(r.informe.texto),
                             1);
        }
        return responder(QStringLiteral("ok %1 %2").arg(n).arg(reintentos), 0);
    } catch (const store::ErrorNumerado& e) {
        return responder(QStringLiteral("err %1 %2").arg(e.number()).arg(e.description()), 1);
    }
}
