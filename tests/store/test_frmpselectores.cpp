// The four picker windows driven by their controls: search box, "&Siguiente"/"&Anterior", Enter,
// choosing and cancelling, and the callers' reading of the clipboard blocks.

#include "store/db/Aplicacion.h"
#include "store/ui/AyudaContexto.h"
#include "store/pickers/ui/LecturaBloques.h"
#include "store/pickers/ui/frmPCalles.h"
#include "store/pickers/ui/frmPContribuyentes.h"
#include "store/pickers/ui/frmPLocalidades.h"
#include "store/pickers/ui/frmPProveedores.h"
#include "support/Entorno.h"
#include "support/Guion.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace store;

namespace {

QString Portapapeles() { return QGuiApplication::clipboard()->text(); }

class Pickers : public ::testing::Test {
protected:
    vkrtest::Entorno entorno;
    vkrtest::Guion guion;
    Database& db = entorno.db();

    // Every test starts with "previo" on the clipboard, so a later check for "previo" shows that
    // no block was written.
    void SetUp() override { QGuiApplication::clipboard()->setText(QStringLiteral("previo")); }

    // The CUIT is bound as a double, which still holds an 11-digit value such as 20111111112
    // exactly because it is below 2^53. The address is the same for every row, and the provider
    // test expects it to read back as "SAN MARTIN 1234  B CENTRO".
    void Contribuyente(qint64 cuit, int dep, const char* tipo, const QString& nombre) {
        db.exec(QStringLiteral("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, "
                               "CNomCalle, nNroDom, cPisoDom, cDeptoDom, cBarrioDom) "
                               "VALUES (?, ?, ?, ?, 'SAN MARTIN', 1234, NULL, 'B', 'CENTRO')"),
                {double(cuit), dep, QString::fromLatin1(tipo), nombre});
    }
    // The names are chosen for the searches. "ana" matches ADRIANA PEREZ, ANA and MARIANA LOPEZ in
    // that order. D'ALESSANDRO SA carries an apostrophe and ZAMORA is the last row. ANA is the
    // only row with dependency 2, and the single type "I" row is the only one the provider picker
    // and type 1 list.
    void Taxpayers() {
        Contribuyente(20111111112, 0, "D", QStringLiteral("ADRIANA PEREZ"));
        Contribuyente(20222222223, 2, "D", QStringLiteral("ANA"));
        Contribuyente(20333333334, 0, "D", QStringLiteral("D'ALESSANDRO SA"));
        Contribuyente(20444444445, 0, "D", QStringLiteral("MARIANA LOPEZ"));
        Contribuyente(20555555556, 0, "D", QStringLiteral("ZAMORA"));
        Contribuyente(30999999990, 0, "I", QStringLiteral("PROVEEDOR UNO"));
    }

    // The `template` keyword is needed because W is a dependent type. The lookups go by object
    // name, so "txtBuscar", "DBGrid1" and the button names are part of what these tests pin down.
    template <class W>
    static QLineEdit* Buscar(W& w) { return w.template findChild<QLineEdit*>("txtBuscar"); }
    template <class W>
    static QTableView* Grilla(W& w) { return w.template findChild<QTableView*>("DBGrid1"); }
    template <class W>
    static QPushButton* Boton(W& w, const char* nombre) {
        return w.template findChild<QPushButton*>(QLatin1String(nombre));
    }
    // An empty string stands for "no current row", which happens when filaActual is -1 on an empty
    // table.
    template <class W>
    static QString Actual(W& w) { return w.filaActual() < 0 ? QString() : w.filas().nombre(w.filaActual()); }
};

TEST_F(Pickers, FormaDeLasVentanas) {
    Taxpayers();
    frmPContribuyentes con;
    frmPCalles calles;
    frmPLocalidades loc;
    frmPProveedores prov;
    struct Caso {
        QDialog* w;
        const char* nombre;
        const char* caption;
        int contexto;
    };
    // The same checks run on all four pickers, with SCOPED_TRACE naming the window whose check
    // fails.
    for (const Caso& c : {Caso{&con, "frmPContribuyentes", "Contribuyentes", 50},
                          Caso{&calles, "frmPCalles", "Calles", 51},
                          Caso{&loc, "frmPLocalidades", "Localidades", 52},
                          Caso{&prov, "frmPProveedores", "Proveedores", 53}}) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(c.w->objectName(), c.nombre);
        EXPECT_EQ(c.w->windowTitle(), QString::fromUtf8(c.caption));
        // 6615 × 3855 twips, fixed.
        EXPECT_EQ(c.w->size(), QSize(441, 257));
        // Equal minimum and maximum sizes keep the window from being resized. The 441 × 257 size
        // checked above is 6615/15 by 3855/15, at 15 twips per pixel.
        EXPECT_EQ(c.w->minimumSize(), c.w->maximumSize());
        EXPECT_FALSE(c.w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        // Each picker carries its own help context, from 50 to 53 in the order of the cases.
        EXPECT_EQ(ContextoAyuda(c.w), c.contexto);
        EXPECT_EQ(Boton(*c.w, "cmdAnterior")->text(), "&Anterior");
        EXPECT_EQ(Boton(*c.w, "cmdSiguiente")->text(), "&Siguiente");
        EXPECT_EQ(Boton(*c.w, "cmdAceptar")->text(), "A&ceptar");
        // Aceptar is the default button, yet the next test shows that Enter in the search box does
        // not choose.
        EXPECT_TRUE(Boton(*c.w, "cmdAceptar")->isDefault());
        EXPECT_EQ(Boton(*c.w, "cmdCancelar")->text(), "Ca&ncelar");
        EXPECT_TRUE(Buscar(*c.w)->isEnabled());
    }
    EXPECT_EQ(con.modelo()->headerData(0, Qt::Horizontal).toString(), "C.U.I.T.");
    EXPECT_EQ(loc.modelo()->headerData(0, Qt::Horizontal).toString(), "Codigo");
    // The first row is current on opening.
    EXPECT_EQ(Actual(con), "ADRIANA PEREZ");
}

TEST_F(Pickers, TecleoSiguienteAnteriorYEnter) {
    Taxpayers();
    frmPContribuyentes w;
    w.show();
    QLineEdit* buscar = Buscar(w);
    buscar->setFocus();
    // The search ignores case and, starting from the top, stops on the first row containing the
    // text: "ADRIANA" contains "ANA".
    QTest::keyClicks(buscar, QStringLiteral("ana"));
    EXPECT_EQ(Actual(w), "ADRIANA PEREZ");
    // Siguiente looks only at the rows after the current one, so it visits ANA and then MARIANA
    // LOPEZ.
    QTest::mouseClick(Boton(w, "cmdSiguiente"), Qt::LeftButton);
    EXPECT_EQ(Actual(w), "ANA");
    QTest::mouseClick(Boton(w, "cmdSiguiente"), Qt::LeftButton);
    EXPECT_EQ(Actual(w), "MARIANA LOPEZ");
    // With no later match the current row does not wrap around to the top.
    QTest::mouseClick(Boton(w, "cmdSiguiente"), Qt::LeftButton);  // nothing after: stays
    EXPECT_EQ(Actual(w), "MARIANA LOPEZ");
    QTest::mouseClick(Boton(w, "cmdAnterior"), Qt::LeftButton);
    EXPECT_EQ(Actual(w), "ANA");

    // Enter takes the current row's name and moves on; the row stays although "ADRIANA PEREZ",
    // earlier in the list, also contains "ANA".
    buscar->setFocus();
    // Enter copies the current row's name into the box and moves focus to the grid.
    QTest::keyClick(buscar, Qt::Key_Return);
    EXPECT_EQ(buscar->text(), "ANA");
    EXPECT_EQ(Actual(w), "ANA");
    EXPECT_EQ(w.focusWidget(), Grilla(w));
    EXPECT_TRUE(w.isVisible()) << "Enter in the search box does not choose";
    // Enter in the box chose nothing, so the clipboard still holds what SetUp put there.
    EXPECT_EQ(Portapapeles(), "previo");

    // An apostrophe is an ordinary character; nothing found leaves the last row.
    buscar->clear();
    QTest::keyClicks(buscar, QStringLiteral("d'a"));
    EXPECT_EQ(Actual(w), "D'ALESSANDRO SA");
    // "d'ax" matches nothing, and ZAMORA, the last row, becomes current.
    QTest::keyClicks(buscar, QStringLiteral("x"));
    EXPECT_EQ(Actual(w), "ZAMORA");
    // An empty box puts the current row back on the first row.
    buscar->clear();
    EXPECT_EQ(Actual(w), "ADRIANA PEREZ");
}

TEST_F(Pickers, ElegirPoneElBloqueYElContribuyenteActual) {
    Taxpayers();
    enum class Forma { EnterEnGrilla, DobleClic, Aceptar };
    for (Forma forma : {Forma::EnterEnGrilla, Forma::DobleClic, Forma::Aceptar}) {
        SCOPED_TRACE(int(forma));
        // ContribuyenteActual is cleared on every pass so each way of choosing has to set it by
        // itself.
        app().ContribuyenteActual.reset();
        frmPContribuyentes w;
        w.show();
        QTest::keyClicks(Buscar(w), QStringLiteral("ana"));
        // Siguiente moves to ANA, whose dependency 2 tells it apart from the first row.
        QTest::mouseClick(Boton(w, "cmdSiguiente"), Qt::LeftButton);
        QTableView* grilla = Grilla(w);
        switch (forma) {
        case Forma::EnterEnGrilla:
            grilla->setFocus();
            QTest::keyClick(grilla, Qt::Key_Return);
            break;
        case Forma::DobleClic: {
            const QRect r = grilla->visualRect(grilla->currentIndex());
            // A single click at the cell centre comes before the double-click, as it would from a
            // user.
            QTest::mouseClick(grilla->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(grilla->viewport(), Qt::LeftButton, {}, r.center());
            break;
        }
        case Forma::Aceptar: QTest::mouseClick(Boton(w, "cmdAceptar"), Qt::LeftButton); break;
        }
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_FALSE(w.isVisible());
        // The block is the table tag followed by the CUIT and the name, separated by carriage
        // returns.
        EXPECT_EQ(Portapapeles(), QStringLiteral("[4613Con]\r20222222223\rANA"));
        // ASSERT rather than EXPECT, because the lines after it dereference the optional.
        ASSERT_TRUE(app().ContribuyenteActual.has_value());
        EXPECT_EQ(app().ContribuyenteActual->Cuit, 20222222223.0);
        EXPECT_EQ(app().ContribuyenteActual->Dependencia, 2);
        EXPECT_EQ(app().ContribuyenteActual->RazonSocial, "ANA");
    }
}

// A caller as the task windows are written: clear the fields, show the picker, read the choice.
struct Llamador {
    QLineEdit cuit;
    QLabel razon;
    // The fields are cleared first, so a cancelled picker leaves them empty. guion.ventana
    // installs a handler for the modal run: it shows the picker, plays the user's action and
    // returns the dialog's result. Only a set ContribuyenteActual fills the fields, and it is
    // reset afterwards so that the next call starts with nothing chosen.
    void BuscarContribuyente(int tipo, std::function<void(frmPContribuyentes&)> usuario,
                             vkrtest::Guion& guion) {
        cuit.clear();
        razon.clear();
        frmPContribuyentes picker(tipo);
        guion.ventana([&](QObject* d) {
            auto* p = qobject_cast<frmPContribuyentes*>(d);
            // EXPECT rather than ASSERT, because an ASSERT macro only compiles in a function
            // returning void and this lambda returns the result code.
            EXPECT_NE(p, nullptr);
            p->show();
            usuario(*p);
            return p->result();
        });
        mensajes().ejecutar(&picker);
        if (app().ContribuyenteActual) {
            cuit.setText(QString::number(qint64(app().ContribuyenteActual->Cuit)));
            razon.setText(app().ContribuyenteActual->RazonSocial);
            app().ContribuyenteActual.reset();
        }
    }
};

TEST_F(Pickers, CancelarDespuesDeUnaEleccionDejaVaciosLosCamposDelLlamador) {
    Taxpayers();
    Llamador llamador;
    llamador.BuscarContribuyente(
        0, [](frmPContribuyentes& p) { QTest::mouseClick(p.findChild<QPushButton*>("cmdAceptar"), Qt::LeftButton); },
        guion);
    // Accepting without a search takes the first row, ADRIANA PEREZ.
    EXPECT_EQ(llamador.cuit.text(), "20111111112");
    EXPECT_EQ(llamador.razon.text(), "ADRIANA PEREZ");

    QGuiApplication::clipboard()->setText(QStringLiteral("otra cosa"));
    llamador.BuscarContribuyente(
        0, [](frmPContribuyentes& p) { QTest::mouseClick(p.findChild<QPushButton*>("cmdCancelar"), Qt::LeftButton); },
        guion);
    EXPECT_EQ(llamador.cuit.text(), "");
    EXPECT_EQ(llamador.razon.text(), "");
    // A cancelled picker does not touch the clipboard, and its text stays as the test set it.
    EXPECT_EQ(Portapapeles(), "otra cosa");

    // Escape cancels too.
    llamador.BuscarContribuyente(
        0, [](frmPContribuyentes& p) { QTest::keyClick(&p, Qt::Key_Escape); }, guion);
    EXPECT_EQ(llamador.cuit.text(), "");
    EXPECT_FALSE(app().ContribuyenteActual.has_value());
}

TEST_F(Pickers, TipoContribuyente) {
    Taxpayers();
    // With type 1 only the single type "I" row is listed.
    frmPContribuyentes w(1);
    EXPECT_EQ(w.TipoContribuyente(), 1);
    EXPECT_EQ(w.filas().filas(), 1);
    EXPECT_EQ(Actual(w), "PROVEEDOR UNO");
    // Out-of-range values and 0 all fall back to type 0, which lists the five type "D" rows.
    for (int valor : {7, -1, 0}) {
        w.setTipoContribuyente(valor);
        EXPECT_EQ(w.TipoContribuyente(), 0) << valor;
        EXPECT_EQ(w.filas().filas(), 5) << valor;
    }
    frmPContribuyentes otro(3);
    EXPECT_EQ(otro.TipoContribuyente(), 0);
    EXPECT_EQ(otro.filas().filas(), 5);
}

TEST_F(Pickers, TablaVaciaAvisaYDeshabilitaLaBusqueda) {
    // The notice is shown while the picker is being constructed, so its answer has to be queued
    // before that. With no Taxpayers() call, both taxpayers and providers are empty.
    guion.responder(Aceptar, QStringLiteral("No hay contribuyentes cargados."));
    frmPContribuyentes con;
    guion.responder(Aceptar, QStringLiteral("No hay Proveedores cargados."));
    frmPProveedores prov;
    ASSERT_EQ(guion.mostrados().size(), 2u);
    for (const auto& m : guion.mostrados()) {
        EXPECT_EQ(m.mensaje.icono, Icono::Informacion);
        EXPECT_EQ(m.mensaje.titulo, "Atención");
    }
    EXPECT_FALSE(Buscar(con)->isEnabled());
    EXPECT_FALSE(Buscar(prov)->isEnabled());
    // With no rows, filaActual is -1.
    EXPECT_EQ(con.filaActual(), -1);
    // "Aceptar" with nothing to choose closes without a choice.
    con.show();
    QTest::mouseClick(Boton(con, "cmdAceptar"), Qt::LeftButton);
    EXPECT_EQ(con.result(), QDialog::Rejected);
    EXPECT_FALSE(app().ContribuyenteActual.has_value());
    EXPECT_EQ(Portapapeles(), "previo");

    // Streets and localities have no such message.
    db.exec(QStringLiteral("DELETE FROM \"4613Call\""));
    frmPCalles calles;
    EXPECT_TRUE(Buscar(calles)->isEnabled());
}

TEST_F(Pickers, LocalidadesPrimeraFilaSinCoincidenciaYBloqueLeidoPorElLlamador) {
    // Rows are inserted in code order. The search tests below show the grid lists them by name:
    // APÓSTOLES, OBERÁ, POSADAS.
    db.exec(QStringLiteral("DELETE FROM \"4613Loca\""));
    db.exec(QStringLiteral("INSERT INTO \"4613Loca\" VALUES (12, 'POSADAS', 3300, 'MISIONES'), "
                           "(40, 'OBERÁ', 3360, 'MISIONES'), (55, 'APÓSTOLES', 3350, 'MISIONES')"));
    frmPLocalidades w;
    w.show();
    QTest::keyClicks(Buscar(w), QStringLiteral("obe"));
    EXPECT_EQ(Actual(w), "OBERÁ");
    QTest::keyClicks(Buscar(w), QStringLiteral("zz"));
    // When nothing is found, the localities picker goes back to the first row, while the taxpayer
    // and street pickers stay on the last.
    EXPECT_EQ(Actual(w), "APÓSTOLES");  // none found: the first row
    // setText starts the search just as typing does.
    Buscar(w)->setText(QStringLiteral("pos"));
    EXPECT_EQ(Actual(w), "POSADAS");  // "APÓSTOLES" does not contain "pos": Ó is not O
    // APÓSTOLES and OBERÁ, the rows before POSADAS, do not contain "pos", so Anterior stays where
    // it is.
    QTest::mouseClick(Boton(w, "cmdAnterior"), Qt::LeftButton);
    EXPECT_EQ(Actual(w), "POSADAS");
    QTest::mouseClick(Boton(w, "cmdAceptar"), Qt::LeftButton);
    // The localities block carries five fields: tag, code, name, postal code and province.
    EXPECT_EQ(Portapapeles(), QStringLiteral("[4613Localidades]\r12\rPOSADAS\r3300\rMISIONES"));

    QLineEdit codigo;
    // With the "99999" mask, text() returns "12" without padding.
    codigo.setInputMask(QStringLiteral("99999"));
    QLabel nombre, postal, provincia;
    EXPECT_TRUE(LeeLocalidad(&codigo, &nombre, &postal, &provincia));
    EXPECT_EQ(codigo.text(), "12");
    EXPECT_EQ(nombre.text(), "POSADAS");
    EXPECT_EQ(postal.text(), "3300");
    EXPECT_EQ(provincia.text(), "MISIONES");
    EXPECT_EQ(Portapapeles(), "") << "the block is consumed";
    // The first read emptied the clipboard, so a second read finds no block and fails.
    EXPECT_FALSE(LeeLocalidad(&codigo, &nombre, &postal, &provincia));
}

TEST_F(Pickers, CallesYLeeCalle) {
    db.exec(QStringLiteral("DELETE FROM \"4613Call\""));
    db.exec(QStringLiteral("INSERT INTO \"4613Call\" VALUES (7, 'AV. URUGUAY'), (3, 'COLÓN')"));
    QLineEdit codigo, nombre;
    codigo.setInputMask(QStringLiteral("99999"));
    {
        frmPCalles w;
        w.show();
        // "nada" matches no street, and the current row becomes the last one by name, COLÓN.
        QTest::keyClicks(Buscar(w), QStringLiteral("nada"));
        EXPECT_EQ(Actual(w), "COLÓN");  // none found: the last row
        // Enter in the grid chooses, and the block outlives the picker, which is destroyed when
        // its scope ends.
        QTest::keyClick(Grilla(w), Qt::Key_Return);
        EXPECT_EQ(Portapapeles(), QStringLiteral("[4613Calles]\r3\rCOLÓN"));
    }
    EXPECT_TRUE(LeeCalle(&codigo, &nombre));
    EXPECT_EQ(codigo.text(), "3");
    EXPECT_EQ(nombre.text(), "COLÓN");

    // After an earlier choice, a cancelled picker gives the caller nothing to read.
    codigo.clear();
    nombre.clear();
    {
        frmPCalles w;
        w.show();
        QTest::mouseClick(Boton(w, "cmdCancelar"), Qt::LeftButton);
    }
    // The earlier block was consumed by the first LeeCalle, and cancelling writes none.
    EXPECT_FALSE(LeeCalle(&codigo, &nombre));
    EXPECT_EQ(codigo.text(), "");
    EXPECT_EQ(nombre.text(), "");

    // Someone else's clipboard text is left alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("[4613Localidades]\r1\rX\r1\rY"));
    // LeeCalle checks the tag, so a localities block is neither read nor removed.
    EXPECT_FALSE(LeeCalle(&codigo, &nombre));
    EXPECT_EQ(Portapapeles(), QStringLiteral("[4613Localidades]\r1\rX\r1\rY"));
}

TEST_F(Pickers, ProveedoresYLeeProveedorEnCampoConMascara) {
    Taxpayers();
    frmPProveedores w;
    w.show();
    // The provider list has one row, so Aceptar takes it. Its block adds the address as a fourth
    // field.
    QTest::mouseClick(Boton(w, "cmdAceptar"), Qt::LeftButton);
    EXPECT_EQ(Portapapeles(),
              QStringLiteral("[4613Proveedor]\r30999999990\rPROVEEDOR UNO\rSAN MARTIN 1234  B CENTRO"));
    // Choosing a provider does not set ContribuyenteActual.
    EXPECT_FALSE(app().ContribuyenteActual.has_value());

    QLineEdit cuit, nombre, domicilio;
    cuit.setInputMask(QStringLiteral("99-99999999-9"));
    EXPECT_TRUE(LeeProveedor(&cuit, &nombre, &domicilio));
    // The mask inserts its dashes around the 11 digits read from the block.
    EXPECT_EQ(cuit.text(), "30-99999999-0");
    EXPECT_EQ(nombre.text(), "PROVEEDOR UNO");
    EXPECT_EQ(domicilio.text(), "SAN MARTIN 1234  B CENTRO");
}

TEST_F(Pickers, SeCentraSobreLaVentanaQueLoAbre) {
    Taxpayers();
    QWidget tarea;
    tarea.setGeometry(100, 120, 800, 600);
    tarea.show();
    frmPCalles w(&tarea);
    w.show();
    // Worked through: x = 100 + 359/2 = 279 and y = 120 + 343/2 = 291, with integer division.
    EXPECT_EQ(w.pos(), QPoint(100 + (800 - 441) / 2, 120 + (600 - 257) / 2));
}

}  // namespace
