// The figures of the monthly declaration and its reads and writes, without the window.

#include "Datos.h"

#include "direct/Declaracion.h"
#include "store/db/Aplicacion.h"
#include "store/db/Configuracion.h"
#include "store/core/Mensajes.h"
#include "support/Entorno.h"
#include "support/Servidor.h"
#include "support/Guion.h"
#include "support/Par.h"

#include <gtest/gtest.h>

using namespace direct;
using namespace direct_test;

namespace {

// Rounding modes passed to store::clsRound. In the cases below mode 1 rounds to the cent with
// halves away from zero, and mode 2 rounds up to the next ten cents: 123.4567 gives 123.46 under 1
// and 123.50 under 2.
constexpr int kBancos = 1;
constexpr int kJurisdicciones = 2;

// Exact to the cent: every figure is compared as whole cents.
qint64 c(double v) {
    // store::Centavos rounds to the nearest cent, so doubles that differ only below the cent
    // compare equal. In the load test, 12345.666 becomes 1234567.
    return store::Centavos(v);
}

} // namespace

// Every row's fund is 1 % of the base, rounded by the mode. The balance is the fund less payments
// and previous balance, and the total is the balance floored at zero. For example, with base
// 20000, payments 50.25 and previous 100, the fund is 200.00 and the balance and total are 200 −
// 50.25 − 100 = 49.75.
TEST(CalcularTotales, FondoSaldoTotalYLeyendaEnAmbosRedondeos) {
    struct Caso {
        double base, pagos, saldoAnterior;
        int modo;
        double fondo, saldo, total;
        QString leyenda;
    };
    // Each row holds the inputs (base, payments on account, previous balance, mode) followed by
    // the expected fund, balance, total and legend. A negative balance takes the taxpayer's
    // legend; zero or more takes the agency's.
    const Caso casos[] = {
        {12345.67, 0, 0, kBancos, 123.46, 123.46, 123.46, kSaldoAFavorVKR},
        {12345.67, 0, 0, kJurisdicciones, 123.50, 123.50, 123.50, kSaldoAFavorVKR},
        {12345.67, 0, 0, 0, 123.50, 123.50, 123.50,
         kSaldoAFavorVKR}, // no preference: jurisdictions
        {10000, 150, 0, kBancos, 100.00, -50.00, 0, kSaldoAFavorContribuyente},
        {10000, 150, 0, kJurisdicciones, 100.00, -50.00, 0, kSaldoAFavorContribuyente},
        {0, 0, 0, kBancos, 0, 0, 0, kSaldoAFavorVKR},
        {0, 0, 0, kJurisdicciones, 0, 0, 0, kSaldoAFavorVKR},
        {0, 0, 25.5, kBancos, 0, -25.50, 0, kSaldoAFavorContribuyente},
        {20000, 50.25, 100, kBancos, 200.00, 49.75, 49.75, kSaldoAFavorVKR},
        // 12.34 -> 12.40; 12.40 - 20.01 = -7.61 -> -7.60 (toward plus infinity)
        {1234, 20.01, 0, kJurisdicciones, 12.40, -7.60, 0, kSaldoAFavorContribuyente},
        // Halves go away from zero: 1 % of 100.5 is 1.005.
        {100.5, 0, 0, kBancos, 1.01, 1.01, 1.01, kSaldoAFavorVKR},
        {100.5, 0, 0, kJurisdicciones, 1.10, 1.10, 1.10, kSaldoAFavorVKR},
        // Paid exactly the fund: nothing due, the balance is the agency's (zero) one.
        {10000, 100, 0, kJurisdicciones, 100.00, 0, 0, kSaldoAFavorVKR},
    };
    for (const Caso& k : casos) {
        // Names the failing row by its inputs, since all rows share one loop.
        SCOPED_TRACE(testing::Message()
                     << k.base << " " << k.pagos << " " << k.saldoAnterior << " modo " << k.modo);
        // The int mode is wrapped in store::clsRound. Mode 0 is expected to act like mode 2.
        const Totales t =
            CalcularTotales(k.base, k.pagos, k.saldoAnterior, store::clsRound(k.modo));
        EXPECT_EQ(c(t.fondo), c(k.fondo));
        EXPECT_EQ(c(t.saldo), c(k.saldo));
        EXPECT_EQ(c(t.total), c(k.total));
        EXPECT_EQ(t.leyenda, k.leyenda);
    }
}

// The tax of a row is amount × rate / 100, to the cent with halves away from zero: 333.33 × 1.5 %
// = 4.99995 gives 5.00. Valid rates run from 0 inclusive up to 100 exclusive.
TEST(CalcularTotales, ImpuestoDeCadaFilaYAlicuotasAdmitidas) {
    struct Caso {
        double monto, alicuota, impuesto;
    };
    const Caso casos[] = {
        {1000, 3.5, 35.00},
        {333.33, 1.5, 5.00} /* 4.99995 */,
        {0.5, 1, 0.01} /* 0.005 */,
        {12345.67, 2.5, 308.64} /* 308.64175 */,
        {0, 5, 0},
        {1000, 0, 0},
    };
    for (const Caso& k : casos)
        EXPECT_EQ(c(ImpuestoRubro(k.monto, k.alicuota)), c(k.impuesto))
            << k.monto << " " << k.alicuota;
    EXPECT_TRUE(AlicuotaValida(0));
    EXPECT_TRUE(AlicuotaValida(99.99));
    EXPECT_FALSE(AlicuotaValida(100));
    EXPECT_FALSE(AlicuotaValida(-0.01));
}

TEST(EstimarInteres, AtrasoTasaYTextoDelPanel) {
    // The expected texts write amounts as 1.010,00, with a dot for thousands and a comma for
    // decimals; sep stays alive across the whole loop.
    vkrtest::FormatoRegional sep;
    const QDate vto(2024, 3, 20);
    // Passed as the last argument of EstimarInteres, so an empty payment date resolves to this
    // fixed day rather than the clock.
    const QDate hoy(2024, 4, 10);
    struct Caso {
        QDate vencimiento, pago;
        double total;
        std::optional<double> porcentaje;
        int modo;
        bool mostrar;
        int dias;
        double tasa, monto;
        QString texto;
    };
    // Zero or negative days, an invalid due date or no percentage leave mostrar false. A zero
    // total still shows the panel with $0,00. A 2.5 % rate rounds by mode 1 to 0.03.
    const Caso casos[] = {
        {vto, QDate(2024, 3, 30), 1000, 3.0, kBancos, true, 10, 0.03, 1010.00,
         "Al (30/03/2024), el monto aproximado a abonar es de $1.010,00"},
        // The jurisdiction rule rounds the rate as an amount: 0.03 becomes 0.10.
        {vto, QDate(2024, 3, 30), 1000, 3.0, kJurisdicciones, true, 10, 0.10, 1033.40,
         "Al (30/03/2024), el monto aproximado a abonar es de $1.033,40"},
        {vto, QDate(2024, 3, 30), 1000, 2.5, kBancos, true, 10, 0.03, 1010.00, {}},
        // Every month counts 30 days: 31 January to 1 March is 30 days.
        {QDate(2024, 1, 31), QDate(2024, 3, 1), 3000, 3.0, kBancos, true, 30, 0.03, 3090.00,
         "Al (01/03/2024), el monto aproximado a abonar es de $3.090,00"},
        // Without a payment date the estimate is for today.
        {vto, QDate(), 1000, 3.0, kBancos, true, 20, 0.03, 1020.00,
         "Al (10/04/2024), el monto aproximado a abonar es de $1.020,00"},
        // A balance in the taxpayer's favour: the total to deposit is 0.
        {vto, QDate(2024, 3, 30), 0, 3.0, kBancos, true, 10, 0.03, 0,
         "Al (30/03/2024), el monto aproximado a abonar es de $0,00"},
        {vto, QDate(2024, 3, 30), 1000, std::optional<double>(0.0), kBancos, true, 10, 0, 1000, {}},
        // On time or early: nothing.
        {vto, vto, 1000, 3.0, kBancos, false, 0, 0.03, 0, {}},
        {vto, QDate(2024, 3, 1), 1000, 3.0, kBancos, false, -19, 0.03, 0, {}},
        // No due date, no preferences row: nothing.
        {QDate(), QDate(2024, 3, 30), 1000, 3.0, kBancos, false, 0, 0, 0, {}},
        {vto, QDate(2024, 3, 30), 1000, std::nullopt, kBancos, false, 0, 0, 0, {}},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(testing::Message()
                     << k.vencimiento.toString(Qt::ISODate).toStdString() << " "
                     << k.pago.toString(Qt::ISODate).toStdString() << " modo " << k.modo);
        const Interes i = EstimarInteres(k.vencimiento, k.pago, k.total, k.porcentaje,
                                         store::clsRound(k.modo), hoy);
        EXPECT_EQ(i.mostrar, k.mostrar);
        EXPECT_EQ(i.dias, k.dias);
        EXPECT_EQ(c(i.tasa), c(k.tasa));
        EXPECT_EQ(c(i.monto), c(k.monto));
        // Rows with an empty expected text do not check the text when it is shown.
        if (!k.texto.isEmpty()) {
            EXPECT_EQ(i.texto, k.texto);
        }
        // Whenever the panel is not to be shown, the text must come back empty.
        if (!k.mostrar) {
            EXPECT_TRUE(i.texto.isEmpty());
        }
    }
}

// ------------------------------------------------------------------------------ data

class DatosDeclaracion : public testing::Test {
protected:
    // Runs before each test, so every test starts with the taxpayer of Datos.h: three activity
    // rows plus the code-0 row, on entorno's database.
    void SetUp() override { CrearContribuyente(entorno.db()); }

    // The figures agree with one another. The fund is 1 % of 12345.67 = 123.4567, which rounds to
    // 123.46. The balance is 123.46 − 20.5 − 3.25 = 99.71. The row taxes are 2500.5 × 1 % = 25.005
    // → 25.01 and 1234.56 × 3.5 % = 43.2096 → 43.21.
    Declaracion Ejemplo(int ano, int mes) const {
        Declaracion d;
        Declaracion601& f = d.formulario;
        f.cuit = kCuit;
        f.dependencia = 0;
        f.ano = ano;
        f.mes = mes;
        f.original = false;
        f.vencimiento = QDate(2024, 4, 23);
        f.razonSocial = kRazonSocial;
        f.filas[0] = {QStringLiteral("751100"), 2500.5, 1.0, 25.01};
        f.filas[1] = {QStringLiteral("401300"), 1234.56, 3.5, 43.21};
        f.filas[2] = {QStringLiteral("652110"), 0.0, 5.0, 0.0};
        f.baseFSP = 12345.67;
        f.pagoACuenta = 20.5;
        f.fondo = 123.46;
        f.saldoAnterior = 3.25;
        f.saldo = 99.71;
        f.total = 99.71;
        f.leyendaSaldo = kSaldoAFavorVKR;
        // The leading zeros of the cheque do not survive the save: it reads back as "12345678".
        d.cheque = QStringLiteral("0012345678");
        d.fechaCheque = QDate(2024, 4, 22);
        d.pago = QDate(2024, 4, 24);
        d.banco = QStringLiteral("NACION");
        d.localidadBanco = QStringLiteral("POSADAS");
        return d;
    }

    // Returns the single header row with its columns in the order listed, or an empty list when
    // there is none. Tests index it by position: 6 is FecVenc, 8 nFSP, 10 nRetenc and 13
    // nTipoDDJJ.
    QVariantList Boleta() {
        store::Statement st = entorno.db().query(QStringLiteral(
            "SELECT nAnoDec, nMesDec, nCheque, FecChq, cBanco, cLocaBco, FecVenc, FecPago, nFSP, "
            "nMontoFSP, nRetenc, nPagCta, nSaldoAntFavor, nTipoDDJJ FROM \"4613Bol\""));
        return st.next() ? st.row() : QVariantList();
    }

    int Filas(const QString& tabla) {
        // The table name goes into the SQL text through %1, not as a bound parameter, so callers
        // pass only fixed table names.
        return entorno.db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(tabla))
            .toInt();
    }

    vkrtest::Entorno entorno;
    // Answers the message boxes raised by the code under test with the responses set by responder,
    // and records the boxes shown for mostrados and ultimo.
    vkrtest::Guion guion;
};

TEST_F(DatosDeclaracion, ContribuyenteConDomicilioEnUnaConsulta) {
    // Locality name, postal code and province are not inserted by CrearContribuyente. They come
    // from locality 101 in the installation database.
    const auto c = LeerContribuyente(entorno.db(), kCuit, 0);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->razonSocial, kRazonSocial);
    EXPECT_EQ(c->codigoCalle.toInt(), 12);
    EXPECT_EQ(c->calle, "AV. MITRE");
    EXPECT_EQ(c->numero.toInt(), 1234);
    EXPECT_EQ(c->piso, "2");
    EXPECT_EQ(c->depto, "B");
    EXPECT_EQ(c->codigoLocalidad.toInt(), 101);
    EXPECT_EQ(c->localidad, "Posadas");
    EXPECT_EQ(c->codigoPostal.toInt(), 3300);
    EXPECT_EQ(c->provincia, "Misiones");
    // No row exists for dependency 1, so nothing is returned rather than an empty taxpayer.
    EXPECT_FALSE(LeerContribuyente(entorno.db(), kCuit, 1).has_value());
    // A client or supplier of an agent (type "I") is not a direct taxpayer.
    entorno.db().exec(QStringLiteral("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, "
                                     "cRazSoc) VALUES (20111111112, 0, 'I', 'OTRO')"));
    EXPECT_FALSE(LeerContribuyente(entorno.db(), 20111111112.0, 0).has_value());
    // Without a locality it is still found.
    entorno.db().exec(QStringLiteral("UPDATE \"4613Con\" SET nCodLoc = NULL"));
    const auto sinLocalidad = LeerContribuyente(entorno.db(), kCuit, 0);
    ASSERT_TRUE(sinLocalidad.has_value());
    EXPECT_TRUE(sinLocalidad->localidad.isEmpty());
}

TEST_F(DatosDeclaracion, RubrosConLaAlicuotaDeLaActividadMientrasNoHayMonto) {
    // The code-0 row is left out, which is why four rows give three.
    const std::vector<Rubro> r = CargarRubros(entorno.db(), kCuit, 0);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].codigo, 751100);
    EXPECT_EQ(r[0].nombre, "Adm. pública general");
    EXPECT_EQ(c(r[0].alicuota), c(1.00)); // the activity's, not the stored 9
    EXPECT_EQ(r[1].codigo, 401300);
    EXPECT_EQ(c(r[1].monto), c(1000));
    EXPECT_EQ(c(r[1].alicuota), c(4.00)); // the stored one
    EXPECT_EQ(c(r[1].impuesto), c(40.00));
    EXPECT_EQ(r[2].codigo, 652110);
    EXPECT_EQ(c(r[2].alicuota), c(5.00));
    EXPECT_TRUE(CargarRubros(entorno.db(), kCuit, 3).empty());

    // Never more than the ten rows of the form.
    for (int i = 0; i < 12; ++i)
        entorno.db().exec(QStringLiteral("INSERT INTO \"4613Det\" (nCuit, nCodDpcia, nRubro, "
                                         "nCodRubro) VALUES (?, 0, ?, 410010)"),
                          {kCuit, 10 + i});
    // The three rows plus the twelve added make fifteen, yet only kFilasRubros come back.
    EXPECT_EQ(CargarRubros(entorno.db(), kCuit, 0).size(), size_t(kFilasRubros));
}

// What the declaration window shows and both windows print, loaded without a window.
TEST_F(DatosDeclaracion, CargarDeclaracionDelPeriodo) {
    // Keeps the separators fixed for the regional formatting during the load.
    vkrtest::FormatoRegional separadores;
    const store::clsRound bancos(kBancos);
    // Another dependency, or a client of an agent: no own taxpayer, nothing loaded.
    EXPECT_EQ(CargarDeclaracion(entorno.db(), kCuit, 3, 2024, 3, bancos).fallo,
              CargaDeclaracion::Fallo::SinContribuyente);

    // Nothing saved for the period: the defaults, with the month's payments on account.
    AgregarPagoACuenta(entorno.db(), "2024-03-10", 100.10, 10.01);
    // The saved declaration is absent, so the fund is built on a zero base. Payments on account
    // are 100.10 + 10.01 = 110.11, which gives a balance of −110.11, a total of 0 and the
    // taxpayer's legend.
    CargaDeclaracion carga = CargarDeclaracion(entorno.db(), kCuit, 0, 2024, 3, bancos);
    ASSERT_TRUE(carga.ok());
    EXPECT_FALSE(carga.datos.grabada);
    EXPECT_EQ(carga.datos.contribuyente.localidad, "Posadas");
    ASSERT_EQ(carga.datos.rubros.size(), 3u);
    EXPECT_EQ(carga.datos.rubros[0].nombre, "Adm. pública general");
    const Declaracion601& f = carga.datos.declaracion.formulario;
    EXPECT_EQ(f.cuit, kCuit);
    EXPECT_EQ(f.dependencia, 0);
    EXPECT_EQ(f.ano, 2024);
    EXPECT_EQ(f.mes, 3);
    EXPECT_TRUE(f.original);
    EXPECT_EQ(f.razonSocial, kRazonSocial);
    // The due date is read from the calendar column that matches the CUIT's check digit.
    EXPECT_EQ(f.vencimiento, QDate(2024, 4, 23)); // the calendar's, CUIT ending in 6
    EXPECT_EQ(f.filas[0].codigo, "751100");
    EXPECT_EQ(c(f.filas[0].alicuota), 100);
    EXPECT_EQ(f.filas[1].codigo, "401300");
    EXPECT_EQ(c(f.filas[1].monto), 100000);
    EXPECT_EQ(c(f.filas[1].impuesto), 4000);
    EXPECT_EQ(f.filas[2].codigo, "652110");
    // Rows past the taxpayer's activities stay with an empty code.
    EXPECT_EQ(f.filas[3].codigo, "");
    EXPECT_EQ(c(f.pagoACuenta), 11011);
    EXPECT_EQ(c(f.saldo), -11011);
    EXPECT_EQ(c(f.total), 0);
    EXPECT_EQ(f.leyendaSaldo, kSaldoAFavorContribuyente);

    // The saved one of that period, its amounts to cents as the window shows them.
    entorno.db().exec(
        QStringLiteral("INSERT INTO \"4613Bol\" (nCuit, nCodDpcia, nAnoDec, nMesDec, nTipoDDJJ, "
                       "nCheque, cBanco, FecPago, nPagCta, nSaldoAntFavor, nMontoFSP) VALUES "
                       "(?, 0, 2024, 3, 0, 4455667, 'NACION', '2024-04-20', 20.5, 3.25, "
                       "12345.666)"),
        {kCuit});
    // The saved row now wins over the defaults. nTipoDDJJ 0 reads as not original. nMontoFSP
    // 12345.666 becomes exactly 12345.67, which gives a fund of 123.46 and a total of 123.46 −
    // 20.5 − 3.25 = 99.71.
    carga = CargarDeclaracion(entorno.db(), kCuit, 0, 2024, 3, bancos);
    ASSERT_TRUE(carga.ok());
    EXPECT_TRUE(carga.datos.grabada);
    const Declaracion& d = carga.datos.declaracion;
    EXPECT_FALSE(d.formulario.original);
    EXPECT_EQ(c(d.formulario.baseFSP), 1234567);
    EXPECT_EQ(d.formulario.baseFSP, 12345.67);
    EXPECT_EQ(c(d.formulario.fondo), 12346);
    EXPECT_EQ(c(d.formulario.total), 9971);
    EXPECT_EQ(d.formulario.leyendaSaldo, kSaldoAFavorVKR);
    // nCheque is stored as a number and comes back as its digits in text.
    EXPECT_EQ(d.cheque, "4455667");
    EXPECT_EQ(d.banco, "NACION");
    EXPECT_EQ(d.pago, QDate(2024, 4, 20));

    // A taxpayer without activities.
    entorno.db().exec(QStringLiteral("DELETE FROM \"4613Det\" WHERE nCodRubro <> 0"));
    // Only the code-0 row remains. It never shows, so the taxpayer counts as having no activities.
    EXPECT_EQ(CargarDeclaracion(entorno.db(), kCuit, 0, 2024, 3, bancos).fallo,
              CargaDeclaracion::Fallo::SinRubros);
    // None of the failed loads above raises a message box; failures reach the caller only through
    // fallo.
    EXPECT_TRUE(guion.mostrados().empty());
}

TEST_F(DatosDeclaracion, PagosACuentaDelMes) {
    AgregarPagoACuenta(entorno.db(), "2024-03-01", 100.10, 10.01);
    AgregarPagoACuenta(entorno.db(), "2024-03-31", 50.0, QVariant()); // no additional
    AgregarPagoACuenta(entorno.db(), "2024-02-29", 1000.0, 1.0);
    AgregarPagoACuenta(entorno.db(), "2024-04-01", 1000.0, 1.0);
    AgregarPagoACuenta(entorno.db(), "2024-03-15", 1000.0, 1.0, 1); // another dependency
    // Only March and dependency 0 count. A null additional adds nothing: 100.10 + 10.01 + 50 =
    // 160.11.
    EXPECT_EQ(c(SumarPagosACuenta(entorno.db(), kCuit, 0, 2024, 3)), c(160.11));
    // 29 February 2024 exists (a leap year), so February sums to 1000 + 1.
    EXPECT_EQ(c(SumarPagosACuenta(entorno.db(), kCuit, 0, 2024, 2)), c(1001.00));
    // A month with no payments yields exactly 0.0.
    EXPECT_EQ(SumarPagosACuenta(entorno.db(), kCuit, 0, 2023, 3), 0.0);
}

TEST_F(DatosDeclaracion, LoGrabadoSeLeeIgualYOtroPeriodoSobrescribe) {
    // Reports of the same taxpayer for 202403 and 202402, plus one of another taxpayer for 202402.
    // Saving March must drop only the 202402 row of kCuit.
    entorno.db().exec(QStringLiteral("INSERT INTO \"4613Rep\" (nCuit, nCuitAgte, cTipReg, "
                                     "nPeriodo, nImporte) VALUES (?, 30500000009, 'R', ?, 1)"),
                      {kCuit, 202403});
    entorno.db().exec(QStringLiteral("INSERT INTO \"4613Rep\" (nCuit, nCuitAgte, cTipReg, "
                                     "nPeriodo, nImporte) VALUES (?, 30500000009, 'R', ?, 1)"),
                      {kCuit, 202402});
    entorno.db().exec(QStringLiteral("INSERT INTO \"4613Rep\" (nCuit, nCuitAgte, cTipReg, "
                                     "nPeriodo, nImporte) VALUES (20111111112, 30500000009, 'R', "
                                     "202402, 1)"));

    ASSERT_TRUE(GrabarDeclaracion(entorno.db(), Ejemplo(2024, 3), "Formulario SI2601"));
    const auto b = CargarBoleta(entorno.db(), kCuit, 0, 2024, 3);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->cheque, "12345678");
    EXPECT_EQ(b->fechaCheque, QDate(2024, 4, 22));
    EXPECT_EQ(b->banco, "NACION");
    EXPECT_EQ(b->localidadBanco, "POSADAS");
    EXPECT_EQ(b->vencimiento, QDate(2024, 4, 23));
    EXPECT_EQ(b->pago, QDate(2024, 4, 24));
    EXPECT_EQ(c(b->pagoACuenta), c(20.5));
    EXPECT_EQ(c(b->baseFSP), c(12345.67));
    EXPECT_EQ(c(b->saldoAnterior), c(3.25));
    EXPECT_FALSE(b->original);
    const QVariantList fila = Boleta();
    // nFSP receives the fund, not the base; the base goes to nMontoFSP.
    EXPECT_EQ(c(fila[8].toDouble()), c(123.46)); // nFSP
    EXPECT_EQ(c(fila[10].toDouble()), c(20.5));  // nRetenc, as the payments on account
    // Dates are written as ISO text, not in a regional format.
    EXPECT_EQ(fila[6].toString(), "2024-04-23"); // ISO text
    EXPECT_FALSE(CargarBoleta(entorno.db(), kCuit, 0, 2024, 2).has_value());

    const std::vector<Rubro> r = CargarRubros(entorno.db(), kCuit, 0);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(c(r[0].monto), c(2500.5));
    EXPECT_EQ(c(r[0].alicuota), c(1.0));
    EXPECT_EQ(c(r[0].impuesto), c(25.01));
    EXPECT_EQ(c(r[1].monto), c(1234.56));
    EXPECT_EQ(c(r[1].alicuota), c(3.5));
    EXPECT_EQ(c(r[1].impuesto), c(43.21));
    // Reports of other periods are gone; those of the period and of other taxpayers stay.
    EXPECT_EQ(Filas("4613Rep"), 2);
    EXPECT_EQ(
        entorno.db()
            .scalar(QStringLiteral("SELECT nPeriodo FROM \"4613Rep\" WHERE nCuit = ?"), {kCuit})
            .toInt(),
        202403);

    // Another period, without payment data: the one header row is overwritten, blanks as nulls.
    Declaracion otra = Ejemplo(2024, 4);
    otra.cheque.clear();
    otra.fechaCheque = QDate();
    otra.pago = QDate();
    otra.banco = QStringLiteral("  ");
    otra.localidadBanco.clear();
    otra.formulario.original = true;
    ASSERT_TRUE(GrabarDeclaracion(entorno.db(), otra, "Formulario SI2601"));
    // The table still holds one header row: the April save replaces March instead of adding beside
    // it.
    EXPECT_EQ(Filas("4613Bol"), 1);
    const QVariantList f2 = Boleta();
    EXPECT_EQ(f2[0].toInt(), 2024);
    EXPECT_EQ(f2[1].toInt(), 4);
    for (int i : {2, 3, 4, 5, 7})
        EXPECT_TRUE(f2[i].isNull()) << i;
    // An original declaration is stored as 1 in nTipoDDJJ; the March save stored 0.
    EXPECT_EQ(f2[13].toInt(), 1);
    EXPECT_FALSE(CargarBoleta(entorno.db(), kCuit, 0, 2024, 3).has_value());
}

TEST_F(DatosDeclaracion, FilasPorCodigoHastaLaPrimeraSinCodigo) {
    // Rows are written by code, in order, and writing stops at the first row without a code. A
    // code the taxpayer no longer has is skipped without stopping.
    Declaracion d = Ejemplo(2024, 3);
    d.formulario.filas[1].codigo = QStringLiteral("999999"); // no longer the taxpayer's: skipped
    d.formulario.filas[3] = {QString(), 1.0, 1.0, 1.0};
    d.formulario.filas[4] = {QStringLiteral("652110"), 77.0, 1.0,
                             0.77}; // after the gap: not written
    // The count is of rows written: index 0 (751100) and index 2 (652110). Index 1 is skipped and
    // index 4 comes after the gap at index 3.
    EXPECT_EQ(FormaADetaklle(entorno.db(), d), 2);
    const std::vector<Rubro> r = CargarRubros(entorno.db(), kCuit, 0);
    EXPECT_EQ(c(r[0].monto), c(2500.5));
    EXPECT_EQ(c(r[1].monto), c(1000)); // 401300 untouched
    // 652110 keeps its saved zero amount, not the 77 of the row after the gap, and with no amount
    // it keeps the activity's rate of 5.00.
    EXPECT_EQ(c(r[2].monto), 0);
    EXPECT_EQ(c(r[2].alicuota), c(5.0));
}

TEST_F(DatosDeclaracion, OtraEstacionBloqueandoReintentarYCancelar) {
    // Short waits for the other station's locks, the usual ones afterwards.
    struct Espera {
        // The default busy wait is process-wide. It is restored on leaving so later tests wait as
        // usual.
        int antes = store::Database::defaultBusyTimeoutMs();
        Espera() { store::Database::setDefaultBusyTimeoutMs(100); }
        ~Espera() { store::Database::setDefaultBusyTimeoutMs(antes); }
    } espera;
    // The lower default reaches only connections opened afterwards, so the fixture's already-open
    // connection gets its own short wait.
    entorno.db().setBusyTimeout(100);
    // A second station on the same database file, driven by text commands whose replies begin with
    // "ok".
    vkrtest::Par otro(entorno.archivoBase(), store::ClaveBase());
    ASSERT_EQ(otro.enviar("begin"), "ok");
    // Holds a write open in the other station until commit, so the declaration's save cannot
    // write.
    ASSERT_TRUE(otro.enviar("exec UPDATE \"4613Pref\" SET nPorcRec = 3").startsWith("ok"));

    // Cancel: nothing of the declaration is written.
    guion.responder(store::Cancelar, QStringLiteral("Imposible grabar en este momento."));
    // Cancel at "Imposible grabar" makes the save return false, and the table count shows that no
    // header row was left behind.
    EXPECT_FALSE(GrabarDeclaracion(entorno.db(), Ejemplo(2024, 3), "Formulario SI2601"));
    EXPECT_EQ(guion.ultimo().titulo, "Atención");
    EXPECT_EQ(Filas("4613Bol"), 0);

    // Retry after the other station let go: all of it is written.
    guion.responder([&](const store::CajaMensaje& m) {
        EXPECT_EQ(m.texto, "Imposible grabar en este momento.");
        EXPECT_EQ(otro.enviar("commit"), "ok");
        return int(store::Reintentar);
    });
    EXPECT_TRUE(GrabarDeclaracion(entorno.db(), Ejemplo(2024, 3), "Formulario SI2601"));
    EXPECT_EQ(Filas("4613Bol"), 1);
    // Besides the header, the retried save also updated the detail row 401300.
    EXPECT_EQ(c(CargarRubros(entorno.db(), kCuit, 0)[1].monto), c(1234.56));

    // A station still reading when the save commits: the commit is retried, not lost. (A server's
    // readers never hold a commit back.)
    if (vkrtest::EnServidor()) return;
    // The other station now only reads, keeping a read transaction open while the save tries to
    // commit.
    ASSERT_TRUE(otro.enviar("exec BEGIN").startsWith("ok"));
    ASSERT_TRUE(otro.enviar("query SELECT COUNT(*) FROM \"4613Bol\"").startsWith("ok"));
    guion.responder([&](const store::CajaMensaje& m) {
        EXPECT_EQ(m.texto, "Imposible grabar en este momento.");
        EXPECT_EQ(otro.enviar("commit"), "ok");
        return int(store::Reintentar);
    });
    EXPECT_TRUE(GrabarDeclaracion(entorno.db(), Ejemplo(2024, 5), "Formulario SI2601"));
    EXPECT_TRUE(CargarBoleta(entorno.db(), kCuit, 0, 2024, 5).has_value());
    // The other station, after its own commit, sees the May header, so the retried commit was not
    // lost.
    EXPECT_EQ(otro.enviar("query SELECT nMesDec FROM \"4613Bol\""), "ok 5");
}

TEST_F(DatosDeclaracion, ErrorDesconocidoDeUnPasoDejaTodoComoEstaba) {
    // A March declaration is saved first, so that a failed April save can be checked against it.
    ASSERT_TRUE(GrabarDeclaracion(entorno.db(), Ejemplo(2024, 3), "Formulario SI2601"));
    // A detail table that the engine refuses to write: the header must not change either.
    vkrtest::Rechazar(entorno.db(), "rechazo", "UPDATE", "4613Det", {}, "rechazado");
    // An unexpected error is shown once: a critical box titled with the caption and the failing
    // step, whose text starts with the error number.
    guion.responder([](const store::CajaMensaje& m) {
        EXPECT_EQ(m.titulo, "Formulario SI2601 (FormaADetaklle)");
        EXPECT_TRUE(m.texto.startsWith("Error Nº: ")) << m.texto.toStdString();
        EXPECT_EQ(m.icono, store::Icono::Critico);
        return int(store::Aceptar);
    });
    EXPECT_FALSE(GrabarDeclaracion(entorno.db(), Ejemplo(2024, 4), "Formulario SI2601"));
    // The March header survives, showing the header write was undone along with the refused
    // detail.
    EXPECT_TRUE(CargarBoleta(entorno.db(), kCuit, 0, 2024, 3).has_value());
    // The failure leaves no transaction open on the connection.
    EXPECT_FALSE(entorno.db().inTransaction());
}
