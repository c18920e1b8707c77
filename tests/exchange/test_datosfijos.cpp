// The fixed-data update: the update file built from the reference data, tables replaced whole
// by position, a table missing from the file kept, a failing table rolled back alone.

#include "exchange/Lineas.h"
#include "support/Entorno.h"

#include "exchange/DatosFijos.h"
#include "store/db/Esquema.h"

#include <gtest/gtest.h>

namespace {

// Each test gets the environment's database and an empty update database at TRANSF.MDB in the
// environment's folder. Tests fill source tables in that file and copy them into the environment's
// tables with ProcesoMDB. Several tests rely on the environment's tables already holding rows.
class DatosFijos : public ::testing::Test {
protected:
    vkrtest::Entorno entorno;
    QString ruta;
    // Owned here. A test may reset it to close the connection before something else writes the
    // same path, then reopen it.
    std::unique_ptr<store::Database> transf;

    void SetUp() override {
        ruta = entorno.ruta(QStringLiteral("TRANSF.MDB"));
        transf = store::Database::create(ruta, QString());
    }
    // Counts rows through quoteId, because names that begin with a digit, such as 4613Loca, must
    // be quoted in SQL.
    qint64 filas(store::Database& db, const QString& tabla) {
        return db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(store::Database::quoteId(tabla)))
            .toLongLong();
    }
    // Creates, in the update file, a table named origen laid out as the destination table destino.
    // That is the same layout DefinicionTabla gives the schema's table.
    void crear(const QString& destino, const QString& origen) {
        transf->exec(store::DefinicionTabla(destino, origen));
    }
    // Counts from 1 in the order NombresYOrden checks: tabla(1) is 3852Loca>4613Loca and tabla(2)
    // is 3852Call>4613Call.
    const exchange::TablaFija& tabla(int n) { return exchange::TablasFijas()[size_t(n - 1)]; }
};

// The copy order is fixed at ten source>destination pairs. Most swap the 3852 prefix for 4613,
// Impuestos lands in Impuesto, Producto in PRODUCTO, and the two category tables keep their names.
TEST_F(DatosFijos, NombresYOrden) {
    QStringList orden;
    for (const auto& t : exchange::TablasFijas()) orden << t.origen + QLatin1Char('>') + t.destino;
    EXPECT_EQ(orden.join(QLatin1Char(' ')),
              QStringLiteral("3852Loca>4613Loca 3852Call>4613Call 3852Rub>4613Rub "
                             "3852CalFis>4613CalFis 3852Pref>4613Pref 3852Conceptos>4613Conceptos "
                             "Categorias>Categorias DivisionCategorias>DivisionCategorias "
                             "Impuestos>Impuesto Producto>PRODUCTO"));
    // NombreOrigen maps a destination back to its source. A table with the same name on both sides
    // comes back unchanged.
    EXPECT_EQ(exchange::NombreOrigen(QStringLiteral("4613Loca")), QStringLiteral("3852Loca"));
    EXPECT_EQ(exchange::NombreOrigen(QStringLiteral("Categorias")), QStringLiteral("Categorias"));
    // The separator is not doubled when the folder is the root: "/" gives "/TRANSF.MDB", not
    // "//TRANSF.MDB".
    EXPECT_EQ(exchange::RutaTransf(QStringLiteral("/")), QStringLiteral("/TRANSF.MDB"));
    EXPECT_EQ(exchange::RutaTransf(QStringLiteral("/media/disco")),
              QStringLiteral("/media/disco/TRANSF.MDB"));
}

TEST_F(DatosFijos, ElArchivoDeReferenciaReemplazaCadaTabla) {
    // Closes the empty file SetUp created so CrearArchivoTransferencia can write that path. It is
    // reopened afterwards to read what was written.
    transf.reset();
    const int escritas = exchange::CrearArchivoTransferencia(ruta, QStringLiteral(VKR_DATA_DIR));
    transf = store::Database::open(ruta, QString());
    // Localities are removed and a street is added before the copy. Counts equal to the file's,
    // and street 99999 gone, show each table is replaced whole rather than merged.
    entorno.db().exec(QStringLiteral("DELETE FROM \"4613Loca\" WHERE nCodLoc > 200"));
    entorno.db().exec(QStringLiteral("INSERT INTO \"4613Call\" VALUES (99999, 'Calle vieja')"));
    int copiadas = 0;
    for (const auto& t : exchange::TablasFijas()) {
        ASSERT_TRUE(exchange::HayTabla(*transf, t.origen)) << t.origen.toStdString();
        // ProcesoMDB returns the rows it copied. The sum over all tables must equal the count
        // CrearArchivoTransferencia reported writing.
        copiadas += exchange::ProcesoMDB(entorno.db(), *transf, t);
        EXPECT_EQ(filas(entorno.db(), t.destino), filas(*transf, t.origen)) << t.destino.toStdString();
    }
    EXPECT_EQ(copiadas, escritas);
    EXPECT_EQ(entorno.db().scalar(QStringLiteral("SELECT count(*) FROM \"4613Call\" WHERE nCodCalle = 99999")).toInt(), 0);
    // Values as they are, taxes into the table the program reads.
    EXPECT_EQ(entorno.db().scalar(QStringLiteral("SELECT cDescImpu FROM \"Impuesto\" WHERE nImpuesto = 1")).toString(),
              QStringLiteral("Ingresos Brutos"));
}

// Copies by column position, whatever the source columns are called. A 2-row source replaces a
// larger destination, and an empty source empties its destination and returns 0.
TEST_F(DatosFijos, PorPosicionMenosFilasYVacia) {
    // Columns named otherwise, same positions.
    transf->exec(QStringLiteral("CREATE TABLE \"3852Loca\" (a INTEGER, b TEXT, c INTEGER, d TEXT)"));
    transf->exec(QStringLiteral("INSERT INTO \"3852Loca\" VALUES (1, 'Uno', 3300, 'Misiones'), "
                                "(2, 'Dos', 3301, 'Misiones')"));
    crear(QStringLiteral("4613Call"), QStringLiteral("3852Call"));
    // With more than 2 rows before, ending with exactly 2 shows the old rows were removed and not
    // merely added to.
    ASSERT_GT(filas(entorno.db(), QStringLiteral("4613Loca")), 2);
    EXPECT_EQ(exchange::ProcesoMDB(entorno.db(), *transf, tabla(1)), 2);
    // 3852Call exists, made empty by crear, so copying zero rows still clears 4613Call.
    EXPECT_EQ(exchange::ProcesoMDB(entorno.db(), *transf, tabla(2)), 0);
    EXPECT_EQ(filas(entorno.db(), QStringLiteral("4613Loca")), 2);
    EXPECT_EQ(entorno.db().scalar(QStringLiteral("SELECT cNomLoc FROM \"4613Loca\" WHERE nCodLoc = 2")).toString(),
              QStringLiteral("Dos"));
    EXPECT_EQ(filas(entorno.db(), QStringLiteral("4613Call")), 0);
}

// A duplicate key and an extra column each make the copy throw store::DbError. The error's
// description ends by naming the table, the destination keeps its rows and no transaction is left
// open.
TEST_F(DatosFijos, TablaQueFallaConservaSusFilas) {
    struct Caso {
        const char* nombre;
        const char* crear;
        const char* llenar;
    };
    const Caso casos[] = {
        {"clave repetida", "CREATE TABLE \"3852Call\" (a INTEGER, b TEXT)",
         "INSERT INTO \"3852Call\" VALUES (1, 'Una'), (1, 'Otra')"},
        {"columna de mas", "CREATE TABLE \"3852Call\" (a INTEGER, b TEXT, c TEXT)",
         "INSERT INTO \"3852Call\" VALUES (1, 'Una', 'x')"},
    };
    // Must be non-zero, or an emptied table could not be told from a kept one.
    const qint64 antes = filas(entorno.db(), QStringLiteral("4613Call"));
    ASSERT_GT(antes, 0);
    for (const Caso& c : casos) {
        // Dropped first because each case redefines 3852Call with a different layout.
        transf->exec(QStringLiteral("DROP TABLE IF EXISTS \"3852Call\""));
        transf->exec(QString::fromLatin1(c.crear));
        transf->exec(QString::fromLatin1(c.llenar));
        try {
            exchange::ProcesoMDB(entorno.db(), *transf, tabla(2));
            // Reached only when ProcesoMDB returned instead of throwing.
            ADD_FAILURE() << c.nombre;
        } catch (const store::DbError& e) {
            EXPECT_TRUE(e.description().endsWith(QStringLiteral("\nTabla: 4613Call"))) << c.nombre;
        }
        EXPECT_EQ(filas(entorno.db(), QStringLiteral("4613Call")), antes) << c.nombre;
        EXPECT_FALSE(entorno.db().inTransaction());
    }
}

}  // namespace
