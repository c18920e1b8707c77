// The disk fills up in the middle of every writing operation: the operation says so in Spanish,
// and the next start opens a sound file in which the operation is whole or absent.

#include "Comprobar.h"
#include "Ensayo.h"

#include <gtest/gtest.h>

using namespace fiabilidad;

namespace {

// The exact text a trial must show among its messages or failures whenever the operation was left
// undone; the final report quotes it too.
const QString kSinEspacio = QStringLiteral("No hay espacio suficiente en disco.");

} // namespace

class DiscoLleno : public ::testing::TestWithParam<Tipo> {};

// Runs once without a limit to learn how many bytes three operations write. Each trial then draws
// a quota below that total, so the disk fills at some point inside the work rather than before or
// after it.
TEST_P(DiscoLleno, NadaAMediasYElAvisoEnCastellano) {
    const Tipo t = GetParam();
    qint64 total = 0;
    {
        Ensayo e(t);
        auto o = e.lanzar(3);
        ASSERT_TRUE(o->esperarFin());
        total = o->escritos();
        ASSERT_GT(total, 0);
    }
    const int ensayos = Cuantos(3, 25);
    int fallidas = 0, avisadas = 0, danados = 0, aMedias = 0;
    for (int i = 0; i < ensayos; ++i) {
        // AlAzar takes an int while the total is a qint64, so the bound is capped. For example, a
        // total of 5000000000 bytes becomes a bound of 2147483647.
        const int cupo = AlAzar(int(std::min<qint64>(total, INT_MAX)));
        SCOPED_TRACE(QStringLiteral("%1 bytes de %2").arg(cupo).arg(total).toStdString());
        Ensayo e(t);
        auto o = e.lanzar(3, {{"VKR_OBRERO_CUPO", QString::number(cupo)}});
        ASSERT_TRUE(o->esperarFin());
        // Even with the disk full, the worker must end normally; the failure is reported as text,
        // not as a dead process.
        EXPECT_TRUE(o->terminoBien()) << o->lineas().join("\n").toStdString();
        const QStringList textos = o->mensajes() + o->fallos();
        bool avisa = false;
        for (const QString& texto : textos) {
            EXPECT_FALSE(PareceIngles(texto)) << texto.toStdString();
            avisa = avisa || texto.contains(kSinEspacio);
        }
        // Any operation listed as not done counts as failed, and a failed one must have carried
        // the disk-full warning.
        const bool fallo = !o->noHechos().isEmpty();
        if (fallo) {
            ++fallidas;
            EXPECT_TRUE(avisa) << o->lineas().join("\n").toStdString();
        }
        if (avisa) ++avisadas;
        // revisar reports the file as damaged or the operation as half done; an empty list means
        // it is whole or absent.
        const QStringList d = e.revisar(*o);
        EXPECT_EQ(d, QStringList());
        if (d.contains(QStringLiteral("el archivo no pasa integrity_check")))
            ++danados;
        else if (!d.isEmpty())
            ++aMedias;
    }
    Informar(
        QStringLiteral("DiscoLleno (%1, %2 bytes escritos sin límite)").arg(Nombre(t)).arg(total),
        QStringLiteral("%1 ensayos: %2 con la operación no hecha, %3 con el aviso \"%4\"; %5 "
                       "archivos dañados, %6 operaciones a medias")
            .arg(ensayos)
            .arg(fallidas)
            .arg(avisadas)
            .arg(kSinEspacio)
            .arg(danados)
            .arg(aMedias));
}

INSTANTIATE_TEST_SUITE_P(Operaciones, DiscoLleno, ::testing::ValuesIn(Tipos()),
                         NombreDePrueba<::testing::TestParamInfo<Tipo>>);
