// The data transfer while another workstation keeps inserting in short transactions: the transfer
// keeps the file to itself until the new one is in place, so every insert the other workstation
// was told was saved is in the file in use afterwards, every other one was refused with a
// message, and "BD.OLD" is sound.

#include "Comprobar.h"
#include "Ensayo.h"

#include "store/core/Archivos.h"
#include "store/db/Aplicacion.h"
#include "store/db/Configuracion.h"

#include <QFile>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

using namespace fiabilidad;

namespace {

// A user's database of some years: copying it takes a while, as it does in an office.
void engordar(const QString& archivo) {
    auto db = store::Database::open(archivo, store::ClaveBase());
    store::Transaction t(*db);
    db->exec("INSERT INTO \"4613Reten\" (nCuit, nCodDpcia, nRet, FecRet, cRazSoc, nValor) "
             "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < ?) "
             "SELECT 20000000002, 0, x, '2023-05-01', 'Proveedor de muchos años', x FROM c",
             {Cuantos(40000, 150000)});
    t.commit();
}

} // namespace

TEST(Traslado, OtroPuestoInsertandoNoPierdeNada) {
    const int rondas = Cuantos(3, 25);
    int traslados = 0, confirmadas = 0, rechazadas = 0, perdidas = 0, indebidas = 0,
        viejosSanos = 0;
    // A slow build (the sanitizers) can find the other workstation's file open in every round;
    // a few more rounds, with that workstation starting later each time, give the transfer its
    // chance so that a transfer under load is still checked.
    int r = 0;
    for (; r < rondas || (traslados == 0 && r < 3 * rondas); ++r) {
        SCOPED_TRACE(r);
        Ensayo e(Tipo::Traslado);
        engordar(store::RutaEn(e.carpeta(), store::kArchivoBase));
        const int desde = 500000 + 10000 * r;
        auto traslado = e.lanzar(1);
        ASSERT_TRUE(traslado->esperarListo());
        // The other workstation starts while the transfer is on its way, as a start-up would,
        // and leaves the file now and then.
        QThread::msleep(ulong(AlAzar(600) + (r < rondas ? 0 : 1500 * (r - rondas + 1))));
        Obrero puesto("insertar", e.carpeta(), {desde, 9999, 3, 15},
                      {{"VKR_OBRERO_ESPERA_MS", "20"}});
        ASSERT_TRUE(traslado->esperarFin());
        QThread::msleep(100);
        QFile(store::RutaEn(e.carpeta(), QStringLiteral("parar"))).open(QIODevice::WriteOnly);
        ASSERT_TRUE(puesto.esperarFin());
        QFile::remove(store::RutaEn(e.carpeta(), QStringLiteral("parar")));
        const bool trasladado = !traslado->hechos().isEmpty();
        if (trasladado) ++traslados;

        const QList<qint64> ok = puesto.hechos();
        const QList<qint64> no = puesto.rechazos();
        confirmadas += int(ok.size());
        rechazadas += int(no.size());
        for (const QString& l : puesto.lineas())
            if (l.startsWith(QLatin1String("rechazo "))) {
                const QString texto = l.section(QLatin1Char(' '), 2);
                EXPECT_FALSE(texto.isEmpty());
                EXPECT_FALSE(PareceIngles(texto)) << texto.toStdString();
            }

        const QString viejo = store::RutaEn(e.carpeta(), store::kArchivoViejo);
        if (trasladado) {
            ASSERT_TRUE(QFile::exists(viejo));
            auto v = store::Database::open(viejo, store::ClaveBase());
            EXPECT_TRUE(Sana(*v));
            if (Sana(*v)) ++viejosSanos;
        }
        store::Database& db = AbrirComoAlIniciar(e.carpeta());
        EXPECT_TRUE(Sana(db));
        if (trasladado) {
            EXPECT_EQ(db.scalar("SELECT count(*) FROM \"4613ParAgen\" WHERE nCodEstR = 7").toInt(),
                      0)
                << "the file in use is the new one";
        }
        auto esta = [&](qint64 n) {
            return db.scalar("SELECT count(*) FROM \"4613Con\" WHERE nCuit = ?", {kCuitBase + n})
                .toInt();
        };
        for (qint64 n : ok)
            if (esta(n) != 1) ++perdidas;
        for (qint64 n : no)
            if (esta(n) != 0) ++indebidas;
        EXPECT_EQ(Defectos(db), QStringList());
        Cerrar();
    }
    EXPECT_EQ(perdidas, 0);
    EXPECT_EQ(indebidas, 0);
    EXPECT_GT(traslados, 0);
    Informar("TrasladoConOtroPuesto",
             QStringLiteral("%1 rondas, %2 traslados hechos (los demás rechazados por el otro "
                            "puesto abierto); %3 altas confirmadas al otro puesto, %4 rechazadas "
                            "con mensaje; %5 confirmadas perdidas, %6 rechazadas escritas; BD.OLD "
                            "sano en %7 de %2")
                 .arg(r)
                 .arg(traslados)
                 .arg(confirmadas)
                 .arg(rechazadas)
                 .arg(perdidas)
                 .arg(indebidas)
                 .arg(viejosSanos));
}
