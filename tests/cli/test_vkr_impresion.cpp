// The tool prints to PDF without a display.

#include "agent/test_retenciones_datos.h"
#include "cli/Vkr.h"
#include "support/LecturaCodigos.h"

#include "agent/ImpresionRetenciones.h"
#include "direct/Declaracion.h"
#include "direct/Formulario601.h"
#include "store/values/Redondeo.h"
#include "store/values/Windows1252.h"

#include <QJsonArray>
#include <QTemporaryDir>

using namespace vkrcli;

// The payment form to PDF without a display: three copies, every symbol decodes to what the
// rules compute.
TEST_F(Vkr_, ComprobanteEnPdfConCodigosQueSeLeen) {
    using namespace retenciones_test;
    // Both voucher templates are copied from the source reports folder into the environment's
    // paths before the tool runs; a failed copy stops the test here.
    for (const QString& p : {agent::kPlantillaSI2213, agent::kPlantillaSI2214})
        ASSERT_TRUE(QFile::copy(QStringLiteral(VKR_SOURCE_DIR "/reports/") + p, e.ruta(p)));
    CrearAgente(e.db());
    CrearProveedor(e.db());
    // The assertion below pins how the number is built: point of sale 1 and sequence 23 give
    // 1000023, the value the command line writes as "01-000023".
    const qint64 n = agent::NumeroRetencion(1, 23);
    // The ConPago record is stored under that number for the agent created above, so the print has
    // a voucher to find.
    Insertar(e.db(), ConPago(), n);
    QTemporaryDir salida;
    const QString pdf = salida.filePath("formulario.pdf");
    // The number as the voucher shows it.
    ASSERT_EQ(n, 1000023);
    // With --json, standard output is a JSON object whose "archivos" array lists every PDF
    // written, the first being the path given to --pdf.
    const Corrida c =
        Vkr(programa(), {"imprimir", "comprobante", "--cuit", kAgenteTexto, "--dependencia", "0",
                         "--numero", "01-000023", "--pdf", pdf, "--base", base(), "--json"});
    ASSERT_EQ(c.estado, 0) << c.error.toStdString();
    const QJsonArray archivos = c.json().value("archivos").toArray();
    ASSERT_EQ(archivos.size(), 3);
    EXPECT_EQ(archivos.at(0).toString(), pdf);

    // Each malformed number must end with status 2, a usage error: a seven-digit sequence, a
    // missing sequence, a missing point of sale, sequence zero, and no dash at all.
    for (const char* malo : {"01-0000023", "1-", "-000023", "01-000000", "123456789"})
        EXPECT_EQ(
            Vkr(programa(), {"imprimir", "comprobante", "--cuit", kAgenteTexto, "--dependencia",
                             "0", "--numero", malo, "--pdf", pdf, "--base", base()})
                .estado,
            2)
            << malo;

    // The expected symbol contents are rebuilt from the stored voucher through the library's
    // rules, so the prints are checked against what the rules compute rather than against fixed
    // strings.
    const auto d = agent::LeerComprobante(e.db(), kAgente, 0, n);
    ASSERT_TRUE(d);
    const store::clsRound redondeo(1);
    // The same rounding object feeds both the PDF417 text and the Code128 digits, so both
    // expectations rest on one rounding.
    const QByteArray contenido = store::AWindows1252(agent::GenerarCodigoPDFBoleta(*d, redondeo));
    const QString digitos = agent::DigitosBarCode(*d, redondeo);
    for (const auto& a : archivos) {
        SCOPED_TRACE(a.toString().toStdString());
        const QImage pagina = vkrtest::Rasterizar(a.toString());
        ASSERT_FALSE(pagina.isNull());
        EXPECT_EQ(vkrtest::Leer(pagina, ZXing::BarcodeFormat::PDF417), contenido);
        // The Code128 reading is compared with the rule's digits followed by one appended "0".
        EXPECT_EQ(vkrtest::Leer(pagina, ZXing::BarcodeFormat::Code128), (digitos + "0").toLatin1());
    }
}

// Form 601 as the reprint window prints it: both copies of the saved declaration, every symbol
// decoding to what the rules compute from it, and the declaration itself untouched. A period
// without a saved declaration, or a taxpayer that is not a direct one, is refused.
TEST_F(Vkr_, Formulario601GrabadoEnPdf) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(VKR_SOURCE_DIR "/reports/") + direct::kPlantilla601,
                            e.ruta(direct::kPlantilla601)));
    auto& db = e.db();
    const double cuit = 20123456786.0;
    // The taxpayer is stored as type 'D' in dependency 1, which is the dependency the print below
    // asks for.
    db.exec("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc, nCodCalle, CNomCalle, "
            "nNroDom, cPisoDom, cDeptoDom, nCodLoc) VALUES (?, 1, 'D', 'PEÑA HNOS. S.R.L.', 1, "
            "'AV. BARTOLOMÉ MITRE', 1234, '2', 'B', 101)",
            {cuit});
    // The saved declaration is for May 2024, due 2024-06-20; a print for any other period has no
    // row to read.
    db.exec("INSERT INTO \"4613Bol\" (nCuit, nCodDpcia, nMesDec, nAnoDec, nTipoDDJJ, FecVenc, "
            "nRetenc, nPagCta, nSaldoAntFavor, nFSP, nMontoFSP, nCheque, cBanco, cLocaBco, FecChq) "
            "VALUES (?, 1, 5, 2024, 1, '2024-06-20', 150.5, 150.5, 10.25, 1395.31, 139531, "
            "4455667, 'NACIÓN', 'POSADAS', '2024-06-18')",
            {cuit});
    store::Statement rub = db.query("SELECT nCodRubro FROM \"4613Rub\" ORDER BY nCodRubro LIMIT 2");
    // Two detail rows are written, one per rubro, with amount 41152 times i and 3% of it: i=1
    // gives 41152 and 1234.56, i=2 gives 82304 and 2469.12.
    for (int i = 1; rub.next(); ++i)
        db.exec("INSERT INTO \"4613Det\" VALUES (?, 1, ?, ?, 3, ?, ?)",
                {cuit, i, rub.value(0), 41152.0 * i, 41152.0 * i * 3 / 100});
    // The declaration is loaded back from the database, and the expected symbols are computed from
    // the form built by this load.
    const direct::CargaDeclaracion carga =
        direct::CargarDeclaracion(db, cuit, 1, 2024, 5, store::clsRound(1));
    ASSERT_TRUE(carga.ok());
    const auto& formulario = carga.datos.declaracion.formulario;
    const QByteArray contenido = store::AWindows1252(direct::ContenidoPDF601(formulario));
    const QByteArray pago = (direct::DigitosPago601(formulario) + "0").toLatin1();
    ASSERT_EQ(contenido.size(), 491);
    // The key fields of the 4613Bol row are joined into one string, so a single comparison after
    // the print shows whether the reprint changed the declaration.
    const auto boleta = [&] {
        return db.scalar("SELECT nCuit || '|' || nMesDec || '|' || nAnoDec || '|' || nTipoDDJJ || "
                         "'|' || nPagCta || '|' || FecVenc FROM \"4613Bol\"").toString();
    };
    const QString antes = boleta();

    QTemporaryDir salida;
    const QString pdf = salida.filePath("f601.pdf");
    const Corrida c = Vkr(programa(), {"imprimir", "601", "--cuit", "20-12345678-6", "--dependencia",
                                       "1", "--periodo", "05/2024", "--pdf", pdf, "--base", base(),
                                       "--json"});
    ASSERT_EQ(c.estado, 0) << c.error.toStdString();
    EXPECT_EQ(c.lineasDeError(), QStringList());
    const QJsonArray archivos = c.json().value("archivos").toArray();
    ASSERT_EQ(archivos.size(), 2);
    EXPECT_EQ(archivos.at(0).toString(), pdf);
    EXPECT_EQ(archivos.at(1).toString(), salida.filePath("f601-2.pdf"));
    // The two copies are told apart by the recipient text on each page: the first file is the copy
    // for VKR, the second the taxpayer's.
    const char* destinatarios[] = {"Para VKR", "P/Contribuyente"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(destinatarios[i]);
        const QString a = archivos.at(i).toString();
        EXPECT_TRUE(vkrtest::TextoPdf(a).contains(QString::fromLatin1(destinatarios[i])));
        const QImage pagina = vkrtest::Rasterizar(a);
        ASSERT_FALSE(pagina.isNull());
        EXPECT_EQ(vkrtest::Leer(pagina, ZXing::BarcodeFormat::PDF417), contenido);
        EXPECT_EQ(vkrtest::Leer(pagina, ZXing::BarcodeFormat::Code128), pago);
    }
    EXPECT_EQ(boleta(), antes); // a reprint marks nothing

    struct Caso {
        const char* cuit;
        const char* periodo;
        const char* mensaje;
    };
    // One case asks for a period with no saved declaration; the other asks for a CUIT with no
    // taxpayer row. Both must fail with status 1 and exactly one line on standard error.
    const Caso rechazos[] = {
        {"20123456786", "04/2024", "No hay una declaración grabada del período 04/2024."},
        {"20111111112", "05/2024", "Contribuyente no encontrado: 20-11111111-2, dependencia 1."},
    };
    for (const Caso& r : rechazos) {
        SCOPED_TRACE(r.mensaje);
        const QString otro = salida.filePath("rechazado.pdf");
        const Corrida x = Vkr(programa(), {"imprimir", "601", "--cuit", r.cuit, "--dependencia", "1",
                                           "--periodo", r.periodo, "--pdf", otro, "--base", base()});
        EXPECT_EQ(x.estado, 1);
        EXPECT_EQ(x.lineasDeError(), QStringList{QString::fromUtf8(r.mensaje)});
        // A refused print must leave no file at the requested path.
        EXPECT_FALSE(QFile::exists(otro));
    }
}

