// The one hourglass of the program: nested, back to the ordinary pointer however the work ends,
// and lifted while a box or a window waits for the user.

#include "store/core/Mensajes.h"
#include "store/core/RelojDeArena.h"
#include "support/Guion.h"

#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace store;

// Checks the wait pointer kept by RelojDeArena objects: each one puts up Qt's override cursor as
// the wait cursor, a nested one leaves it up when it goes out of scope, and unwinding from a
// thrown exception takes it down, so no override is left afterwards. A second test scripts answers
// for a message box and a window through Guion, queues a box with MsgBox, runs the queue through
// mensajes().ejecutar, and records whether any override cursor was present while the user was
// being asked.
TEST(RelojDeArena, AnidadoYSeguroAnteExcepciones) {
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    try {
        RelojDeArena fuera;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            RelojDeArena dentro;
            EXPECT_TRUE(RelojDeArenaPuesto());
        }
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
        // The throw leaves the try block while fuera is still alive, so only its destructor can
        // clear the cursor that is checked after the catch.
        throw std::runtime_error("corte");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(RelojDeArenaPuesto());
}

TEST(RelojDeArena, LasPreguntasLoLevantan) {
    vkrtest::Guion g;
    // Starting at true makes the test fail if the box handler never runs; the window handler only
    // ORs into it, so a cursor seen in either handler keeps it true.
    bool durante = true;
    g.responder([&](const CajaMensaje&) {
        durante = QGuiApplication::overrideCursor() != nullptr;
        return int(Aceptar);
    });
    g.ventana([&](QObject*) {
        durante = durante || QGuiApplication::overrideCursor() != nullptr;
        return 0;
    });
    RelojDeArena reloj;
    MsgBox(QStringLiteral("¿Seguro?"));
    mensajes().ejecutar(nullptr);
    EXPECT_FALSE(durante) << "the user is asked with the ordinary pointer";
    // reloj is still in scope here, so the override cursor must have been put back once ejecutar
    // returned.
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr) << "and the hourglass comes back";
}
