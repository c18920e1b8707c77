// "Importación de datos.": the update file looked up in the chosen folder, the tables it holds
// replaced, a failing table named and kept, the final message and the window closing.

#include "exchange/Lineas.h"
#include "support/Entorno.h"
#include "support/Guion.h"

#include "exchange/DatosFijos.h"
#include "exchange/ui/Frmp120.h"
#include "store/db/Esquema.h"

#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each test gets the environment, a Guion whose queued answers reply to the window's message
// boxes, and an empty "disquete" folder. Each test puts an update file there or leaves it out.
class Frmp120 : public ::testing::Test {
protected:
    vkrtest::Entorno entorno;
    vkrtest::Guion guion;
    QString carpeta;

    void SetUp() override {
        carpeta = entorno.ruta(QStringLiteral("disquete"));
        QDir().mkpath(carpeta);
    }
    // Row count in the environment's database, with the table name quoted because it may begin
    // with a digit.
    qint64 filas(const char* tabla) {
        return entorno.db()
            .scalar(QStringLiteral("SELECT count(*) FROM %1").arg(store::Database::quoteId(tabla)))
            .toLongLong();
    }
};

// Before a run the progress bar is hidden. With no TRANSF.MDB in the folder, a critical "Atención"
// box names the full path and the dialog's result stays 0.
TEST_F(Frmp120, SinArchivoLoDiceYQuedaAbierta) {
    exchange::Frmp120 w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Importación de datos."));
    EXPECT_FALSE(w.findChild<QProgressBar*>(QStringLiteral("Progreso"))->isVisibleTo(&w));
    w.FijarCarpeta(carpeta);
    guion.responder(store::Aceptar, QStringLiteral("El archivo ") + carpeta +
                                        QStringLiteral("/TRANSF.MDB no fue encontrado."));
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("CmdOk")), Qt::LeftButton);
    EXPECT_EQ(guion.ultimo().icono, store::Icono::Critico);
    EXPECT_EQ(guion.ultimo().titulo, QStringLiteral("Atención"));
    EXPECT_EQ(w.result(), 0);

    // The root of a drive already ends in its separator.
    w.FijarCarpeta(QDir::rootPath());
    // With the root as the folder, the path carries one separator, as RutaTransf builds it.
    guion.responder(store::Aceptar, QStringLiteral("El archivo /TRANSF.MDB no fue encontrado."));
    // Calling Leer directly gives the same not-found message as the click above.
    w.Leer();
}

TEST_F(Frmp120, SoloLocalidadesYUnaTablaQueFalla) {
    const qint64 calles = filas("4613Call"), rubros = filas("4613Rub");
    {
        // Written in lower case, yet the window finds it, since the localities get replaced below.
        // The scope closes this connection before the window opens the file.
        auto t = store::Database::create(carpeta + QStringLiteral("/transf.mdb"), QString());
        t->exec(store::DefinicionTabla(QStringLiteral("4613Loca"), QStringLiteral("3852Loca")));
        t->exec(QStringLiteral("INSERT INTO \"3852Loca\" VALUES (1, 'Uno', 3300, 'Misiones')"));
        t->exec(QStringLiteral("CREATE TABLE \"3852Call\" (a INTEGER, b TEXT, c TEXT)"));
        t->exec(QStringLiteral("INSERT INTO \"3852Call\" VALUES (1, 'Una', 'de mas')"));
    }
    exchange::Frmp120 w;
    w.FijarCarpeta(carpeta);
    int progresoAlFallar = -1;
    // The first box is the failing table's error. The handler reads the progress bar at that
    // moment and checks that the title names ProcesoMDB and the text ends naming the table.
    guion.responder([&](const store::CajaMensaje& m) {
        progresoAlFallar = w.findChild<QProgressBar*>(QStringLiteral("Progreso"))->value();
        EXPECT_EQ(m.titulo, QStringLiteral("Importación de datos. (ProcesoMDB)"));
        EXPECT_TRUE(m.texto.startsWith(QStringLiteral("Error Nº: 3265\n")));
        EXPECT_TRUE(m.texto.endsWith(QStringLiteral("\nTabla: 4613Call")));
        return store::Aceptar;
    });
    // After the failure the run goes on to the end, shows an information message and accepts the
    // dialog.
    guion.responder(store::Aceptar, QStringLiteral("Proceso de IMPORTACION terminado."));
    w.Leer();
    // The bar stood at 1 when the second table, streets, failed.
    EXPECT_EQ(progresoAlFallar, 1);
    EXPECT_EQ(guion.ultimo().icono, store::Icono::Informacion);
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
    EXPECT_EQ(filas("4613Loca"), 1);
    // Streets keep their rows after the failed copy. Rubros, absent from the file, are left as
    // they were.
    EXPECT_EQ(filas("4613Call"), calles);
    EXPECT_EQ(filas("4613Rub"), rubros);
}

TEST_F(Frmp120, ElArchivoDeReferenciaCompleto) {
    exchange::CrearArchivoTransferencia(carpeta + QStringLiteral("/TRANSF.MDB"),
                                        QStringLiteral(VKR_DATA_DIR));
    // Emptied first, so a non-zero count afterwards shows the copy refilled it.
    entorno.db().exec(QStringLiteral("DELETE FROM \"PRODUCTO\""));
    exchange::Frmp120 w;
    w.FijarCarpeta(carpeta);
    guion.responder(store::Aceptar, QStringLiteral("Proceso de IMPORTACION terminado."));
    w.Leer();
    EXPECT_GT(filas("PRODUCTO"), 0);
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
}

// 4096 bytes of 'x' under the right name. Opening it fails with a box titled "(Leer)", the dialog
// is not accepted and the bar stays hidden.
TEST_F(Frmp120, UnArchivoQueNoEsBaseDeDatos) {
    QFile f(carpeta + QStringLiteral("/TRANSF.MDB"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    exchange::Frmp120 w;
    w.FijarCarpeta(carpeta);
    guion.responder([](const store::CajaMensaje& m) {
        EXPECT_EQ(m.titulo, QStringLiteral("Importación de datos. (Leer)"));
        return store::Aceptar;
    });
    w.Leer();
    EXPECT_EQ(w.result(), 0);
    EXPECT_FALSE(w.findChild<QProgressBar*>(QStringLiteral("Progreso"))->isVisibleTo(&w));
}

}  // namespace
