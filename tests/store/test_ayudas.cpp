// Shared helpers of the data layer.

#include "store/db/Aplicacion.h"
#include "store/core/Archivos.h"
#include "store/db/Ayudas.h"
#include "store/db/Database.h"
#include "store/db/Preferencias.h"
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
        const RangoMes r = cecBetween(QString::fromLatin1(c.periodo));
        EXPECT_EQ(r.desde, c.desde) << c.periodo;
        EXPECT_EQ(r.hasta, c.hasta) << c.periodo;
    }
    // The SQL fragment has two placeholders, filled by r.parametros().
    EXPECT_EQ(RangoMes::sql(), "BETWEEN ? AND ?");
}

TEST(cecBetween, UnTextoQueNoEsPeriodoDaSuErrorYSuMensaje) {
    struct Caso {
        const char* periodo;
        const char* mensaje;
    };
    const Caso casos[] = {
        {"2/2004", "Error número:60000\nError calculando expresión BETWEEN de SQL.\n«cecBetween»"},
        {"13/2004", "Error número:13\nNo coinciden los tipos.\n«cecBetween»"},
        {"ab/2004", "Error número:13\nNo coinciden los tipos.\n«cecBetween»"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.periodo);
        try {
            cecBetween(QString::fromLatin1(c.periodo));
            // Reached only if cecBetween did not throw.
            ADD_FAILURE() << "sin error";
        } catch (const ErrorNumerado& e) {
            const CajaMensaje m = AvisoBetween(e);
            EXPECT_EQ(m.texto, QString::fromUtf8(c.mensaje));
            EXPECT_EQ(m.titulo, "Atención");
            EXPECT_EQ(m.icono, Icono::Critico);
        }
    }
}

TEST(cecBetween, SirveParaFiltrarFechasGuardadas) {
    Entorno e(false);
    for (const char* f : {"2004-01-31", "2004-02-01", "2004-02-29", "2004-03-01"})
        e.db().exec("INSERT INTO \"4613Reten\" (nCuit, nCodDpcia, nRet, FecRet) VALUES (1, 0, "
                    "(SELECT count(*) FROM \"4613Reten\"), ?)",
                    {QString::fromLatin1(f)});
    const RangoMes r = cecBetween("02/2004");
    // BETWEEN includes both ends, so 1 and 29 February match while 31 January and 1 March do not,
    // giving 2.
    EXPECT_EQ(e.db().scalar("SELECT count(*) FROM \"4613Reten\" WHERE FecRet " + RangoMes::sql(),
                            r.parametros())
                  .toInt(),
              2);
}

TEST(Textos, DuplicaApostrofesYPuntoDecimal) {
    EXPECT_EQ(DuplicaApostrofes("O'Brien"), "O''Brien");
    EXPECT_EQ(DuplicaApostrofes("D'Angelo y O'Neil"), "D''Angelo y O''Neil");
    EXPECT_EQ(DuplicaApostrofes("Sin apostrofes"), "Sin apostrofes");
    // Each apostrophe is doubled, so two become four.
    EXPECT_EQ(DuplicaApostrofes("''"), "''''");
    EXPECT_EQ(DuplicaApostrofes(""), "");
    EXPECT_EQ(PuntoDecimal(1234.5), "1234.5");
    EXPECT_EQ(PuntoDecimal(-0.01), "-0.01");
    EXPECT_EQ(PuntoDecimal(QStringLiteral("1234,56")), "1234.56");
    // The text form replaces only the first comma, so "1,2,3" becomes "1.2,3".
    EXPECT_EQ(PuntoDecimal(QStringLiteral("1,2,3")), "1.2,3");
}

TEST(cboATabla, CreaLaTablaDeLaListaCadaVez) {
    Entorno e(false);
    ASSERT_TRUE(cboATabla("cbonForJuridica", {{1, "1 - Unipersonal"}, {2, "2 - Sociedad de hecho"}}));
    // The second call replaces the table's contents instead of adding to them: 2 rows remain, and
    // they include code 5.
    ASSERT_TRUE(cboATabla("cbonForJuridica", {{1, "1 - Unipersonal"}, {5, "5 - Sociedad Anónima"}}));
    EXPECT_EQ(e.db().scalar("SELECT count(*) FROM cbonForJuridica").toInt(), 2);
    EXPECT_EQ(e.db().scalar("SELECT \"Desc\" FROM cbonForJuridica WHERE Code = 5").toString(),
              "5 - Sociedad Anónima");
    // A second list beside the first (each table's key has a name of its own).
    ASSERT_TRUE(cboATabla("cbonTipoDoc", {{1, "1 - DNI"}}));
    EXPECT_EQ(e.db().scalar("SELECT count(*) FROM cbonTipoDoc").toInt(), 1);
}

TEST(LeerParametros, LeeLosModulosOSuError) {
    Entorno e(false);
    // No preferences row gives an empty optional, not an exception.
    EXPECT_FALSE(LeerParametros()) << "sin fila";
    e.db().exec("INSERT INTO \"4613Pref\" (lBoleta2044, lRetYPer, lPagCta, lSellos) VALUES (1,0,1,0)");
    const std::optional<Modulos> m = LeerParametros();
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->lBoleta2044);
    EXPECT_FALSE(m->lRetYPer);
    EXPECT_TRUE(m->lPagCta);
    EXPECT_FALSE(m->lSellos);

    // Without the table, LeerParametros throws a DbError. Its notice begins "Número de error:
    // 3078\n", ends with «LeerParámetros» and has no icon.
    e.db().exec("DROP TABLE \"4613Pref\"");
    try {
        LeerParametros();
        ADD_FAILURE() << "sin error";
    } catch (const DbError& error) {
        const CajaMensaje aviso = AvisoLeerParametros(error);
        EXPECT_TRUE(aviso.texto.startsWith("Número de error: 3078\n"));
        EXPECT_TRUE(aviso.texto.endsWith("\n«LeerParámetros»"));
        EXPECT_EQ(aviso.icono, Icono::Ninguno);
    }
}

TEST(Archivos, NombresSinDistinguirMayusculasYRutasSinSeparadorDoble) {
    QTemporaryDir dir;
    QFile(dir.filePath("vkr-nelca.MDB")).open(QIODevice::WriteOnly);
    QFile(dir.filePath("RET01.TXT")).open(QIODevice::WriteOnly);
    QFile(dir.filePath("per02.txt")).open(QIODevice::WriteOnly);
    // The name matches regardless of case and is returned in its on-disk spelling.
    EXPECT_EQ(QFileInfo(BuscarArchivo(dir.path(), "VKR-NELCA.mdb")).fileName(), "vkr-nelca.MDB");
    EXPECT_TRUE(BuscarArchivo(dir.path(), "VKR-Provi.mdb").isEmpty());
    EXPECT_EQ(BuscarArchivos(dir.path(), "Ret*.txt").size(), 1);
    // ExisteArchivo takes a full path whose last part may hold a wildcard.
    EXPECT_TRUE(ExisteArchivo(dir.path() + "/Per*.txt"));
    EXPECT_FALSE(ExisteArchivo(dir.path() + "/Exp*.txt"));

    // Joining adds no doubled separator when the folder is the root or ends in '/'.
    EXPECT_EQ(RutaEn("/datos", "TRANSF.MDB"), QDir::toNativeSeparators("/datos/TRANSF.MDB"));
    EXPECT_EQ(RutaEn("/", "TRANSF.MDB"), QDir::toNativeSeparators("/TRANSF.MDB"));
    EXPECT_EQ(RutaEn("/datos/", "TRANSF.MDB"), QDir::toNativeSeparators("/datos/TRANSF.MDB"));
    // Folders compare without regard to case or a trailing separator.
    EXPECT_TRUE(MismaCarpeta("/Datos/Programa/", "/datos/programa"));

    const QString tmp = ArchivoTemporal(dir.path(), "PDFxyz");
    EXPECT_TRUE(QFileInfo(tmp).fileName().startsWith("PDF"));
    EXPECT_TRUE(QFile::exists(tmp));
    // Each call creates a new file whose name starts with "PDF".
    EXPECT_NE(ArchivoTemporal(dir.path(), "PDF"), tmp);
    // The file system answers for the folder itself; a folder it cannot tell about is never
    // "full" (0), which a caller would refuse.
    struct statvfs s {};
    ASSERT_EQ(::statvfs(QFile::encodeName(dir.path()).constData(), &s), 0);
    // The reference value is the blocks available to unprivileged users times the fragment size.
    const qint64 libre = qint64(s.f_bavail) * qint64(s.f_frsize);
    EXPECT_GT(EspacioLibre(dir.path()), 0);
    // A 64 MiB tolerance allows for other writers between the two readings.
    EXPECT_LT(std::abs(EspacioLibre(dir.path()) - libre), qint64(64) << 20);
    EXPECT_EQ(EspacioLibre(tmp), EspacioLibre(dir.path())) << "a file: its volume";
    // A path that does not exist gives -1 instead of 0.
    EXPECT_EQ(EspacioLibre("/no/existe/en/ningun/lado"), -1);
}

TEST(Conexion, LaClaveSaleDelSufijoDeConexion) {
    EXPECT_EQ(ClaveDeConexion(";PWD=KTQBMLAZP4"), "KTQBMLAZP4");
    // The key is matched regardless of case and ends at the next ';'.
    EXPECT_EQ(ClaveDeConexion(";pwd=abc;LANGID=0x040A"), "abc");
    EXPECT_EQ(ClaveDeConexion(""), "");
}

// The one reader of the preferences row: columns by name in any case, a column an older table
// lacks as NULL, no row as nothing.
TEST(Preferencias, LaFilaPorNombreDeColumna) {
    Entorno e(false);
    EXPECT_FALSE(LeerPreferencias(e.db()));
    e.db().exec("INSERT INTO \"4613Pref\" (nPorcRec, nGastoAdm, lBoleta2044, lRetYPer, lPagCta, "
                "lSellos, nRedondeo) VALUES (3.125, 12.5, 1, 0, 1, 0, 1)");
    std::optional<Preferencias> p = LeerPreferencias(e.db());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->nPorcRec, 3.125);
    EXPECT_EQ(p->nGastoAdm, 12.5);
    EXPECT_TRUE(p->lBoleta2044);
    EXPECT_FALSE(p->lRetYPer);
    EXPECT_TRUE(p->lPagCta);
    EXPECT_FALSE(p->lSellos);
    EXPECT_EQ(p->nRedondeo, 1);

    // An older table: other spellings, no rounding column, NULL amounts.
    e.db().exec("DROP TABLE \"4613Pref\"");
    // Column names are matched regardless of case, and a column that is absent reads as if it were
    // NULL.
    e.db().exec("CREATE TABLE \"4613Pref\" (NPORCREC DOUBLE PRECISION, lboleta2044 SMALLINT)");
    e.db().exec("INSERT INTO \"4613Pref\" VALUES (NULL, 1)");
    p = LeerPreferencias(e.db());
    ASSERT_TRUE(p);
    // A NULL amount reads as 0.0.
    EXPECT_EQ(p->nPorcRec, 0.0);
    EXPECT_TRUE(p->lBoleta2044);
    EXPECT_EQ(p->nRedondeo, 0); // which rounds by the jurisdiction rule
}
