// CUIT, periods, dates and the text forms of amount fields.

#include "store/db/Aplicacion.h"
#include "store/values/Regional.h"
#include "store/values/Validacion.h"
#include "support/Guion.h"

// After Guion.h: its function Mensaje() hides the store::CajaMensaje that Guion.h uses.
#include "store/core/Servicios.h"

#include <gtest/gtest.h>

using namespace store;
using vkrtest::Guion;

namespace {

// The check digit for ten digits, or -1 when the remainder is 1 (no digit fits).
int digitoVerificador(const QString& diez) {
    static const int pesos[10] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
    int s = 0;
    for (int i = 0; i < 10; ++i) s += diez[i].digitValue() * pesos[i];
    const int r = s % 11;
    return r == 0 ? 0 : r == 1 ? -1 : 11 - r;
}

}  // namespace

TEST(ValidaCuit, Casos) {
    struct Caso {
        const char* cuit;
        bool valido;
    };
    const Caso casos[] = {
        {"20123456786", true},   // S = 148, R = 5, check 6
        {"20123456780", false},  {"20123456787", false}, {"20123456789", false},
        {"30000000007", true},   // R = 4, check 7
        {"30712345671", true},   // R = 10, check 1
        {"20000000060", true},   // R = 0: last digit 0
        {"23000000000", true},   {"27123456780", true},
        {"20000000061", false},  {"20000000065", false}, {"23000000001", false},
        {"20000000010", false},  // R = 1: no check digit can match
        {"20000000011", false},  {"20000000019", false}, {"20999999990", false},
        {"20999999999", false},
        {"00000000000", false},  // eleven zeros pass the arithmetic, not the check
        {"2012345678", false},   {"201234567860", false}, {"", false},
        {"2012345678A", false},  {"20-12345678-6", false}, {" 20123456786", false},
        {"2O123456786", false},  {"20123456786 ", false}, {"-2012345678", false},
    };
    for (const Caso& c : casos) EXPECT_EQ(ValidaCuit(QString::fromLatin1(c.cuit)), c.valido) << c.cuit;
}

TEST(ValidaCuit, RestoUnoNuncaEsValido) {
    // Every last digit of bases whose weighted sum leaves 1, and the one digit of bases with 0.
    int restoUno = 0, restoCero = 0;
    for (int n = 0; n < 3000; ++n) {
        const QString base = QStringLiteral("20%1").arg(n, 8, 10, QLatin1Char('0'));
        const int d = digitoVerificador(base);
        for (int u = 0; u <= 9; ++u) {
            const bool valido = ValidaCuit(base + QString::number(u));
            if (d == -1) EXPECT_FALSE(valido) << base.toStdString() << u;
            else EXPECT_EQ(valido, u == d) << base.toStdString() << u;
        }
        restoUno += d == -1;
        restoCero += d == 0;
    }
    EXPECT_GT(restoUno, 100);
    EXPECT_GT(restoCero, 100);
}

TEST(ValidaPeriodo, MensajesYResultados) {
    FijarHoy(QDate(2024, 6, 15));
    struct Caso {
        const char* periodo;
        int resultado;
        const char* mensaje;
    };
    const Caso casos[] = {
        {"", 0, nullptr},
        {"032004", 0, nullptr},
        {"121950", 0, nullptr},
        {"012024", 0, nullptr},
        {"122024", 0, nullptr},  // a later month of the current year is accepted
        {"132004", 2, "Error en el mes."},
        {"002004", 2, "Error en el mes."},
        {"ab2004", 2, "Error en el mes."},
        {"011949", 3, "Error en el año."},
        {"012025", 3, "Error en el año."},  // next year
        {"01", 3, "Error en el año."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.periodo);
        EXPECT_EQ(ValidaPeriodo(QString::fromLatin1(c.periodo)), c.resultado);
        const std::optional<CajaMensaje> m = RevisaPeriodo(QString::fromLatin1(c.periodo));
        ASSERT_EQ(m.has_value(), c.mensaje != nullptr);
        if (m) {
            EXPECT_EQ(m->texto, QString::fromUtf8(c.mensaje));
            EXPECT_EQ(m->titulo, "Atención");
            EXPECT_EQ(m->icono, Icono::Critico);
        }
    }
    FijarHoy(QDate());
}

TEST(Periodos, Conversiones) {
    EXPECT_EQ(PeriodoAAAAMM("2004", "3"), 200403);
    EXPECT_EQ(PeriodoAAAAMM("2004", "03"), 200403);
    EXPECT_EQ(PeriodoAAAAMM("2004", "12"), 200412);
    EXPECT_EQ(PeriodoAAAAMM("2004", "13"), 0);
    EXPECT_EQ(PeriodoAAAAMM("2004", "0"), 0);
    EXPECT_EQ(PeriodoAAAAMM("2004", ""), 0);
    EXPECT_EQ(PeriodoAAAAMM("", "3"), 0);
    EXPECT_EQ(PeriodoAAAAMM("20x4", "3"), 0);
    EXPECT_EQ(PeriodoAAAAMM("2004", "-3"), 0);

    EXPECT_EQ(PeriodoATexto(32004), "03/2004");
    EXPECT_EQ(PeriodoATexto(122027), "12/2027");
    EXPECT_EQ(PeriodoATexto(0), "");
}

TEST(Fechas, FinMesSiguienteYDiasAtraso) {
    struct Fin {
        QDate fecha, fin;
    };
    const Fin fines[] = {
        {QDate(2004, 1, 31), QDate(2004, 2, 29)}, {QDate(2003, 1, 15), QDate(2003, 2, 28)},
        {QDate(2004, 11, 30), QDate(2004, 12, 31)}, {QDate(2004, 12, 1), QDate(2005, 1, 31)},
        {QDate(2004, 3, 31), QDate(2004, 4, 30)},
    };
    for (const Fin& f : fines) EXPECT_EQ(FinMesSiguiente(f.fecha), f.fin) << f.fecha.toString().toStdString();

    EXPECT_EQ(DiasAtraso(QDate(2004, 3, 1), QDate(2004, 1, 31)), 30);
    EXPECT_EQ(DiasAtraso(QDate(2004, 1, 31), QDate(2004, 3, 1)), -30);
    EXPECT_EQ(DiasAtraso(QDate(2004, 2, 10), QDate(2004, 2, 10)), 0);
    EXPECT_EQ(DiasAtraso(QDate(2005, 1, 5), QDate(2004, 12, 20)), 15);

    EXPECT_TRUE(FechaOpcional(""));
    EXPECT_TRUE(FechaOpcional("  /  /    "));
    EXPECT_TRUE(FechaOpcional("29/02/2004"));
    EXPECT_FALSE(FechaOpcional("29/02/2003"));
    EXPECT_FALSE(FechaOpcional("12/2004"));
    EXPECT_FALSE(FechaOpcional("1x/02/2004"));
    EXPECT_EQ(LeerFecha("5/3/2004"), QDate(2004, 3, 5));
}

TEST(FiltraNumero, TeclasConSeparadorComaYPunto) {
    struct Caso {
        const char* texto;
        int tecla;
        int coma;   // regional decimal ","
        int punto;  // regional decimal "."
    };
    const Caso casos[] = {
        {"12", '5', '5', '5'},  {"12", '0', '0', '0'},  {"12", '9', '9', '9'},
        {"12", '.', ',', '.'},  {"12,5", '.', 0, '.'},  {"12.5", '.', ',', 0},
        {"12", ',', ',', 0},    // "," is the separator's own key where it is the separator
        {"12,5", ',', 0, 0},
        {"12", 8, 8, 8},        {"12", 'a', 0, 0},      {"12", '-', 0, 0},
        {"12", ' ', 0, 0},      {"12", '+', 0, 0},      {"", '.', ',', '.'},
    };
    for (const Caso& c : casos) {
        const QString t = QString::fromLatin1(c.texto);
        EXPECT_EQ(FiltraNumero(t, c.tecla, ','), c.coma) << c.texto << " " << c.tecla;
        EXPECT_EQ(FiltraNumero(t, c.tecla, '.'), c.punto) << c.texto << " " << c.tecla;
    }
    app().SeparadorDecimal = ',';
    EXPECT_EQ(FiltraNumero("3", '.'), ',');
}

// What a key types into an amount field, by the whole text it would leave: the point as the
// fields show it ("1.234,56"), the keypad's decimal key, two decimals at most.
TEST(TeclaImporte, ElPuntoComoSeMuestra) {
    struct Caso {
        const char* texto;
        int desde, hasta; // what the key replaces
        char tecla;
        bool teclado; // the keypad's decimal key
        char coma;    // decimal "," and thousands "."; 0 refused
        char punto;   // decimal "." and thousands ","
    };
    const Caso casos[] = {
        {"1", 1, 1, '.', false, '.', '.'},   // thousands or decimal: the text will say
        {"1.234", 5, 5, ',', false, ',', 0}, // the comma makes it thousands
        {"1.234,5", 7, 7, '6', false, '6', 0},
        {"1.234,56", 8, 8, '7', false, 0, 0},  // a third decimal
        {"1.23", 4, 4, '4', false, '4', 0},    // "1.234": thousands (a third decimal)
        {"1.234", 5, 5, '5', false, 0, 0},     // "1.2345" is no amount
        {"12,5", 4, 4, '.', false, 0, '.'},    // no point among the decimals
        {"1234,56", 1, 1, '.', false, '.', 0}, // a thousands point put in later
        {"12", 2, 2, '.', true, ',', '.'},     // the keypad: always the decimal
        {"12", 2, 2, ',', true, ',', '.'},
        {"12,5", 4, 4, '.', true, 0, '.'},     // but only one
        {"12", 2, 2, ',', false, ',', 0},      // "," is no key where it is not the decimal
        {"12,50", 0, 5, '.', false, '.', '.'}, // the selection is replaced
        {"12,50", 0, 5, '7', false, '7', '7'},
        {"12", 2, 2, 'a', false, 0, 0},        {"12", 2, 2, '-', false, 0, 0},
    };
    for (const Caso& c : casos) {
        const QString t = QString::fromLatin1(c.texto);
        const QChar tecla = QLatin1Char(c.tecla);
        EXPECT_EQ(TeclaImporte(t, c.desde, c.hasta, tecla, c.teclado, ',', '.'),
                  QChar(QLatin1Char(c.coma)))
            << c.texto << " " << c.tecla;
        EXPECT_EQ(TeclaImporte(t, c.desde, c.hasta, tecla, c.teclado, '.', ','),
                  QChar(QLatin1Char(c.punto)))
            << c.texto << " " << c.tecla;
    }
    // Without a thousands separator the point is the decimal key, as it has always been.
    EXPECT_EQ(TeclaImporte("12", 2, 2, '.', false, ',', QChar()), QChar(','));
    EXPECT_TRUE(ImporteParcial("-1.234,50", ',', '.'));
    EXPECT_FALSE(ImporteParcial("1,234", ',', '.'));
}

TEST(TextosNumericos, NormalizaDecimalYNumeroATexto) {
    EXPECT_EQ(NormalizaDecimal("12,5", '.'), "12.5");
    EXPECT_EQ(NormalizaDecimal("1,2,5", '.'), "1.2,5");
    EXPECT_EQ(NormalizaDecimal("1,234.5", '.'), "1,234.5");
    EXPECT_EQ(NormalizaDecimal("12,5", ','), "12,5");
    EXPECT_EQ(NormalizaDecimal("12.5", ','), "12.5");

    struct Caso {
        const char* texto;
        const char* coma;   // decimal ",", thousands "."
    };
    const Caso casos[] = {
        {"1.234,50", "1234,5"}, {"1234,50", "1234,5"}, {"0,00", "0"},   {"-0,5", "-0,5"},
        {"100", "100"},         {"12,", "12"},         {"abc", ""},     {"", ""},
        {"1.5", "1,5"},         {"0,1", "0,1"},        {"99.999.999.999,99", "99999999999,99"},
        {"1.2345", ""},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(NumeroATexto(QString::fromLatin1(c.texto), ',', '.'), c.coma) << c.texto;
    EXPECT_EQ(NumeroATexto("1,234.50", '.', ','), "1234.5");
}

TEST(Regional, ValoresDelSistemaYDeLosTests) {
    // The tests run with LC_ALL=C.UTF-8: no currency format, so Qt's locale fills the gaps
    // and the settings are consistent.
    RegionalDelSistema sistema;
    const Separadores s{sistema.valor(MilesNumero), sistema.valor(DecimalNumero),
                        sistema.valor(MilesMoneda), sistema.valor(DecimalMoneda)};
    EXPECT_FALSE(s.decimalNumero.isEmpty());
    EXPECT_FALSE(s.milesNumero.isEmpty());
    EXPECT_TRUE(SeparadoresCoherentes(s));

    RegionalFijo fijo(".", ",", ".", ",");
    instalarRegional(&fijo);
    EXPECT_EQ(cecGetLocaleInfo(DecimalNumero), ",");
    EXPECT_EQ(cecGetLocaleInfo(MilesMoneda), ".");
    try {
        cecGetLocaleInfo(99);
        ADD_FAILURE() << "sin error";
    } catch (const ErrorRegional& e) {
        const CajaMensaje m = AvisoRegional(99, e);
        EXPECT_EQ(m.texto, "Error número: \nEl parámetro no es correcto.\n«cecGetLocaleInfo»");
        EXPECT_EQ(m.titulo, " Editando valor 99");
        EXPECT_EQ(m.icono, Icono::Critico);
    }
    instalarRegional(nullptr);

    struct Caso {
        Separadores s;
        bool coherentes;
    };
    const Caso casos[] = {
        {{".", ",", ".", ","}, true},  {{",", ".", ",", "."}, true},
        {{".", ",", ".", "."}, false},  // currency decimal "." with number decimal ","
        {{".", ".", ".", "."}, false},  {{",", ",", ",", ","}, false},
        {{".", ",", ",", ","}, false},  {{" ", ",", ".", ","}, false},
    };
    for (const Caso& c : casos) EXPECT_EQ(SeparadoresCoherentes(c.s), c.coherentes);
}
