// Clients and suppliers: the window's own CUIT check with its "23" retry, the rows of type "I"
// beside the direct taxpayers, and what a delete leaves.

#include "registry/Clientes.h"
#include "support/Entorno.h"

#include <gtest/gtest.h>

using namespace registry;

namespace {

// Each CUIT is paired with the class the window's own check must give it. The cases cover a valid
// number, a wrong last digit, the retry with prefix "23", too few digits (nine, and one) and ten
// digits.
TEST(ValidaCuitCliente, Casos) {
    struct Caso {
        const char* cuit;
        CuitCliente esperado;
    };
    for (const Caso& c : {
             Caso{"20123456786", CuitCliente::Valido},
             Caso{"20123456787", CuitCliente::DigitoErroneo},
             // 2012345676 gives check 10; with the prefix "23" the check is 9.
             Caso{"20123456769", CuitCliente::Valido},
             Caso{"20123456760", CuitCliente::DigitoErroneo},
             Caso{"30000000007", CuitCliente::Valido}, Caso{"201234567", CuitCliente::Corto},
             Caso{"0", CuitCliente::Corto},
             Caso{"2012345678", CuitCliente::DigitoErroneo}, // ten digits: no check digit
         })
        EXPECT_EQ(ValidaCuitCliente(QString::fromLatin1(c.cuit)), c.esperado) << c.cuit;
    // Each refusal class has its own fixed message. Corto and DigitoErroneo must not share one.
    EXPECT_EQ(MensajeCuitCliente(CuitCliente::Corto), "Ingrese Nro.Correcto");
    EXPECT_EQ(MensajeCuitCliente(CuitCliente::DigitoErroneo), QString::fromUtf8("Dígito erróneo."));
}

// Each test gets its own Entorno and database. The CUIT is a double because it is bound as a
// number wherever nCuit is compared.
class Clientes : public ::testing::Test {
protected:
    vkrtest::Entorno e;
    store::Database& db = e.db();
    const double cuit = 20123456786.0;

    // Leaves a direct taxpayer ('D') with one activity row and one declaration row under the same
    // CUIT, so the client tests can show what a type "I" row shares it with.
    void Directo() {
        db.exec("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, nCodLoc) "
                "VALUES (?, 0, 'D', 'DIRECTO SA', 101)",
                {cuit});
        db.exec("INSERT INTO \"4613Det\" (nCuit, nCodDpcia, nRubro, nCodRubro, nAlicuota) "
                "VALUES (?, 0, 1, 652110, 5)",
                {cuit});
        db.exec("INSERT INTO \"4613Bol\" (nCuit, nCodDpcia) VALUES (?, 0)", {cuit});
    }
    // Binds the CUIT as the only parameter, so the SQL passed must hold exactly one '?'.
    int Contar(const QString& sql) { return db.scalar(sql, {cuit}).toInt(); }
};

TEST_F(Clientes, UnDirectoPuedeSerTambienProveedor) {
    Directo();
    Cliente c(db);
    // A 'D' row exists for this CUIT, yet Buscar finds nothing: it only looks at rows of the
    // client type.
    EXPECT_FALSE(c.Buscar(cuit)); // the lookup is by type
    DatosContribuyente d;
    d.razonSocial = "PROVEEDOR SRL";
    d.nomCalle = "Calle sin código";
    d.codCalle = 0;
    d.codLoc = 101;
    d.nroDom = 12;
    // Writes a second 4613Con row of type 'I'. Street code 0 is kept as given, and an empty floor
    // and neighbourhood are stored as one blank each.
    c.AddNewPer(d);
    EXPECT_TRUE(c.existe());

    store::Statement st =
        db.query("SELECT * FROM \"4613Con\" WHERE nCuit = ? AND cTipoCont = 'I'", {cuit});
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.value("nCodCalle").toInt(), 0);
    EXPECT_EQ(st.value("CNomCalle").toString(), QString::fromUtf8("Calle sin código"));
    EXPECT_EQ(st.value("nCodDpcia").toInt(), 0);
    EXPECT_EQ(st.value("cPisoDom").toString(), " ");
    EXPECT_EQ(st.value("cBarrioDom").toString(), " ");
    EXPECT_EQ(Contar("SELECT count(*) FROM \"4613Con\" WHERE nCuit = ?"), 2);
    // LeerClientes lists the 'I' row only, not the direct taxpayer that has the same CUIT.
    ASSERT_EQ(LeerClientes(db).size(), 1);
    EXPECT_EQ(LeerClientes(db)[0].razonSocial, "PROVEEDOR SRL");

    // Deleting the supplier leaves the direct taxpayer with its declaration and activities.
    c.Eliminar();
    EXPECT_FALSE(c.existe());
    EXPECT_EQ(Contar("SELECT count(*) FROM \"4613Con\" WHERE nCuit = ? AND cTipoCont = 'D'"), 1);
    EXPECT_EQ(Contar("SELECT count(*) FROM \"4613Det\" WHERE nCuit = ?"), 1);
    EXPECT_EQ(Contar("SELECT count(*) FROM \"4613Bol\" WHERE nCuit = ?"), 1);
}

// Deleting a client removes its own 4613Con and 4613Det rows. A retention where the client is only
// the counterpart (nCuit3) belongs to the agent and stays.
TEST_F(Clientes, BorrarNoTocaLosRegistrosDelAgente) {
    Cliente c(db);
    c.Buscar(cuit);
    DatosContribuyente d;
    d.razonSocial = "PROVEEDOR SRL";
    d.nomCalle = "Av. Mitre";
    d.codCalle = 10;
    d.codLoc = 101;
    c.AddNewPer(d);
    // The agent is another CUIT; the client appears only in nCuit3.
    db.exec("INSERT INTO \"4613Reten\" (nCuit, nCodDpcia, nRet, nCuit3) VALUES (30712345671, 0, "
            "1000001, ?)",
            {cuit});
    db.exec("INSERT INTO \"4613Det\" (nCuit, nCodDpcia, nRubro, nCodRubro) VALUES (?, 0, 1, 1)",
            {cuit});
    c.Eliminar();
    EXPECT_EQ(Contar("SELECT count(*) FROM \"4613Con\" WHERE nCuit = ?"), 0);
    EXPECT_EQ(Contar("SELECT count(*) FROM \"4613Det\" WHERE nCuit = ?"), 0);
    EXPECT_EQ(Contar("SELECT count(*) FROM \"4613Reten\" WHERE nCuit3 = ?"), 1);
}

} // namespace
