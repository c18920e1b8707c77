// "vkr base migrar": the whole file into an empty database on the server of the settings and
// back into a new file, every table equal row by row; a second copy into a server that has data
// writes nothing.

#include "cli/Vkr.h"
#include "support/Servidor.h"

#include "store/db/Aplicacion.h"
#include "store/db/Configuracion.h"

#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>

using namespace vkrcli;

// The file's password does not exist on a server: the tool says so and changes nothing.
TEST_F(Vkr_, CambiarClaveNoSeHaceEnElServidor) {
    VKR_REQUIERE_SERVIDOR();
    if (vkrtest::EnServidor()) GTEST_SKIP() << "la prueba elige el servidor ella misma";
    const store::DatosServidor servidor = vkrtest::NuevaBaseServidor(true);
    vkrtest::ElegirServidorEn(e.ruta(QStringLiteral("VKR-Nelca.ini")), servidor);
    store::app().BaseDatos.reset();
    const QByteArray antes = QSettings(e.ruta(QStringLiteral("VKR-Nelca.ini")), QSettings::IniFormat)
                                 .value(QStringLiteral("BaseDeDatos/ClaveBase"))
                                 .toByteArray();
    const Corrida c = Vkr(programa(), {"base", "cambiar-clave", "--base", base()}, "otra\n");
    EXPECT_EQ(c.estado, 3) << c.error.toStdString();
    EXPECT_TRUE(c.error.contains(QStringLiteral("El cambio de clave no se hace en el servidor de base de datos")))
        << c.error.toStdString();
    EXPECT_EQ(QSettings(e.ruta(QStringLiteral("VKR-Nelca.ini")), QSettings::IniFormat)
                  .value(QStringLiteral("BaseDeDatos/ClaveBase"))
                  .toByteArray(),
              antes);
}

TEST_F(Vkr_, MigrarAlServidorYDeVuelta) {
    VKR_REQUIERE_SERVIDOR();
    if (vkrtest::EnServidor()) GTEST_SKIP() << "la migración parte de un archivo";
    e.db().exec(QStringLiteral("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, cRazSoc) "
                               "VALUES (?, ?, ?, ?)"),
                {20123456786.0, 1, QStringLiteral("D"), QStringLiteral("Ñandú 'S.A.'")});
    e.db().exec(QStringLiteral("INSERT INTO \"PDF\" (nCuit, PDFCode) VALUES (?, ?)"),
                {20123456786.0, QByteArray("\x00\x01%PDF", 6)});
    const store::DatosServidor servidor = vkrtest::NuevaBaseServidor(false);
    vkrtest::ElegirServidorEn(e.ruta(QStringLiteral("VKR-Nelca.ini")), servidor);
    const auto original = vkrtest::ContenidoBase(e.db());
    store::app().BaseDatos.reset();  // the migration holds the file for itself

    const Corrida ida = Vkr(programa(), {"base", "migrar", "--al-servidor", "--base", base(), "--json"});
    ASSERT_EQ(ida.estado, 0) << ida.error.toStdString();
    const QJsonObject o = ida.json();
    qint64 suma = 0;
    for (const QJsonValue& t : o.value("tablas").toArray()) {
        const QString tabla = t.toObject().value("tabla").toString();
        EXPECT_EQ(t.toObject().value("filas").toInteger(), original.value(tabla.toLower()).size())
            << tabla.toStdString();
        suma += t.toObject().value("filas").toInteger();
    }
    EXPECT_EQ(o.value("tablas").toArray().size(), original.size());
    EXPECT_EQ(o.value("total").toInteger(), suma);
    auto db = store::Database::openServer(servidor);
    EXPECT_EQ(vkrtest::ContenidoBase(*db), original);
    // The migration needs the server database for itself.
    EXPECT_EQ(Vkr(programa(), {"base", "migrar", "--al-servidor", "--base", base()}).estado, 3);
    db.reset();

    // Into a server database that has data: refused, nothing written twice.
    const Corrida otra = Vkr(programa(), {"base", "migrar", "--al-servidor", "--base", base()});
    EXPECT_EQ(otra.estado, 3) << otra.error.toStdString();
    EXPECT_TRUE(otra.error.contains(QStringLiteral("no está vacía"))) << otra.error.toStdString();
    db = store::Database::openServer(servidor);
    EXPECT_EQ(vkrtest::ContenidoBase(*db), original);
    db.reset();

    QTemporaryDir dir;
    const QString vuelta = dir.filePath(QStringLiteral("vuelta.mdb"));
    const Corrida regreso = Vkr(programa(), {"base", "migrar", "--al-archivo", vuelta});
    ASSERT_EQ(regreso.estado, 0) << regreso.error.toStdString();
    EXPECT_TRUE(regreso.salida.contains(QStringLiteral("Migración terminada")));
    auto archivo = store::Database::open(vuelta, store::ClaveBase());
    EXPECT_EQ(vkrtest::ContenidoBase(*archivo), original);
    // Without a direction, or with both: a usage error.
    EXPECT_EQ(Vkr(programa(), {"base", "migrar", "--base", base()}).estado, 2);
}

// A schema the settings name but the server lacks: opening it says so (not "open by another
// user", as a lock keyed on no schema made it), and the migration into it makes it.
TEST_F(Vkr_, MigrarAUnEsquemaQueFalta) {
    VKR_REQUIERE_SERVIDOR();
    if (vkrtest::EnServidor()) GTEST_SKIP() << "la migración parte de un archivo";
    store::DatosServidor servidor = vkrtest::NuevaBaseServidor(false);
    servidor.esquema += QStringLiteral("_Nuevo");
    for (const store::OpenMode modo : {store::OpenMode::Shared, store::OpenMode::Exclusive}) {
        try {
            store::Database::openServer(servidor, modo);
            ADD_FAILURE() << "se abrió un esquema que no existe";
        } catch (const store::DbError& e) {
            EXPECT_EQ(e.description(),
                      QStringLiteral("No existe el esquema '%1' en la base de datos "
                                     "'%2' del servidor.")
                          .arg(servidor.esquema, servidor.base));
        }
    }
    vkrtest::ElegirServidorEn(e.ruta(QStringLiteral("VKR-Nelca.ini")), servidor);
    const auto original = vkrtest::ContenidoBase(e.db());
    store::app().BaseDatos.reset();
    const Corrida ida = Vkr(programa(), {"base", "migrar", "--al-servidor", "--base", base()});
    ASSERT_EQ(ida.estado, 0) << ida.error.toStdString();
    auto db = store::Database::openServer(servidor);
    EXPECT_EQ(vkrtest::ContenidoBase(*db), original);
}
