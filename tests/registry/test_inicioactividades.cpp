// The start-of-activities rules: the checks before saving, the one-transaction save with its four
// steps, the encodings, the 905-character barcode content and the printed form read back.

#include "support/LecturaCodigos.h"

#include "registry/ImpresionInicio.h"
#include "registry/ui/Impresion651.h"
#include "registry/InicioActividades.h"
#include "store/db/Aplicacion.h"
#include "store/db/Configuracion.h"
#include "store/print/Barras.h"
#include "store/values/Windows1252.h"
#include "support/Entorno.h"
#include "support/Servidor.h"
#include "support/Guion.h"
#include "support/Par.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace registry;
using store::Icono;

namespace {

const QString kCuit = QStringLiteral("20123456786");
// The caption passed to GrabarInicio. Failure boxes show it with the failed step appended in
// parentheses.
const QString kCaption = QStringLiteral("Iniciación de Actividades");

class Inicio : public ::testing::Test {
protected:
    vkrtest::Entorno e;
    store::Database& db = e.db();

    void SetUp() override {
        // The taxpayer row supplies the legal name and legal address. The printed form takes them
        // from here, not from the form, as Contenido905 and the 4613Con updates in
        // SinImpuestosOValorQueNoCabe show.
        db.exec("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, nCodCalle, "
                "CNomCalle, nNroDom, cPisoDom, cDeptoDom, cBarrioDom, nCodLoc, cEstPostal, cTel) "
                "VALUES (?, 0, 'D', 'PEÑA HNOS. S.R.L.', 10, 'Av. Mitre', 1234, '2', 'B', "
                "'CENTRO', 101, 'E1', '4401234')",
                {kCuit.toDouble()});
    }

    // A form that passes every check: three activities, taxes 1 and 3, one partner.
    static FormularioInicio Completo() {
        FormularioInicio f;
        f.cuit = kCuit;
        f.dependencia = "0";
        f.fInicioAct = QDate(2024, 3, 1);
        f.tipoDocum = 1;
        f.documento = "12345678";
        f.ctaCte = "1234567";
        f.inscripcion = "7654321";
        f.codCalleR = "20";
        f.nomCalleR = "Av. Corrientes";
        f.nroDomR = "55";
        f.barrioDomR = "SUR";
        f.codLocR = "102";
        f.formaJuridica = 2;
        f.qLocales = "1";
        f.fContSocial = QDate(2024, 2, 1);
        f.anoDura = "10";
        // 501 is day 5, month 1, encoded as day × 100 + month, the same value CodificarCierre(5,
        // 1) returns.
        f.cierreEjer = 501;
        f.tipoIva = 3;
        f.impuestos = {1, 3};
        f.actividades = {{652110, 5.5}, {751100, 1}, {401300, 3.5}};
        // The form has ten activity rows, so the last seven are default-valued; Contenido905
        // expects seven empty slots.
        f.actividades.resize(10);
        // Only the first partner slot is filled. Partner slots form a fixed set, five of them as
        // the print tests show.
        f.socios[0] = Socio{"GÓMEZ JUAN", "20111111112", "SOCIO GERENTE", "SAN LORENZO 100"};
        return f;
    }
    // The table name is spliced into the SQL in quotes, while the CUIT is bound as a parameter.
    int Filas(const char* tabla) {
        return db
            .scalar(QStringLiteral("SELECT count(*) FROM \"%1\" WHERE nCuit = ?")
                        .arg(QLatin1String(tabla)),
                    {kCuit.toDouble()})
            .toInt();
    }
};

// ------------------------------------------------------------------------------- ValidarInicio

TEST_F(Inicio, ValidarInicioCasos) {
    struct Caso {
        const char* nombre;
        std::function<void(FormularioInicio&)> cambio;
        const char* mensaje; // "" = passes
        const char* campo;
        PestanaInicio pestana;
    };
    using P = PestanaInicio;
    // Each case starts from Completo and changes one thing, so a failing case expects exactly one
    // message, naming its field and its tab. Some traced limits: a contract dated the same day as
    // the start passes but one day later fails. Street code 9999 passes but 12345 fails. Tax 2
    // needs more than zero employees, and both an empty and a "0" count are refused.
    const Caso casos[] = {
        {"completo", [](FormularioInicio&) {}, "", "", P::Ninguna},
        {"sin cuit", [](FormularioInicio& f) { f.cuit.clear(); }, "Contribuyente no seleccionado.",
         "mskCuit", P::Ninguna},
        {"sin dependencia", [](FormularioInicio& f) { f.dependencia.clear(); },
         "Dependencia no especificada.", "mskDependencia", P::Ninguna},
        {"sin fecha", [](FormularioInicio& f) { f.fInicioAct = {}; },
         "Falta fecha de inicio de actividades.", "fudfInicioAct", P::Ninguna},
        {"locales 0", [](FormularioInicio& f) { f.qLocales = "0"; }, "Falta cantidad de locales.",
         "msknQLocales", P::FormaJuridica},
        {"sin impuestos", [](FormularioInicio& f) { f.impuestos.clear(); },
         "Impuesto(s) no seleccionado(s).", "lstImpuesto", P::FormaJuridica},
        {"impuesto 2 sin empleados", [](FormularioInicio& f) { f.impuestos.insert(2); },
         "Cantidad de empleados debe ser mayor que cero.", "msknQEmpl", P::FormaJuridica},
        {"impuesto 2 con 0 empleados",
         [](FormularioInicio& f) {
             f.impuestos.insert(2);
             f.qEmpl = "0";
         },
         "Cantidad de empleados debe ser mayor que cero.", "msknQEmpl", P::FormaJuridica},
        {"impuesto 2 con empleados",
         [](FormularioInicio& f) {
             f.impuestos.insert(2);
             f.qEmpl = "3";
         },
         "", "", P::Ninguna},
        {"unipersonal sin documento",
         [](FormularioInicio& f) {
             f.formaJuridica = kUnipersonal;
             f.documento.clear();
             f.socios = {};
         },
         "Falta número de documento.", "msknDocum", P::Ninguna},
        {"otra forma sin documento", [](FormularioInicio& f) { f.documento.clear(); }, "", "",
         P::Ninguna},
        {"contrato el mismo día", [](FormularioInicio& f) { f.fContSocial = f.fInicioAct; }, "", "",
         P::Ninguna},
        {"contrato un día después",
         [](FormularioInicio& f) { f.fContSocial = f.fInicioAct.addDays(1); },
         "Fecha de contrato social debe ser anterior\na la fecha de inicio de actividad.",
         "fudfContSocial", P::FormaJuridica},
        {"registro sin número", [](FormularioInicio& f) { f.fInscRegCom = f.fInicioAct; },
         "Falta Número de Inscripción en el Registro Público.", "txtcInscRegCom", P::FormaJuridica},
        {"registro sin localidad",
         [](FormularioInicio& f) {
             f.fInscRegCom = f.fInicioAct;
             f.inscRegCom = "A-123";
         },
         "Falta localidad del Registro Público.", "msknLocaRegCom", P::FormaJuridica},
        {"socio sólo con nombre",
         [](FormularioInicio& f) {
             f.socios[2] = Socio{"PÉREZ", {}, {}, {}};
         },
         "Socio con datos incompletos.", "txtcAyNSoc_2", P::Socios},
        // Refused when its field was left, and left anyway: the save checks it again.
        {"cuit de socio inválido", [](FormularioInicio& f) { f.socios[0].cuit = "20111111113"; },
         "Cuit inválido.", "msknCuitSoc_0", P::Socios},
        // Form 651 has four digits for it.
        {"calle de cinco dígitos", [](FormularioInicio& f) { f.codCalleR = "12345"; },
         "El código de calle no puede tener más de 4 dígitos.", "msknCodCalleR", P::Domicilio},
        {"calle de cuatro dígitos", [](FormularioInicio& f) { f.codCalleR = "9999"; }, "", "",
         P::Ninguna},
    };
    for (const Caso& c : casos) {
        FormularioInicio f = Completo();
        c.cambio(f);
        const auto fallos = ValidarInicio(f);
        // mensaje is empty for the cases that must pass.
        if (!*c.mensaje) {
            // gtest evaluates the streamed text only when the expectation fails, and then fallos
            // has at least one element.
            EXPECT_TRUE(fallos.empty()) << c.nombre << ": " << fallos[0].mensaje.toStdString();
            continue;
        }
        // An ASSERT inside the loop ends the whole test at the first case with the wrong count.
        ASSERT_EQ(fallos.size(), 1u) << c.nombre;
        EXPECT_EQ(fallos[0].mensaje, QString::fromUtf8(c.mensaje)) << c.nombre;
        EXPECT_EQ(fallos[0].campo, c.campo) << c.nombre;
        EXPECT_EQ(fallos[0].pestana, c.pestana) << c.nombre;
        // Every failure in this table is a critical box titled "Error", unlike the plain boxes in
        // the next test.
        EXPECT_EQ(fallos[0].icono, Icono::Critico) << c.nombre;
        EXPECT_EQ(fallos[0].titulo, "Error") << c.nombre;
    }
}

TEST_F(Inicio, ValidarInicioOrdenYCajasSimples) {
    // The street comes before the activities, both as plain boxes with the program's title.
    FormularioInicio f = Completo();
    // A name made only of spaces counts as missing.
    f.nomCalleR = "  ";
    // Clears all ten activity rows. With both the street and the activities missing, only the
    // street is reported; the activities message appears once the street is set.
    f.actividades.fill({});
    auto fallos = ValidarInicio(f);
    ASSERT_EQ(fallos.size(), 1u);
    EXPECT_EQ(fallos[0].mensaje, "Falta nombre de la calle.");
    EXPECT_EQ(fallos[0].icono, Icono::Ninguno);
    EXPECT_EQ(fallos[0].titulo, store::TituloAplicacion());
    EXPECT_EQ(fallos[0].pestana, PestanaInicio::Domicilio);
    f.nomCalleR = "CALLE";
    fallos = ValidarInicio(f);
    ASSERT_EQ(fallos.size(), 1u);
    EXPECT_EQ(fallos[0].mensaje, "Falta ingresar alguna actividad.");
    EXPECT_EQ(fallos[0].icono, Icono::Ninguno);
    EXPECT_EQ(fallos[0].campo, "msknCodRubro_0");
    EXPECT_EQ(fallos[0].pestana, PestanaInicio::Actividades);

    // A late contract date does not hide the register check; partner rows wait for both.
    f = Completo();
    // Setting the register date also brings its own date message, which here is on fudfInscRegCom
    // rather than the number field. The incomplete partner row at index 1 is not among the two
    // failures returned.
    f.fContSocial = f.fInicioAct.addDays(1);
    f.fInscRegCom = f.fInicioAct.addDays(2);
    f.socios[1].nombre = "SOLO NOMBRE";
    fallos = ValidarInicio(f);
    ASSERT_EQ(fallos.size(), 2u);
    EXPECT_EQ(fallos[0].campo, "fudfContSocial");
    EXPECT_EQ(fallos[1].campo, "fudfInscRegCom");
}

TEST(Codificaciones, CierreYNumerosConBarra) {
    EXPECT_EQ(CodificarCierre(5, 1), 501);
    EXPECT_EQ(CodificarCierre(31, 12), 3112);
    EXPECT_EQ(CodificarCierre(29, 2), 2902);
    // 31 April does not exist, so no code is produced. 29 February is accepted with no year to
    // check.
    EXPECT_FALSE(CodificarCierre(31, 4));
    EXPECT_EQ(DecodificarCierre(QVariant("3112")), qMakePair(31, 12));
    EXPECT_EQ(DecodificarCierre(QVariant(501)), qMakePair(5, 1));
    EXPECT_FALSE(DecodificarCierre(QVariant()));
    // "1313" would be day 13, month 13, which is refused.
    EXPECT_FALSE(DecodificarCierre(QVariant("1313")));
    // The slash goes before the last digit. "0" gives an empty string, and SinBarra drops the
    // slash again.
    EXPECT_EQ(ConBarra("1234567"), "123456/7");
    EXPECT_EQ(ConBarra("0"), "");
    EXPECT_EQ(SinBarra("123456/7"), "1234567");
}

// ------------------------------------------------------------------------------------- saving

TEST_F(Inicio, GrabarDosVecesSinDuplicados) {
    // No replies are queued, and mostrados() being empty proves that no box was shown.
    vkrtest::Guion g;
    const FormularioInicio f = Completo();
    ASSERT_EQ(GrabarInicio(db, kCaption, f), ResultadoInicio::Grabado);
    // The second save of the same form adds no rows: still one activity header, one partner, two
    // taxes and three activities.
    ASSERT_EQ(GrabarInicio(db, kCaption, f), ResultadoInicio::Grabado);
    EXPECT_EQ(Filas("InicioActiv"), 1);
    EXPECT_EQ(Filas("ContSocio"), 1);
    EXPECT_EQ(Filas("ContribImpuesto"), 2);
    EXPECT_EQ(Filas("4613Det"), 3);
    EXPECT_TRUE(g.mostrados().empty());

    store::Statement st = db.query("SELECT * FROM InicioActiv WHERE nCuit = ?", {kCuit.toDouble()});
    ASSERT_TRUE(st.next());
    // The date is stored as ISO text, and the closing as the text "501".
    EXPECT_EQ(st.value("fInicioAct").toString(), "2024-03-01");
    EXPECT_EQ(st.value("cCierreEjer").toString(), "501");
    EXPECT_EQ(st.value("nCtaCte").toInt(), 1234567);
    EXPECT_EQ(st.value("nTipoIva").toInt(), 3);
    EXPECT_EQ(st.value("nForJuridica").toInt(), 2);
    EXPECT_EQ(st.value("LContab").toInt(), 0);
    // The register date was never set, so the column is NULL.
    EXPECT_TRUE(st.value("fInscRegCom").isNull());

    // What was saved comes back.
    const InicioGuardado c = CargarInicio(db, kCuit.toDouble(), 0);
    EXPECT_EQ(c.impuestos, (QSet<int>{1, 3}));
    ASSERT_EQ(c.socios.size(), 1);
    EXPECT_EQ(c.socios[0].cuit, "20111111112");
    ASSERT_EQ(c.actividades.size(), 3);
    EXPECT_EQ(c.actividades[2].codigo, 401300);
}

// A step that fails takes the whole save back: nothing of the form is half written.
TEST_F(Inicio, FalloEnElPaso3DejaLoAnterior) {
    vkrtest::Guion g;
    FormularioInicio antes = Completo();
    ASSERT_EQ(GrabarInicio(db, kCaption, antes), ResultadoInicio::Grabado);
    // INSERTs into ContSocio now fail with the message "disco roto".
    vkrtest::Rechazar(db, "falla", "INSERT", "ContSocio", {}, "disco roto");

    // The street, activities and taxes all differ from the first save, so any step that wrote its
    // part would show up in the checks below.
    FormularioInicio despues = Completo();
    despues.nomCalleR = "OTRA CALLE";
    despues.actividades = {{751100, 1}};
    despues.actividades.resize(10);
    despues.impuestos = {4};
    g.responder(store::Aceptar);
    EXPECT_EQ(GrabarInicio(db, kCaption, despues), ResultadoInicio::Abandonado);
    ASSERT_EQ(g.mostrados().size(), 1u);
    // The title names the failed step, and the text starts with the error number.
    EXPECT_EQ(g.ultimo().titulo, kCaption + " (GrabarContSocio)");
    EXPECT_TRUE(g.ultimo().texto.startsWith(QString::fromUtf8("Error Nº: ")))
        << g.ultimo().texto.toStdString();
    // After the failure, no transaction is left open.
    EXPECT_FALSE(db.inTransaction());
    // Every table still holds the first save's values, including the street name, the three
    // activities and the two taxes.
    EXPECT_EQ(db.scalar("SELECT cNomCalleR FROM InicioActiv").toString(), "Av. Corrientes");
    EXPECT_EQ(Filas("4613Det"), 3);
    EXPECT_EQ(Filas("ContSocio"), 1);
    EXPECT_EQ(Filas("ContribImpuesto"), 2);
}

// Another workstation holding the file: the first step's message, Retry once it let go.
TEST_F(Inicio, OtroPuestoBloqueaYSeReintenta) {
    vkrtest::Par otro(e.archivoBase(), store::ClaveBase());
    ASSERT_EQ(otro.apertura(), "ready");
    ASSERT_EQ(otro.enviar("begin"), "ok");
    // The update leaves every value as it was, but the other process is now inside a transaction.
    // That is what makes our save report "Imposible grabar en este momento.".
    ASSERT_TRUE(otro.enviar("exec UPDATE \"4613Pref\" SET nRedondeo = nRedondeo").startsWith("ok"));
    vkrtest::Guion g;
    // The reply commits the other side from inside the box and then answers Reintentar. The retry
    // finds the file free and writes one row.
    g.responder([&](const store::CajaMensaje& m) {
        EXPECT_EQ(m.texto, "Imposible grabar en este momento.");
        EXPECT_EQ(otro.enviar("commit"), "ok");
        return int(store::Reintentar);
    });
    EXPECT_EQ(GrabarInicio(db, kCaption, Completo()), ResultadoInicio::Grabado);
    EXPECT_EQ(Filas("InicioActiv"), 1);
}

TEST_F(Inicio, ContribuyenteBorradoPorOtroNoDejaHuerfanos) {
    vkrtest::Guion g;
    // Removes the taxpayer, as another workstation could, before saving.
    db.exec("DELETE FROM \"4613Con\"");
    g.responder(store::Aceptar);
    EXPECT_EQ(GrabarInicio(db, kCaption, Completo()), ResultadoInicio::Abandonado);
    // The failure is reported under GrabarInicioActiv, and no InicioActiv row is left for the
    // missing taxpayer.
    EXPECT_EQ(g.ultimo().titulo, kCaption + " (GrabarInicioActiv)");
    EXPECT_EQ(Filas("InicioActiv"), 0);
}

// ------------------------------------------------------------------------------------ printing

class ImpresionInicio : public Inicio {
protected:
    // The temporary folder is removed together with the fixture.
    QTemporaryDir salida;
    void SetUp() override {
        Inicio::SetUp();
        // Printing needs the report template under the environment's path named kPlantillaInicio.
        ASSERT_TRUE(
            QFile::copy(VKR_SOURCE_DIR "/reports/crppSI2651.rpt", e.ruta(kPlantillaInicio)));
        // Directs PDF printing into salida, where the tests look for the output file. TearDown
        // unsets the variable so no later test writes into a removed folder.
        qputenv(store::kVariableImpresoraPdf, QFile::encodeName(salida.path()));
    }
    void TearDown() override { qunsetenv(store::kVariableImpresoraPdf); }
};

TEST_F(ImpresionInicio, Contenido905) {
    vkrtest::Guion g;
    ASSERT_EQ(GrabarInicio(db, kCaption, Completo()), ResultadoInicio::Grabado);
    const auto c = GenerarCodigoPDF(db, kCuit.toDouble(), 0);
    ASSERT_TRUE(c);
    const QString s = *c;
    ASSERT_EQ(s.size(), kLargoCodigoInicio);
    // Takes 1-based inclusive positions. For example, en(4, 14) is mid(3, 11), the eleven
    // characters of the CUIT.
    auto en = [&s](int desde, int hasta) { return s.mid(desde - 1, hasta - desde + 1); };
    EXPECT_EQ(en(1, 3), "651");
    EXPECT_EQ(en(4, 14), kCuit);
    EXPECT_EQ(en(15, 22), "20240301");
    // The legal name comes from the taxpayer row, padded with spaces to 30.
    EXPECT_EQ(en(23, 52), QString::fromUtf8("PEÑA HNOS. S.R.L.").leftJustified(30));
    EXPECT_EQ(en(53, 62), "1123456783");
    EXPECT_EQ(en(63, 69), "1234567");
    // Legal street code 10 is written in four digits, and the real address street code 20 at
    // 147–150 likewise.
    EXPECT_EQ(en(70, 73), "0010");
    EXPECT_EQ(en(142, 146), "00101");
    EXPECT_EQ(en(147, 150), "0020");
    EXPECT_EQ(en(224, 228), "02001");
    EXPECT_EQ(en(229, 236), "20240201");
    EXPECT_EQ(en(240, 243), "0501"); // 5 January, stored as 501
    EXPECT_EQ(en(244, 251), "00000000");
    // Taxes 1 and 3 appear as "01" and "03", and the remaining slots up to 20 characters are
    // zeros.
    EXPECT_EQ(en(272, 291), "01030000000000000000");
    EXPECT_EQ(en(296, 296), "0");
    // Each activity takes 12 characters: a six-digit code, then the percentage × 100 in six
    // digits. So 5.5 becomes 000550, 1 becomes 000100 and 3.5 becomes 000350.
    EXPECT_EQ(en(322, 357), "652110000550751100000100401300000350");
    EXPECT_EQ(en(358, 441), QString(84, '0')); // seven empty activity slots
    // A partner slot is 91 characters: name 30, CUIT 11, role 15 and address 35.
    EXPECT_EQ(en(442, 532), QString::fromUtf8("GÓMEZ JUAN").leftJustified(30) + "20111111112" +
                                QString("SOCIO GERENTE").leftJustified(15) +
                                QString("SAN LORENZO 100").leftJustified(35));
    // An empty slot is 30 spaces, 11 zeros and 50 spaces.
    EXPECT_EQ(en(533, 623), QString(30, ' ') + QString(11, '0') + QString(50, ' '));
    EXPECT_EQ(en(897, 905), "765432100");
}

// A one-person business has no partners: five empty slots, and it prints.
TEST_F(ImpresionInicio, UnipersonalSinSociosSeImprime) {
    vkrtest::Guion g;
    FormularioInicio f = Completo();
    f.formaJuridica = kUnipersonal;
    f.fContSocial = {};
    f.socios = {};
    ASSERT_EQ(GrabarInicio(db, kCaption, f), ResultadoInicio::Grabado);
    const auto c = GenerarCodigoPDF(db, kCuit.toDouble(), 0);
    ASSERT_TRUE(c);
    // Zero-based 441 is position 442, the first partner slot, and 455 characters are five empty
    // 91-character slots.
    EXPECT_EQ(c->mid(441, 455),
              (QString(30, ' ') + QString(11, '0') + QString(50, ' ')).repeated(5));
    EXPECT_TRUE(ImprimirInicio(kCuit.toDouble(), 0, kCaption, store::Impresora));
    EXPECT_TRUE(g.mostrados().empty());
}

// A value too long for its place stops the print, and the message says which one it is.
TEST_F(ImpresionInicio, SinImpuestosOValorQueNoCabe) {
    vkrtest::Guion g;
    FormularioInicio f = Completo();
    f.codCalleR = "12345"; // five digits in a four-digit place (an older database may hold it)
    // Saving accepts the five-digit code because GrabarInicio does not apply ValidarInicio's
    // four-digit rule; only building the code refuses it.
    ASSERT_EQ(GrabarInicio(db, kCaption, f), ResultadoInicio::Grabado);
    QString desborde;
    // desborde receives the reason, naming the place and the value that does not fit.
    EXPECT_FALSE(GenerarCodigoPDF(db, kCuit.toDouble(), 0, &desborde));
    EXPECT_EQ(desborde,
              QString::fromUtf8("Código de calle del domicilio real: 12345 no cabe en 4 dígitos."));
    g.responder(store::Aceptar,
                QString::fromUtf8("Imposible generar código PDF.\nCódigo de calle del domicilio "
                                  "real: 12345 no cabe en 4 dígitos."));
    // Printing shows the same reason after "Imposible generar código PDF." in a critical box
    // titled "Error".
    EXPECT_FALSE(ImprimirInicio(kCuit.toDouble(), 0, kCaption, store::Impresora));
    EXPECT_EQ(g.ultimo().titulo, "Error");
    EXPECT_EQ(g.ultimo().icono, Icono::Critico);
    // After the refused print, no query named kConsultaInicio exists in the database.
    EXPECT_FALSE(db.existeQuery(kConsultaInicio));

    // The legal address's street, and a text, named alike.
    struct Caso {
        const char* sql;
        const char* motivo;
    };
    const Caso casos[] = {
        {"UPDATE \"4613Con\" SET nCodCalle = 54321",
         "Código de calle del domicilio legal: 54321 no cabe en 4 dígitos."},
        {"UPDATE \"4613Con\" SET CNomCalle = 'AVENIDA SÁENZ PEÑA DEL NORTE'",
         "Calle del domicilio legal: «AVENIDA SÁENZ PEÑA DEL NORTE» no cabe en 22 "
         "caracteres."},
    };
    // Puts the real street code back within four digits, so each case's overflow comes from the
    // legal address in 4613Con.
    db.exec("UPDATE InicioActiv SET nCodCalleR = 20");
    for (const Caso& c : casos) {
        // The Transaction lives for one iteration only. The second case expects the street-name
        // message alone, which relies on the first case's code change not outliving that scope.
        store::Transaction t(db);
        db.exec(QString::fromUtf8(c.sql));
        desborde.clear();
        EXPECT_FALSE(GenerarCodigoPDF(db, kCuit.toDouble(), 0, &desborde));
        EXPECT_EQ(desborde, QString::fromUtf8(c.motivo));
    }
}

// The printed form read back: the symbol gives the 905 characters, the page the data.
TEST_F(ImpresionInicio, IdaYVueltaDelFormularioImpreso) {
    vkrtest::Guion g;
    ASSERT_EQ(GrabarInicio(db, kCaption, Completo()), ResultadoInicio::Grabado);
    // Built before printing so that the decoded symbol can be compared with it.
    const QString contenido = *GenerarCodigoPDF(db, kCuit.toDouble(), 0);
    ASSERT_TRUE(ImprimirInicio(kCuit.toDouble(), 0, kCaption, store::Impresora));
    EXPECT_TRUE(g.mostrados().empty());
    EXPECT_FALSE(db.inTransaction());
    // The output file is named after the template, with "-1" added.
    const QString pdf = QDir(salida.path()).filePath("crppSI2651-1.pdf");
    ASSERT_TRUE(QFile::exists(pdf));
    // The symbol is read from the rasterised page and compared with the content encoded in
    // Windows-1252.
    EXPECT_EQ(vkrtest::Leer(vkrtest::Rasterizar(pdf), ZXing::BarcodeFormat::PDF417),
              store::AWindows1252(contenido));
    const QString texto = vkrtest::TextoPdf(pdf);
    // The page shows formatted values: the CUIT with dashes, dates as dd/MM/yyyy and the closing
    // 501 as "05/01".
    for (const char* t :
         {"20-12345678-6", "PEÑA HNOS. S.R.L.", "01/03/2024", "652110",
          "Servicios de la banca comercial", "GÓMEZ JUAN", "20-11111111-2", "SOCIO GERENTE",
          "Sociedad de hecho", "05/01", "Exento", "Ingresos Brutos", "Garupá", "Av. Corrientes"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(t))) << t;
    EXPECT_EQ(db.scalar("SELECT count(*) FROM \"Q2263a\"").toInt(), 3);
    EXPECT_EQ(db.scalar("SELECT \"Desc\" FROM \"cbonTipoIVA\" WHERE Code = 4").toString(),
              "4 - Monotributista");
    if (const QString destino = qEnvironmentVariable("VKR_CAPTURAS"); !destino.isEmpty()) {
        QDir().mkpath(destino);
        vkrtest::Rasterizar(pdf, 1, 100).save(QDir(destino).filePath("formulario651.png"));
    }
}

} // namespace
