// The taxpayer window driven by its controls: lookup, address, activity rows and tree, the
// checks before saving, Agregar / Modificar / Eliminar with the database they leave, and another
// process deleting or changing the taxpayer while it is on the screen.

#include "registry/Contribuyentes.h"
#include "registry/ui/frmp110.h"

#include "app/ui/MDIfrmPpal.h"
#include "app/ui/Ventanas.h"
#include "store/db/Aplicacion.h"
#include "store/db/Configuracion.h"
#include "store/core/Mensajes.h"
#include "store/core/Servicios.h"
#include "store/ui/AyudaContexto.h"
#include "store/ui/Campos.h"
#include "store/pickers/ui/frmPSelector.h"
#include "support/Entorno.h"
#include "support/Guion.h"
#include "support/Par.h"
#include "support/Ventanas.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace store;
using registry::frmp110;

namespace {

const QString kCuit = QStringLiteral("20123456786");     // valid check digit
const QString kCuitMalo = QStringLiteral("20123456787"); // same, last digit wrong
const QString kOtroCuit = QStringLiteral("30712345671");

// Each test gets a fresh database (Entorno) and a Guion that answers the message boxes and windows
// the form opens. TearDown destroys the window first, while the database and script it may use
// still exist.
class Frmp110 : public ::testing::Test {
protected:
    vkrtest::Entorno entorno;
    vkrtest::Guion guion;
    Database& db = entorno.db();
    std::unique_ptr<frmp110> w;

    // Clearing the clipboard keeps text left by another test out of this test's fields.
    void SetUp() override { QGuiApplication::clipboard()->clear(); }
    void TearDown() override { w.reset(); }

    // Abrir must come before any helper that reaches into w. The wait for an active window matters
    // because many assertions check which control has focus.
    void Abrir() {
        w = std::make_unique<frmp110>();
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        QCoreApplication::processEvents(); // the tree is built once the window is up
    }
    // Looks the control up by objectName. When it is missing, this records a non-fatal failure
    // naming it and returns nullptr.
    template <class T = QLineEdit> T* C(const QString& nombre) const {
        T* c = w->findChild<T*>(nombre);
        EXPECT_NE(c, nullptr) << nombre.toStdString();
        return c;
    }
    // Row controls carry the row index as a suffix, from 0 to frmp110::kFilas - 1.
    QLineEdit* Codigo(int i) const { return C(QStringLiteral("msknCodRubro_%1").arg(i)); }
    QLineEdit* Alicuota(int i) const { return C(QStringLiteral("txtAlicuota_%1").arg(i)); }
    QLabel* Nombre(int i) const { return C<QLabel>(QStringLiteral("lblcNomRubro_%1").arg(i)); }
    QPushButton* Boton(const char* n) const { return C<QPushButton>(QLatin1String(n)); }
    // The application-wide focus widget, which can be nullptr when no window is active.
    QWidget* Foco() const { return QApplication::focusWidget(); }

    // Focus is given with TabFocusReason before typing because the window acts when a field is
    // entered. For example, entering an empty code field can fill a row, as ArbolYMenuDeFilas
    // shows.
    void Escribir(QLineEdit* campo, const QString& texto) {
        campo->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(campo, texto);
    }
    // The Tab key goes to whatever holds focus now, so the form's checks on leaving that field run
    // as they would for a user.
    void Tab() { QTest::keyClick(Foco(), Qt::Key_Tab); }
    void EscribirYSalir(QLineEdit* campo, const QString& texto) {
        Escribir(campo, texto);
        Tab();
    }
    // CUIT, dependency, and the lookup on leaving the dependency.
    void Buscar(const QString& cuit, const QString& dep = QStringLiteral("0")) {
        EscribirYSalir(C("MECuit"), cuit);
        EscribirYSalir(C("mskDependencia"), dep);
    }
    void Click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // Switches the tab directly, bypassing the Siguiente button and its enabling rules.
    void TabActividades() { C<QTabWidget>("tbs110")->setCurrentIndex(1); }

    // A taxpayer with address and two activities.
    void Contribuyente(const QString& cuit, int dep, const QString& nombre) {
        // The address is street code 10 "Av. Mitre" and locality 101, with postal code and phone
        // NULL. Tests use these to check what a lookup shows.
        db.exec("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, nCodCalle, "
                "CNomCalle, nNroDom, cPisoDom, cDeptoDom, cBarrioDom, nCodLoc, cEstPostal, cTel) "
                "VALUES (?, ?, 'D', ?, 10, 'Av. Mitre', 1234, '2', 'B', 'CENTRO', 101, NULL, NULL)",
                {cuit.toDouble(), dep, nombre});
        // Activity 1 (652110) carries an amount of 1000 and a tax of 55, while activity 2 has
        // NULLs. OtroProcesoLoCambiaMientrasSeEdita checks that the amounts survive a save.
        db.exec("INSERT INTO \"4613Det\" (nCuit, nCodDpcia, nRubro, nCodRubro, nAlicuota, "
                "nMontoImp, nImpuesto) VALUES (?, ?, 1, 652110, 5.5, 1000, 55), "
                "(?, ?, 2, 751100, 1, NULL, NULL)",
                {cuit.toDouble(), dep, cuit.toDouble(), dep});
    }
    // The table name is pasted into the SQL inside quotes, so only fixed names from the tests may
    // be passed. The CUIT and dependency are bound.
    int Filas(const char* tabla, const QString& cuit, int dep = 0) {
        return int(db.scalar(QStringLiteral("SELECT count(*) FROM \"%1\" WHERE nCuit = ? AND "
                                            "nCodDpcia = ?")
                                 .arg(QLatin1String(tabla)),
                             {cuit.toDouble(), dep})
                       .toInt());
    }
    // Returns the first row of the result, or an empty list when there is none; any further rows
    // are ignored.
    QVariantList Fila(const QString& sql, const QVariantList& p = {}) {
        Statement st = db.query(sql, p);
        return st.next() ? st.row() : QVariantList();
    }
    // True only when all three buttons match the wanted states exactly.
    bool Habilitados(bool a, bool m, bool e) {
        return Boton("CmdAgregar")->isEnabled() == a && Boton("CmdModificar")->isEnabled() == m &&
               Boton("CmdEliminar")->isEnabled() == e;
    }
};

TEST_F(Frmp110, FormaDeLaVentana) {
    Abrir();
    EXPECT_EQ(w->objectName(), "frmp110");
    EXPECT_EQ(w->windowTitle(), "Contribuyentes");
    EXPECT_EQ(ContextoAyuda(w.get()), 2);
    // An input mask reads "mask;blank"; only the mask part is compared.
    auto mascara = [](QLineEdit* e) { return e->inputMask().section(';', 0, 0); };
    EXPECT_EQ(mascara(C("MECuit")), "99-99999999-9");
    EXPECT_EQ(mascara(C("mskDependencia")), "99");
    for (const char* n : {"MECodCalle", "MENro", "MELoca"})
        EXPECT_EQ(mascara(C(n)), "99999") << n;
    EXPECT_EQ(C("TxtRazon")->maxLength(), 30);
    EXPECT_EQ(C("lblCalle")->maxLength(), 22);
    EXPECT_EQ(C("MEPiso")->maxLength(), 2);
    EXPECT_EQ(C("MEDpto")->maxLength(), 3);
    EXPECT_EQ(C("TxtBarrio")->maxLength(), 15);
    EXPECT_EQ(C("txtcEstPostalR")->maxLength(), 6);
    EXPECT_EQ(C("txtcTelR")->maxLength(), 15);
    // Each of the kFilas activity rows has a code, a rate, a name label and a row button that
    // never takes focus.
    for (int i = 0; i < frmp110::kFilas; ++i) {
        EXPECT_EQ(mascara(Codigo(i)), "999999");
        EXPECT_NE(Alicuota(i), nullptr);
        EXPECT_NE(Nombre(i), nullptr);
        EXPECT_EQ(Boton(QStringLiteral("cmdRow_%1").arg(i).toLatin1())->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_NE(w->findChild<QScrollBar*>("vsbRubros"), nullptr);
    struct Cap {
        const char* boton;
        const char* texto;
        bool habilitado;
    };
    // At start only Salir, Ayuda and Siguiente are enabled; Agregar, Modificar and Eliminar wait
    // for a lookup.
    for (const Cap& c :
         {Cap{"CmdAgregar", "&Agregar", false}, Cap{"CmdModificar", "&Modificar", false},
          Cap{"CmdEliminar", "&Eliminar", false}, Cap{"CmdSalir", "&Salir", true},
          Cap{"CmdAyuda", "Ay&uda", true}, Cap{"cmdAnterior", "< A&nterior", false},
          Cap{"cmdSiguiente", "Si&guiente >", true}}) {
        EXPECT_EQ(Boton(c.boton)->text(), QString::fromUtf8(c.texto)) << c.boton;
        EXPECT_EQ(Boton(c.boton)->isEnabled(), c.habilitado) << c.boton;
    }
    struct Selector {
        const char* boton;
        const char* ayuda;
    };
    for (const Selector& s :
         {Selector{"cmdSeleccionar", "Seleccionar Contribuyente (Ctrl+C)"},
          Selector{"cmdSeleccionarCalle", "Seleccionar Calle (Ctrl+A)"},
          Selector{"cmdSeleccionarLocalidad", "Seleccionar Localidad (Ctrl+L)"}}) {
        EXPECT_EQ(Boton(s.boton)->text(), "...");
        EXPECT_EQ(Boton(s.boton)->toolTip(), s.ayuda);
        EXPECT_EQ(Boton(s.boton)->focusPolicy(), Qt::NoFocus);
    }
    auto* tabs = C<QTabWidget>("tbs110");
    EXPECT_EQ(tabs->tabText(0), "Domicilio Legal/Fiscal");
    EXPECT_EQ(tabs->tabText(1), "Actividades");
    for (const char* n : {"MECodCalle", "MEPiso", "MEDpto", "MELoca"})
        EXPECT_FALSE(C(n)->isEnabled()) << n;
    EXPECT_EQ(Foco(), C("MECuit"));

    // "Si&guiente >" and "< A&nterior" walk the tabs.
    Click(Boton("cmdSiguiente"));
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_FALSE(Boton("cmdSiguiente")->isEnabled());
    EXPECT_TRUE(Boton("cmdAnterior")->isEnabled());

    // The tree: root "Categorías", a category, its divisions, their activities.
    auto* arbol = C<QTreeWidget>("tvwCategorias");
    // The tree must already be loaded after the processEvents in Abrir.
    ASSERT_TRUE(w->arbolCargado());
    QTreeWidgetItem* raiz = arbol->topLevelItem(0);
    EXPECT_EQ(raiz->text(0), "Categorías");
    EXPECT_EQ(raiz->childCount(), db.scalar("SELECT count(*) FROM Categorias").toInt());
    EXPECT_EQ(raiz->child(0)->text(0), "Agricultura, ganadería, caza y silvicultura");
    int hojas = 0; // root, category, division, activity
    // An item counts as an activity when it has three ancestors (root, category, division), that
    // is, at depth four.
    for (QTreeWidgetItemIterator it(arbol); *it; ++it)
        if ((*it)->parent() && (*it)->parent()->parent() && (*it)->parent()->parent()->parent())
            ++hojas;
    // Only activities whose division is listed in DivisionCategorias are expected in the tree;
    // others have no category to hang from.
    EXPECT_EQ(hojas, db.scalar("SELECT count(*) FROM \"4613Rub\" r WHERE EXISTS (SELECT 1 FROM "
                               "DivisionCategorias d WHERE d.nDivCateg = r.nDivCateg)")
                         .toInt());
    EXPECT_FALSE(w->findChild<QProgressBar*>("prgCategorias")->isVisible());

    // Escape closes the window (and forgets a taxpayer picked).
    store::app().ContribuyenteActual = clsContribuyente{20123456786.0, 0, "X"};
    QTest::keyClick(C("MECuit"), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(store::app().ContribuyenteActual.has_value());
}

TEST_F(Frmp110, CuitConDigitoErroneo) {
    Abrir();
    // The answer is scripted before the CUIT field is left, since leaving it is what raises the
    // message.
    guion.responder(Aceptar, "C.U.I.T. inválido.");
    EscribirYSalir(C("MECuit"), kCuitMalo);
    EXPECT_EQ(guion.ultimo().icono, Icono::Critico);
    EXPECT_EQ(guion.ultimo().titulo, "Contribuyentes");
    EXPECT_EQ(Foco(), C("MECuit"));
    EXPECT_FALSE(w->contribuyente().cargado());
}

// CambiaMascara sets the text without focus events, so the CUIT field's own check never ran.
// Leaving the dependency must still refuse the lookup.
TEST_F(Frmp110, CuitErroneoNoBusca) {
    Abrir();
    Escribir(C("mskDependencia"), "0");
    CambiaMascara(C("MECuit"), kCuitMalo); // put there without leaving the field
    Tab();
    EXPECT_TRUE(Habilitados(false, false, false));
    EXPECT_FALSE(C("MECodCalle")->isEnabled());
    EXPECT_FALSE(w->contribuyente().cargado());
}

TEST_F(Frmp110, AltaConFilasSalteadasYVueltaACargar) {
    Abrir();
    // For a CUIT not in the database, only Agregar is enabled and focus goes to the name.
    Buscar(kCuit);
    EXPECT_TRUE(Habilitados(true, false, false));
    EXPECT_EQ(Foco(), C("TxtRazon"));
    for (const char* n : {"MECodCalle", "MEPiso", "MEDpto", "MELoca"})
        EXPECT_TRUE(C(n)->isEnabled());

    // Typed and pasted text alike is uppercased, including letters such as ñ and ú.
    QTest::keyClicks(C("TxtRazon"), "perez y cia. s.a.");
    C("TxtRazon")->insert(QStringLiteral(" ñandú")); // pasted
    EXPECT_EQ(C("TxtRazon")->text(), "PEREZ Y CIA. S.A. ÑANDÚ");
    // Leaving the street code fills the street name from its table. Leaving the locality fills the
    // name, postal code and province.
    EscribirYSalir(C("MECodCalle"), "10");
    EXPECT_EQ(C("lblCalle")->text(), "Av. Mitre");
    EscribirYSalir(C("MENro"), "1234");
    EscribirYSalir(C("MEPiso"), "3");
    EscribirYSalir(C("TxtBarrio"), "Centro");
    EscribirYSalir(C("MELoca"), "101");
    EXPECT_EQ(C<QLabel>("LblLoca")->text(), "Posadas");
    EXPECT_EQ(C<QLabel>("lblPostal")->text(), "3300");
    EXPECT_EQ(C<QLabel>("LblProvincia")->text(), "Misiones");

    // Rows 1, empty, 3.
    TabActividades();
    EscribirYSalir(Codigo(0), "751100");
    EXPECT_EQ(Nombre(0)->text(), "Servicios generales de la administración pública");
    EXPECT_EQ(Foco(), Alicuota(0));
    // While the rate is edited it shows the bare default; on leaving it is formatted with a comma
    // and two decimals.
    EXPECT_EQ(Alicuota(0)->text(), "1") << "bare while edited";
    Tab();
    EXPECT_EQ(Alicuota(0)->text(), "1,00");
    EscribirYSalir(Codigo(2), "401300");
    EXPECT_EQ(Alicuota(2)->text(), "3,5");
    Alicuota(2)->selectAll();
    // The rate is typed with a dot, shown with a comma and stored as 4.25.
    QTest::keyClicks(Alicuota(2), "4.25");
    Tab();
    EXPECT_EQ(Alicuota(2)->text(), "4,25");

    // With No the window stays open; the InicioActiv row is still expected further down.
    guion.responder(No, "¿Desea confeccionar el formulario de Inicio de Actividades?");
    Click(Boton("CmdAgregar"));
    EXPECT_EQ(guion.ultimo().icono, Icono::Pregunta);
    EXPECT_EQ(guion.ultimo().titulo, "Confirmación");
    EXPECT_EQ(guion.ultimo().botones, Botones::SiNo);
    EXPECT_TRUE(w->isVisible());

    const QVariantList con = Fila("SELECT cRazSoc, nCodCalle, CNomCalle, nNroDom, cPisoDom, "
                                  "cDeptoDom, cBarrioDom, nCodLoc, cEstPostal, cTel, cTipoCont "
                                  "FROM \"4613Con\" WHERE nCuit = ? AND nCodDpcia = 0",
                                  {kCuit.toDouble()});
    // The eleven columns are checked in the order of the SELECT.
    ASSERT_EQ(con.size(), 11);
    EXPECT_EQ(con[0].toString(), "PEREZ Y CIA. S.A. ÑANDÚ");
    EXPECT_EQ(con[1].toInt(), 10);
    EXPECT_EQ(con[2].toString(), "Av. Mitre");
    EXPECT_EQ(con[3].toInt(), 1234);
    EXPECT_EQ(con[4].toString(), "3");
    EXPECT_EQ(con[5].toString(), " ") << "an empty apartment is kept as one blank";
    EXPECT_EQ(con[6].toString(), "Centro");
    EXPECT_EQ(con[7].toInt(), 101);
    EXPECT_EQ(con[8].toString(), "");
    EXPECT_EQ(con[9].toString(), "");
    EXPECT_EQ(con[10].toString(), "D");
    // Rows 0 and 2 were filled and row 1 left empty; they are stored as nRubro 1 and 2, with no
    // gap.
    Statement det = db.query("SELECT nRubro, nCodRubro, nAlicuota FROM \"4613Det\" WHERE nCuit = ? "
                             "ORDER BY nRubro",
                             {kCuit.toDouble()});
    QStringList filas;
    while (det.next())
        filas
            << QStringLiteral("%1:%2:%3").arg(det.toInt(0)).arg(det.toInt(1)).arg(det.toDouble(2));
    EXPECT_EQ(filas, (QStringList{"1:751100:1", "2:401300:4.25"}));
    // A new taxpayer gets a 4613ParAgen row with every state and period at 0.
    EXPECT_EQ(
        Fila("SELECT nCodEstR, nCodEstP, nCodEstPC, nCorrePCta, nPeriPCta, nPeriRet, nPeriPer "
             "FROM \"4613ParAgen\" WHERE nCuit = ?",
             {kCuit.toDouble()}),
        (QVariantList{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Filas("InicioActiv", kCuit), 1);

    // Cleared but for CUIT, dependency and name; nothing to do until the next lookup.
    EXPECT_EQ(TextoLimpio(C("MECuit")), kCuit);
    EXPECT_EQ(C("TxtRazon")->text(), "PEREZ Y CIA. S.A. ÑANDÚ");
    EXPECT_EQ(C("lblCalle")->text(), "");
    EXPECT_EQ(TextoLimpio(Codigo(0)), "");
    EXPECT_TRUE(Habilitados(false, false, false));
    EXPECT_EQ(Foco(), Boton("CmdSalir"));

    // Looked up again: the two activities in rows 0 and 1, an existing taxpayer.
    Buscar(kCuit);
    EXPECT_TRUE(Habilitados(false, true, true));
    EXPECT_EQ(TextoLimpio(Codigo(0)), "751100");
    EXPECT_EQ(TextoLimpio(Codigo(1)), "401300");
    EXPECT_EQ(Alicuota(1)->text(), "4,25");
    EXPECT_EQ(TextoLimpio(Codigo(2)), "");
    // An apartment stored as one blank shows as empty.
    EXPECT_EQ(C("MEDpto")->text(), "");
    EXPECT_EQ(C<QLabel>("LblLoca")->text(), "Posadas");
}

TEST_F(Frmp110, SinActividadesNiParAgen) {
    // Dependency 3, street code 0 and a NULL street name; there are no activities and no
    // 4613ParAgen row.
    db.exec("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, nCodCalle, CNomCalle, "
            "nCodLoc) VALUES (?, 3, 'D', 'SIN RUBROS', 0, NULL, 101)",
            {kCuit.toDouble()});
    Abrir();
    Buscar(kCuit, "3");
    EXPECT_TRUE(Habilitados(false, true, true));
    EXPECT_EQ(C("TxtRazon")->text(), "SIN RUBROS");
    EXPECT_EQ(C("lblCalle")->text(), " ") << "a street without name shows one blank";
    EXPECT_EQ(TextoLimpio(Codigo(0)), "");
    EXPECT_FALSE(w->contribuyente().parAgen().existe);

    // The street name is a blank: the first check that fails.
    guion.responder(Aceptar, "Ingrese nombre de Calle");
    Click(Boton("CmdModificar"));
    EXPECT_EQ(guion.ultimo().icono, Icono::Critico);
    EXPECT_EQ(guion.ultimo().titulo, "Error");
    EXPECT_EQ(Foco(), C("lblCalle"));
    C("lblCalle")->setText("Calle sin código");

    // With the street filled, the next check switches to the Actividades tab and puts focus on the
    // first code.
    guion.responder(Aceptar, "Ingrese Actividades.");
    Click(Boton("CmdModificar"));
    EXPECT_EQ(C<QTabWidget>("tbs110")->currentIndex(), 1);
    EXPECT_EQ(Foco(), Codigo(0));
    EXPECT_EQ(Filas("4613ParAgen", kCuit, 3), 0) << "nothing written";

    // No rate is typed, so the 4.1 stored further down came with the code.
    EscribirYSalir(Codigo(0), "652201");
    Click(Boton("CmdModificar"));
    EXPECT_EQ(Foco(), Boton("CmdSalir"));
    // Modificar creates the missing 4613ParAgen row with all zeros, as a new taxpayer gets.
    EXPECT_EQ(
        Fila("SELECT nCodEstR, nCodEstP, nCodEstPC, nCorrePCta, nPeriPCta, nPeriRet, nPeriPer "
             "FROM \"4613ParAgen\" WHERE nCuit = ? AND nCodDpcia = 3",
             {kCuit.toDouble()}),
        (QVariantList{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(
        Fila("SELECT nCodCalle, CNomCalle FROM \"4613Con\" WHERE nCuit = ?", {kCuit.toDouble()}),
        (QVariantList{0, "Calle sin código"}))
        << "a street without code is kept with the name typed";
    EXPECT_EQ(Fila("SELECT nRubro, nCodRubro, nAlicuota FROM \"4613Det\" WHERE nCuit = ?",
                   {kCuit.toDouble()}),
              (QVariantList{1, 652201, 4.1}));
}

TEST_F(Frmp110, ValidarTodoEnOrden) {
    Abrir();
    Buscar(kCuit);
    struct Caso {
        std::function<void()> preparar;
        const char* texto;
        Icono icono;
        const char* titulo;
        const char* campo;
    };
    // The cases build on each other: each one fills the field the previous case refused, so the
    // next check in order is the one that fails. An empty locality and a locality of "0" are both
    // refused with the same message.
    const Caso casos[] = {
        {[] {}, "Ingrese Nombre o Razón Social", Icono::Ninguno, "VKR-Nelca", "TxtRazon"},
        {[&] { C("TxtRazon")->setText("ALGUIEN"); }, "Ingrese nombre de Calle", Icono::Critico,
         "Error", "lblCalle"},
        {[&] { C("lblCalle")->setText("Sin código"); }, "Ingrese Código de Localidad",
         Icono::Critico, "Error", "MELoca"},
        {[&] { CambiaMascara(C("MELoca"), "0"); }, "Ingrese Código de Localidad", Icono::Critico,
         "Error", "MELoca"},
        {[&] { CambiaMascara(C("MELoca"), "101"); }, "Ingrese Actividades.", Icono::Critico,
         "Error", "msknCodRubro_0"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        c.preparar();
        guion.responder(Aceptar, QString::fromUtf8(c.texto));
        Click(Boton("CmdAgregar"));
        EXPECT_EQ(guion.ultimo().icono, c.icono);
        EXPECT_EQ(guion.ultimo().titulo, c.titulo);
        EXPECT_EQ(Foco()->objectName(), c.campo);
    }
    // None of the refused attempts wrote a taxpayer.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM \"4613Con\"").toInt(), 0);
}

TEST_F(Frmp110, CodigosDeActividad) {
    Abrir();
    Buscar(kCuit);
    TabActividades();
    // Row 0 holds 751100, so the first case in row 1 is a duplicate.
    EscribirYSalir(Codigo(0), "751100");
    struct Caso {
        const char* codigo;
        const char* mensaje; // nullptr: none
    };
    for (const Caso& c : {Caso{"751100", nullptr},                 // already in row 0
                          Caso{"4013", nullptr},                   // short, not admitted
                          Caso{"999999", "Actividad incorrecta."}, // unknown
                          Caso{"101110", "Actividad incorrecta."}, // exists, not admitted
                          Caso{"410010", nullptr}}) {              // admitted: taken
        SCOPED_TRACE(c.codigo);
        // olvidar drops answers left from the previous case, so a case without a message starts
        // from an empty script.
        guion.olvidar();
        if (c.mensaje) guion.responder(Aceptar, QString::fromUtf8(c.mensaje));
        EscribirYSalir(Codigo(1), c.codigo);
        if (c.mensaje) {
            EXPECT_EQ(guion.ultimo().icono, Icono::Informacion);
            EXPECT_EQ(guion.ultimo().titulo, "VKR-Nelca");
        }
        // Of all the cases, only 410010 is admitted; every other one must leave the code and name
        // of row 1 empty.
        const bool tomado = QByteArray(c.codigo) == "410010";
        EXPECT_EQ(TextoLimpio(Codigo(1)), tomado ? "410010" : "");
        EXPECT_EQ(Nombre(1)->text().isEmpty(), !tomado);
    }
    EXPECT_EQ(TextoLimpio(Codigo(0)), "751100");
    EXPECT_EQ(Foco(), Alicuota(1));
    EXPECT_EQ(Alicuota(1)->text(), "2,5") << "the rate of 410010, bare while edited";

    // Passing through a row keeps the rate typed for it; a new code brings its own.
    Alicuota(1)->setFocus(Qt::TabFocusReason);
    Alicuota(1)->selectAll();
    QTest::keyClicks(Alicuota(1), "7");
    Tab();
    // Moving back to the code and forward again keeps the typed 7 instead of reloading the code's
    // default of 2,5.
    Codigo(1)->setFocus(Qt::BacktabFocusReason);
    Tab();
    EXPECT_EQ(Alicuota(1)->text(), "7") << "bare while edited";
    Tab();
    EXPECT_EQ(Alicuota(1)->text(), "7,00");
}

TEST_F(Frmp110, Alicuotas) {
    Abrir();
    Buscar(kCuit);
    TabActividades();
    EscribirYSalir(Codigo(0), "751100");
    Alicuota(0)->selectAll();
    // 100 is out of range (AlicuotaValida(100) is false). After the message, focus goes back to
    // the rate with its text selected.
    QTest::keyClicks(Alicuota(0), "100");
    guion.responder(Aceptar, "Alicuota errónea.");
    Tab();
    EXPECT_EQ(guion.ultimo().icono, Icono::Critico);
    EXPECT_EQ(guion.ultimo().titulo, "Error");
    EXPECT_EQ(Foco(), Alicuota(0));
    QTest::keyClicks(Alicuota(0), "99.99"); // typed over the selection
    Tab();
    EXPECT_EQ(Alicuota(0)->text(), "99,99");

    // A row without an activity gets no rate; letters never get in.
    Alicuota(1)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Alicuota(1)->text(), "");
    QTest::keyClicks(Alicuota(1), "x-");
    EXPECT_EQ(Alicuota(1)->text(), "");
    Tab();
    EXPECT_EQ(Alicuota(1)->text(), "");
}

TEST_F(Frmp110, ArbolYMenuDeFilas) {
    Abrir();
    Buscar(kCuit);
    TabActividades();
    auto* arbol = C<QTreeWidget>("tvwCategorias");
    // Expects exactly one matching item; when there is none, value(0) yields nullptr.
    auto hoja = [&](const QString& texto) {
        const auto items = arbol->findItems(texto, Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(items.size(), 1);
        return items.value(0);
    };
    // The item is scrolled into view first, because visualItemRect gives nothing useful for an
    // item outside the viewport.
    auto clic = [&](QTreeWidgetItem* it, bool doble) {
        arbol->scrollToItem(it);
        const QPoint p = arbol->visualItemRect(it).center();
        QTest::mouseClick(arbol->viewport(), Qt::LeftButton, {}, p);
        if (doble) QTest::mouseDClick(arbol->viewport(), Qt::LeftButton, {}, p);
    };

    // A click shows the node and remembers its code; a double click fills the first empty row.
    QTreeWidgetItem* banca = hoja("Servicios de la banca mayorista");
    clic(banca, false);
    EXPECT_EQ(C<QStatusBar>("sbr110")->currentMessage(), "Servicios de la banca mayorista");
    EXPECT_EQ(w->codigoRecordado(), "652120");
    clic(banca, true);
    EXPECT_EQ(TextoLimpio(Codigo(0)), "652120");
    EXPECT_EQ(Alicuota(0)->text(), "5,00");
    // 652120 is already in row 0, so the second double click leaves row 1 empty.
    clic(banca, true); // again: already in a row
    EXPECT_EQ(TextoLimpio(Codigo(1)), "");

    // Entering an empty code field takes the remembered code into the first empty row.
    clic(hoja("Servicios generales de la administración pública"), false);
    // Entering empty row 3 puts the remembered 751100 into the first empty row, which is row 1,
    // and clears the remembered code.
    Codigo(3)->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(TextoLimpio(Codigo(1)), "751100");
    EXPECT_EQ(w->codigoRecordado(), "");
    // A division remembers its number, which no row takes, without a word.
    clic(arbol->topLevelItem(0)->child(0)->child(0), true);
    EXPECT_EQ(TextoLimpio(Codigo(2)), "");
    // Entering a filled code field selects its node.
    Codigo(0)->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(arbol->currentItem(), banca);

    // Row buttons: highlight, and the pop-up's "&Eliminar Actividad" moves the rows below up.
    EscribirYSalir(Codigo(2), "410010");
    Click(Boton("cmdRow_1"));
    EXPECT_EQ(w->filaResaltada(), 1);
    EXPECT_EQ(Foco(), Codigo(1));
    // A synthesised context-menu event on row 0's button highlights that row and shows the pop-up.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(3, 3),
                           Boton("cmdRow_0")->mapToGlobal(QPoint(3, 3)), Qt::NoModifier);
    QApplication::sendEvent(Boton("cmdRow_0"), &menu);
    EXPECT_EQ(w->filaResaltada(), 0);
    ASSERT_TRUE(w->menuRubros()->isVisible());
    QAction* quitar = w->menuRubros()->findChild<QAction*>("mnuEliminarActividad");
    ASSERT_NE(quitar, nullptr);
    EXPECT_EQ(quitar->text(), "&Eliminar Actividad");
    quitar->trigger();
    // The pop-up stays shown after the action is triggered directly, so it is hidden by hand.
    w->menuRubros()->hide();
    // Each row below moved up one place with its rate: 751100 from row 1 to row 0, and 410010 from
    // row 2 to row 1 with 2,50.
    EXPECT_EQ(TextoLimpio(Codigo(0)), "751100");
    EXPECT_EQ(TextoLimpio(Codigo(1)), "410010");
    EXPECT_EQ(Alicuota(1)->text(), "2,50");
    EXPECT_EQ(TextoLimpio(Codigo(2)), "");
    EXPECT_EQ(Nombre(2)->text(), "");
    EXPECT_EQ(w->filaResaltada(), -1);
}

TEST_F(Frmp110, SelectoresPorTeclaYBoton) {
    Contribuyente(kOtroCuit, 4, "ACOSTA MADERAS S.A.");
    Abrir();
    // Ctrl+C: the taxpayer picker; the choice is looked up at once.
    guion.ventana([](QObject* o) {
        auto* p = qobject_cast<frmPSelector*>(o);
        EXPECT_EQ(p->objectName(), "frmPContribuyentes");
        p->irAFila(p->filas().buscar("ACOSTA"));
        p->Elegir();
        return 1;
    });
    C("MECuit")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(C("MECuit"), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(TextoLimpio(C("MECuit")), kOtroCuit);
    EXPECT_EQ(TextoLimpio(C("mskDependencia")), "4");
    EXPECT_EQ(C("TxtRazon")->text(), "ACOSTA MADERAS S.A.");
    EXPECT_EQ(C("lblCalle")->text(), "Av. Mitre");
    EXPECT_EQ(TextoLimpio(Codigo(0)), "652110");
    EXPECT_EQ(Alicuota(0)->text(), "5,50");
    EXPECT_TRUE(Habilitados(false, true, true));
    // Choosing in the picker loads the taxpayer without setting the application's current one.
    EXPECT_FALSE(store::app().ContribuyenteActual.has_value());

    // Ctrl+A from the street name (where it would select all) and the locality's "...".
    guion.ventana([](QObject* o) {
        auto* p = qobject_cast<frmPSelector*>(o);
        EXPECT_EQ(p->objectName(), "frmPCalles");
        p->irAFila(p->filas().buscar("Av. Corrientes"));
        p->Elegir();
        return 1;
    });
    C("lblCalle")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(C("lblCalle"), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(TextoLimpio(C("MECodCalle")), "20");
    EXPECT_EQ(C("lblCalle")->text(), "Av. Corrientes");
    guion.ventana([](QObject* o) {
        auto* p = qobject_cast<frmPSelector*>(o);
        EXPECT_EQ(p->objectName(), "frmPLocalidades");
        p->irAFila(p->filas().buscar("Garupá"));
        p->Elegir();
        return 1;
    });
    QTest::mouseClick(Boton("cmdSeleccionarLocalidad"), Qt::LeftButton);
    EXPECT_EQ(TextoLimpio(C("MELoca")), "102");
    EXPECT_EQ(C<QLabel>("LblLoca")->text(), "Garupá");
    EXPECT_EQ(C<QLabel>("lblPostal")->text(), "3304");
    EXPECT_EQ(C<QLabel>("LblProvincia")->text(), "Misiones");
    EXPECT_NE(Foco(), nullptr);

    // A picker cancelled changes nothing; Ctrl+A selects all where it is not the street's.
    auto cancelar = [](QObject* o) {
        qobject_cast<QDialog*>(o)->reject();
        return 0;
    };
    // One cancelling handler is queued for each of the three shortcuts below, in the order they
    // are pressed.
    guion.ventana(cancelar).ventana(cancelar).ventana(cancelar);
    C("MEPiso")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(C("MEPiso"), Qt::Key_L, Qt::ControlModifier);
    QTest::keyClick(C("MECodCalle"), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(C("MECuit"), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(TextoLimpio(C("MELoca")), "102");
    EXPECT_EQ(C<QLabel>("LblLoca")->text(), "Garupá");
    EXPECT_EQ(TextoLimpio(C("MECodCalle")), "20");
    EXPECT_EQ(C("lblCalle")->text(), "Av. Corrientes");
    EXPECT_EQ(TextoLimpio(C("MECuit")), kOtroCuit);
    EXPECT_EQ(C("TxtRazon")->text(), "ACOSTA MADERAS S.A.");
    C("TxtRazon")->setFocus(Qt::TabFocusReason);
    C("TxtRazon")->deselect();
    // Ctrl+A in the name field is the line edit's own select-all.
    QTest::keyClick(C("TxtRazon"), Qt::Key_A, Qt::ControlModifier); // no picker is scripted
    EXPECT_EQ(C("TxtRazon")->selectedText(), "ACOSTA MADERAS S.A.");

    // A street code the form cannot hold is refused where it is typed; an unknown code typed
    // becomes 0.
    guion.responder(Aceptar,
                    QString::fromUtf8("El código de calle no puede tener más de 4 dígitos."));
    // Five digits are refused on leaving the field, with the window's title and focus kept in the
    // field.
    EscribirYSalir(C("MECodCalle"), "12345");
    EXPECT_EQ(Foco(), C("MECodCalle"));
    EXPECT_EQ(guion.ultimo().titulo, w->windowTitle());
    EXPECT_EQ(guion.ultimo().icono, Icono::Critico);
    EscribirYSalir(C("MECodCalle"), "20");
    // An unknown locality, and a street code erased to nothing, are both left as 0.
    EscribirYSalir(C("MELoca"), "99999");
    EXPECT_EQ(TextoLimpio(C("MELoca")), "0");
    C("MECodCalle")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(C("MECodCalle"), Qt::Key_Backspace);
    Tab();
    EXPECT_EQ(TextoLimpio(C("MECodCalle")), "0");
}

TEST_F(Frmp110, EditarLaCuitLimpiaYDeshabilita) {
    Contribuyente(kOtroCuit, 0, "ACOSTA");
    Abrir();
    Buscar(kOtroCuit);
    EXPECT_TRUE(Habilitados(false, true, true));
    // Merely entering the CUIT field disables all three buttons.
    C("MECuit")->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(Habilitados(false, false, false));
    QTest::keyClick(C("MECuit"), Qt::Key_Home);
    // Changing one digit clears the loaded data, the name included.
    QTest::keyClick(C("MECuit"), Qt::Key_2);
    EXPECT_EQ(TextoLimpio(C("MECuit")), "20712345671");
    EXPECT_EQ(C("lblCalle")->text(), "");
    EXPECT_EQ(TextoLimpio(Codigo(0)), "");
    EXPECT_EQ(C("TxtRazon")->text(), "") << "the stored name is not the new CUIT's";
}

TEST_F(Frmp110, EliminarSinUltRet) {
    Contribuyente(kCuit, 0, "A BORRAR");
    Contribuyente(kCuit, 1, "OTRA DEPENDENCIA");
    const QVariant cuit = kCuit.toDouble();
    for (int dep : {0, 1}) {
        db.exec(
            "INSERT INTO \"4613Bol\" (nCuit, nCodDpcia, nMesDec, nAnoDec) VALUES (?, ?, 3, 2024)",
            {cuit, dep});
        db.exec("INSERT INTO \"4613ParAgen\" (nCuit, nCodDpcia) VALUES (?, ?)", {cuit, dep});
        db.exec("INSERT INTO \"4613Reten\" (nCuit, nCodDpcia, nRet) VALUES (?, ?, 1)", {cuit, dep});
        db.exec("INSERT INTO InicioActiv (nCuit, nCodDpcia, nForJuridica) VALUES (?, ?, 5)",
                {cuit, dep});
        db.exec("INSERT INTO ContSocio (nCuit, nCodDpcia, nSocio) VALUES (?, ?, 1)", {cuit, dep});
        db.exec("INSERT INTO ContribImpuesto (nCuit, nCodDpcia, nImpuesto) VALUES (?, ?, 3)",
                {cuit, dep});
    }
    db.exec("INSERT INTO \"4613Pagos\" (nCuit, nMes, nAno) VALUES (?, 3, 2024)", {cuit});
    // Without the UltRet table, the delete must still complete.
    db.borrarTabla("UltRet");

    Abrir();
    Buscar(kCuit);
    // The legal form comes from InicioActiv.nForJuridica of the looked-up dependency.
    EXPECT_EQ(w->formaJuridica(), 5);
    const QString pregunta = QStringLiteral("El contribuyente (A BORRAR) será eliminado.\n\n"
                                            "¿Está seguro que desea eliminarlo?");
    guion.responder(No, pregunta);
    Click(Boton("CmdEliminar"));
    EXPECT_EQ(Filas("4613Con", kCuit), 1) << "No deletes nothing";

    guion.responder([&](const CajaMensaje& m) {
        EXPECT_EQ(m.texto, pregunta);
        EXPECT_EQ(m.icono, Icono::Pregunta);
        EXPECT_EQ(m.titulo, "Confirmación");
        EXPECT_EQ(m.botones, Botones::SiNo);
        return int(Si);
    });
    Click(Boton("CmdEliminar"));
    // All eight tables lose dependency 0's rows and keep dependency 1's. 4613Pagos has no
    // dependency column and keeps its row.
    for (const char* t : {"4613Bol", "4613Det", "4613Con", "4613ParAgen", "4613Reten",
                          "InicioActiv", "ContSocio", "ContribImpuesto"}) {
        EXPECT_EQ(Filas(t, kCuit, 0), 0) << t;
        EXPECT_GT(Filas(t, kCuit, 1), 0) << t << ": the other dependency stays";
    }
    EXPECT_EQ(db.scalar("SELECT count(*) FROM \"4613Pagos\"").toInt(), 1);
    EXPECT_EQ(TextoLimpio(C("MECuit")), "");
    EXPECT_EQ(TextoLimpio(C("mskDependencia")), "");
    EXPECT_EQ(C("TxtRazon")->text(), "");
    EXPECT_EQ(TextoLimpio(Codigo(0)), "");
    EXPECT_TRUE(Habilitados(false, false, false));
    EXPECT_EQ(Foco(), Boton("CmdSalir"));
    EXPECT_EQ(C<QStatusBar>("sbr110")->currentMessage(), "");
}

// Another workstation deletes the taxpayer while this window has it on the screen.
TEST_F(Frmp110, OtroProcesoLoEliminaMientrasSeEdita) {
    Contribuyente(kCuit, 0, "EN PANTALLA");
    Abrir();
    Buscar(kCuit);
    EscribirYSalir(C("TxtBarrio"), "NUEVO");

    // A second connection to the same file. Each "exec" reply is "ok" followed by the rows
    // changed: here 2 activities and then 1 taxpayer.
    vkrtest::Par otro(entorno.archivoBase(), ClaveBase());
    ASSERT_EQ(otro.apertura(), "ready");
    const QString donde = QStringLiteral(" WHERE nCuit = %1 AND nCodDpcia = 0").arg(kCuit);
    ASSERT_EQ(otro.enviar("exec DELETE FROM \"4613Det\"" + donde), "ok 2");
    ASSERT_EQ(otro.enviar("exec DELETE FROM \"4613Con\"" + donde), "ok 1");

    // Error 3167 is raised when saving; the title names GrabarContribuyente.
    guion.responder(Aceptar, "Error Nº: 3167\nEl registro fue eliminado por otro usuario.");
    Click(Boton("CmdModificar"));
    EXPECT_EQ(guion.ultimo().icono, Icono::Critico);
    EXPECT_EQ(guion.ultimo().titulo, "Contribuyentes (GrabarContribuyente)");
    for (const char* t : {"4613Con", "4613Det", "4613ParAgen", "InicioActiv"})
        EXPECT_EQ(Filas(t, kCuit), 0) << t << ": nothing written for a taxpayer that is gone";
    EXPECT_TRUE(w->isVisible());
}

// Another workstation changes it: Cancelar keeps the other's data, Reintentar writes this one.
TEST_F(Frmp110, OtroProcesoLoCambiaMientrasSeEdita) {
    Contribuyente(kCuit, 0, "EN PANTALLA");
    Abrir();
    Buscar(kCuit);
    EscribirYSalir(C("TxtBarrio"), "NUEVO");
    TabActividades();
    // Row 1 (751100) gets rate 2, so the test can see whether the activity step was written.
    Alicuota(1)->setFocus(Qt::TabFocusReason);
    Alicuota(1)->selectAll();
    QTest::keyClicks(Alicuota(1), "2");
    Tab();

    vkrtest::Par otro(entorno.archivoBase(), ClaveBase());
    ASSERT_EQ(otro.enviar(QStringLiteral("exec UPDATE \"4613Con\" SET cRazSoc = 'DEL OTRO' "
                                         "WHERE nCuit = %1")
                              .arg(kCuit)),
              "ok 1");

    const QString cambiada = QStringLiteral("La información ha sido cambiada por otro usuario.");
    // With Cancelar, the other's name stays with the old neighbourhood, and the activity step
    // after the record is not run.
    guion.responder(Cancelar, cambiada);
    Click(Boton("CmdModificar"));
    EXPECT_EQ(guion.ultimo().botones, Botones::ReintentarCancelar);
    EXPECT_EQ(db.scalar("SELECT cRazSoc || cBarrioDom FROM \"4613Con\"").toString(),
              "DEL OTROCENTRO");
    EXPECT_EQ(db.scalar("SELECT nAlicuota FROM \"4613Det\" WHERE nCodRubro = 751100").toDouble(),
              1.0)
        << "later steps are not written";

    // The user was told; Modificar again writes what the window shows.
    Click(Boton("CmdModificar"));
    EXPECT_EQ(db.scalar("SELECT cRazSoc || cBarrioDom FROM \"4613Con\"").toString(),
              "EN PANTALLANUEVO");
    EXPECT_EQ(db.scalar("SELECT nAlicuota FROM \"4613Det\" WHERE nCodRubro = 751100").toDouble(),
              2.0);
    // The amounts of the last declaration stay with the activity.
    EXPECT_EQ(Fila("SELECT nRubro, nMontoImp, nImpuesto FROM \"4613Det\" WHERE nCodRubro = 652110"),
              (QVariantList{1, 1000.0, 55.0}));
}

// From the main window's menu: the loading text stays while the window is open; after a new
// taxpayer, "Sí" closes it and the start-of-activities form is opened through the registry.
TEST_F(Frmp110, DesdeElMenuYAlFormularioDeInicio) {
    app::MDIfrmPpal ppal({QStringLiteral("/n")});
    ppal.setRevisionRegional([] { return true; });
    ppal.HabilitarMenues(true, true);
    ppal.show();

    bool inicio = false;
    // Registers a plain dialog as the start-of-activities form, so that answering Sí opens it
    // through the registry.
    app::RegistrarVentana("frmp110a", [&](QWidget* p) {
        auto* d = new QDialog(p);
        d->setObjectName("frmp110a");
        return d;
    });
    // The menu opens the window itself. w adopts it so the helpers can drive it, then releases it
    // before the handler returns, because the main window deletes it.
    guion.ventana([&](QObject* o) {
        auto* v = qobject_cast<frmp110*>(o);
        EXPECT_NE(v, nullptr);
        EXPECT_EQ(ppal.TextoMensaje(), "Cargando actualización de contribuyentes...");
        w.reset(v); // the helpers drive it; the main window deletes it
        v->show();
        v->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(v));
        QCoreApplication::processEvents();
        Buscar(kCuit);
        C("TxtRazon")->setText("NUEVO");
        C("lblCalle")->setText("Sin código");
        EscribirYSalir(C("MELoca"), "101");
        EscribirYSalir(Codigo(0), "652130");
        guion.responder(Si, "¿Desea confeccionar el formulario de Inicio de Actividades?");
        Click(Boton("CmdAgregar"));
        EXPECT_FALSE(v->isVisible());
        (void)w.release();
        return v->result();
    });
    guion.ventana([&](QObject* o) {
        EXPECT_EQ(o->objectName(), "frmp110a");
        EXPECT_EQ(ppal.TextoMensaje(), "") << "the taxpayer window's text went when it closed";
        inicio = true;
        return 0;
    });
    ppal.findChild<QAction*>("mnuContRes")->trigger();
    EXPECT_TRUE(inicio);
    EXPECT_EQ(Filas("4613Con", kCuit), 1);
    app::QuitarVentana("frmp110a");
}

// The rules without a window: the steps after the record refuse to write for a taxpayer that
// another process removed, and the declared-period mark survives a save.
TEST(Contribuyentes, PasosSinElRegistroYMarcaDeDeclaracion) {
    vkrtest::Entorno entorno;
    vkrtest::Guion guion;
    Database& db = entorno.db();
    const double cuit = kCuit.toDouble();
    db.exec(
        "INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc) VALUES (?, 0, 'D', 'X')",
        {cuit});
    // All three states are 1, with their periods, a correlative of 77 and nCorrePCta 9.
    db.exec(
        "INSERT INTO \"4613ParAgen\" (nCuit, nCodDpcia, nCodEstR, nPeriRet, nCodEstP, nPeriPer, "
        "nCodEstPC, nPeriPCta, nCorrela, nCorrePCta) VALUES (?, 0, 1, 32024, 1, 22024, 1, 12024, "
        "77, 9)",
        {cuit});
    registry::Contribuyente c(db);
    ASSERT_TRUE(c.Buscar(cuit, 0));
    c.LeerParAgen();
    c.GrabarParAgen();
    Statement st = db.query("SELECT nCodEstR, nPeriRet, nCodEstP, nPeriPer, nCodEstPC, nPeriPCta, "
                            "nCorrela, nCorrePCta FROM \"4613ParAgen\"");
    ASSERT_TRUE(st.next());
    // After a read and a save, nCodEstR, nPeriRet, nPeriPer and nCorrela keep their values.
    // nCodEstP, nCodEstPC, nPeriPCta and nCorrePCta become 0.
    EXPECT_EQ(st.row(), (QVariantList{1, 32024, 0, 22024, 0, 0, 77, 0}));

    db.exec("DELETE FROM \"4613Con\"");
    db.exec("DELETE FROM \"4613ParAgen\"");
    // Returns the number of the DbError thrown, or 0 when the call throws nothing.
    auto numero = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const DbError& e) {
            return e.number();
        }
        return 0;
    };
    EXPECT_EQ(numero([&] { c.GrabarParAgen(); }), err::RegistroEliminado);
    EXPECT_EQ(numero([&] { c.GrabarActividades({{751100, 1.0}}); }), err::RegistroEliminado);
    EXPECT_EQ(numero([&] { c.RegistraInicioActiv(); }), err::RegistroEliminado);
    for (const char* t : {"4613ParAgen", "4613Det", "InicioActiv"})
        EXPECT_EQ(
            db.scalar(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QLatin1String(t))).toInt(),
            0)
            << t;
    // After the three refusals, no transaction is left open.
    EXPECT_FALSE(db.inTransaction());
}

TEST(Contribuyentes, ReferenciasYClaves) {
    vkrtest::Entorno entorno;
    Database& db = entorno.db();
    EXPECT_EQ(registry::BuscarLocalidad(db, 101)->nombre, "Posadas");
    EXPECT_FALSE(registry::BuscarLocalidad(db, 40000)) << "beyond 16 bits: not found, no error";
    EXPECT_EQ(registry::BuscarCalle(db, 10).value_or(""), "Av. Mitre");
    EXPECT_FALSE(registry::BuscarCalle(db, 99999));
    for (int c : CodigosRubrosHabilitados())
        EXPECT_TRUE(registry::BuscarRubroHabilitado(db, c)) << c;
    EXPECT_FALSE(registry::BuscarRubroHabilitado(db, 101110));
    EXPECT_EQ(registry::CodigoDeClave("751100 ID"), 751100);
    EXPECT_FALSE(registry::CodigoDeClave("A ID"));
    EXPECT_EQ(registry::FormasJuridicas().size(), 17);
    // value(14) is the fifteenth entry, the one numbered "15".
    EXPECT_EQ(registry::FormasJuridicas().value(14), "15 - UC/Participación Estatal Mayoritaria");
    // The limits: 99.99 is accepted, while 100 and -0.01 are refused.
    EXPECT_TRUE(registry::AlicuotaValida(99.99));
    EXPECT_FALSE(registry::AlicuotaValida(100));
    EXPECT_FALSE(registry::AlicuotaValida(-0.01));
}

// Screenshots for the documentation; skipped unless VKR_CAPTURAS names the folder:
//   VKR_CAPTURAS=docs QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24"
//       build/tests/tests_registry --gtest_filter='Frmp110.Captura'
TEST_F(Frmp110, Captura) {
    const QString destino = qEnvironmentVariable("VKR_CAPTURAS");
    // Without VKR_CAPTURAS the test is skipped, so normal runs write no files.
    if (destino.isEmpty()) GTEST_SKIP() << "VKR_CAPTURAS=<carpeta> genera las capturas";
    Contribuyente(kCuit, 0, "GONZÁLEZ HNOS. S.R.L.");
    db.exec("UPDATE \"4613Con\" SET cTel = '0376-4421133', cEstPostal = 'N3300'");
    Abrir();
    Buscar(kCuit);
    C("MECodCalle")->setFocus();
    QDir().mkpath(destino);
    // Asentar runs before each grab so the picture shows the finished layout.
    vkrtest::Asentar(*w);
    EXPECT_TRUE(w->grab().save(QDir(destino).filePath("frmp110.png")));
    TabActividades();
    auto* arbol = C<QTreeWidget>("tvwCategorias");
    const auto items =
        arbol->findItems("Servicios de la banca mayorista", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(items.size(), 1);
    arbol->scrollToItem(items[0]);
    QTest::mouseClick(arbol->viewport(), Qt::LeftButton, {},
                      arbol->visualItemRect(items[0]).center());
    // Row 1 is highlighted so the second picture shows a marked row.
    Click(Boton("cmdRow_1"));
    vkrtest::Asentar(*w);
    EXPECT_TRUE(w->grab().save(QDir(destino).filePath("frmp110-actividades.png")));
}

} // namespace

// What a clerk meets in the window: unsaved data is not thrown away without asking, the tree
// shows which activities are admitted, and a refused code leaves no rate behind.
TEST_F(Frmp110, SalirConCambiosSinGrabarPregunta) {
    const QString pregunta = QStringLiteral("¿Descarta los cambios sin grabar?");
    Contribuyente(kOtroCuit, 0, "ACOSTA");
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Salir");
        // Escape goes to the focus widget, or to the window when nothing has focus. The other way
        // out is the Salir button.
        auto salir = [&] {
            if (escape)
                QTest::keyClick(Foco() ? Foco() : w.get(), Qt::Key_Escape);
            else
                Click(Boton("CmdSalir"));
        };
        Abrir();
        Buscar(kOtroCuit);
        // Nothing edited: it closes without a word.
        salir();
        EXPECT_FALSE(w->isVisible());
        // When nothing was edited, no message is shown.
        EXPECT_TRUE(guion.mostrados().empty());

        Abrir();
        Buscar(kOtroCuit);
        // Typing without leaving the field already counts as an unsaved change.
        Escribir(C("TxtBarrio"), "SUR");
        guion.responder(No, pregunta);
        salir();
        EXPECT_EQ(guion.ultimo().icono, Icono::Pregunta);
        EXPECT_EQ(guion.ultimo().botones, Botones::SiNo);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(C("TxtBarrio")->text(), "SUR");
        guion.responder(Si, pregunta);
        salir();
        EXPECT_FALSE(w->isVisible());
        // Sí discards the edit: the stored neighbourhood is still CENTRO.
        EXPECT_EQ(Fila("SELECT cBarrioDom FROM \"4613Con\"").value(0), "CENTRO");
        // olvidar clears what was shown, so the check for no message holds on the second pass.
        guion.olvidar();
    }
}

TEST_F(Frmp110, ArbolMuestraLasActividadesAdmitidas) {
    Abrir();
    Buscar(kCuit);
    TabActividades();
    auto* arbol = C<QTreeWidget>("tvwCategorias");
    QTreeWidgetItem* admitida = nullptr;
    QTreeWidgetItem* otra = nullptr;
    // Items are found by their tooltip, which starts with the activity code and a space.
    for (QTreeWidgetItemIterator it(arbol); *it; ++it) {
        const QString t = (*it)->toolTip(0);
        if (t.startsWith("652120 ")) admitida = *it;
        if (t.startsWith("101110 ")) otra = *it;
    }
    ASSERT_TRUE(admitida && otra);
    EXPECT_FALSE(admitida->isDisabled());
    // An activity that is not admitted is shown disabled; an admitted one is not.
    EXPECT_TRUE(otra->isDisabled());
    // A double click on it takes nothing, and asks nothing.
    arbol->scrollToItem(otra);
    QTest::mouseDClick(arbol->viewport(), Qt::LeftButton, {},
                       arbol->visualItemRect(otra).center());
    EXPECT_EQ(TextoLimpio(Codigo(0)), "");

    // A refused code, typed: the row keeps no rate.
    guion.responder(Aceptar, "Actividad incorrecta.");
    EscribirYSalir(Codigo(0), "101110");
    EXPECT_EQ(TextoLimpio(Codigo(0)), "");
    EXPECT_EQ(Alicuota(0)->text(), "");
    Tab();
    EXPECT_EQ(Alicuota(0)->text(), "");
}
