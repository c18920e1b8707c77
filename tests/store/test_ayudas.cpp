// Shared helpers of the data layer.

#include "store/db/Aplicacion.h"
#include "store/core/Archivos.h"
#include "store/db/Ayudas.h"
#include "store/db/Database.h"
#include "support/Entorno.h"
#include "support/Guion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/statvfs.h>

using namespace store;
using vkrtest::Entorno;
using vkrtest::Guion;

TEST(cecBetween, PrimerYUltimoDiaDelMes) {
    struct Caso {
        const char* periodo;
        QDate desde, hasta;
    };
    const Caso casos[] = {
        {"02/2004", QDate(2004, 2, 1), QDate(2004, 2, 29)},
        {"02/2003", QDate(2003, 2, 1), QDate(2003, 2, 28)},
        {"12/2003", QDate(2003, 12, 1), QDate(2003, 12, 31)},
        {"04/2024", QDate(2024, 4, 1), QDate(2024, 4, 30)},
    };
    for (const Caso& c : casos) {
        const auto r = cecBetween(QString::fromLatin1(c.periodo));
        ASSERT_TRUE(r) << c.periodo;
        EXPECT_EQ(r->desde, c.desde) << c.periodo;
        EXPECT_EQ(r->hasta, c.hasta) << c.periodo;
    }
    EXPECT_EQ(RangoMes::sql(), "BETWEEN ? AND ?");
}

TEST(cecBetween, UnTextoDeOtroLargoMuestraElError60000) {
    Guion g;
    g.responder(Aceptar, QStringLiteral(
                             "Error número:60000\nError calculando expresión BETWEEN de SQL.\n"
                             "«cecBetween»"));
    EXPECT_FALSE(cecBetween("2/2004"));
    EXPECT_EQ(g.ultimo().titulo, "Atención");
    EXPECT_EQ(g.ultimo().icono, Icono::Critico);
}

TEST(cecBetween, SirveParaFiltrarFechasGuardadas) {
    Entorno e(false);
    for (const char* f : {"2004-01-31", "2004-02-01", "2004-02-29", "2004-03-01"})
        e.db().exec("INSERT INTO \"4613Reten\" (nCuit, nCodDpcia, nRet, FecRet) VALUES (1, 0, "
                    "(SELECT count(*) FROM \"4613Reten\"), ?)",
                    {QString::fromLatin1(f)});
    const auto r = cecBetween("02/2004");
    ASSERT_TRUE(r);
    EXPECT_EQ(e.db().scalar("SELECT count(*) FROM \"4613Reten\" WHERE FecRet " + RangoMes::sql(),
                            r->parametros())
                  .toInt(),
              2);
}

TEST(Textos, DuplicaApostrofesYPuntoDecimal) {
    EXPECT_EQ(DuplicaApostrofes("O'Brien"), "O''Brien");
    EXPECT_EQ(DuplicaApostrofes("D'Angelo y O'Neil"), "D''Angelo y O''Neil");
    EXPECT_EQ(DuplicaApostrofes("Sin apostrofes"), "Sin apostrofes");
    EXPECT_EQ(DuplicaApostrofes("''"), "''''");
    EXPECT_EQ(DuplicaApostrofes(""), "");
    EXPECT_EQ(PuntoDecimal(1234.5), "1234.5");
    EXPECT_EQ(PuntoDecimal(-0.01), "-0.01");
    EXPECT_EQ(PuntoDecimal(QStringLiteral("1234,56")), "1234.56");
    EXPECT_EQ(PuntoDecimal(QStringLiteral("1,2,3")), "1.2,3");
}

TEST(cboATabla, CreaLaTablaDeLaListaCadaVez) {
    Entorno e(false);
    ASSERT_TRUE(cboATabla("cbonForJuridica", {{1, "1 - Unipersonal"}, {2, "2 - Sociedad de hecho"}}));
    ASSERT_TRUE(cboATabla("cbonForJuridica", {{1, "1 - Unipersonal"}, {5, "5 - Sociedad Anónima"}}));
    EXPECT_EQ(e.db().scalar("SELECT count(*) FROM cbonForJuridica").toInt(), 2);
    EXPECT_EQ(e.db().scalar("SELECT \"Desc\" FROM cbonForJuridica WHERE Code = 5").toString(),
              "5 - Sociedad Anónima");
}

TEST(LeerParametros, LeeLosModulosYConservaLosValoresAnteUnError) {
    Entorno e(false);
    e.db().exec("INSERT INTO \"4613Pref\" (lBoleta2044, lRetYPer, lPagCta, lSellos) VALUES (1,0,1,0)");
    Modulos m;
    EXPECT_TRUE(LeerParametros(m));
    EXPECT_TRUE(m.lBoleta2044);
    EXPECT_FALSE(m.lRetYPer);
    EXPECT_TRUE(m.lPagCta);
    EXPECT_FALSE(m.lSellos);

    e.db().exec("DROP TABLE \"4613Pref\"");
    Guion g;
    g.responder(Aceptar);
    EXPECT_FALSE(LeerParametros(m));
    EXPECT_TRUE(g.ultimo().texto.startsWith("Número de error: 3078\n"));
    EXPECT_TRUE(g.ultimo().texto.endsWith("\n«LeerParámetros»"));
    EXPECT_TRUE(m.lBoleta2044) << "los valores anteriores se conservan";
}

TEST(Archivos, NombresSinDistinguirMayusculasYRutasSinSeparadorDoble) {
    QTemporaryDir dir;
    QFile(dir.filePath("vkr-nelca.MDB")).open(QIODevice::WriteOnly);
    QFile(dir.filePath("RET01.TXT")).open(QIODevice::WriteOnly);
    QFile(dir.filePath("per02.txt")).open(QIODevice::WriteOnly);
    EXPECT_EQ(QFileInfo(BuscarArchivo(dir.path(), "VKR-NELCA.mdb")).fileName(), "vkr-nelca.MDB");
    EXPECT_TRUE(BuscarArchivo(dir.path(), "VKR-Provi.mdb").isEmpty());
    EXPECT_EQ(BuscarArchivos(dir.path(), "Ret*.txt").size(), 1);
    EXPECT_TRUE(ExisteArchivo(dir.path() + "/Per*.txt"));
    EXPECT_FALSE(ExisteArchivo(dir.path() + "/Exp*.txt"));

    EXPECT_EQ(RutaEn("/datos", "TRANSF.MDB"), QDir::toNativeSeparators("/datos/TRANSF.MDB"));
    EXPECT_EQ(RutaEn("/", "TRANSF.MDB"), QDir::toNativeSeparators("/TRANSF.MDB"));
    EXPECT_EQ(RutaEn("/datos/", "TRANSF.MDB"), QDir::toNativeSeparators("/datos/TRANSF.MDB"));
    EXPECT_TRUE(MismaCarpeta("/Datos/Programa/", "/datos/programa"));

    const QString tmp = ArchivoTemporal(dir.path(), "PDFxyz");
    EXPECT_TRUE(QFileInfo(tmp).fileName().startsWith("PDF"));
    EXPECT_TRUE(QFile::exists(tmp));
    EXPECT_NE(ArchivoTemporal(dir.path(), "PDF"), tmp);
    // The file system answers for the folder itself; a folder it cannot tell about is never
    // "full" (0), which a caller would refuse.
    struct statvfs s {};
    ASSERT_EQ(::statvfs(QFile::encodeName(dir.path()).constData(), &s), 0);
    const qint64 libre = qint64(s.f_bavail) * qint64(s.f_frsize);
    EXPECT_GT(EspacioLibre(dir.path()), 0);
    EXPECT_LT(std::abs(EspacioLibre(dir.path()) - libre), qint64(64) << 20);
    EXPECT_EQ(EspacioLibre(tmp), EspacioLibre(dir.path())) << "a file: its volume";
    EXPECT_EQ(EspacioLibre("/no/existe/en/ningun/lado"), -1);
}

TEST(Conexion, LaClaveSaleDelSufijoDeConexion) {
    EXPECT_EQ(ClaveDeConexion(";PWD=KTQBMLAZP4"), "KTQBMLAZP4");
    EXPECT_EQ(ClaveDeConexion(";pwd=abc;LANGID=0x040A"), "abc");
    EXPECT_EQ(ClaveDeConexion(""), "");
}
