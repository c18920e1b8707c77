// Test programs start a QApplication (offscreen platform, set by CTest) and a messages service
// that fails the test on any box that no test scripted.

#include "store/print/ui/ImpresionQt.h"
#include "support/Guion.h"
#include "support/Servidor.h"

#include <QApplication>

#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // --motor=servidor: the shared database of the tests lives on a throwaway database server.
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (!a.startsWith("--motor=")) continue;
        vkrtest::ElegirMotor(a.mid(8) == "servidor" || a.mid(8) == "postgresql");
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        --i;
    }
    QApplication app(argc, argv);
    // Without a server on this machine the server's run is skipped, with the reason.
    if (vkrtest::EnServidor()) {
        const QString motivo = vkrtest::ServidorNoDisponible();
        if (!motivo.isEmpty()) {
            std::fprintf(stderr, "Pruebas con servidor omitidas: %s\n", qPrintable(motivo));
            return 77;
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    vkrtest::InstalarServicioEstricto();
    store::InstalarImpresionQt();
    return RUN_ALL_TESTS();
}
