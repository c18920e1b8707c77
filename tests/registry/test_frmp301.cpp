// The clients and suppliers window driven by its controls: the "23" CUIT, a street without
// code, the grid, the supplier picker fed from it, and two processes editing one client.

#include "registry/ui/frmp301.h"

#include "store/db/Aplicacion.h"
#include "store/db/Configuracion.h"
#include "store/pickers/Selectores.h"
#include "store/ui/Campos.h"
#include "support/Entorno.h"
#include "support/Guion.h"
#include "support/Par.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace store;
using registry::frmp301;

namespace {

// Each test gets a fresh fixture, so it has its own environment, database and scripted message
// boxes. The window is built only when a test calls Abrir, so any rows inserted before that call
// are what the grid loads.
class Frmp301 : public ::testing::Test {
protected:
    vkrtest::Entorno entorno;
    vkrtest::Guion guion;
    // db is a reference taken from entorno. It relies on entorno being declared above it, because
    // members are initialised in declaration order.
    Database& db = entorno.db();
    // Declared last, so the window is destroyed first at the end of each test, while guion and
    // entorno still exist.
    std::unique_ptr<frmp301> w;

    // Focus checks and key clicks below go to the focused widget, so the window must really be
    // active first. ASSERT_TRUE inside this void helper returns only from the helper, not from the
    // test.
    void Abrir() {
        w = std::make_unique<frmp301>();
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }
    // Finds a child by objectName. A missing name records a non-fatal failure that carries the
    // name, and the caller receives nullptr.
    template <class T = QLineEdit> T* C(const char* n) const {
        T* c = w->findChild<T*>(QLatin1String(n));
        EXPECT_NE(c, nullptr) << n;
        return c;
    }
    // Tab goes to whichever widget has focus after typing, not necessarily the field. Leaving the
    // field this way is what runs its exit checks: a rejected CUIT keeps focus on MECuit.
    void EscribirYSalir(QLineEdit* campo, const QString& texto) {
        campo->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(campo, texto);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    void Click(const char* b) { QTest::mouseClick(C<QPushButton>(b), Qt::LeftButton); }
};

TEST_F(Frmp301, AltaConCuit23YCalleSinCodigo) {
    Abrir();
    EXPECT_EQ(w->windowTitle(), "Clientes/Proveedores");
    EXPECT_FALSE(C("MECodCalle")->isEnabled());
    // A reply must be queued before the action that shows the box. Here Aceptar answers the
    // wrong-digit message raised by the first CUIT.
    guion.responder(Aceptar, QString::fromUtf8("Dígito erróneo."));
    EscribirYSalir(C("MECuit"), "20123456760");
    EXPECT_EQ(QApplication::focusWidget(), C("MECuit"));
    C("MECuit")->clear();
    EscribirYSalir(C("MECuit"), "20123456769"); // check 10, accepted with the prefix "23"
    EXPECT_TRUE(C<QPushButton>("CmdAgregar")->isEnabled());
    // Only after a CUIT is accepted do adding and the street code open up.
    EXPECT_TRUE(C("MECodCalle")->isEnabled());
    C("TxtRazon")->setText("PROVEEDOR SRL");
    // Leaving the street code empty turns it into 0. The street name is then typed freely into
    // lblCalle and saved as it is.
    EscribirYSalir(C("MECodCalle"), "");
    EXPECT_EQ(TextoLimpio(C("MECodCalle")), "0");
    C("lblCalle")->setText(QString::fromUtf8("Pasaje sin código"));
    // Locality 101 is looked up and its name is shown in LblLoca.
    EscribirYSalir(C("MELoca"), "101");
    EXPECT_EQ(C<QLabel>("LblLoca")->text(), "Posadas");
    guion.responder(Aceptar, "Alta Realizada");
    Click("CmdAgregar");
    // Reads back what CmdAgregar wrote. cTipoCont comes out as "I" although this test set no
    // control for it.
    Statement st = db.query("SELECT nCodCalle, CNomCalle, nCodLoc, cTipoCont FROM \"4613Con\" "
                            "WHERE nCuit = 20123456769");
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.toInt(0), 0);
    EXPECT_EQ(st.toText(1), QString::fromUtf8("Pasaje sin código"));
    EXPECT_EQ(st.toInt(2), 101);
    EXPECT_EQ(st.toText(3), "I");
    EXPECT_EQ(C<QTableWidget>("DBGrid1")->rowCount(), 1);
    EXPECT_EQ(QApplication::focusWidget(), C<QPushButton>("CmdSalir"));
    // The supplier picker lists it.
    const Selector s = Selector::Proveedores(db);
    // The supplier picker reads the same table, so the new record appears under the name typed in
    // TxtRazon.
    ASSERT_EQ(s.filas(), 1);
    EXPECT_EQ(s.nombre(0), "PROVEEDOR SRL");
}

// Another workstation changes the client shown: "changed by another user", Retry writes ours.
TEST_F(Frmp301, DosProcesosEditanElMismoCliente) {
    // The row is seeded before Abrir so that the grid loads it.
    db.exec("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, nCodCalle, CNomCalle, "
            "nCodLoc) VALUES (20123456786, 0, 'I', 'ORIGINAL', 10, 'Av. Mitre', 101)");
    Abrir();
    auto* grilla = C<QTableWidget>("DBGrid1");
    ASSERT_EQ(grilla->rowCount(), 1);
    // ElegirDeGrilla loads the selected row into the fields, as choosing from the grid does.
    grilla->setCurrentCell(0, 1);
    w->ElegirDeGrilla();
    EXPECT_EQ(C("TxtRazon")->text(), "ORIGINAL");
    QTest::keyClick(C("MECuit"), Qt::Key_Tab); // on to the name: the record is read again
    EXPECT_EQ(QApplication::focusWidget(), C("TxtRazon"));
    EXPECT_TRUE(C<QPushButton>("CmdModificar")->isEnabled());

    // otro opens the same database file and key from a second process. It answers each command
    // with a text line.
    vkrtest::Par otro(entorno.archivoBase(), ClaveBase());
    ASSERT_EQ(otro.apertura(), "ready");
    ASSERT_EQ(otro.enviar("exec UPDATE \"4613Con\" SET cRazSoc = 'DEL OTRO' WHERE cTipoCont = 'I'"),
              "ok 1");
    C("TxtRazon")->setText("NUESTRO");
    // The replies are used in order: Reintentar for the changed-by-another-user warning, then
    // Aceptar for the success box.
    guion.responder(Reintentar,
                    QString::fromUtf8("La información ha sido cambiada por otro usuario."));
    guion.responder(Aceptar, QString::fromUtf8("Modificación Realizada"));
    Click("CmdModificar");
    EXPECT_EQ(guion.mostrados().at(0).mensaje.titulo, QString::fromUtf8("Atención"));
    EXPECT_EQ(db.scalar("SELECT cRazSoc FROM \"4613Con\"").toString(), "NUESTRO");

    // A lock held by the other: "Imposible grabar en este momento.", Cancel leaves theirs.
    ASSERT_EQ(otro.enviar("begin"), "ok");
    // The other side stays inside an open transaction holding its update. Our save therefore
    // cannot write, and Cancelar gives up.
    ASSERT_EQ(otro.enviar("exec UPDATE \"4613Con\" SET cRazSoc = 'OTRA VEZ'"), "ok 1");
    C("TxtRazon")->setText("DE NUEVO");
    guion.responder(Cancelar, "Imposible grabar en este momento.");
    Click("CmdModificar");
    // Once it commits, its value is the stored one and ours was never written.
    EXPECT_EQ(otro.enviar("commit"), "ok");
    EXPECT_EQ(db.scalar("SELECT cRazSoc FROM \"4613Con\"").toString(), "OTRA VEZ");

    // Deleting it asks first, as the taxpayer window does; then the grid is empty.
    const QString pregunta = QString::fromUtf8("El contribuyente (DE NUEVO) será eliminado.\n\n"
                                               "¿Está seguro que desea eliminarlo?");
    // The question quotes the name in TxtRazon ("DE NUEVO"), not the stored "OTRA VEZ". Answering
    // No leaves the row in the grid.
    guion.responder(No, pregunta);
    Click("CmdEliminar");
    EXPECT_EQ(guion.ultimo().titulo, QString::fromUtf8("Confirmación"));
    EXPECT_EQ(guion.ultimo().icono, Icono::Pregunta);
    EXPECT_EQ(grilla->rowCount(), 1);
    guion.responder(Si, pregunta);
    Click("CmdEliminar");
    EXPECT_EQ(grilla->rowCount(), 0);
    // Choosing from an empty grid shows "No Existen Contribuyentes", answered here with Aceptar.
    guion.responder(Aceptar, "No Existen Contribuyentes");
    w->ElegirDeGrilla();
}

// Leaving the CUIT for Salir, Ayuda or the grid checks nothing; Escape asks before throwing
// away what was typed.
TEST_F(Frmp301, SalirAyudaYGrillaNoVerificanLaCuit) {
    db.exec("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, nCodCalle, CNomCalle, "
            "nCodLoc) VALUES (20123456786, 0, 'I', 'ORIGINAL', 10, 'Av. Mitre', 101)");
    Abrir();
    auto* grilla = C<QTableWidget>("DBGrid1");
    C("MECuit")->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(C("MECuit"), "2012"); // half a CUIT: "Ingrese Nro.Correcto" on leaving
    // Clicking Ayuda with half a CUIT keeps the text and raises no message.
    QTest::mouseClick(C<QPushButton>("CmdAyuda"), Qt::LeftButton);
    EXPECT_EQ(TextoLimpio(C("MECuit")), "2012");
    C("MECuit")->setFocus(Qt::TabFocusReason);
    // Clicks the centre of row 0, column 1 inside the viewport. Focus moves to the grid without
    // the CUIT check.
    QTest::mouseClick(grilla->viewport(), Qt::LeftButton, {},
                      grilla->visualItemRect(grilla->item(0, 1)).center());
    EXPECT_EQ(QApplication::focusWidget(), grilla);
    QTest::keyClick(grilla, Qt::Key_Return);
    EXPECT_EQ(C("TxtRazon")->text(), "ORIGINAL");
    // No box at all was shown while leaving the half-typed CUIT by either route.
    EXPECT_TRUE(guion.mostrados().empty());

    C("TxtBarrio")->setText("CENTRO");
    // With a change typed, Escape asks first. No keeps the window open.
    guion.responder(No, QString::fromUtf8("¿Descarta los cambios sin grabar?"));
    QTest::keyClick(C("TxtBarrio"), Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    C("TxtBarrio")->clear();
    // With the field emptied again, Escape closes the window; no reply is queued for this step.
    QTest::keyClick(C("TxtBarrio"), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Frmp301, Captura) {
    const QString destino = qEnvironmentVariable("VKR_CAPTURAS");
    // Runs only when VKR_CAPTURAS names a folder.
    if (destino.isEmpty()) GTEST_SKIP() << "VKR_CAPTURAS=<carpeta> genera las capturas";
    db.exec("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, nCodCalle, CNomCalle, "
            "nNroDom, nCodLoc) VALUES (20123456786, 0, 'I', 'FERRETERÍA EL CLAVO SRL', 10, "
            "'Av. Mitre', 1550, 101), (30712345671, 0, 'I', 'TRANSPORTES DEL NORTE SA', 20, "
            "'Av. Corrientes', 320, 102)");
    Abrir();
    C<QTableWidget>("DBGrid1")->setCurrentCell(0, 1);
    w->ElegirDeGrilla();
    // mkpath creates the folder and its parents, and also succeeds if the folder already exists.
    QDir().mkpath(destino);
    ASSERT_TRUE(w->grab().toImage().save(QDir(destino).filePath("frmp301.png")));
}

} // namespace
