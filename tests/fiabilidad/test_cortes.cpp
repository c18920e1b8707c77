// A process killed (SIGKILL) in the middle of any writing operation: the next start opens a
// sound file in which the operation is either whole or absent, with nothing it confirmed lost
// and none of its working files left behind.

#include "Comprobar.h"
#include "Ensayo.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace fiabilidad;

namespace {

struct Cuenta {
    int ensayos = 0, muertos = 0, danados = 0, aMedias = 0;
    QMap<QString, int> estados;
    void anotar(Obrero& o, const QStringList& defectos, const QString& estado) {
        ++ensayos;
        if (!o.terminoBien()) ++muertos;
        if (defectos.contains(QStringLiteral("el archivo no pasa integrity_check")))
            ++danados;
        else if (!defectos.isEmpty())
            ++aMedias;
        ++estados[estado];
    }
    QString texto() const {
        QStringList e;
        for (auto it = estados.begin(); it != estados.end(); ++it)
            e << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
        return QStringLiteral("%1 ensayos (%2 procesos muertos a mitad): %3 archivos dañados, "
                              "%4 operaciones a medias; %5")
            .arg(ensayos)
            .arg(muertos)
            .arg(danados)
            .arg(aMedias)
            .arg(e.join(QStringLiteral(", ")));
    }
};

} // namespace

// The two saves, killed at each of their statements in turn: before every statement of one new
// taxpayer and one change of an existing one, and of one declaration (every other statement in
// the short form).
TEST(Cortes, EnCadaSentenciaDeUnaGrabacion) {
    for (Tipo t : {Tipo::Contribuyente, Tipo::Declaracion}) {
        SCOPED_TRACE(Nombre(t));
        int sentencias = 0;
        {
            Ensayo e(t);
            auto o = e.lanzar(1);
            ASSERT_TRUE(o->esperarFin());
            ASSERT_TRUE(o->terminoBien()) << o->lineas().join("\n").toStdString();
            sentencias = o->sentencias();
            ASSERT_GT(sentencias, 3);
            EXPECT_EQ(e.revisar(*o), QStringList());
        }
        Cuenta c;
        const int paso = Cuantos(2, 1);
        for (int corte = 1; corte <= sentencias; corte += paso) {
            Ensayo e(t);
            auto o = e.lanzar(1, {{"VKR_OBRERO_CORTE", QString::number(corte)}});
            ASSERT_TRUE(o->esperarFin());
            QString estado;
            const QStringList d = e.revisar(*o, &estado);
            EXPECT_EQ(d, QStringList()) << "muerto antes de la sentencia " << corte;
            c.anotar(*o, d, estado);
        }
        EXPECT_EQ(c.muertos, c.ensayos);
        Informar(QStringLiteral("CortesEnCadaSentencia (%1)").arg(Nombre(t)), c.texto());
    }
}

class CortesAlAzar : public ::testing::TestWithParam<Tipo> {};

// Kills at random moments of one run of the operation, until `ensayos` of them landed while it
// was still working (a kill after its end proves nothing).
TEST_P(CortesAlAzar, MuertoEnCualquierMomento) {
    const Tipo t = GetParam();
    const int ensayos = Cuantos(4, 100);
    const qint64 ventana = Duracion(t) + 2;
    Cuenta c;
    for (int i = 0; c.muertos < ensayos && i < 3 * ensayos; ++i) {
        Ensayo e(t);
        auto o = e.lanzar(1000);
        ASSERT_TRUE(o->esperarListo()) << o->lineas().join("\n").toStdString();
        const int espera = AlAzar(int(ventana));
        QThread::msleep(ulong(espera));
        o->matar();
        QString estado;
        const QStringList d = e.revisar(*o, &estado);
        EXPECT_EQ(d, QStringList()) << "muerto a los " << espera << " ms";
        c.anotar(*o, d, estado);
    }
    EXPECT_EQ(c.muertos, ensayos);
    Informar(QStringLiteral("CortesAlAzar (%1, ventana %2 ms)").arg(Nombre(t)).arg(ventana),
             c.texto());
}

INSTANTIATE_TEST_SUITE_P(Operaciones, CortesAlAzar, ::testing::ValuesIn(Tipos()),
                         NombreDePrueba<::testing::TestParamInfo<Tipo>>);
