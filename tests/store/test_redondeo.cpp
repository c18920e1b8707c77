// Rounding (both rules), amounts in words, the amount format and its inverse, and the creation
// of the rounding object on a database.

#include "store/db/Actualizaciones.h"
#include "store/db/Aplicacion.h"
#include "store/values/Redondeo.h"
#include "support/Entorno.h"
#include "support/Servidor.h"

#include <charconv>
#include <string>

#include <gtest/gtest.h>

using namespace store;

namespace {

// std::from_chars reads the text without regard to locale and yields the double closest to the
// decimal written. If parsing fails, v keeps 0.
double leer(const char* decimal) {
    double v = 0;
    std::from_chars(decimal, decimal + std::char_traits<char>::length(decimal), v);
    return v;
}

}  // namespace

// Mode 1 rounds to the nearest cent, with halves going away from zero. Mode 2 first rounds to
// cents and then moves up to the next ten cents, toward plus infinity. So 12.31 gives 12.40,
// 12.301 gives 12.30 because it is 12.30 in cents, and -12.34 gives -12.30, toward zero.
TEST(Redondear, AmbasReglasSobreLosDigitosDecimales) {
    struct Caso {
        // The amount is kept as text so that leer produces the double nearest what was typed.
        const char* importe;  // as the clerk typed it
        double bancos;
        double jurisdicciones;
    };
    // 1.005, 2.675, 0.125, 1.015 are halves in decimal but fall below the half in binary.
    const Caso casos[] = {
        {"12.345", 12.35, 12.40},   {"12.344", 12.34, 12.40},   {"12.30", 12.30, 12.30},
        {"12.31", 12.31, 12.40},    {"12.35", 12.35, 12.40},    {"12.301", 12.30, 12.30},
        {"1.005", 1.01, 1.10},      {"2.675", 2.68, 2.70},      {"0.125", 0.13, 0.20},
        {"1.015", 1.02, 1.10},      {"0.01", 0.01, 0.10},       {"0.005", 0.01, 0.10},
        {"0.004", 0.00, 0.00},      {"0", 0.00, 0.00},          {"1234567.895", 1234567.90, 1234567.90},
        {"999999999999.99", 999999999999.99, 1000000000000.00},
        {"-12.34", -12.34, -12.30}, {"-12.345", -12.35, -12.30}, {"-1.005", -1.01, -1.00},
        {"-2.675", -2.68, -2.60},   {"-0.125", -0.13, -0.10},   {"-1.015", -1.02, -1.00},
        {"-12.30", -12.30, -12.30}, {"-0.01", -0.01, 0.00},     {"-0.004", 0.00, 0.00},
    };
    // Modes 0 and 7 are checked against the mode-2 column, so for these amounts any mode other
    // than 1 rounds like jurisdicciones.
    const clsRound bancos(1), jurisdicciones(2), sinFila(0), otro(7);
    for (const Caso& c : casos) {
        const double v = leer(c.importe);
        EXPECT_EQ(bancos.Redondear(v), c.bancos) << c.importe;
        EXPECT_EQ(jurisdicciones.Redondear(v), c.jurisdicciones) << c.importe;
        EXPECT_EQ(sinFila.Redondear(v), c.jurisdicciones) << "modo 0: " << c.importe;
        EXPECT_EQ(otro.Redondear(v), c.jurisdicciones) << "modo 7: " << c.importe;
    }
}

TEST(Redondear, ProductosCuyoErrorBinarioCruzaLaMitad) {
    // 0.05 * 0.7 = 0.034999999999999996 and 0.05 * 2.3 = 0.11499999999999999: the amounts are
    // 0.035 and 0.115, and round as such.
    const clsRound bancos(1);
    EXPECT_EQ(bancos.Redondear(0.05 * 0.7), 0.04);
    EXPECT_EQ(bancos.Redondear(0.05 * 2.3), 0.12);
    // In decimal, 3 times 0.335 is 1.005, which must round up to 1.01.
    EXPECT_EQ(bancos.Redondear(3 * 0.335), 1.01);
    // Centavos applies the same decimal view and returns whole cents: 0.035 becomes 4.
    EXPECT_EQ(Centavos(0.05 * 0.7), 4);
}

// m counts thousandths, so the loop covers 400001 amounts.
TEST(Redondear, CadaMilesimoContraLaAritmeticaEntera) {
    // Every amount with three decimals from -200 to 200, read from its decimal text, against
    // the rules computed on whole thousandths.
    const clsRound bancos(1), jurisdicciones(2);
    for (int m = -200000; m <= 200000; ++m) {
        // The integer part truncates toward zero. Adding 1000 and dropping the first digit pads
        // the fraction to three digits: m = -1234 gives "-1" and "1234" minus its first digit,
        // which is "-1.234".
        const std::string texto = std::to_string(m / 1000) + "." +
                                  std::to_string(1000 + (m < 0 ? -m : m) % 1000).substr(1);
        // For -1000 < m < 0, the integer part is 0 and the text loses its sign. For example, m =
        // -5 gives "0.005", so the sign is put back here.
        const double v = (m < 0 && m > -1000 ? -1 : 1) * leer(texto.c_str());
        const int abs = m < 0 ? -m : m;
        // Working on the magnitude sends halves away from zero: 1005 thousandths give (1005 + 5) /
        // 10 = 101 cents.
        const int centavosAbs = (abs + 5) / 10;  // halves away from zero
        const int centavos = m < 0 ? -centavosAbs : centavosAbs;
        // C++ % keeps the dividend's sign, so 1234 cents go up to 1240 and -1234 goes to -1234 -
        // (-4) = -1230. Both move toward plus infinity, as mode 2 does.
        int diez = centavos;
        if (diez % 10 > 0) diez += 10 - diez % 10;
        else if (diez % 10 < 0) diez -= diez % 10;
        // ASSERT stops at the first mismatch instead of printing up to 400001 failures. Exact
        // equality requires the double nearest the cent.
        ASSERT_EQ(bancos.Redondear(v), centavos / 100.0) << texto;
        ASSERT_EQ(jurisdicciones.Redondear(v), diez / 100.0) << texto;
    }
}

// A default clsRound is in mode 0, which rounds 12.31 up to 12.40 as mode 2 does. setModo takes
// effect on the very next call.
TEST(Redondear, ModoSeCambiaEnElActo) {
    clsRound r;
    EXPECT_EQ(r.Modo(), 0);
    EXPECT_EQ(r.Redondear(12.31), 12.40);
    r.setModo(1);
    EXPECT_EQ(r.Redondear(12.31), 12.31);
}

// The expected texts use the program's own forms, such as "Un", "Veintiun" and "millon" without an
// accent. Comparisons are exact, character for character.
TEST(ImporteEnLetras, EjemplosYQuirks) {
    struct Caso {
        double importe;
        const char* letras;
    };
    const Caso casos[] = {
        {0, "Cero con cero centavos."},
        {1, "Un con cero centavos."},
        {0.01, "Cero con un centavo."},
        {21.21, "Veintiun con veintiun centavos."},
        {100, "Cien con cero centavos."},
        {101, "Ciento un con cero centavos."},
        {1000, "Un mil con cero centavos."},
        {2500.5, "Dos mil quinientos con cincuenta centavos."},
        {1000000, "Un millon con cero centavos."},
        {2000000, "Dos millones con cero centavos."},
        {1001000, "Un millon un mil con cero centavos."},
        {1000000000, "Un mil millones con cero centavos."},
        {15.99, "Quince con noventa y nueve centavos."},
        // Every teen, ten and tens word, also in the cents.
        {10.10, "Diez con diez centavos."},
        {11.11, "Once con once centavos."},
        {12.12, "Doce con doce centavos."},
        {13.13, "Trece con trece centavos."},
        {14.14, "Catorce con catorce centavos."},
        {16.16, "Dieciseis con dieciseis centavos."},
        {17.17, "Diecisiete con diecisiete centavos."},
        {18.18, "Dieciocho con dieciocho centavos."},
        {19.19, "Diecinueve con diecinueve centavos."},
        {20.20, "Veinte con veinte centavos."},
        {22.29, "Veintidos con veintinueve centavos."},
        {30.31, "Treinta con treinta y un centavos."},
        {41.40, "Cuarenta y un con cuarenta centavos."},
        {55.56, "Cincuenta y cinco con cincuenta y seis centavos."},
        {67.60, "Sesenta y siete con sesenta centavos."},
        {73.78, "Setenta y tres con setenta y ocho centavos."},
        {84.80, "Ochenta y cuatro con ochenta centavos."},
        {99.02, "Noventa y nueve con dos centavos."},
        {0.05, "Cero con cinco centavos."},
        // Hundreds.
        {110, "Ciento diez con cero centavos."},
        {115, "Ciento quince con cero centavos."},
        {121, "Ciento veintiun con cero centavos."},
        {200, "Doscientos con cero centavos."},
        {345, "Trescientos cuarenta y cinco con cero centavos."},
        {400, "Cuatrocientos con cero centavos."},
        {500, "Quinientos con cero centavos."},
        {666, "Seiscientos sesenta y seis con cero centavos."},
        {700, "Setecientos con cero centavos."},
        {800, "Ochocientos con cero centavos."},
        {999, "Novecientos noventa y nueve con cero centavos."},
        // Thousands.
        {1001, "Un mil un con cero centavos."},
        {11000, "Once mil con cero centavos."},
        {21000, "Veintiun mil con cero centavos."},
        {100000, "Cien mil con cero centavos."},
        {101101, "Ciento un mil ciento un con cero centavos."},
        {999999, "Novecientos noventa y nueve mil novecientos noventa y nueve con cero centavos."},
        // Millions and thousands of millions.
        {1000001, "Un millon un con cero centavos."},
        {21000000, "Veintiun millones con cero centavos."},
        {100000000, "Cien millones con cero centavos."},
        {1001000000, "Un mil un millones con cero centavos."},
        {2000000000, "Dos mil millones con cero centavos."},
        {2000000001, "Dos mil millones un con cero centavos."},
        {15000500000, "Quince mil millones quinientos mil con cero centavos."},
        {999999999999.99,
         "Novecientos noventa y nueve mil novecientos noventa y nueve millones novecientos "
         "noventa y nueve mil novecientos noventa y nueve con noventa y nueve centavos."},
        // Rounded to cents first, on the decimal digits.
        {2.675, "Dos con sesenta y ocho centavos."},
        {0.005, "Cero con un centavo."},
        {0.004, "Cero con cero centavos."},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(ImporteEnLetras(c.importe), QString::fromUtf8(c.letras)) << c.importe;
}

// Negative amounts get "Menos" in front. Amounts from 10^12 upward give an empty string.
TEST(ImporteEnLetras, FueraDeRango) {
    EXPECT_EQ(ImporteEnLetras(-1.5), "Menos un con cincuenta centavos.");
    EXPECT_EQ(ImporteEnLetras(1e12), "");
    // Although it is below 10^12, this amount rounds to 10^12 cents-wise and so is out of range.
    EXPECT_EQ(ImporteEnLetras(999999999999.995), "");  // rounds to 10^12
}

// Two decimals always appear. -0.001 rounds to zero cents and prints without a minus sign, and
// 1.005 rounds on its decimal digits to 1.01.
TEST(FormatoImporte, SeparadoresRegionales) {
    struct Caso {
        double importe;
        const char* coma;   // decimal ",", thousands "."
        const char* punto;  // decimal ".", thousands ","
    };
    const Caso casos[] = {
        {0, "0,00", "0.00"},
        {0.5, "0,50", "0.50"},
        {999, "999,00", "999.00"},
        {1000, "1.000,00", "1,000.00"},
        {1234.5, "1.234,50", "1,234.50"},
        {-1234.5, "-1.234,50", "-1,234.50"},
        {1234567.891, "1.234.567,89", "1,234,567.89"},
        {999999999999.99, "999.999.999.999,99", "999,999,999,999.99"},
        {1.005, "1,01", "1.01"},
        {-0.001, "0,00", "0.00"},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(FormatoImporte(c.importe, ',', '.'), c.coma) << c.importe;
        EXPECT_EQ(FormatoImporte(c.importe, '.', ','), c.punto) << c.importe;
    }
    // The overload without separators takes them from app(). The last pair set here leaves app()
    // with a decimal comma.
    app().SeparadorDecimal = '.';
    app().SeparadorMiles = ',';
    EXPECT_EQ(FormatoImporte(1234.5), "1,234.50");
    app().SeparadorDecimal = ',';
    app().SeparadorMiles = '.';
    EXPECT_EQ(FormatoImporte(1234.5), "1.234,50");
}

// Blank text reads as 0, and anything that cannot be read gives std::nullopt instead of a number.
TEST(LeerImporte, InversoDelFormato) {
    struct Caso {
        const char* texto;
        std::optional<double> valor;
    };
    const Caso casos[] = {
        {"", 0.0},           {"   ", 0.0},          {"1234,5", 1234.5},   {"1.234,50", 1234.5},
        {"1.234.567,89", 1234567.89},               {" 12 ", 12.0},       {"-3", -3.0},
        {"-1.234,5", -1234.5}, {"+7,25", 7.25},     {",5", 0.5},          {"5,", 5.0},
        {"0,10", 0.1},
        // The point as people type it: a decimal point before one or two digits, thousands
        // before three or beside a decimal comma; never a number a thousand times off.
        {"1.5", 1.5},              {"12.34", 12.34},           {"12.", 12.0},
        {".5", 0.5},               {"1.234", 1234.0},          {"1.23,5", 123.5},
        {"1234.567", std::nullopt}, {".123", std::nullopt},    {"1.2345", std::nullopt},
        {"1.234.5", std::nullopt}, {"1.23.456", std::nullopt}, {"12,5.", std::nullopt},
        {"1,2,3", std::nullopt},   {"abc", std::nullopt},      {"12a", std::nullopt},
        {"-", std::nullopt},       {",", std::nullopt},        {"1 234", std::nullopt},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(LeerImporte(QString::fromLatin1(c.texto), ',', '.'), c.valor) << c.texto;
    // With '.' as decimal and ',' as thousands the rules mirror the ones above. "1.234,5" has its
    // marks the wrong way round and is rejected.
    EXPECT_EQ(LeerImporte("1,234.5", '.', ','), 1234.5);
    EXPECT_EQ(LeerImporte("1.234,5", '.', ','), std::nullopt);
    // The grouping mark before two digits is taken as a decimal mark, as "12.34" was above.
    EXPECT_EQ(LeerImporte("7,25", '.', ','), 7.25);
    EXPECT_EQ(LeerImporte("12.5", ',', QChar()), std::nullopt); // no grouping: "." is nothing
    // For these values, formatting and then reading returns exactly the same double.
    for (double v : {0.0, 0.01, 1.1, 1234.56, -98765.43, 999999999999.99})
        EXPECT_EQ(LeerImporte(FormatoImporte(v, ',', '.'), ',', '.'), v) << v;
}

namespace {

// 4613Pref as older releases made it: without nRedondeo, the version before the rounding mode.
void PreferenciasSinRedondeo(Database& db) {
    // The table is rebuilt without nRedondeo, and version 3 makes the upgrade step see an older
    // base.
    db.exec("DROP TABLE \"4613Pref\"");
    db.exec("CREATE TABLE \"4613Pref\" (nPorcRec DOUBLE PRECISION, nGastoAdm DOUBLE PRECISION, "
            "lBoleta2044 SMALLINT, lRetYPer SMALLINT, lPagCta SMALLINT, lSellos SMALLINT, "
            "FecVencRet DATE, FecVencPer DATE, nAlicPCta DOUBLE PRECISION)");
    db.fijarVersionEsquema(3);
}

// What start-up does: the schema upgrades, then the rounding object.
std::shared_ptr<clsRound> Iniciar(Database& db) {
    // The upgrades run before CrearRedondeo, matching the order of start-up.
    ActualizarEsquema(db);
    return CrearRedondeo(db);
}

}  // namespace

TEST(CrearRedondeo, AgregaLaColumnaConBancosEnUnaBaseVieja) {
    vkrtest::Entorno e(false);
    PreferenciasSinRedondeo(e.db());
    // The existing row lets the test check that the values already stored survive the new column.
    e.db().exec("INSERT INTO \"4613Pref\" (nPorcRec) VALUES (3)");
    ASSERT_FALSE(e.db().existeCampo("4613Pref", "nRedondeo"));

    // The added column is filled with 1 (bancos), and nPorcRec keeps its 3.
    const auto r = Iniciar(e.db());
    EXPECT_EQ(r->Modo(), 1);
    ASSERT_TRUE(e.db().existeCampo("4613Pref", "nRedondeo"));
    EXPECT_EQ(e.db().scalar("SELECT nRedondeo FROM \"4613Pref\"").toInt(), 1);
    EXPECT_EQ(e.db().scalar("SELECT nPorcRec FROM \"4613Pref\"").toDouble(), 3.0);

    // A second start finds the column and leaves the user's choice alone.
    e.db().exec("UPDATE \"4613Pref\" SET nRedondeo = 2");
    // A second start finds the column and reads the stored 2 instead of writing 1 again.
    EXPECT_EQ(Iniciar(e.db())->Modo(), 2);
}

TEST(CrearRedondeo, LaColumnaSinSuValorNoQueda) {
    // When the UPDATE fails the column goes too, so that the next start runs both again.
    vkrtest::Entorno e(false);
    PreferenciasSinRedondeo(e.db());
    e.db().exec("INSERT INTO \"4613Pref\" (nPorcRec) VALUES (3)");
    // Rechazar is set up so that the UPDATE on 4613Pref fails.
    vkrtest::Rechazar(e.db(), "sinCambios", "UPDATE", "4613Pref", {}, "bloqueado");
    EXPECT_THROW(Iniciar(e.db()), DbError);
    EXPECT_FALSE(e.db().existeCampo("4613Pref", "nRedondeo"));

    // Once the rejection is removed, the next start adds the column again and stores 1.
    vkrtest::QuitarRechazo(e.db(), "sinCambios", "4613Pref");
    EXPECT_EQ(Iniciar(e.db())->Modo(), 1);
}

// Without a row there is nothing to update, so the column is added but the mode stays 0. Mode 0
// still rounds 12.31 up to 12.40.
TEST(CrearRedondeo, SinFilasElModoQueda0) {
    vkrtest::Entorno e(false);
    PreferenciasSinRedondeo(e.db());
    const auto r = Iniciar(e.db());
    EXPECT_TRUE(e.db().existeCampo("4613Pref", "nRedondeo"));
    EXPECT_EQ(r->Modo(), 0);
    EXPECT_EQ(r->Redondear(12.31), 12.40);
}

TEST(CrearRedondeo, ValorGuardado) {
    struct Caso {
        QVariant valor;
        int modo;
    };
    // When a row exists, a stored 1 gives mode 1, and 2, 7, 0 and NULL all give mode 2. This
    // differs from the table with no row, where the mode is 0.
    const Caso casos[] = {{1, 1}, {2, 2}, {7, 2}, {0, 2}, {QVariant(), 2}};
    vkrtest::Entorno e(false);
    for (const Caso& c : casos) {
        // The table is emptied each time so that exactly one row is read.
        e.db().exec("DELETE FROM \"4613Pref\"");
        e.db().exec("INSERT INTO \"4613Pref\" (nRedondeo) VALUES (?)", {c.valor});
        EXPECT_EQ(CrearRedondeo(e.db())->Modo(), c.modo) << c.valor.toString().toStdString();
    }
}
