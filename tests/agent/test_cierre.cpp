// Closing an agent's month: what is deleted and what stays, the texts, and a deletion that fails
// halfway or meets another workstation's lock leaves every row in place.

#include "test_ddjjagente_datos.h"

#include "agent/Cierre.h"
#include "store/core/Mensajes.h"
#include "store/db/Configuracion.h"
#include "support/Entorno.h"
#include "support/Servidor.h"
#include "support/Guion.h"
#include "support/Par.h"

#include <gtest/gtest.h>

using namespace agent_test;

namespace {

// Each test starts from the agent and six rows of 4613Reten; quedan lists, in order, the nRet
// still present for one dependency.
class Cierre : public testing::Test {
protected:
    void SetUp() override {
        CrearAgente(e.db());
        // February of a leap year, its edges, its neighbours, and another dependency.
        Agregar(e.db(), {1, "2004-01-31", 11, 1000, 3, 30, 3, "C"});
        Agregar(e.db(), {2, "2004-02-01", 11, 1000, 3, 30, 3, "C"});
        Agregar(e.db(), {3, "2004-02-15", 11, 1000, 3, 30, 3, "A"});
        // The null last value does not keep this row out of the close: it is one of the three
        // February rows deleted.
        Agregar(e.db(), {4, "2004-02-29", 11, 1000, 3, 30, 3, QVariant()});
        Agregar(e.db(), {5, "2004-03-01", 11, 1000, 3, 30, 3, "B"});
        // The trailing 1 puts this row in dependency 1 with the same nRet 1 as a dependency 0 row,
        // so quedan has to filter by dependency.
        Agregar(e.db(), {1, "2004-02-10", 11, 1000, 3, 30, 3, "C", 1});
    }
    QList<int> quedan(int dependencia = 0) {
        QList<int> r;
        store::Statement st = e.db().query(
            "SELECT nRet FROM \"4613Reten\" WHERE nCodDpcia = ? ORDER BY nRet", {dependencia});
        while (st.next())
            r << int(st.toInt(0));
        return r;
    }
    vkrtest::Entorno e;
};

} // namespace

TEST_F(Cierre, FebreroBisiestoYOtraDependencia) {
    // February 2004 has 29 days, so the rows of 1, 15 and 29 February go (3), while 31 January, 1
    // March and dependency 1's row stay.
    EXPECT_EQ(agent::CerrarRetenciones(e.db(), kAgente, 0, 2004, 2), 3);
    EXPECT_EQ(quedan(), (QList<int>{1, 5}));
    EXPECT_EQ(quedan(1), QList<int>{1});
    // Closing the same month again finds nothing left and returns 0.
    EXPECT_EQ(agent::CerrarRetenciones(e.db(), kAgente, 0, 2004, 2), 0);
    EXPECT_EQ(agent::TextoResumenCierre(3),
              "Se eliminaron:\n3 Retenciones,\n0 Percepciones y\n0 Pagos a cuenta.\n");
    // The Guion answers any box CerrarPeriodo shows.
    vkrtest::Guion g;
    EXPECT_EQ(agent::CerrarPeriodo(e.db(), kAgente, 1, 2004, 2).borradas, 1);
    EXPECT_TRUE(quedan(1).isEmpty());
}

TEST_F(Cierre, ChequeosYConfirmacion) {
    // Each case spoils one field and keeps the others valid, so each message belongs to one check;
    // the result also names the field.
    EXPECT_EQ(agent::ValidaCierre("20123456780", "2004", "02", true)->mensaje, "C.U.I.T. Inválido.");
    EXPECT_EQ(agent::ValidaCierre(kAgenteTexto, "", "02", true)->mensaje, "Año Inválido.");
    EXPECT_EQ(agent::ValidaCierre(kAgenteTexto, "2004", "", true)->mensaje, "Mes Inválido.");
    const auto tipo = agent::ValidaCierre(kAgenteTexto, "2004", "02", false);
    ASSERT_TRUE(tipo);
    EXPECT_EQ(tipo->mensaje, "Tipo de cierre inválido.");
    EXPECT_EQ(tipo->campo, agent::CampoPeriodo::TipoCierre);
    // All fields valid and a closing type chosen gives no complaint.
    EXPECT_FALSE(agent::ValidaCierre(kAgenteTexto, "2004", "02", true));
    EXPECT_EQ(agent::TextoConfirmacionCierre("02", "2004"),
              "Esta operación eliminará todos los comprobantes seleccionados: \n"
              "-. Retenciones\n"
              "del período (02/2004). \n"
              "Asegúrese de haber emitido antes las DDJJ, planillas de detalles y generado los "
              "diskettes.\n"
              "¿Está seguro de cerrar el período?");
}

// A row that cannot be deleted stops the statement: the rows before it come back.
TEST_F(Cierre, FalloEnMedioNoBorraNada) {
    // Deleting row 4, one of the three February rows, is rejected; the single statement fails, so
    // the other February rows must still be there.
    vkrtest::Rechazar(e.db(), "traba", "DELETE", "4613Reten", "OLD.nRet = 4", "fila trabada");
    EXPECT_THROW(agent::CerrarRetenciones(e.db(), kAgente, 0, 2004, 2), store::DbError);
    EXPECT_EQ(quedan(), (QList<int>{1, 2, 3, 4, 5}));
    // The failure leaves no transaction open behind it.
    EXPECT_FALSE(e.db().inTransaction());

    vkrtest::Guion g;
    // CerrarPeriodo does not throw: it reports zero deleted, a nonzero error number and a
    // description carrying the rejection text.
    const agent::ResultadoCierre r = agent::CerrarPeriodo(e.db(), kAgente, 0, 2004, 2);
    EXPECT_EQ(r.borradas, 0);
    EXPECT_NE(r.error, 0);
    EXPECT_TRUE(r.descripcion.contains("fila trabada")) << r.descripcion.toStdString();
    // The error text is the number, the description and the name of the step that failed, on three
    // lines.
    EXPECT_EQ(agent::TextoErrorCierre(r.error, r.descripcion),
              QStringLiteral("Número de error: %1\n%2\nCerrarRetenciones").arg(r.error).arg(r.descripcion));
    EXPECT_EQ(quedan(), (QList<int>{1, 2, 3, 4, 5}));
}

// Another workstation holds the file: Cancel deletes nothing; Retry once it let go deletes.
TEST_F(Cierre, OtroPuestoConElBloqueo) {
    // A second connection to the same file starts a transaction and updates row 5, so it holds the
    // lock while this workstation tries to delete.
    vkrtest::Par otro(e.archivoBase(), store::ClaveBase());
    ASSERT_EQ(otro.apertura(), "ready");
    ASSERT_EQ(otro.enviar("begin"), "ok");
    ASSERT_TRUE(otro.enviar("exec UPDATE \"4613Reten\" SET nRecargo = 1 WHERE nRet = 5").startsWith("ok"));
    vkrtest::Guion g;
    // Answering Cancel to the busy box ends the close with nothing deleted and error 0, since it
    // is the user's choice and not a failure.
    g.responder(store::Cancelar, "Imposible grabar en este momento.");
    const agent::ResultadoCierre r = agent::CerrarPeriodo(e.db(), kAgente, 0, 2004, 2);
    EXPECT_EQ(r.borradas, 0);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(g.ultimo().titulo, "Atención");
    EXPECT_EQ(quedan(), (QList<int>{1, 2, 3, 4, 5}));

    // This time the answer first rolls back the other connection, releasing the lock, and then
    // asks to retry, so the deletion goes through with 3 rows.
    g.responder([&](const store::CajaMensaje& m) {
        EXPECT_EQ(m.texto, "Imposible grabar en este momento.");
        EXPECT_EQ(otro.enviar("rollback"), "ok");
        return int(store::Reintentar);
    });
    EXPECT_EQ(agent::CerrarPeriodo(e.db(), kAgente, 0, 2004, 2).borradas, 3);
    EXPECT_EQ(quedan(), (QList<int>{1, 5}));
}
