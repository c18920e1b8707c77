// The database layer: encryption, schema, bound values, saved queries, and what several
// processes working on one file see.

#include "store/db/Aplicacion.h"
#include "store/db/Ayudas.h"
#include "store/db/ClaveAdelantada.h"
#include "store/db/Configuracion.h"
#include "store/db/Database.h"
#include "store/db/Esquema.h"
#include "store/db/FileLock.h"
#include "store/db/Reintentos.h"
#include "support/Entorno.h"
#include "support/Guion.h"
#include "support/Par.h"

#include <openssl/evp.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace store;
using vkrtest::Entorno;
using vkrtest::Guion;
using vkrtest::Par;

namespace {

// "err 3260 ..." -> 3260
int numeroPar(const QString& respuesta) {
    // Replies that do not start with "err " give 0. Otherwise the second space-separated field is
    // read as a number, so "ready" gives 0 and "err 3260 en uso" gives 3260. A non-numeric field
    // also gives 0, because toInt fails.
    return respuesta.startsWith(QLatin1String("err ")) ? respuesta.section(' ', 1, 1).toInt() : 0;
}

}  // namespace

// The test works on a copy in a temporary directory, so opening the database and checking it
// cannot change the installation's own file.
TEST(Instalacion, ElArchivoNoSeLeeSinSuClaveYTieneTodasLasTablas) {
    const QString provi = vkrtest::BaseInstalacion();
    ASSERT_TRUE(QFile::exists(provi));
    QTemporaryDir dir;
    const QString copia = dir.filePath("VKR-Provi.mdb");
    ASSERT_TRUE(QFile::copy(provi, copia));

    // Without the key, or with another one, the engine sees no database at all.
    EXPECT_EQ(vkrtest::NumeroDeError([&] { Database::open(copia, QString()); }), err::NoEsBaseDatos);
    // A wrong key fails with the same number as no key at all, so nothing tells the two cases
    // apart.
    EXPECT_EQ(vkrtest::NumeroDeError([&] { Database::open(copia, QStringLiteral("otra")); }), err::NoEsBaseDatos);
    QFile f(copia);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // An unencrypted file would show its schema's CREATE TABLE text among its raw bytes. Its
    // absence shows the stored contents are scrambled.
    EXPECT_FALSE(f.readAll().contains("CREATE TABLE")) << "el archivo no está cifrado";

    // Only the default installation key opens the file. Every later check reads through this
    // connection.
    auto db = Database::open(copia, ClaveBasePorDefecto());
    // Each table the schema lists must be present in the shipped file. The table name is printed
    // when one is missing.
    for (const QString& t : TablasDelEsquema()) EXPECT_TRUE(db->existeTabla(t)) << t.toStdString();
    // Reference data of a new installation.
    EXPECT_GT(db->scalar("SELECT count(*) FROM \"4613Loca\"").toInt(), 100);
    // All nine listed category codes must be present, each once, so the count is exactly 9.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM \"4613Rub\" WHERE nCodRubro IN "
                         "(751100,401300,410010,410050,410100,652110,652120,652130,652201)")
                  .toInt(),
              9);
    // Concept 11 of type 'R' must carry a rate of exactly 3.0.
    EXPECT_EQ(db->scalar("SELECT nAlicuota FROM \"4613Conceptos\" WHERE nCodCptoRP = 11 AND "
                         "cTipoConcepto = 'R'")
                  .toDouble(),
              3.0);
    // Concept 22 of type 'R' must appear once, not zero times and not twice.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM \"4613Conceptos\" WHERE nCodCptoRP = 22 AND "
                         "cTipoConcepto = 'R'")
                  .toInt(),
              1);
    // Taxes 2 and 8 must both exist.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM Impuesto WHERE nImpuesto IN (2, 8)").toInt(), 2);
    // Calendar 2020 to 2027: tax 1 concepts 1 and 8, tax 3 concept 3, every last digit.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM \"4613CalFis\" WHERE calPerFisc BETWEEN 202001 AND "
                         "202712 AND ((ImpCod = 1 AND cptoCod IN (1, 8)) OR (ImpCod = 3 AND "
                         "cptoCod = 3))")
                  .toInt(),
              8 * 12 * 10 * 3);
    // The preferences table holds exactly one row, and its three flags all start at 1.
    Statement pref = db->query("SELECT lBoleta2044, lRetYPer, nRedondeo FROM \"4613Pref\"");
    ASSERT_TRUE(pref.next());
    EXPECT_EQ(pref.toInt(0), 1);
    EXPECT_EQ(pref.toInt(1), 1);
    EXPECT_EQ(pref.toInt(2), 1);
    EXPECT_FALSE(pref.next()) << "una sola fila de preferencias";
}

// Table lookups ignore case: "4613con" finds "4613Con". Field and saved-query lookups are exact,
// so "ncuit" and "q210a" are not found.
TEST(Esquema, TablasSinDistinguirMayusculasYCamposExactos) {
    Entorno e(false);
    EXPECT_TRUE(ExisteTabla("4613con"));
    EXPECT_TRUE(ExisteTabla("ultret"));
    EXPECT_FALSE(ExisteTabla("4613Inexistente"));
    EXPECT_TRUE(ExisteCampo("4613Con", "nCuit"));
    EXPECT_FALSE(ExisteCampo("4613Con", "ncuit"));
    EXPECT_FALSE(ExisteCampo("4613Con", "nNada"));

    // A view made directly with SQL counts as a saved query for ExisteQuery.
    e.db().exec("CREATE VIEW Q210a AS SELECT 1");
    EXPECT_TRUE(ExisteQuery("Q210a"));
    EXPECT_FALSE(ExisteQuery("q210a"));
    // BorrarTabla takes a lower-case name and still removes "4613Rep", so dropping also matches
    // without regard to case.
    BorrarTabla("4613rep");
    EXPECT_FALSE(ExisteTabla("4613Rep"));
}

// The name mixes quotes, a statement separator, comment markers and an always-true condition. It
// must come back unchanged, which shows values travel as bound parameters and never as pasted SQL
// text.
TEST(Valores, UnNombreConComillasYComentariosSeGuardaTalCual) {
    Entorno e(false);
    const QString nombre = QStringLiteral("O'Brien \"El Ñandú\"; DROP TABLE x; -- /* ' OR '1'='1");
    e.db().exec("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc) VALUES (?,?,?,?)",
                {20123456786.0, 1, "D", nombre});
    EXPECT_EQ(e.db().scalar("SELECT cRazSoc FROM \"4613Con\" WHERE cRazSoc = ?", {nombre}).toString(),
              nombre);
    EXPECT_EQ(e.db().scalar("SELECT nCuit FROM \"4613Con\"").toDouble(), 20123456786.0);

    // A saved query gets the same text through the engine's own quoting.
    e.db().crearQuery("Q210a", "SELECT ? AS Nombre, ? AS Monto, nCuit FROM \"4613Con\" WHERE cRazSoc = ?",
                      {nombre, 1234.5, nombre});
    // Reading the view gives back the two bound constants and the column from the table row the
    // filter found.
    Statement st = e.db().query("SELECT Nombre, Monto, nCuit FROM Q210a");
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.toText(0), nombre);
    EXPECT_EQ(st.toDouble(1), 1234.5);
    EXPECT_EQ(st.toDouble(2), 20123456786.0);
    // Replacing the query keeps one view of that name.
    e.db().crearQuery("Q210a", "SELECT ? AS Nombre", {QStringLiteral("otro")});
    EXPECT_EQ(e.db().scalar("SELECT Nombre FROM Q210a").toString(), "otro");
    // The table the first view read is still there after the view was replaced.
    EXPECT_TRUE(e.db().existeTabla("4613Con"));
    // Markers and values must agree.
    EXPECT_NE(vkrtest::NumeroDeError([&] { e.db().crearQuery("Q1", "SELECT ?, ?", {1}); }), 0);
    // One value too many is refused in the same way.
    EXPECT_NE(vkrtest::NumeroDeError([&] { e.db().crearQuery("Q1", "SELECT ?", {1, 2}); }), 0);
}

// One prepared statement is reused for every row. The texts include non-ASCII letters, an empty
// string and an emoji. The short last text, after longer ones, would show any leftover bytes from
// an earlier binding.
TEST(Valores, TextosReusadosVaciosYFueraDelPlanoBasico) {
    Entorno e(false);
    Statement ins = e.db().prepare("INSERT INTO Impuesto (nImpuesto, cDescImpu) VALUES (?, ?)");
    const QStringList textos = {QStringLiteral("Ñandú €"), QString(""), QStringLiteral("ok 😀 ok"),
                                QStringLiteral("corto")};
    for (int i = 0; i < textos.size(); ++i) {
        // The statement is reset before each new binding, so that every run starts from a fresh
        // statement.
        ins.reset();
        ins.bindValues(i, textos[i]).run();
    }
    for (int i = 0; i < textos.size(); ++i) {
        // The key is the loop index, so row i must hold textos[i].
        const QVariant v = e.db().scalar("SELECT cDescImpu FROM Impuesto WHERE nImpuesto = ?", {i});
        EXPECT_FALSE(v.isNull()) << i;  // an empty text is not NULL
        EXPECT_EQ(v.toString(), textos[i]) << i;
    }
}

// A date is stored as ISO text and a boolean as 1. A leap day (2024-02-29) checks that the date
// survives both ways.
TEST(Valores, FechasYLogicosComoTextoIsoYUnoCero) {
    Entorno e(false);
    e.db().exec("INSERT INTO \"4613Bol\" (nCuit, nCodDpcia, FecVenc) VALUES (?,?,?)",
                {20123456786.0, 0, QDate(2024, 2, 29)});
    // Read as plain text, the stored date is the ISO string itself.
    EXPECT_EQ(e.db().scalar("SELECT FecVenc FROM \"4613Bol\"").toString(), "2024-02-29");
    Statement st = e.db().query("SELECT FecVenc FROM \"4613Bol\"");
    ASSERT_TRUE(st.next());
    // Statement::toDate turns that ISO text back into the same QDate.
    EXPECT_EQ(st.toDate(0), QDate(2024, 2, 29));
    e.db().exec("INSERT INTO \"4613Pref\" (lBoleta2044) VALUES (?)", {true});
    // true is stored as the integer 1, not as the text "true".
    EXPECT_EQ(e.db().scalar("SELECT lBoleta2044 FROM \"4613Pref\"").toLongLong(), 1);
}

// A Transaction that leaves scope without commit rolls back. An inner Transaction works as a
// savepoint, so only its own work is lost: row 2 is undone while row 1 survives the outer commit.
TEST(Transacciones, SinConfirmarSeDeshaceYAnidadaUsaPuntoDeGuardado) {
    Entorno e(false);
    {
        Transaction t(e.db());
        e.db().exec("INSERT INTO Impuesto VALUES (1, 'a')");
    }
    // The uncommitted insert of row 1 left nothing behind.
    EXPECT_EQ(e.db().scalar("SELECT count(*) FROM Impuesto").toInt(), 0);
    {
        Transaction t(e.db());
        e.db().exec("INSERT INTO Impuesto VALUES (1, 'a')");
        {
            // This inner Transaction ends without commit, which undoes only row 2.
            Transaction interna(e.db());
            e.db().exec("INSERT INTO Impuesto VALUES (2, 'b')");
        }
        // Committing the outer transaction keeps row 1 only. The count of 1 below shows it.
        t.commit();
    }
    EXPECT_EQ(e.db().scalar("SELECT count(*) FROM Impuesto").toInt(), 1);
}

// Inserting key 1 a second time breaks the primary key. ConReintentos turns that failure into a
// two-line notice titled "Atención", with an information icon and only an OK button. Answering OK
// gives Abandonado.
TEST(Errores, ClaveDuplicadaMuestraSusDosLineas) {
    Entorno e(false);
    e.db().exec("INSERT INTO Impuesto VALUES (1, 'a')");
    Guion g;
    g.responder(Aceptar, QStringLiteral("La información ya existe o fue dada de alta por otro "
                                        "usuario.\nImposible terminar transacción."));
    // The first element of the pair names the view and the second the operation. Only the
    // unknown-error title below shows them.
    const Resultado r = ConReintentos({"Impuestos", "Agregar"}, [&] {
        e.db().exec("INSERT INTO Impuesto VALUES (1, 'b')");
    });
    EXPECT_EQ(r, Resultado::Abandonado);
    EXPECT_EQ(g.ultimo().titulo, "Atención");
    EXPECT_EQ(g.ultimo().icono, Icono::Informacion);
    EXPECT_EQ(g.ultimo().botones, Botones::Aceptar);
}

// Each engine failure is mapped to its own number: a column that already exists, a column that
// does not, a table that does not, and a database file that does not exist.
TEST(Errores, CamposYTablasTienenSuNumero) {
    Entorno e(false);
    EXPECT_EQ(vkrtest::NumeroDeError([&] { e.db().exec("ALTER TABLE \"4613Pref\" ADD COLUMN nRedondeo SMALLINT"); }),
              err::CampoExiste);
    EXPECT_EQ(vkrtest::NumeroDeError([&] { e.db().exec("SELECT nNada FROM \"4613Pref\""); }), err::CampoNoExiste);
    EXPECT_EQ(vkrtest::NumeroDeError([&] { e.db().exec("SELECT * FROM Nada"); }), err::TablaNoEncontrada);
    EXPECT_EQ(vkrtest::NumeroDeError([&] { Database::open(e.ruta("noexiste.mdb"), "x"); }),
              err::ArchivoNoEncontrado);
}

// An unrecognised number shows "Error Nº: n" plus the description, with a critical icon. The title
// is "View (Operation)".
TEST(Errores, UnErrorDesconocidoMuestraNumeroYDescripcionConLaOperacion) {
    Guion g;
    g.responder(Aceptar, QStringLiteral("Error Nº: 5\nalgo"));
    EXPECT_EQ(ConReintentos({"Contribuyentes", "Actualizar"}, [] { throw DbError(5, "algo"); }),
              Resultado::Abandonado);
    EXPECT_EQ(g.ultimo().titulo, "Contribuyentes (Actualizar)");
    EXPECT_EQ(g.ultimo().icono, Icono::Critico);

    // With Marcador::Texto the operation moves into the text as «Imprimir», and the title keeps
    // only the view's name.
    g.responder(Aceptar, QStringLiteral("Error Nº: 7\notra\n«Imprimir»"));
    ConReintentos({"Formulario SI2601", "Imprimir", Marcador::Texto},
                  [] { throw DbError(7, "otra"); });
    EXPECT_EQ(g.ultimo().titulo, "Formulario SI2601");
}

// Each listed disk error shows "Error de Disco" with a warning icon. Only 61, disk full, asks
// Yes/No; every other listed number offers Retry/Cancel.
TEST(Errores, ErrorArchivoClasificaLosErroresDeDisco) {
    struct Caso {
        int numero;
        const char* texto;
        Botones botones;
    };
    const Caso casos[] = {
        {54, "Modo de archivo incorrecto.", Botones::ReintentarCancelar},
        {55, "El archivo ya está abierto.", Botones::ReintentarCancelar},
        {57, "Error E/S del dispositivo.", Botones::ReintentarCancelar},
        {61, "Disco está lleno.\n¿Continua?", Botones::SiNo},
        {62, "Nombre o número de archivo incorrecto.", Botones::ReintentarCancelar},
        {64, "Nombre o número de archivo incorrecto.", Botones::ReintentarCancelar},
        {68, "El Dispositivo no está disponible.", Botones::ReintentarCancelar},
        {71, "El disco no está listo...", Botones::ReintentarCancelar},
        {76, "No se encontró ruta de acceso.", Botones::ReintentarCancelar},
    };
    // One Guion serves every case. Each iteration queues the answer for the next box and then
    // checks that box.
    Guion g;
    for (const Caso& c : casos) {
        g.responder(Reintentar, QString::fromUtf8(c.texto));
        // ErrorArchivo returns the user's answer unchanged: here the queued Reintentar.
        EXPECT_EQ(ErrorArchivo(FileError(c.numero, "x")), Reintentar);
        EXPECT_EQ(g.ultimo().titulo, "Error de Disco");
        EXPECT_EQ(g.ultimo().icono, Icono::Advertencia);
        EXPECT_EQ(g.ultimo().botones, c.botones) << c.numero;
    }
    // Number 53 is not among the listed cases, and ErrorArchivo returns 21 for it.
    EXPECT_EQ(ErrorArchivo(FileError(53, "x")), 21);  // unknown: no message
    // Operating-system errors arrive with those numbers.
    EXPECT_EQ(FileError::fromErrno(ENOSPC, "/x").number(), 61);
    // ENOENT maps to 76, path not found, and EIO to 57, the device I/O error. These match the
    // texts in the table above.
    EXPECT_EQ(FileError::fromErrno(ENOENT, "/no/existe/archivo").number(), 76);
    EXPECT_EQ(FileError::fromErrno(EIO, "/x").number(), 57);
}

// Each Retry runs the step again. The two queued Retry answers cover the two failing attempts, and
// the third attempt succeeds, giving Hecho.
TEST(Errores, ReintentarRepiteElPasoEIgnorarSigue) {
    Guion g;
    int intentos = 0;
    g.responder(Reintentar).responder(Reintentar);
    EXPECT_EQ(ConReintentos({"V", "Op"}, [&] {
                  // Attempts 1 and 2 throw the changed-by-another error. Attempt 3 returns
                  // normally.
                  if (++intentos < 3) throw DbError(err::CambiadoPorOtro, "x");
              }),
              Resultado::Hecho);
    EXPECT_EQ(intentos, 3);
    EXPECT_EQ(g.textos().last(), "La información ha sido cambiada por otro usuario.");
    // The changed-by-another message is asked with a question icon.
    EXPECT_EQ(g.ultimo().icono, Icono::Pregunta);

    g.responder(Cancelar, QStringLiteral("Imposible actualizar en este momento."));
    // Answering Cancel to the locked-by-another message stops the retries and gives Abandonado.
    EXPECT_EQ(ConReintentos({"V", "Op"}, [] { throw DbError(err::BloqueadoPorOtro, "x"); }),
              Resultado::Abandonado);
}

// ---------------------------------------------------------------- several processes

TEST(Multiusuario, EscrituraBloqueadaSeReintentaCuandoElOtroConfirma) {
    Entorno e(false);
    // A short busy timeout makes the blocked insert give up soon, so the retry message appears
    // instead of a long wait.
    e.db().setBusyTimeout(200);
    // Par works on the same file with the same key in another process. apertura is its first
    // reply, and "ready" means it opened the file.
    Par otro(e.archivoBase(), ClaveBase());
    ASSERT_EQ(otro.apertura(), "ready");
    // The other side begins a transaction and inserts without committing, so it holds the write
    // lock while our save runs.
    ASSERT_EQ(otro.enviar("begin"), "ok");
    ASSERT_EQ(otro.enviar("exec INSERT INTO Impuesto VALUES (1, 'del otro')"), "ok 1");

    Guion g;
    // The handler runs while the message is shown. It commits the other side's work and then
    // answers Retry, so the retried save finds the lock released.
    g.responder([&](const CajaMensaje& m) {
        EXPECT_EQ(m.texto, "Imposible grabar en este momento.");
        EXPECT_EQ(m.botones, Botones::ReintentarCancelar);
        EXPECT_EQ(otro.enviar("commit"), "ok");
        return int(Reintentar);
    });
    const Resultado r = ConReintentos({"Impuestos", "Agregar"}, [&] {
        Transaction t(e.db());
        e.db().exec("INSERT INTO Impuesto VALUES (2, 'mío')");
        t.commit();
    });
    EXPECT_EQ(r, Resultado::Hecho);
    // Exactly one box was shown, so the retry succeeded on its first attempt.
    ASSERT_EQ(g.mostrados().size(), 1u);
    // Both rows are present: the one the other side committed and ours.
    EXPECT_EQ(e.db().scalar("SELECT count(*) FROM Impuesto").toInt(), 2);
}

// EditableRow remembers the row as it was read. A save finds the row changed underneath it and
// reports "changed by another user". Cancel keeps the other side's text; Retry writes ours over
// it; a row deleted meanwhile gives RegistroEliminado.
TEST(Multiusuario, DosProcesosEditandoLaMismaFila) {
    Entorno e(false);
    e.db().exec("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc) VALUES "
                "(20123456786, 1, 'D', 'ORIGINAL')");
    EditableRow fila(e.db(), "4613Con", {"nCuit", "nCodDpcia", "cTipoCont"},
                     {20123456786.0, 1, "D"});
    ASSERT_TRUE(fila.exists());
    // The edit stays in memory until save is called.
    fila.set("cRazSoc", "MIO");

    Par otro(e.archivoBase(), ClaveBase());
    // The UPDATE has no WHERE, and "ok 1" confirms it touched the single row.
    ASSERT_EQ(otro.enviar("exec UPDATE \"4613Con\" SET cRazSoc = 'DEL OTRO'"), "ok 1");

    Guion g;
    g.responder(Cancelar, QStringLiteral("La información ha sido cambiada por otro usuario."));
    EXPECT_EQ(ConReintentos({"Contribuyentes", "Modificar"}, [&] { fila.save(); }),
              Resultado::Abandonado);
    // After Cancel, the file still holds the other side's value.
    EXPECT_EQ(e.db().scalar("SELECT cRazSoc FROM \"4613Con\"").toString(), "DEL OTRO");

    // Retry: this edit goes over the other's change.
    g.responder(Reintentar, QStringLiteral("La información ha sido cambiada por otro usuario."));
    ASSERT_EQ(otro.enviar("exec UPDATE \"4613Con\" SET cRazSoc = 'OTRA VEZ DEL OTRO'"), "ok 1");
    // The first attempt meets the newer change and shows the message again. Retry then saves "MIO"
    // over it.
    EXPECT_EQ(ConReintentos({"Contribuyentes", "Modificar"}, [&] { fila.save(); }),
              Resultado::Hecho);
    // The other process reads "MIO", so the retried save reached the file and was committed.
    EXPECT_EQ(otro.enviar("query SELECT cRazSoc FROM \"4613Con\""), "ok MIO");

    // Deleted by the other process: 3167.
    ASSERT_EQ(otro.enviar("exec DELETE FROM \"4613Con\""), "ok 1");
    fila.set("cRazSoc", "OTRA VEZ");
    // Saving a row the other side deleted throws RegistroEliminado, called here without
    // ConReintentos. The count of 0 shows the save did not insert the row again.
    EXPECT_EQ(vkrtest::NumeroDeError([&] { fila.save(); }), err::RegistroEliminado);
    EXPECT_EQ(e.db().scalar("SELECT count(*) FROM \"4613Con\"").toInt(), 0);
}

TEST(Multiusuario, AperturaExclusivaMientrasOtroTieneElArchivo) {
    Entorno e(false);
    const QString archivo = e.archivoBase();
    {
        // We hold it shared: another process cannot take it exclusively.
        Par otro(archivo, ClaveBase(), true);
        // The other process reports its refusal as an "err n" reply, and numeroPar extracts the
        // number.
        EXPECT_EQ(numeroPar(otro.apertura()), err::ArchivoEnUso);
    }
    // This row is written before letting go of the file. The exclusive open at the end checks that
    // it is still there.
    e.db().exec("INSERT INTO Impuesto VALUES (1, 'a')");
    // The application's own connection is dropped here, so the other process can take the file
    // exclusively.
    store::app().BaseDatos.reset();
    {
        // Another process holds it exclusively: we cannot open it at all.
        Par otro(archivo, ClaveBase(), true);
        ASSERT_EQ(otro.apertura(), "ready");
        // A 100 ms default makes the refused open fail quickly. The value is then set to 1500 for
        // whatever runs next.
        Database::setDefaultBusyTimeoutMs(100);
        EXPECT_EQ(vkrtest::NumeroDeError([&] { Database::open(archivo, ClaveBase()); }), err::ArchivoEnUso);
        Database::setDefaultBusyTimeoutMs(1500);
    }
    // Once the other process has closed the file, the exclusive open succeeds and the earlier row
    // is there.
    auto db = Database::open(archivo, ClaveBase(), OpenMode::Exclusive);
    EXPECT_EQ(db->scalar("SELECT count(*) FROM Impuesto").toInt(), 1);
}

// A save of several steps is all or nothing: a step that fails rolls back the steps before it
// (before its message is shown, so the other station is not kept waiting), the message carries
// that step's name, and Retry runs the whole save again.
TEST(GrabarEnTransaccion, TodoONadaConElMensajeDeCadaPaso) {
    Entorno e(false);
    Database& db = e.db();
    e.db().setBusyTimeout(100);
    Par otro(e.archivoBase(), ClaveBase());
    ASSERT_EQ(otro.apertura(), "ready");
    // The counters record how many times each step has run. The test uses them to choose which
    // failure step two raises and to check that Retry repeats step one.
    int primero = 0, segundo = 0;
    bool confirmado = false;
    std::vector<Paso> pasos{
        {"Primero",
         [&] {
             ++primero;
             db.exec("INSERT INTO Impuesto VALUES (1, 'uno')");
             // The callback is registered inside the transaction. It must run only on commit,
             // never for a rolled-back attempt.
             db.alConfirmar([&] { confirmado = true; });
         }},
        {"Segundo",
         [&] {
             // Step two's first run raises a record lock, which shows the retry box. Its second
             // run raises the unknown number 9999, which shows a plain error box. Any later run
             // inserts row 2.
             if (++segundo == 1) throw DbError(err::RegistroBloqueado, "x");
             if (segundo == 2) throw DbError(9999, "Algo inesperado.");
             db.exec("INSERT INTO Impuesto VALUES (2, 'dos')");
         }},
    };

    Guion g;
    // While the box is shown, the other station reads a count of 0. This proves step one's insert
    // was rolled back before the message, and that no lock is held during it.
    g.responder([&](const CajaMensaje& m) {
        EXPECT_EQ(m.texto, "Imposible grabar en este momento.");
        // Nothing is held while the user reads: the other station writes at once.
        EXPECT_EQ(otro.enviar("begin"), "ok");
        EXPECT_EQ(otro.enviar("query SELECT count(*) FROM Impuesto"), "ok 0");
        EXPECT_EQ(otro.enviar("rollback"), "ok");
        return int(Reintentar);
    });
    // The second box, for number 9999, is answered OK, which abandons the whole save.
    g.responder(Aceptar, "Error Nº: 9999\nAlgo inesperado.");
    EXPECT_EQ(GrabarEnTransaccion(db, "Impuestos", pasos), Resultado::Abandonado);
    EXPECT_EQ(g.ultimo().titulo, "Impuestos (Segundo)");
    // Step one ran twice: the first attempt, and again after Retry.
    EXPECT_EQ(primero, 2) << "Retry runs the whole save again";
    EXPECT_EQ(db.scalar("SELECT count(*) FROM Impuesto").toInt(), 0) << "nothing of step one";
    EXPECT_FALSE(confirmado) << "what a step learns counts only after the commit";
    // After abandoning, no transaction is left open on the connection.
    EXPECT_FALSE(db.inTransaction());

    // segundo now reaches 3, so both steps insert. The commit runs the registered callback.
    EXPECT_EQ(GrabarEnTransaccion(db, "Impuestos", pasos), Resultado::Hecho);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM Impuesto").toInt(), 2);
    EXPECT_TRUE(confirmado);

    // A lock met at the start of the transaction: the other station is writing.
    db.exec("DELETE FROM Impuesto");
    // The other station opens a transaction before our save starts. The box's handler rolls it
    // back and answers Retry.
    ASSERT_EQ(otro.enviar("begin"), "ok");
    g.responder([&](const CajaMensaje& m) {
        EXPECT_EQ(m.texto, "Imposible grabar en este momento.");
        EXPECT_EQ(otro.enviar("rollback"), "ok");
        return int(Reintentar);
    });
    // Setting segundo to 2 makes step two's next run count 3 and insert instead of throwing.
    segundo = 2;
    EXPECT_EQ(GrabarEnTransaccion(db, "Impuestos", pasos), Resultado::Hecho);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM Impuesto").toInt(), 2);
}

// The row as saved becomes the edit's starting point only when the save's transaction commits:
// a save rolled back with the transaction around it leaves the row to be saved again as before.
TEST(Transacciones, UnaFilaGrabadaDentroDeUnaTransaccionDeshechaSigueSinGrabar) {
    // The row does not exist yet, so the first save must insert it.
    Entorno e(false);
    EditableRow fila(e.db(), "4613Con", {"nCuit", "nCodDpcia", "cTipoCont"},
                     {20123456786.0, 1, "D"});
    ASSERT_FALSE(fila.exists());
    fila.set("cRazSoc", "NUEVO");
    {
        Transaction t(e.db());
        fila.save();
        // Inside the open transaction the row is not yet marked as existing. It would be marked
        // only on commit.
        EXPECT_FALSE(fila.exists()) << "not before the commit";
    }
    // The transaction ended without commit, so the insert was undone and the row still counts as
    // unsaved.
    EXPECT_FALSE(fila.exists());
    fila.save(); // inserts again: no 3022, no 3167
    EXPECT_TRUE(fila.exists());
    // value returns the saved column, "NUEVO".
    EXPECT_EQ(fila.value("cRazSoc").toString(), "NUEVO");
    fila.set("cRazSoc", "CAMBIADO");
    // The row now exists, so this save updates it in place rather than inserting a duplicate.
    fila.save();
    EXPECT_EQ(e.db().scalar("SELECT cRazSoc FROM \"4613Con\"").toString(), "CAMBIADO");
}

// The engine's disk errors reach the user in Spanish, without the engine's English.
TEST(Errores, DiscoLlenoEnCastellano) {
    Entorno e(false);
    Database& db = e.db();
    const int paginas = db.scalar("PRAGMA page_count").toInt();
    // max_page_count caps the file at two pages more than it has now. Growing past that makes the
    // engine report a full database.
    db.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(paginas + 2));
    try {
        // The recursive query produces 5000 rows with a long name. That is far more than two extra
        // pages hold, so the insert must fail part way.
        db.exec("INSERT INTO Impuesto WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                "FROM c WHERE x < 5000) SELECT x, 'un impuesto con un nombre largo' FROM c");
        // This line is reached only if the insert fit, and that alone fails the test.
        ADD_FAILURE() << "the file did not fill up";
    } catch (const DbError& d) {
        EXPECT_EQ(d.description(), "No hay espacio suficiente en disco.");
        EXPECT_EQ(d.number(), 13);
    }
    // The file-level error for ENOSPC uses the same text, followed by the path in parentheses.
    EXPECT_EQ(FileError::fromErrno(ENOSPC, "/x").description(),
              "No hay espacio suficiente en disco. (/x)");
}

// The lock companion is made with the database's mode, so that every user who may open the
// database may take the lock; without the lock the database is not opened.
TEST(Bloqueo, LaCompaniaTieneElModoDeLaBaseYSinEllaNoSeAbre) {
    QTemporaryDir dir;
    const QString archivo = dir.filePath("VKR-NELCA.mdb");
    {
        auto db = Database::create(archivo, ClaveBase());
        CrearEsquema(*db);
    }
    const QString compania = FileLock::companionPath(archivo);
    const QByteArray c = QFile::encodeName(compania);
    // modo returns the companion file's permission bits, or -1 when stat fails (for example, when
    // the file is missing).
    auto modo = [&] {
        struct stat st {};
        return ::stat(c.constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    // The companion is removed so that the next open has to create it anew.
    QFile::remove(compania);
    ASSERT_EQ(::chmod(QFile::encodeName(archivo).constData(), 0660), 0);
    // umask 077 would strip the group bits from any new file. The companion must still get 0660
    // from the database's mode. The old umask is put back right after.
    const mode_t antes = ::umask(077);
    {
        auto db = Database::open(archivo, ClaveBase());
    }
    ::umask(antes);
    EXPECT_EQ(modo(), 0660) << "the database's mode, not the umask";
    // A companion of ours with another mode (made by an older release) is mended.
    ASSERT_EQ(::chmod(c.constData(), 0600), 0);
    {
        // An exclusive open sets the companion's 0600 mode back to the database's 0660.
        auto db = Database::open(archivo, ClaveBase(), OpenMode::Exclusive);
    }
    EXPECT_EQ(modo(), 0660);

    // No lock, no open: a clear message, never an open without it.
    QFile::remove(compania);
    // A directory in the companion's place makes the lock file unusable. The open must then fail
    // with SinBloqueo and a message naming that path.
    ASSERT_TRUE(QDir().mkdir(compania));
    try {
        Database::open(archivo, ClaveBase());
        ADD_FAILURE() << "opened without its lock";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), err::SinBloqueo);
        EXPECT_EQ(e.description(),
                  QStringLiteral("No se puede abrir la base de datos: no se pudo usar su archivo "
                                 "de bloqueo '%1' (Error de acceso a la ruta o archivo). Verifique "
                                 "los permisos de la carpeta.")
                      .arg(compania));
    }
}

TEST(Archivo, CambioDeClaveYBaseAdjunta) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a.mdb"), b = dir.filePath("b.mdb");
    {
        auto db = Database::create(a, "vieja");
        CrearEsquema(*db);
        db->exec("INSERT INTO Impuesto VALUES (3, 'Fondo')");
        // rekey re-encrypts the file under "nueva", so the old key no longer opens it.
        db->rekey("nueva");
    }
    EXPECT_EQ(vkrtest::NumeroDeError([&] { Database::open(a, "vieja"); }), err::NoEsBaseDatos);
    {
        auto db = Database::create(b, "otra");
        CrearEsquema(*db);
        // The attached file is opened with its own key. Its tables are then reached through the
        // prefix "viejo.".
        db->attach(a, "viejo", "nueva");
        db->exec("INSERT INTO Impuesto SELECT * FROM viejo.Impuesto");
        db->detach("viejo");
        EXPECT_EQ(db->scalar("SELECT cDescImpu FROM Impuesto WHERE nImpuesto = 3").toString(), "Fondo");
        // A schema name containing a separator and SQL is refused with a non-zero error number.
        EXPECT_NE(vkrtest::NumeroDeError([&] { db->attach(a, "x; DROP TABLE Impuesto", "nueva"); }), 0);
        // Attaching with the wrong key fails as no database, just like a direct open.
        EXPECT_EQ(vkrtest::NumeroDeError([&] { db->attach(a, "mal", "equivocada"); }), err::NoEsBaseDatos);
    }
}

// The start-up derivation of the older format gives what the library's generic one gives: a
// short, an exactly one-block and a longer than one-block password, one and several output blocks.
TEST(ClaveAdelantada, DerivacionSha1IgualALaDeLaBiblioteca) {
    // One fixed 16-byte salt is used for every combination.
    const QByteArray sal = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // SHA-1's HMAC block is 64 bytes, so a 64-byte password fills exactly one block and a 100-byte
    // one is longer. SHA-1 gives 20 bytes per output block, so lengths 32 and 48 need two and
    // three blocks, the last one cut short.
    for (const QByteArray& clave : {QByteArray("clave"), QByteArray(64, 'k'), QByteArray(100, 'x')})
        for (int largo : {20, 32, 48}) {
            // Both buffers are sized for the longest requested length, 48 bytes.
            unsigned char propia[48], biblioteca[48];
            Pbkdf2Sha1(clave, sal, 1000, propia, largo);
            // The library call returns 1 on success. Only then is its output worth comparing.
            ASSERT_EQ(PKCS5_PBKDF2_HMAC(clave.constData(), int(clave.size()),
                                        reinterpret_cast<const unsigned char*>(sal.constData()),
                                        int(sal.size()), 1000, EVP_sha1(), largo, biblioteca), 1);
            EXPECT_EQ(QByteArray(reinterpret_cast<char*>(propia), largo),
                      QByteArray(reinterpret_cast<char*>(biblioteca), largo))
                << clave.size() << " " << largo;
        }
}

// Start-up derives the file's key on a worker thread while the splash is shown; the opening
// takes that key only for the same file, the same password and the same salt.
TEST(ClaveAdelantada, LaAperturaUsaLaClaveSoloSiElArchivoEsElMismo) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a.mdb"), b = dir.filePath("b.mdb");
    // Both files share the password "clave". Each stores its own base name, "a" or "b", so a read
    // shows which file was opened.
    for (const QString& archivo : {a, b}) {
        auto db = Database::create(archivo, "clave");
        CrearEsquema(*db);
        db->exec(QStringLiteral("INSERT INTO Impuesto VALUES (3, '%1')").arg(QFileInfo(archivo).baseName()));
    }

    // The derived key opens the file on its own, without the password.
    AdelantarClave(a, "clave");
    const auto crudo = TomarClaveAdelantada(a, "clave");
    ASSERT_TRUE(crudo.has_value());
    EXPECT_TRUE(crudo->startsWith("x'")) << "la clave derivada va como clave cruda";
    EXPECT_FALSE(TomarClaveAdelantada(a, "clave").has_value()) << "se toma una sola vez";
    // The raw key, passed where the password goes, opens file a on its own.
    EXPECT_EQ(Database::open(a, QString::fromLatin1(*crudo))
                  ->scalar("SELECT cDescImpu FROM Impuesto")
                  .toString(),
              "a");

    // Another password or another file leave it waiting; opening the file takes it.
    AdelantarClave(a, "clave");
    // A different password gets nothing back, and the derived key stays waiting.
    EXPECT_FALSE(TomarClaveAdelantada(a, "otra").has_value());
    // A different file gets nothing back either.
    EXPECT_FALSE(TomarClaveAdelantada(b, "clave").has_value());
    EXPECT_EQ(Database::open(a, "clave")->scalar("SELECT cDescImpu FROM Impuesto").toString(), "a");
    // Opening a with its password used up the waiting key, so nothing is left to take.
    EXPECT_FALSE(TomarClaveAdelantada(a, "clave").has_value());

    // The file renamed after its salt was read (the first start of a new installation): the
    // same file, the same key.
    AdelantarClave(a, "clave");
    const QString c = dir.filePath("c.mdb");
    // The file is renamed after its key was derived. Taking under the new name still succeeds, so
    // the match follows the file, not its path.
    ASSERT_TRUE(QFile::rename(a, c));
    const auto renombrado = TomarClaveAdelantada(c, "clave");
    ASSERT_TRUE(renombrado.has_value());
    EXPECT_EQ(Database::open(c, QString::fromLatin1(*renombrado))
                  ->scalar("SELECT cDescImpu FROM Impuesto")
                  .toString(),
              "a");
    // The file gets its original name back for the next case.
    ASSERT_TRUE(QFile::rename(c, a));

    // The file replaced after its salt was read (a compaction, a restored copy): the key derived
    // for the old one is not used.
    AdelantarClave(a, "clave");
    ASSERT_TRUE(QFile::remove(a));
    // b's copy in a's place has another salt, so the key derived for the old file is refused. The
    // open derives afresh and reads "b".
    ASSERT_TRUE(QFile::copy(b, a));
    EXPECT_FALSE(TomarClaveAdelantada(a, "clave").has_value());
    EXPECT_EQ(Database::open(a, "clave")->scalar("SELECT cDescImpu FROM Impuesto").toString(), "b");

    // A wrong password derived ahead never opens anything.
    AdelantarClave(b, "equivocada");
    // The wrong password derived ahead still fails as no database.
    EXPECT_EQ(vkrtest::NumeroDeError([&] { Database::open(b, "equivocada"); }), err::NoEsBaseDatos);
    DescartarClaveAdelantada();
}
