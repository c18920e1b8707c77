// The rules of the retentions register: numbering per branch, the computation, the checks before
// a save, and the saves themselves (one transaction, numbers that cannot collide, the multi-user
// messages), annulment, and the grid model.

#include "test_retenciones_datos.h"

#include "agent/ModeloRetenciones.h"
#include "agent/Retenciones.h"
#include "store/core/Mensajes.h"
#include "store/db/Aplicacion.h"
#include "store/db/Configuracion.h"
#include "store/values/Redondeo.h"
#include "support/Entorno.h"
#include "support/Servidor.h"
#include "support/Guion.h"
#include "support/Par.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using namespace agent;
using namespace retenciones_test;
using store::Icono;
using vkrtest::Entorno;
using vkrtest::Guion;

namespace {

// The window caption passed to Agregar, Modificar, MarcarImpresa and Anular; a failed print is
// expected to show it as "Retenciones (cmdImprimir)", this caption followed by the command name.
const QString kCaption = QStringLiteral("Retenciones");

// Each test gets its own Entorno, and SetUp stores the agent and supplier records before the test
// body runs; DatosProveedor and the saves below rely on them.
class Registro : public ::testing::Test {
protected:
    void SetUp() override {
        CrearAgente(e.db());
        CrearProveedor(e.db());
    }
    // Counts rows of the retentions table that match a raw SQL condition. The condition is
    // concatenated after WHERE, not bound, and the default "1 = 1" counts every row.
    qint64 contar(const QString& donde = QStringLiteral("1 = 1")) {
        return e.db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM \"4613Reten\" WHERE ") + donde)
            .toLongLong();
    }
    // Reads the last correlative stored for the agent in dependency 0 and the given branch. Tests
    // use it to check whether a save advanced the counter or left it alone.
    QVariant ultRet(int sucursal) {
        return e.db().scalar(QStringLiteral("SELECT nCorrela FROM \"UltRet\" WHERE nCuit = ? AND "
                                            "nCodDpcia = 0 AND nSucursal = ?"),
                             {kAgente, sucursal});
    }
    Entorno e;
};

} // namespace

// ---------------------------------------------------------------- numbering

TEST_F(Registro, ProximoCorrelativoPorSucursal) {
    store::Database& db = e.db();
    // The numbering key is agent, dependency and branch, with the branch as the last argument. A
    // key with no stored row starts at 1.
    EXPECT_EQ(ProximoCorrelativo(db, kAgente, 0, 1), 1); // no UltRet row
    FijarUltimo(db, 1, 22);
    FijarUltimo(db, 2, 999999);
    FijarUltimo(db, 3, 999998);
    // The next number is the stored last plus one: 22 gives 23, and 999998 gives 999999, the
    // highest correlative. After 999999 the numbering wraps to 1 instead of going to 1000000.
    EXPECT_EQ(ProximoCorrelativo(db, kAgente, 0, 1), 23);
    EXPECT_EQ(ProximoCorrelativo(db, kAgente, 0, 2), 1); // wraps after 999,999
    EXPECT_EQ(ProximoCorrelativo(db, kAgente, 0, 3), 999999);
    // The counters set above do not carry over to another dependency or another agent, so both
    // start again at 1.
    EXPECT_EQ(ProximoCorrelativo(db, kAgente, 1, 1), 1); // another dependency
    EXPECT_EQ(ProximoCorrelativo(db, kOtroAgente, 0, 1), 1);
    // NumeroRetencion joins the branch and the correlative into the stored number; the saves below
    // show branch 1 and correlative 1 giving 1000001. FormatoComprobante prints the branch in two
    // digits and the correlative in six.
    EXPECT_EQ(FormatoComprobante(NumeroRetencion(1, 23)), "01-000023");
    EXPECT_EQ(FormatoComprobante(NumeroRetencion(99, 999999)), "99-999999");
}

TEST_F(Registro, NumeroOcupadoNombraElMesDeLaRetencion) {
    store::Database& db = e.db();
    // With the counter at 999999 the next proposal wraps to 1. An annulled row already holds that
    // number.
    FijarUltimo(db, 1, 999999);
    // The wrapped number 1 is still held by an annulled retention of March 2004.
    Insertar(db, Ejemplo(), NumeroRetencion(1, 1), QStringLiteral("A"));
    // An annulled retention still occupies its number. The message names the month and year of the
    // stored retention's date, 15 March 2004, as "03/2004".
    const auto o = ExisteRetencion(db, kAgente, 0, NumeroRetencion(1, 1));
    ASSERT_TRUE(o);
    EXPECT_EQ(MensajeNumeroOcupado(*o),
              "Imposible agregar retención.\n\nCierre períodos anteriores (03/2004).");
    // A different correlative, or the same one in another dependency, finds nothing.
    EXPECT_FALSE(ExisteRetencion(db, kAgente, 0, NumeroRetencion(1, 2)));
    EXPECT_FALSE(ExisteRetencion(db, kAgente, 1, NumeroRetencion(1, 1)));
}

// ---------------------------------------------------------------- the computation

TEST(CalculaRetencion, ImpuestoAdicionalYTotal) {
    struct Caso {
        int concepto;
        double monto, tasa;
        int modo;
        double impuesto, adicional, total;
    };
    // Concept 11 takes a percentage: 1000 at 3.50% gives 35.00, the additional is a tenth of that
    // (3.50), and the total is 38.50. Concept 22 multiplies: 12.5 by 4.00 gives 50.00, plus 5.00,
    // for 55.00. In mode 2, 1001 at 1.50% is 15.015, which goes up to 15.10. The additional, a
    // tenth of 15.10, is 1.51 and goes up to 1.60, for a total of 16.70.
    const Caso casos[] = {
        {11, 1000.00, 3.50, 1, 35.00, 3.50, 38.50},
        {11, 1000.00, 3.50, 2, 35.00, 3.50, 38.50},
        {22, 12.5, 4.00, 1, 50.00, 5.00, 55.00},  // quantity x amount per tonne
        {22, 12.5, 4.00, 2, 50.00, 5.00, 55.00},
        {11, 1001.00, 1.50, 1, 15.02, 1.50, 16.52}, // 15.015 -> 15.02, 1.502 -> 1.50
        {11, 1001.00, 1.50, 2, 15.10, 1.60, 16.70}, // a cents digit goes to the next 0.10
        {11, 0, 3.00, 1, 0, 0, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << c.concepto << " " << c.monto << " x " << c.tasa
                                        << " modo " << c.modo);
        // The integer mode is converted into the rounding enum, so both modes run through the same
        // call.
        const Calculo r = CalculaRetencion(c.concepto, c.monto, c.tasa, store::clsRound(c.modo));
        EXPECT_DOUBLE_EQ(r.impuesto, c.impuesto);
        EXPECT_DOUBLE_EQ(r.adicional, c.adicional);
        EXPECT_DOUBLE_EQ(r.total, c.total);
    }
}

// ---------------------------------------------------------------- the checks before a save

TEST(ValidarTodo, PrimeraFaltaEnSuOrden) {
    // A baseline that passes every check: order number "00000" with no order type counts as "no
    // order". Each case copies it and applies one change, so a failure is caused by that change
    // alone.
    Entrada completa;
    completa.razonSocial = kRazonProveedor;
    completa.numeroOrden = QStringLiteral("00000");
    completa.domicilio = kDomicilioProveedor;
    completa.fecha = QDate(2004, 3, 15);
    completa.monto = 1000;

    struct Caso {
        const char* que;
        std::function<void(Entrada&)> cambio;
        Campo campo; // Ninguno: valid
        const char* mensaje;
        Icono icono;
    };
    // The cases show the order of the checks: name, payment order, address, date, amount, then the
    // computed figures, then the cheque data. Only the first failure is reported. A name of blanks
    // counts as missing. The order and range failures carry the critical icon, and the plain
    // missing fields carry none.
    const Caso casos[] = {
        {"completa", [](Entrada&) {}, Campo::Ninguno, "", Icono::Ninguno},
        {"sin nombre", [](Entrada& x) { x.razonSocial = "  "; }, Campo::RazonSocial,
         "Ingrese Nombre o Razón Social del Proveedor", Icono::Ninguno},
        {"sin nombre ni domicilio: el nombre primero",
         [](Entrada& x) {
             x.razonSocial.clear();
             x.domicilio.clear();
         },
         Campo::RazonSocial, "Ingrese Nombre o Razón Social del Proveedor", Icono::Ninguno},
        {"tipo de orden con 00000",
         [](Entrada& x) { x.tipoOrden = "OC"; }, Campo::TipoOrden, "Orden de Pago incompleta.",
         Icono::Critico},
        {"número de orden nunca visitado", [](Entrada& x) { x.numeroOrden.clear(); },
         Campo::TipoOrden, "Orden de Pago incompleta.", Icono::Critico},
        {"número sin tipo", [](Entrada& x) { x.numeroOrden = "00123"; }, Campo::TipoOrden,
         "Orden de Pago incompleta.", Icono::Critico},
        {"tipo sin número", [](Entrada& x) {
             x.tipoOrden = "OP";
             x.numeroOrden.clear();
         },
         Campo::TipoOrden, "Orden de Pago incompleta.", Icono::Critico},
        {"tipo y número", [](Entrada& x) {
             x.tipoOrden = "OP";
             x.numeroOrden = "00123";
         },
         Campo::Ninguno, "", Icono::Ninguno},
        {"sin domicilio", [](Entrada& x) { x.domicilio.clear(); }, Campo::Domicilio,
         "Ingrese Domicilio del Proveedor", Icono::Ninguno},
        {"sin fecha", [](Entrada& x) { x.fecha = QDate(); }, Campo::Fecha,
         "Ingrese Fecha de Retención", Icono::Ninguno},
        {"monto 0", [](Entrada& x) { x.monto = 0; }, Campo::Monto, "Ingrese Monto",
         Icono::Ninguno},
        {"sólo efectivo: nada del cheque", [](Entrada& x) { x.pagoEfectivo = 38.5; },
         Campo::Ninguno, "", Icono::Ninguno},
        {"cheque sin número", [](Entrada& x) { x.pagoCheque = 38.5; }, Campo::Cheque,
         "Ingrese Nro. de Cheque", Icono::Ninguno},
        {"efectivo y cheque sin fecha",
         [](Entrada& x) {
             x.pagoEfectivo = 20;
             x.pagoCheque = 18.5;
             x.cheque = "4455";
             x.fechaCheque = "1603";
         },
         Campo::FechaCheque, "Ingrese Fecha de Cheque", Icono::Ninguno},
        {"sólo cheque: la fecha no se pide",
         [](Entrada& x) {
             x.pagoCheque = 38.5;
             x.cheque = "4455";
             x.banco = "NACION";
             x.localidadBanco = "POSADAS";
         },
         Campo::Ninguno, "", Icono::Ninguno},
        {"cheque sin banco",
         [](Entrada& x) {
             x.pagoCheque = 38.5;
             x.cheque = "4455";
             x.localidadBanco = "POSADAS";
         },
         Campo::Banco, "Ingrese Nombre del Banco", Icono::Ninguno},
        {"cheque sin localidad",
         [](Entrada& x) {
             x.pagoCheque = 38.5;
             x.cheque = "4455";
             x.banco = "NACION";
         },
         Campo::Localidad, "Ingrese Localidad", Icono::Ninguno},
        // The computed figures must fit the forms as typed amounts do; the amount is to change.
        {"impuesto que no cabe",
         [](Entrada& x) {
             x.impuesto = 11999999880;
             x.adicional = 1199999988;
             x.total = 13199999868;
         },
         Campo::Monto,
         "Impuesto inválido (11.999.999.880,00): debe estar entre 0,00 y 999.999.999,99.",
         Icono::Critico},
        {"sólo el total no cabe",
         [](Entrada& x) {
             x.impuesto = 909090909.10;
             x.adicional = 90909090.91;
             x.total = 1000000000.01;
         },
         Campo::Monto, "Total inválido (1.000.000.000,01): debe estar entre 0,00 y 999.999.999,99.",
         Icono::Critico},
        {"el total justo en el límite",
         [](Entrada& x) {
             x.impuesto = 909090909.08;
             x.adicional = 90909090.91;
             x.total = 999999999.99;
         },
         Campo::Ninguno, "", Icono::Ninguno},
        {"antes que lo del cheque",
         [](Entrada& x) {
             x.pagoCheque = 38.5;
             x.total = 1000000000;
         },
         Campo::Monto, "Total inválido (1.000.000.000,00): debe estar entre 0,00 y 999.999.999,99.",
         Icono::Critico},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        Entrada x = completa;
        c.cambio(x);
        const std::optional<Falta> f = ValidarTodo(x);
        if (c.campo == Campo::Ninguno) {
            // Gtest evaluates the streamed message only when the expectation fails, so f is
            // dereferenced only when it holds a value.
            EXPECT_FALSE(f) << f->mensaje.toStdString();
            continue;
        }
        // ASSERT_TRUE returns from the whole test, so the remaining cases are skipped and f is
        // never dereferenced empty.
        ASSERT_TRUE(f);
        EXPECT_EQ(f->campo, c.campo);
        EXPECT_EQ(f->mensaje, QString::fromUtf8(c.mensaje));
        EXPECT_EQ(f->icono, c.icono);
    }
}

TEST(ValidarTodo, TotalesYCuitDelRetenido) {
    // The first argument is the computed total and the second the sum paid. A zero payment skips
    // the comparison; otherwise they must match to the cent, so a one-cent difference either way
    // is refused.
    EXPECT_TRUE(TotalesCoinciden(38.50, 0));      // no payment: nothing to compare
    EXPECT_TRUE(TotalesCoinciden(38.50, 38.50));
    EXPECT_FALSE(TotalesCoinciden(38.50, 38.49)); // "Totales no Coinciden."
    EXPECT_FALSE(TotalesCoinciden(38.50, 38.51));
    EXPECT_TRUE(TotalesCoinciden(38.50, 20.00 + 18.50));

    // "0" is accepted as a withheld CUIT. The agent's own CUIT is told apart as a self-retention
    // rather than simply invalid. An 11-digit text can still be refused, and a 10-digit one is
    // always refused here.
    EXPECT_EQ(VerificarCuitRetenido("0", kAgente), CuitRetenido::Valido);
    EXPECT_EQ(VerificarCuitRetenido(kProveedorTexto, kAgente), CuitRetenido::Valido);
    EXPECT_EQ(VerificarCuitRetenido(kAgenteTexto, kAgente), CuitRetenido::Autorretencion);
    EXPECT_EQ(VerificarCuitRetenido("30700000009", kAgente), CuitRetenido::Invalido);
    EXPECT_EQ(VerificarCuitRetenido("3070000000", kAgente), CuitRetenido::Invalido);
}

// What the window compares with the stored voucher: the columns as they would be written.
TEST(MismosDatos, ComoSeGuardan) {
    Retencion base = ConPago();
    base.razonSocial = QStringLiteral("COOPERATIVA AGRICOLA DEL NORTE"); // 30, the most it keeps
    struct Caso {
        const char* que;
        std::function<void(Retencion&)> cambio;
        bool iguales;
    };
    // The comparison is made on the stored form. State and number are ignored, and 1000.001 equals
    // 1000 once kept with two decimals. The name is cut at its 30 characters and surrounding
    // blanks are trimmed. The product is ignored outside concept 22. A one-cent change, the
    // payment, the date, the address or the order all count as different.
    const Caso casos[] = {
        {"el mismo", [](Retencion&) {}, true},
        {"otro estado, otro número",
         [](Retencion& r) {
             r.estado = "B";
             r.nRet = 7;
         },
         true},
        {"milésimos que no se guardan", [](Retencion& r) { r.valor = 1000.001; }, true},
        {"el nombre más allá de sus 30", [](Retencion& r) { r.razonSocial += " LTDA."; }, true},
        {"blancos alrededor", [](Retencion& r) { r.banco = " NACION "; }, true},
        {"producto sin concepto 22", [](Retencion& r) { r.producto = 4; }, true},
        {"otro monto", [](Retencion& r) { r.valor = 1000.01; }, false},
        {"otro pago", [](Retencion& r) { r.pagoEfectivo = 0; }, false},
        {"otra fecha", [](Retencion& r) { r.fecha = r.fecha.addDays(1); }, false},
        {"otro domicilio", [](Retencion& r) { r.domicilio = "SALTA 1"; }, false},
        {"otra orden", [](Retencion& r) { r.numeroOrden = "00124"; }, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        Retencion r = base;
        c.cambio(r);
        EXPECT_EQ(MismosDatos(r, base), c.iguales);
    }
    // Without a cheque payment nothing of the cheque counts; an order never stored (an import)
    // is the same as "no order".
    Retencion sinCheque = Ejemplo(), otra = Ejemplo();
    otra.cheque = "99";
    otra.fechaCheque = QDate(2004, 1, 1);
    EXPECT_TRUE(MismosDatos(otra, sinCheque));
    otra = Ejemplo();
    otra.numeroOrden.clear();
    EXPECT_TRUE(MismosDatos(otra, sinCheque));
}

TEST(OrdenDePago, TextoGuardadoYVuelta) {
    // The stored order text pads the type to two characters with blanks and the number to five
    // digits with zeros: "OP" and "123" give "OP00123".
    EXPECT_EQ(OrdenPago("", "00000"), "  00000");
    EXPECT_EQ(OrdenPago("OP", "123"), "OP00123");
    QString tipo, numero;
    // PartirOrdenPago is the reverse: the first two characters give the type and the remaining
    // five the number. The type is kept only when the list knows it.
    PartirOrdenPago("OP00123", tipo, numero);
    EXPECT_EQ(tipo, "OP");
    EXPECT_EQ(numero, "00123");
    PartirOrdenPago("  00000", tipo, numero); // rows from before the column: no type
    EXPECT_EQ(tipo, "");
    EXPECT_EQ(numero, "00000");
    PartirOrdenPago("ZZ00007", tipo, numero); // a type the list does not have: no entry
    EXPECT_EQ(tipo, "");
    EXPECT_EQ(numero, "00007");
}

TEST_F(Registro, ProveedorDesdeClientesYProveedores) {
    // The supplier's address comes back as one text, and the row found by the agent's CUIT is not
    // treated as a supplier.
    const auto p = DatosProveedor(e.db(), kProveedor);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->razonSocial, kRazonProveedor);
    EXPECT_EQ(p->domicilio, "RIVADAVIA 455 1 A CENTRO");
    EXPECT_FALSE(DatosProveedor(e.db(), kAgente)); // the agent's own record is not a supplier
}

// ---------------------------------------------------------------- saving

TEST_F(Registro, AgregarSinPagoGuardaBlancosYAvanzaUltRet) {
    store::Database& db = e.db();
    // Branch 1, correlative 1 gives number 1000001. The save also creates the UltRet row that did
    // not exist.
    const qint64 n = AgregarRetencion(db, Ejemplo(), 1, 1);
    EXPECT_EQ(n, 1000001);
    EXPECT_EQ(ultRet(1).toInt(), 1); // row inserted
    // A voucher without a payment stores blanks in the cheque, bank, locality and state columns.
    // It stores "  00000" as its order and product 0. The tax and additional are stored already
    // computed.
    store::Statement st = db.query(QStringLiteral(
        "SELECT nCheque, FecChq, cBanco, cLocaBco, cCodComp, nOrdenPago, nCodProd, nImpuesto, "
        "nAdicional, FecRet FROM \"4613Reten\" WHERE nRet = 1000001"));
    ASSERT_TRUE(st.next());
    // The file keeps the blank in the numeric column; the server has no blank number: NULL.
    EXPECT_EQ(st.toText(0), vkrtest::EnServidor() ? QString() : QStringLiteral(" "));
    EXPECT_TRUE(st.isNull(1));
    EXPECT_EQ(st.toText(2), " ");
    EXPECT_EQ(st.toText(3), " ");
    EXPECT_EQ(st.toText(4), " ");
    EXPECT_EQ(st.toText(5), "  00000");
    EXPECT_EQ(st.toInt(6), 0);
    EXPECT_DOUBLE_EQ(st.toDouble(7), 35.0);
    EXPECT_DOUBLE_EQ(st.toDouble(8), 3.5);
    EXPECT_EQ(st.toText(9), "2004-03-15");

    // The next one updates the row.
    EXPECT_EQ(AgregarRetencion(db, Ejemplo(), 1, 2), 1000002);
    EXPECT_EQ(ultRet(1).toInt(), 2);
    EXPECT_EQ(ProximoCorrelativo(db, kAgente, 0, 1), 3);

    // Concept 22 keeps its product; a cheque keeps its data.
    Retencion r = ConPago();
    r.concepto = kConceptoProduccionPrimaria;
    r.producto = 4;
    AgregarRetencion(db, r, 1, 3);
    // Reading back by the full number 1000003 returns the product, cheque, bank and payment order
    // exactly as saved.
    const auto leida = CargaRetencion(db, kAgente, 0, 1000003);
    ASSERT_TRUE(leida);
    EXPECT_EQ(leida->producto, 4);
    EXPECT_EQ(leida->cheque, "4455");
    EXPECT_EQ(leida->fechaCheque, QDate(2004, 3, 16));
    EXPECT_EQ(leida->banco, "NACION");
    EXPECT_EQ(leida->tipoOrden, "OP");
    EXPECT_EQ(leida->numeroOrden, "00123");
    EXPECT_EQ(leida->razonSocial, kRazonProveedor); // apostrophe kept
}

TEST_F(Registro, UnNumeroQueYaNoEsElSiguienteSeRechazaSinEscribirNada) {
    store::Database& db = e.db();
    // The counter is moved to 6 after 6 was proposed, so 6 is no longer the next number.
    FijarUltimo(db, 1, 5);
    // Another workstation took 6 after this window proposed it.
    FijarUltimo(db, 1, 6);
    try {
        // The save is refused with the duplicate-key error. Nothing is inserted, the counter keeps
        // 6, and no transaction is left open.
        AgregarRetencion(db, Ejemplo(), 1, 6);
        FAIL() << "se esperaba 3022";
    } catch (const store::DbError& x) {
        EXPECT_EQ(x.number(), store::err::ClaveDuplicada);
    }
    EXPECT_EQ(contar(), 0);
    EXPECT_EQ(ultRet(1).toInt(), 6);
    EXPECT_FALSE(db.inTransaction());

    // A wrapped number still held by an old retention is refused the same way.
    FijarUltimo(db, 2, 999999);
    Insertar(db, Ejemplo(), NumeroRetencion(2, 1));
    EXPECT_THROW(AgregarRetencion(db, Ejemplo(), 2, 1), store::DbError);
    EXPECT_EQ(contar(), 1);
    EXPECT_EQ(ultRet(2).toInt(), 999999);
}

TEST_F(Registro, AgregarMuestraElMensajeDeClaveDuplicada) {
    // The counter for branch 0 is at 7, so proposing 7 collides. Guion answers each message box in
    // turn with the scripted reply and records what was shown.
    FijarUltimo(e.db(), 0, 7);
    Guion g;
    g.responder(store::Aceptar, QStringLiteral("La información ya existe o fue dada de alta por "
                                               "otro usuario.\nImposible terminar transacción."));
    // Agregar wraps the save: on a duplicate key it shows the message with the title "Atención"
    // and the information icon. It then returns hecho false with the error code instead of
    // throwing.
    const Alta a = Agregar(e.db(), Ejemplo(), 0, 7, kCaption);
    EXPECT_FALSE(a.hecho);
    EXPECT_EQ(a.error, store::err::ClaveDuplicada);
    ASSERT_EQ(g.mostrados().size(), 1u);
    EXPECT_EQ(g.ultimo().titulo, "Atención");
    EXPECT_EQ(g.ultimo().icono, Icono::Informacion);
    EXPECT_EQ(contar(), 0);
    // The window proposes the next free number.
    EXPECT_EQ(ProximoCorrelativo(e.db(), kAgente, 0, 0), 8);
}

// A Retry after "locked" repeats the whole save with its checks: when another workstation took
// the number meanwhile, the retry is refused, and nothing is written twice.
TEST_F(Registro, ReintentarTrasBloqueoRepiteLasComprobaciones) {
    store::Database& db = e.db();
    // A short busy timeout makes the save blocked by the other connection fail quickly. The save
    // then shows "Imposible grabar en este momento." instead of waiting.
    db.setBusyTimeout(50);
    vkrtest::Par otro(e.archivoBase(), store::ClaveBase());
    ASSERT_EQ(otro.apertura(), "ready");
    ASSERT_EQ(otro.enviar("begin"), "ok");
    // The update matches no row (0 = 1), so it changes nothing. Its purpose is to leave the other
    // connection inside an open transaction that writes to UltRet.
    ASSERT_TRUE(otro.enviar("exec UPDATE \"UltRet\" SET nCorrela = 0 WHERE 0 = 1").startsWith("ok"));

    Guion g;
    // While the lock message is open, the other connection takes number 1 for branch 0, commits,
    // and then the answer is Retry. The retried save checks again and finds 1 taken. It shows the
    // duplicate message, answered by the next reply, and stores nothing of its own.
    g.responder([&](const store::CajaMensaje& m) {
        EXPECT_EQ(m.texto, "Imposible grabar en este momento.");
        // While the message is open the other workstation saves number 1 and lets go.
        EXPECT_EQ(otro.enviar(QStringLiteral(
                      "exec INSERT INTO \"UltRet\" (nCuit, nCodDpcia, nSucursal, nCorrela) "
                      "VALUES (20123456786, 0, 0, 1)")),
                  "ok 1");
        EXPECT_EQ(otro.enviar(QStringLiteral(
                      "exec INSERT INTO \"4613Reten\" (nCuit, nCodDpcia, nRet, cRazSoc) "
                      "VALUES (20123456786, 0, 1, 'OTRO PUESTO')")),
                  "ok 1");
        EXPECT_EQ(otro.enviar("commit"), "ok");
        return int(store::Reintentar);
    });
    g.responder(store::Aceptar);
    const Alta a = Agregar(db, Ejemplo(), 0, 1, kCaption);
    EXPECT_FALSE(a.hecho);
    ASSERT_EQ(g.mostrados().size(), 2u);
    EXPECT_TRUE(g.ultimo().texto.startsWith("La información ya existe"));
    EXPECT_EQ(contar(), 1);
    EXPECT_EQ(db.scalar("SELECT cRazSoc FROM \"4613Reten\"").toString(), "OTRO PUESTO");

    // A retry when nobody took it saves once.
    ASSERT_EQ(otro.enviar("begin"), "ok");
    ASSERT_TRUE(otro.enviar("exec UPDATE \"UltRet\" SET nCorrela = 1 WHERE 0 = 1").startsWith("ok"));
    g.responder([&](const store::CajaMensaje&) {
        EXPECT_EQ(otro.enviar("commit"), "ok");
        return int(store::Reintentar);
    });
    const Alta b = Agregar(db, Ejemplo(), 0, 2, kCaption);
    EXPECT_TRUE(b.hecho);
    EXPECT_EQ(b.nRet, 2);
    EXPECT_EQ(contar(), 2);
    EXPECT_EQ(ultRet(0).toInt(), 2);
}

TEST_F(Registro, AnularModificarYElEstado) {
    store::Database& db = e.db();
    AgregarRetencion(db, Ejemplo(), 0, 1);
    AgregarRetencion(db, Ejemplo(), 0, 2);
    // RetencionActual keeps the voucher as it was read, so later calls can tell whether the stored
    // row changed in the meantime.
    RetencionActual actual(db, kAgente, 0, 2);
    ASSERT_TRUE(actual.existe());

    Guion g;
    // Marking an unpaid voucher as printed stores "C". After the payment from ConPago is stored,
    // the mark becomes "B".
    ASSERT_TRUE(MarcarImpresa(actual, kCaption));
    EXPECT_EQ(db.scalar("SELECT cCodComp FROM \"4613Reten\" WHERE nRet = 2").toString(), "C");
    // The state follows the payment stored, as the form printed does.
    RetencionActual pagada(db, kAgente, 0, 1);
    ASSERT_TRUE(Modificar(pagada, ConPago(), kCaption));
    ASSERT_TRUE(MarcarImpresa(pagada, kCaption));
    EXPECT_EQ(db.scalar("SELECT cCodComp FROM \"4613Reten\" WHERE nRet = 1").toString(), "B");
    Retencion r = Ejemplo();
    r.valor = 2000;
    // Modifying resets the state to " ", even for a printed voucher. It changes the stored value
    // and leaves the counter alone.
    ASSERT_TRUE(Modificar(actual, r, kCaption));
    // A changed voucher counts as not printed.
    EXPECT_EQ(db.scalar("SELECT cCodComp FROM \"4613Reten\" WHERE nRet = 2").toString(), " ");
    EXPECT_DOUBLE_EQ(db.scalar("SELECT nValor FROM \"4613Reten\" WHERE nRet = 2").toDouble(), 2000);
    EXPECT_EQ(ultRet(0).toInt(), 2);

    // Annulling stores "A", after which CargaRetencion no longer returns the voucher. The counter
    // is not lowered, so 2 is never proposed again. None of these steps shows a message.
    ASSERT_TRUE(Anular(actual, kCaption));
    EXPECT_EQ(db.scalar("SELECT cCodComp FROM \"4613Reten\" WHERE nRet = 2").toString(), "A");
    EXPECT_FALSE(CargaRetencion(db, kAgente, 0, 2));
    // The number stays used.
    EXPECT_EQ(ProximoCorrelativo(db, kAgente, 0, 0), 3);
    EXPECT_TRUE(g.mostrados().empty());
}

TEST_F(Registro, ModificarLoQueOtroCambioPregunta) {
    store::Database& db = e.db();
    AgregarRetencion(db, Ejemplo(), 0, 1);
    RetencionActual actual(db, kAgente, 0, 1);
    // The address is changed behind the loaded snapshot. Modificar notices the change and asks;
    // the Cancel answer leaves the other user's value in place.
    db.exec("UPDATE \"4613Reten\" SET cDomicilio = 'OTRO' WHERE nRet = 1");
    Guion g;
    g.responder(store::Cancelar, QStringLiteral("La información ha sido cambiada por otro usuario."));
    Retencion r = Ejemplo();
    r.valor = 5;
    EXPECT_FALSE(Modificar(actual, r, kCaption));
    EXPECT_EQ(db.scalar("SELECT cDomicilio FROM \"4613Reten\" WHERE nRet = 1").toString(), "OTRO");
    // Annulled elsewhere: it cannot be printed any more.
    db.exec("UPDATE \"4613Reten\" SET cCodComp = 'A' WHERE nRet = 1");
    // Releer refreshes the snapshot, so the only change seen is the annulled state, which makes
    // the print refuse with its own titled message.
    actual.Releer();
    g.responder(store::Aceptar);
    EXPECT_FALSE(MarcarImpresa(actual, kCaption));
    EXPECT_EQ(g.ultimo().titulo, "Retenciones (cmdImprimir)");
    EXPECT_EQ(db.scalar("SELECT cCodComp FROM \"4613Reten\" WHERE nRet = 1").toString(), "A");
}

// ---------------------------------------------------------------- the grid

TEST_F(Registro, ModeloLeeBloquesAPedidoYOmiteAnuladas) {
    // The 1001 inserts share one transaction. Every tenth row (i % 10 == 0) is annulled, the rows
    // ending in 1 get a NULL state and the rest get a blank. That leaves 900 rows after the 100
    // annulled ones are dropped; the row in dependency 1 is excluded too.
    store::Database& db = e.db();
    {
        store::Transaction t(db);
        for (int i = 1; i <= 1000; ++i)
            Insertar(db, Ejemplo(), i, i % 10 == 0 ? QVariant(QStringLiteral("A"))
                                                   : (i % 10 == 1 ? QVariant() : QVariant(" ")));
        Insertar(db, Ejemplo(kAgente, 1), 5); // another dependency
        t.commit();
    }
    ModeloRetenciones m;
    // The tester checks the model's consistency on every change and aborts the test on the first
    // violation.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(m.cargar(db, kAgente, 0));
    EXPECT_EQ(m.rowCount(), 900); // annulled ones left out, null state kept
    // Loading keeps only the numbers; lecturas counts the block reads done for the other columns.
    // The first date, name or amount triggers one read, and the other columns of the same block
    // need no further read.
    EXPECT_EQ(m.lecturas(), 0);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "Comprobante");
    EXPECT_EQ(m.headerData(3, Qt::Horizontal).toString(), "Impuesto");
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), "00-000001");
    EXPECT_EQ(m.lecturas(), 0); // the number needs no read
    EXPECT_EQ(m.data(m.index(0, 1)).toString(), "15/mar/2004");
    EXPECT_EQ(m.data(m.index(0, 2)).toString(), kRazonProveedor);
    EXPECT_EQ(m.data(m.index(0, 3)).toString(), "38,50");
    EXPECT_EQ(m.lecturas(), 1);
    // Nine of every ten numbers survive, so row 899, the 900th row, is number 999. Reaching it
    // costs a second block read.
    EXPECT_EQ(m.data(m.index(899, 0)).toString(), "00-000999");
    EXPECT_EQ(m.data(m.index(899, 2)).toString(), kRazonProveedor);
    EXPECT_EQ(m.lecturas(), 2);
    // filaDe maps a number to its row: 10 is annulled and absent. Numbers 1 to 9 fill rows 0 to 8,
    // so 11 is on row 9.
    EXPECT_EQ(m.filaDe(10), -1);
    EXPECT_EQ(m.filaDe(11), 9);

    // A failed read keeps what the grid showed.
    db.exec("ALTER TABLE \"4613Reten\" RENAME TO \"Guardada\"");
    EXPECT_FALSE(m.cargar(db, kAgente, 0));
    EXPECT_EQ(m.rowCount(), 900);
    db.exec("ALTER TABLE \"Guardada\" RENAME TO \"4613Reten\"");
    m.vaciar();
    EXPECT_EQ(m.rowCount(), 0);
}
