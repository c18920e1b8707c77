// The rows of the pickers: order, search, clipboard blocks, and the activities accepted.

#include "store/pickers/ModeloSelector.h"
#include "store/pickers/Selectores.h"
#include "support/Entorno.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using namespace store;

namespace {

// Inserts one row into 4613Con, with the CUIT passed as a double. With no domicilio, five nulls
// fill street, number, floor, flat and neighbourhood, so the values always match the nine
// placeholders. A domicilio that is given must therefore hold exactly five values.
void Contribuyente(Database& db, qint64 cuit, int dep, const char* tipo, const QString& nombre,
                   const QVariantList& domicilio = {}) {
    QVariantList v{double(cuit), dep, QString::fromLatin1(tipo), nombre};
    v += domicilio.isEmpty() ? QVariantList{QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}
                             : domicilio;
    db.exec(QStringLiteral("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, "
                           "CNomCalle, nNroDom, cPisoDom, cDeptoDom, cBarrioDom) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            v);
}

// Collects every row's name in row order, so that a whole listing can be compared in one check.
QStringList Nombres(const Selector& s) {
    QStringList out;
    for (int f = 0; f < s.filas(); ++f) out << s.nombre(f);
    return out;
}

class Selectores : public ::testing::Test {
protected:
    vkrtest::Entorno entorno;
    Database& db = entorno.db();

    void SetUp() override {
        Contribuyente(db, 20111111112, 0, "D", QStringLiteral("ZETA SRL"));
        Contribuyente(db, 20222222223, 1, "D", QStringLiteral("Álvarez Juan"));
        Contribuyente(db, 20333333334, 0, "D", QStringLiteral("NUÑEZ HNOS"));
        Contribuyente(db, 20444444445, 0, "D", QStringLiteral("ÑANDÚ SA"));
        Contribuyente(db, 20555555556, 0, "D", QStringLiteral("nuevo rumbo"));
        Contribuyente(db, 20666666667, 0, "D", QStringLiteral("O'BRIEN Y CIA"));
        Contribuyente(db, 20777777778, 0, "D", QStringLiteral("100% _PURO_"));
        // Same CUIT and name as the row for office 1 above, but for office 0: it is the duplicate
        // that the ordering test separates by office.
        Contribuyente(db, 20222222223, 0, "D", QStringLiteral("Álvarez Juan"));
        Contribuyente(db, 20888888889, 0, "D", QStringLiteral("ALVAREZ JUAN"));
        Contribuyente(db, 30999999990, 0, "I", QStringLiteral("PROVEEDOR UNO"),
                      {QStringLiteral("SAN MARTIN"), 1234, QStringLiteral("2"),
                       QStringLiteral("B"), QStringLiteral("CENTRO")});
        Contribuyente(db, 30888888881, 3, "I", QStringLiteral("CLIENTE DOS"));
    }
};

TEST_F(Selectores, ContribuyentesEnOrdenAlfabeticoCastellanoYPorDependencia) {
    // Type 0 lists the nine "D" rows. Digits come first, the plain ALVAREZ comes before the
    // accented Álvarez, case is ignored between "nuevo" and "NUÑEZ", and Ñ sorts after N and
    // before O.
    const Selector s = Selector::Contribuyentes(db, 0);
    EXPECT_EQ(Nombres(s), (QStringList{"100% _PURO_", "ALVAREZ JUAN", "Álvarez Juan",
                                       "Álvarez Juan", "nuevo rumbo", "NUÑEZ HNOS", "ÑANDÚ SA",
                                       "O'BRIEN Y CIA", "ZETA SRL"}));
    // The same name in two offices: office 0 first.
    EXPECT_EQ(s.texto(2, 1), "0");
    EXPECT_EQ(s.texto(3, 1), "1");
    // The CUIT was stored as a double but comes back in column 0 as plain digits.
    EXPECT_EQ(s.texto(2, 0), "20222222223");
    EXPECT_EQ(s.encabezado(0), "C.U.I.T.");
    EXPECT_EQ(s.encabezado(1), "Dep.");
    EXPECT_EQ(s.encabezado(2), "Razón Social");
}

// Only type 1 selects the "I" rows, here sorted by name. The other values tried (2, -1 and 255)
// give the same list as type 0.
TEST_F(Selectores, TipoContribuyenteFueraDeCeroYUnoEsCero) {
    struct Caso {
        int tipo;
        QStringList nombres;
    };
    const QStringList propios = Nombres(Selector::Contribuyentes(db, 0));
    for (const Caso& c : {Caso{1, {"CLIENTE DOS", "PROVEEDOR UNO"}}, Caso{2, propios},
                          Caso{-1, propios}, Caso{255, propios}}) {
        EXPECT_EQ(Nombres(Selector::Contribuyentes(db, c.tipo)), c.nombres) << c.tipo;
    }
}

TEST_F(Selectores, BusquedaLiteralSinDistinguirMayusculas) {
    const Selector s = Selector::Contribuyentes(db, 0);
    struct Caso {
        const char* texto;
        int fila;
    };
    // buscar returns the first row whose name contains the text, ignoring case, and the last row
    // when nothing matches. For example, "ANDU" is not found in "ÑANDÚ" because of the Ú, so it
    // falls through to row 8, the last. "%" and "_p" match row 0 literally, as ordinary
    // characters.
    const Caso casos[] = {
        {"", 0},
        {"o'b", 7},        // apostrophe: taken as itself
        {"O'BRIEN Y", 7},
        {"%", 0},          // pattern characters are ordinary characters
        {"_p", 0},
        {"ñ", 5},          // Ñ and ñ are the same letter without regard to case
        {"ÑANDÚ", 6},
        {"andú", 6},
        {"ANDU", 8},       // an accent is not ignored
        {"álvarez", 2},    // an accent is not ignored: "ALVAREZ" does not contain it
        {"juan", 1},
        {"rumbo", 4},
        {"xyz", 8},        // nothing found: the last row
        {"'", 7},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(s.buscar(QString::fromUtf8(c.texto)), c.fila) << c.texto;
}

// The row chosen when nothing matches depends on the picker: localities go to row 0, streets to
// the last row, and suppliers to row 1, which is their last of two. An empty Selector has no row
// at all and gives -1.
TEST_F(Selectores, SinCoincidenciaLasLocalidadesVanALaPrimeraFila) {
    const Selector loc = Selector::Localidades(db);
    ASSERT_GT(loc.filas(), 10);
    EXPECT_EQ(loc.buscar(QStringLiteral("no existe ninguna")), 0);
    const Selector calles = Selector::Calles(db);
    ASSERT_GT(calles.filas(), 10);
    EXPECT_EQ(calles.buscar(QStringLiteral("no existe ninguna")), calles.filas() - 1);
    EXPECT_EQ(Selector::Proveedores(db).buscar(QStringLiteral("no existe")), 1);
    Selector vacio;
    EXPECT_EQ(vacio.buscar(QStringLiteral("a")), -1);
}

// siguiente looks forward from the row after the given one, and anterior looks backward from the
// row before it, each returning the first row whose name contains the text, or -1. Example: from
// row 3 forward, rows 4 to 8 hold no "JUAN", so the result is -1.
TEST_F(Selectores, SiguienteYAnteriorSaltanALasQueContienenElTexto) {
    const Selector s = Selector::Contribuyentes(db, 0);
    const QString juan = QStringLiteral("JUAN");
    EXPECT_EQ(s.siguiente(0, juan), 1);
    EXPECT_EQ(s.siguiente(1, juan), 2);
    EXPECT_EQ(s.siguiente(3, juan), -1);
    EXPECT_EQ(s.anterior(3, juan), 2);
    EXPECT_EQ(s.anterior(1, juan), -1);
    // A match must start inside an earlier row, not run into the current one.
    EXPECT_EQ(s.anterior(5, QStringLiteral("rumbo")), 4);
    EXPECT_EQ(s.anterior(4, QStringLiteral("rumbo")), -1);
    EXPECT_EQ(s.siguiente(4, QStringLiteral("n")), 5);
    // No text: every row.
    EXPECT_EQ(s.siguiente(4, {}), 5);
    EXPECT_EQ(s.anterior(4, {}), 3);
    EXPECT_EQ(s.siguiente(8, {}), -1);
    EXPECT_EQ(s.anterior(0, {}), -1);
}

// bloque writes a clipboard block: the bracketed table tag, then the row's fields, each after a
// carriage return. contribuyente turns a row back into a record, here the office-1 duplicate.
TEST_F(Selectores, BloquesDelPortapapeles) {
    const Selector con = Selector::Contribuyentes(db, 0);
    EXPECT_EQ(con.bloque(7), QStringLiteral("[4613Con]\r20666666667\rO'BRIEN Y CIA"));
    const clsContribuyente c = con.contribuyente(3);
    EXPECT_EQ(c.Cuit, 20222222223.0);
    EXPECT_EQ(c.Dependencia, 1);
    EXPECT_EQ(c.RazonSocial, QStringLiteral("Álvarez Juan"));

    // Suppliers are the "I" taxpayers, sorted by name, so CLIENTE DOS is row 0 and PROVEEDOR UNO
    // is row 1.
    const Selector prov = Selector::Proveedores(db);
    ASSERT_EQ(prov.filas(), 2);
    // Empty address parts still take their blank.
    EXPECT_EQ(prov.bloque(0), QStringLiteral("[4613Proveedor]\r30888888881\rCLIENTE DOS\r    "));
    // The five address parts are joined by single spaces; with all five null, only the four
    // joining spaces remain, as in the block above.
    EXPECT_EQ(prov.bloque(1),
              QStringLiteral("[4613Proveedor]\r30999999990\rPROVEEDOR UNO\rSAN MARTIN 1234 2 B CENTRO"));

    // The table's rows are replaced so the block is predictable. Streets sort by name, so AV.
    // URUGUAY, code 7, comes before COLON and is row 0.
    db.exec(QStringLiteral("DELETE FROM \"4613Call\""));
    db.exec(QStringLiteral("INSERT INTO \"4613Call\" VALUES (7, 'AV. URUGUAY'), (3, 'COLON')"));
    const Selector calles = Selector::Calles(db);
    EXPECT_EQ(calles.bloque(0), QStringLiteral("[4613Calles]\r7\rAV. URUGUAY"));

    db.exec(QStringLiteral("DELETE FROM \"4613Loca\""));
    db.exec(QStringLiteral("INSERT INTO \"4613Loca\" VALUES (12, 'POSADAS', 3300, 'MISIONES'), "
                           "(40, 'OBERÁ', 3360, 'MISIONES')"));
    // Localities sort by name, so OBERÁ comes before POSADAS and is row 0.
    const Selector loc = Selector::Localidades(db);
    EXPECT_EQ(loc.encabezado(2), "Provincia");
    EXPECT_EQ(loc.encabezado(3), "Cód. Postal");
    // Postal code before province, although the grid shows the province first.
    EXPECT_EQ(loc.bloque(0), QStringLiteral("[4613Localidades]\r40\rOBERÁ\r3360\rMISIONES"));
    // A row outside the listing gives an empty string.
    EXPECT_EQ(loc.bloque(-1), QString());
}

// LeerBloque finds the bracketed tag anywhere in the text, skipping what comes before it. It then
// splits the rest at carriage returns into exactly partes items: the last item keeps any further
// returns, and missing items are filled with empty strings. Without the brackets, or with another
// tag, it gives nullopt.
TEST(LeerBloque, EtiquetaLineasYResto) {
    struct Caso {
        QString texto;
        int partes;
        std::optional<QStringList> items;
    };
    const Caso casos[] = {
        {"[4613Calles]\r7\rAV. URUGUAY", 2, QStringList{"7", "AV. URUGUAY"}},
        {"basura[4613Calles]\r7\rAV.\rURUGUAY", 2, QStringList{"7", "AV.\rURUGUAY"}},
        {"[4613Localidades]\r40\rOBERÁ", 4, QStringList{"40", "OBERÁ", "", ""}},
        {"[4613Calles]", 2, QStringList{"", ""}},
        {"4613Calles\r7\rX", 2, std::nullopt},
        {"[4613Con]\r1\rX", 2, std::nullopt},
    };
    for (const Caso& c : casos) {
        // The part count picks the tag: 4 reads a locality block, and anything else reads a street
        // block. The "[4613Con]" case is therefore read against the street tag, which is why it
        // gives nullopt.
        const QString etiqueta = c.partes == 4 ? kBloqueLocalidad : kBloqueCalle;
        EXPECT_EQ(LeerBloque(c.texto, etiqueta, c.partes), c.items) << c.texto.toStdString();
    }
    // Any selector tag anywhere in the text counts as a block; the activities table's tag is not
    // among them.
    EXPECT_TRUE(EsBloqueDeSelector(QStringLiteral("x[4613Proveedor]\r1")));
    EXPECT_FALSE(EsBloqueDeSelector(QStringLiteral("[4613Rub]")));
}

TEST(RubrosHabilitados, CondicionYCodigos) {
    // The condition is one parenthesised OR of the nine codes, in the same order as
    // CodigosRubrosHabilitados, so it can be joined to other conditions with AND.
    EXPECT_EQ(RubrosHabilitados(),
              QStringLiteral("(nCodRubro = 751100 OR nCodRubro = 401300 OR nCodRubro = 410010 OR "
                             "nCodRubro = 410050 OR nCodRubro = 410100 OR nCodRubro = 652110 OR "
                             "nCodRubro = 652120 OR nCodRubro = 652130 OR nCodRubro = 652201)"));
    EXPECT_EQ(CodigosRubrosHabilitados(),
              (QList<int>{751100, 401300, 410010, 410050, 410100, 652110, 652120, 652130, 652201}));
}

TEST_F(Selectores, LaCondicionDeRubrosCorreEnLaBaseDeInstalacion) {
    // The nine admitted activities are all in the reference data.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"4613Rub\" WHERE ") +
                        RubrosHabilitados())
                  .toInt(),
              9);
}

TEST_F(Selectores, ElModeloPasaElProbadorDeQt) {
    ModeloSelector modelo;
    // In Fatal mode the tester checks the model on every change. Each reemplazar must therefore
    // leave row and column counts consistent, including the switch from 3 columns to 4 and then to
    // an empty Selector.
    QAbstractItemModelTester probador(&modelo, QAbstractItemModelTester::FailureReportingMode::Fatal);
    modelo.reemplazar(Selector::Contribuyentes(db, 0));
    ASSERT_EQ(modelo.rowCount(), 9);
    ASSERT_EQ(modelo.columnCount(), 3);
    EXPECT_EQ(modelo.headerData(2, Qt::Horizontal).toString(), "Razón Social");
    EXPECT_EQ(modelo.data(modelo.index(7, 2)).toString(), "O'BRIEN Y CIA");
    // The CUIT column is aligned to the right.
    EXPECT_TRUE(modelo.data(modelo.index(7, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignRight);
    modelo.reemplazar(Selector::Localidades(db));
    EXPECT_EQ(modelo.columnCount(), 4);
    modelo.reemplazar(Selector());
    EXPECT_EQ(modelo.rowCount(), 0);
}

}  // namespace
