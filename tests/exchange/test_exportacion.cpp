// The export of retentions for another installation: the bytes of both line forms against
// golden files, order and selection, the file name, and the values that stop the run.

#include "test_archivoagencia_datos.h"

#include "exchange/Exportacion.h"
#include "support/Entorno.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace archivos_test;

namespace {

QByteArray pos(const QByteArray& s, int desde, int hasta) {
    return s.mid(desde - 1, hasta - desde + 1);
}

class Exportacion : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(destino.isValid());
        CrearRetenciones(entorno.db());
    }
    QString Exportar(int modo) {
        exchange::Exportacion e(Marzo2024(), store::clsRound(modo));
        return exchange::GenerarArchivo(e, entorno.db(), destino.path());
    }
    QStringList Archivos() const {
        return QDir(destino.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    vkrtest::Entorno entorno;
    QTemporaryDir destino;
};

} // namespace

TEST_F(Exportacion, LosDosLargosSonLosDeLosArchivosDorados) {
    struct Caso {
        int modo;
        const char* dorado;
        int largo;
        QByteArray retenido2000001; // R(18.84 + 1.88) by the mode
    };
    const Caso casos[] = {
        {1, "dorado-exportacion-modo1.txt", 158, "00000002072"},
        {2, "dorado-exportacion-modo2.txt", 165, "00000002080"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.modo);
        EXPECT_EQ(exchange::LargoExportacion(c.modo), c.largo);
        const QString ruta = Exportar(c.modo);
        EXPECT_EQ(ruta, QDir(destino.path()).filePath("RetExp20-12345678-601.txt"));
        EXPECT_EQ(Archivos(), QStringList{"RetExp20-12345678-601.txt"});
        const QByteArray bytes = Leer(ruta);
        CompararConDorado(bytes, c.dorado);

        // Ordered by number, the annulled one included; other months and dependencies out.
        QList<QByteArray> lineas = bytes.split('\n');
        ASSERT_EQ(lineas.size(), 6);
        lineas.removeLast();
        QList<QByteArray> numeros;
        for (const QByteArray& l : lineas) numeros << pos(l, 12, 19);
        EXPECT_EQ(numeros, (QList<QByteArray>{"01000001", "01000002", "01000003", "01000004",
                                              "02000001"}));
        // Every line its length, but the one whose payment order is missing (mode 2): written
        // as no characters, it comes out short.
        for (int i = 0; i < 5; ++i) {
            const int esperado = (c.modo == 2 && i == 3) ? 158 : c.largo;
            EXPECT_EQ(lineas[i].size(), esperado + 1) << i; // and the CR
            EXPECT_TRUE(lineas[i].endsWith('\r'));
        }
        // Name in Windows-1252, padded to 30; address padded to 50; date ddmmyyyy.
        EXPECT_EQ(pos(lineas[0], 31, 60), QByteArray("MU\xD1OZ Y C\xCD" "A. S.A.") + QByteArray(13, ' '));
        EXPECT_EQ(pos(lineas[0], 61, 110).trimmed(), "AV. MITRE 1234 2 B CENTRO");
        EXPECT_EQ(pos(lineas[0], 111, 118), "05032024");
        EXPECT_EQ(pos(lineas[1], 119, 129), "00002750000");
        EXPECT_EQ(pos(lineas[1], 132, 142), "00100000000");
        EXPECT_EQ(pos(lineas[4], 119, 129), c.retenido2000001);
        EXPECT_EQ(pos(lineas[4], 130, 131), "22");
        EXPECT_EQ(pos(lineas[4], 154, 158), "00701");
        if (c.modo == 2) {
            EXPECT_EQ(pos(lineas[0], 159, 165), "    123");
            EXPECT_EQ(pos(lineas[1], 159, 165), "4567890");
        }
    }
}

TEST_F(Exportacion, NombreODomicilioQueNoEntranTerminanLaCorrida) {
    struct Caso {
        const char* sql;
        QVariant valor;
        int numero;
        const char* texto;
    };
    const Caso casos[] = {
        {"UPDATE \"4613Reten\" SET cRazSoc = ? WHERE nRet = 1000004", QVariant(), 94,
         "Uso no válido de Null: la razón social está vacía (retención 01000004)"},
        {"UPDATE \"4613Reten\" SET cDomicilio = ? WHERE nRet = 1000004", QVariant(), 94,
         "Uso no válido de Null: el domicilio está vacío (retención 01000004)"},
        {"UPDATE \"4613Reten\" SET cRazSoc = ? WHERE nRet = 1000004", QString(31, 'X'), 5,
         "Llamada a procedimiento o argumento no válido: la razón social tiene 31 caracteres y "
         "el campo admite 30. (retención 01000004)"},
    };
    for (const Caso& c : casos) {
        for (const char* t : {"4613Reten", "4613Con", "4613ParAgen"})
            entorno.db().exec(QStringLiteral("DELETE FROM \"%1\"").arg(QString::fromLatin1(t)));
        CrearRetenciones(entorno.db());
        entorno.db().exec(QString::fromUtf8(c.sql), {c.valor});
        try {
            Exportar(1);
            ADD_FAILURE() << c.texto;
        } catch (const exchange::ErrorDatos& e) {
            EXPECT_EQ(e.numero(), c.numero);
            EXPECT_EQ(e.descripcion(), QString::fromUtf8(c.texto));
        }
        EXPECT_TRUE(Archivos().isEmpty()); // neither the file nor a temporary one
    }
}

TEST_F(Exportacion, OtroValorNuloAcortaLaLinea) {
    // The import refuses a short line by its length: nothing made up reaches the register.
    entorno.db().exec("UPDATE \"4613Reten\" SET nValor = NULL, nCuit3 = NULL WHERE nRet = 1000002");
    const QList<QByteArray> lineas = Leer(Exportar(1)).split('\n');
    EXPECT_EQ(lineas[1].size(), 158 - 22 + 1);
    EXPECT_EQ(lineas[0].size(), 158 + 1);

    exchange::Exportacion vacia(Marzo2024(3), store::clsRound(1));
    EXPECT_EQ(vacia.contar(entorno.db()), 0);
}
