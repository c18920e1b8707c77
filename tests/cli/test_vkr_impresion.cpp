// The tool prints to PDF without a display.

#include "agent/test_retenciones_datos.h"
#include "cli/Vkr.h"
#include "support/LecturaCodigos.h"

#include "agent/ImpresionRetenciones.h"
#include "store/values/Windows1252.h"

#include <QJsonArray>
#include <QTemporaryDir>

using namespace vkrcli;

// The payment form to PDF without a display: three copies, every symbol decodes to what the
// rules compute.
TEST_F(Vkr_, ComprobanteEnPdfConCodigosQueSeLeen) {
    using namespace retenciones_test;
    for (const QString& p : {agent::kPlantillaSI2213, agent::kPlantillaSI2214})
        ASSERT_TRUE(QFile::copy(QStringLiteral(VKR_SOURCE_DIR "/reports/") + p, e.ruta(p)));
    CrearAgente(e.db());
    CrearProveedor(e.db());
    const qint64 n = agent::NumeroRetencion(1, 23);
    Insertar(e.db(), ConPago(), n);
    QTemporaryDir salida;
    const QString pdf = salida.filePath("formulario.pdf");
    const Corrida c = Vkr(programa(), {"imprimir", "comprobante", "--cuit", kAgenteTexto,
                                       "--dependencia", "0", "--numero", QString::number(n),
                                       "--pdf", pdf, "--base", base(), "--json"});
    ASSERT_EQ(c.estado, 0) << c.error.toStdString();
    const QJsonArray archivos = c.json().value("archivos").toArray();
    ASSERT_EQ(archivos.size(), 3);
    EXPECT_EQ(archivos.at(0).toString(), pdf);

    const auto d = agent::LeerComprobante(e.db(), kAgente, 0, n);
    ASSERT_TRUE(d);
    const store::clsRound redondeo(1);
    const QByteArray contenido = store::AWindows1252(agent::GenerarCodigoPDFBoleta(*d, redondeo));
    const QString digitos = agent::DigitosBarCode(*d, redondeo);
    for (const auto& a : archivos) {
        SCOPED_TRACE(a.toString().toStdString());
        const QImage pagina = vkrtest::Rasterizar(a.toString());
        ASSERT_FALSE(pagina.isNull());
        EXPECT_EQ(vkrtest::Leer(pagina, ZXing::BarcodeFormat::PDF417), contenido);
        EXPECT_EQ(vkrtest::Leer(pagina, ZXing::BarcodeFormat::Code128), (digitos + "0").toLatin1());
    }
    // Forms the tool does not print yet say so.
    const Corrida f601 = Vkr(programa(), {"imprimir", "601", "--pdf", pdf, "--base", base()});
    EXPECT_EQ(f601.estado, 1);
    EXPECT_TRUE(f601.error.contains("todavía no"));
}

