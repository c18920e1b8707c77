// Test programs start a QApplication (offscreen platform, set by CTest) and a messages service
// that fails the test on any box that no test scripted.

#include "store/print/ui/ImpresionQt.h"
#include "support/Guion.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    vkrtest::InstalarServicioEstricto();
    store::InstalarImpresionQt();
    return RUN_ALL_TESTS();
}
