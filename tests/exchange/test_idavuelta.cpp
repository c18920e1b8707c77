// Export then import: retentions written for another installation come back into the register
// as they left it when both installations round the same way, and a file of the other rounding
// mode is refused line by line without storing anything.

#include "exchange/Lineas.h"
#include "support/Entorno.h"

#include "agent/Retenciones.h"
#include "exchange/Exportacion.h"
#include "exchange/Importacion.h"
#include "store/core/Servicios.h"

#include <QFile>

#include <gtest/gtest.h>

#include <map>

namespace {

const QString kGuiones(80, QLatin1Char('-'));
const QString kEspacios(80, QLatin1Char(' '));
constexpr int kDependencia = 1;
const QDate kHoy(2024, 6, 30);

struct Modo {
    int modo;
    const char* nombre;
};
const Modo kModos[] = {{1, "Bancos"}, {2, "Jurisdicciones"}};

class IdaYVuelta : public testing::Test {
protected:
    vkrtest::Entorno entorno;
    vkrtest::Padron padron;
    double agente = 0;

    void SetUp() override {
        store::FijarHoy(kHoy);
        padron.cargar(entorno.db());
        agente = padron.agente.toDouble();
    }

    // A retention saved as the register window saves it: tax and additional computed in the
    // mode, the number taken from UltRet.
    void alta(int modo, int sucursal, QDate fecha, const QByteArray& cuit3, const QString& razon,
              const QString& domicilio, int concepto, double valor, int producto,
              const QString& tipoOrden, const QString& numeroOrden) {
        ASSERT_FALSE(cuit3.isEmpty());
        agent::Retencion r;
        r.cuit = agente;
        r.dependencia = kDependencia;
        r.cuit3 = cuit3.toDouble();
        r.razonSocial = razon;
        r.domicilio = domicilio;
        r.fecha = fecha;
        r.concepto = concepto;
        r.valor = valor;
        r.producto = producto;
        if (concepto == agent::kConceptoProduccionPrimaria) {
            const auto productos = agent::LeerProductos(entorno.db());
            for (const agent::Producto& p : productos)
                if (p.codigo == producto) r.cantUnit = p.importeUnitario;
        } else {
            r.cantUnit = agent::AlicuotaConcepto(entorno.db(), concepto).value_or(-1);
        }
        ASSERT_GT(r.cantUnit, 0);
        const agent::Calculo c =
            agent::CalculaRetencion(concepto, valor, r.cantUnit, store::clsRound(modo));
        r.impuesto = c.impuesto;
        r.adicional = c.adicional;
        r.tipoOrden = tipoOrden;
        r.numeroOrden = numeroOrden;
        agent::AgregarRetencion(
            entorno.db(), r, sucursal,
            agent::ProximoCorrelativo(entorno.db(), agente, kDependencia, sucursal));
    }

    // February's one of branch 1 (stays out of the export), then March: three in branch 1 and
    // two in branch 2, both product kinds of concept 22 among them.
    void llenar(int modo) {
        const QByteArray c1 = vkrtest::Cuit("3070000001"), c2 = padron.otro, c3 = padron.proveedor;
        alta(modo, 1, QDate(2024, 2, 20), c2, "ANTERIOR SRL", "CALLE 1", 11, 500.0, 0, "", "");
        alta(modo, 1, QDate(2024, 3, 5), c1, QStringLiteral("MUÑOZ Y CÍA. S.A."),
             QStringLiteral("AV. MITRE 1234 2 B CENTRO"), 11, 1000.0, 0, "OP", "123");
        // Name and address filling their 30 and 50 places, with letters of two UTF-8 bytes.
        alta(modo, 1, QDate(2024, 3, 12), c2, QStringLiteral("COOPERATIVA AGRÍCOLA ÑANDÚ LTD"),
             QStringLiteral("RUTA NACIONAL 12 KM 1523 ACCESO NORTE GALPÓN Nº 4B"), 22, 12.5, 1, "",
             "45");
        alta(modo, 1, QDate(2024, 3, 20), c3, QStringLiteral("PÉREZ JUAN"),
             QStringLiteral("SAN MARTÍN 99"), 5, 2345.67, 0, "OC", "7");
        alta(modo, 2, QDate(2024, 3, 15), c1, QStringLiteral("MUÑOZ Y CÍA. S.A."),
             QStringLiteral("AV. MITRE 1234 2 B CENTRO"), 3, 500.0, 0, "OP", "9");
        alta(modo, 2, QDate(2024, 3, 31), c3, QStringLiteral("PÉREZ JUAN"),
             QStringLiteral("SAN MARTÍN 99"), 22, 3.75, 4, "OY", "99999");
    }

    exchange::Seleccion marzo() const {
        return {agente, kDependencia, 2024, 3, {QDate(2024, 3, 1), QDate(2024, 3, 31)}};
    }

    // The columns a retention line carries, row by row in number order. Not carried, and set by
    // the import to fixed values: the voucher state cCodComp (' '), the payments nImpEvo,
    // nImpCheq, nCheque (0), FecPago and FecChq (null), cBanco and cLocaBco (' '), nRecargo and
    // nCodAgru (0); the payment order only in mode 2. nImpuesto and nAdicional are not in the
    // line either: the import computes them again from rate and taxable amount in the same
    // mode, so they must come back too. Name and address keep the layout's padding as read;
    // they are compared without it.
    QStringList mes(int modo) {
        store::Statement st = entorno.db().query(
            QStringLiteral("SELECT nCuit, nCodDpcia, nRet, nCuit3, rtrim(cRazSoc), "
                           "rtrim(cDomicilio), FecRet, nCodConcepto, nValor, nCantUnit, "
                           "nCodProd, nImpuesto, nAdicional, nOrdenPago FROM \"4613Reten\" "
                           "WHERE nCuit = ? AND nCodDpcia = ? AND FecRet BETWEEN ? AND ? "
                           "ORDER BY nRet"),
            {agente, kDependencia, QDate(2024, 3, 1), QDate(2024, 3, 31)});
        QStringList filas;
        while (st.next()) {
            QStringList f;
            for (int c = 0; c < (modo == 2 ? 14 : 13); ++c)
                f << (st.isNull(c) ? QStringLiteral("<null>") : st.value(c).toString());
            filas << f.join(QLatin1Char('|'));
        }
        return filas;
    }

    std::map<int, QVariant> ultRet() {
        std::map<int, QVariant> u;
        store::Statement st = entorno.db().query(
            QStringLiteral("SELECT nSucursal, nCorrela FROM \"UltRet\" WHERE nCuit = ? AND "
                           "nCodDpcia = ?"),
            {agente, kDependencia});
        while (st.next())
            u[int(st.toInt(0))] = st.value(1);
        return u;
    }

    // Takes the month out of the register and sets each branch's last number to the one before
    // the month's first, which is what the mode 1 start check asks and where the mode 2 merge
    // numbers from.
    void sacarMes() {
        store::Statement st = entorno.db().query(
            QStringLiteral("SELECT nRet / 1000000, min(nRet % 1000000) FROM \"4613Reten\" WHERE "
                           "nCuit = ? AND nCodDpcia = ? AND FecRet BETWEEN ? AND ? GROUP BY 1"),
            {agente, kDependencia, QDate(2024, 3, 1), QDate(2024, 3, 31)});
        std::map<int, qint64> primero;
        while (st.next())
            primero[int(st.toInt(0))] = st.toInt(1);
        ASSERT_EQ(primero.size(), 2u);
        entorno.db().exec(QStringLiteral("DELETE FROM \"4613Reten\" WHERE nCuit = ? AND "
                                         "nCodDpcia = ? AND FecRet BETWEEN ? AND ?"),
                          {agente, kDependencia, QDate(2024, 3, 1), QDate(2024, 3, 31)});
        for (const auto& [suc, n] : primero)
            entorno.db().exec(QStringLiteral("UPDATE \"UltRet\" SET nCorrela = ? WHERE nCuit = ? "
                                             "AND nCodDpcia = ? AND nSucursal = ?"),
                              {n - 1, agente, kDependencia, suc});
    }

    QString exportar(int modo) {
        exchange::Exportacion e(marzo(), store::clsRound(modo));
        return exchange::GenerarArchivo(e, entorno.db(), entorno.carpeta());
    }

    exchange::ResultadoImportacion importar(const QString& ruta, int modo) {
        exchange::Importacion imp(entorno.db(), entorno.carpeta(), store::clsRound(modo), kHoy);
        return imp.CargarArchivos({ruta});
    }

    QStringList log() const {
        QFile f(exchange::RutaResultados(entorno.carpeta()));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList l = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        l.removeLast();
        return l;
    }

    static QStringList bloque(const QString& ruta, const QStringList& rechazos,
                              const QStringList& resumen) {
        return QStringList{ruta, QStringLiteral(" ")} + rechazos + QStringList{kGuiones} + resumen +
               QStringList{kGuiones, kEspacios};
    }
};

} // namespace

TEST_F(IdaYVuelta, ElArchivoExportadoVuelveIgualEnElMismoModo) {
    for (const Modo& m : kModos) {
        SCOPED_TRACE(m.nombre);
        entorno.db().exec(QStringLiteral("DELETE FROM \"4613Reten\""));
        entorno.db().exec(QStringLiteral("DELETE FROM \"UltRet\""));
        llenar(m.modo);
        const QStringList antes = mes(m.modo);
        ASSERT_EQ(antes.size(), 5);
        const auto ultimosAntes = ultRet();
        const QString ruta = exportar(m.modo);

        sacarMes();
        ASSERT_TRUE(mes(m.modo).isEmpty());
        const exchange::ResultadoImportacion r = importar(ruta, m.modo);

        ASSERT_EQ(r.archivos.size(), 1u);
        EXPECT_EQ(r.archivos[0].lineas, 5);
        EXPECT_EQ(r.archivos[0].rechazadas, 0);
        EXPECT_EQ(r.archivos[0].importadas, 5);
        EXPECT_EQ(mes(m.modo), antes);
        EXPECT_EQ(ultRet(), ultimosAntes);
        const QStringList resumen =
            m.modo == 1
                ? QStringList{ruta + QStringLiteral(" importado sin errores."),
                              QStringLiteral("Se importaron (5) Retenciones desde '%1'.").arg(ruta)}
                : QStringList{ruta + QStringLiteral(" importado sin errores."),
                              QStringLiteral("0: registros actualizados."),
                              QStringLiteral("5: registros agregados.")};
        EXPECT_EQ(log(), bloque(ruta, {}, resumen));
    }
}

TEST_F(IdaYVuelta, ElArchivoDelOtroModoSeRechazaLineaPorLinea) {
    for (const Modo& m : kModos) {
        const int otro = m.modo == 1 ? 2 : 1;
        SCOPED_TRACE(m.nombre);
        entorno.db().exec(QStringLiteral("DELETE FROM \"4613Reten\""));
        entorno.db().exec(QStringLiteral("DELETE FROM \"UltRet\""));
        llenar(m.modo);
        const QString ruta = exportar(m.modo);
        sacarMes();
        const auto ultimos = ultRet();

        const exchange::ResultadoImportacion r = importar(ruta, otro);

        ASSERT_EQ(r.archivos.size(), 1u);
        EXPECT_EQ(r.archivos[0].lineas, 5);
        EXPECT_EQ(r.archivos[0].rechazadas, 5);
        EXPECT_EQ(r.archivos[0].importadas, 0);
        EXPECT_TRUE(mes(otro).isEmpty());
        EXPECT_EQ(ultRet(), ultimos);
        QStringList rechazos;
        for (int i = 1; i <= 5; ++i)
            rechazos << QStringLiteral("[%1][%2/01]: Entrada de longitud inválida.")
                            .arg(i, 5, 10, QLatin1Char('0'))
                            .arg(QString::fromLatin1(padron.agente));
        // Mode 1 finds nothing staged to number; mode 2 writes no summary for a file with
        // refused lines.
        const QStringList resumen =
            otro == 1
                ? QStringList{QStringLiteral("[ERROR] Comprobantes no correlativos."),
                              QStringLiteral("Se importaron (0) Retenciones desde '%1'.").arg(ruta)}
                : QStringList{};
        EXPECT_EQ(log(), bloque(ruta, rechazos, resumen));
    }
}
