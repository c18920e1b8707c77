// The file of retentions for the agency: the line builder, the bytes against a golden file,
// what goes in and what stays out, the file name and folder, and the read-back check that
// keeps a malformed file away from the destination.

#include "test_archivoagencia_datos.h"

#include "exchange/ArchivoAgencia.h"
#include "exchange/LineaFija.h"
#include "store/core/Archivos.h"
#include "support/Entorno.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace archivos_test;
using exchange::LineaFija;
using exchange::Nulos;

namespace {

// Positions as the agency numbers them: from 1, both ends included.
QByteArray pos(const QByteArray& s, int desde, int hasta) {
    return s.mid(desde - 1, hasta - desde + 1);
}

QStringList Archivos(const QString& carpeta) {
    return QDir(carpeta).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

class ArchivoAgencia : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(destino.isValid());
        CrearRetenciones(entorno.db());
    }
    void TearDown() override { exchange::SalidaAtomica::InyectarFalla(std::nullopt); }

    vkrtest::Entorno entorno;
    QTemporaryDir destino;
};

} // namespace

TEST(LineaFija, CamposNumerosImportesTextosYNulos) {
    struct Caso {
        std::function<void(LineaFija&)> campo;
        Nulos nulos;
        std::string esperado;
    };
    const Caso casos[] = {
        {[](LineaFija& l) { l.numero(qint64(5), 3); }, Nulos::Relleno, "005"},
        {[](LineaFija& l) { l.numero(qint64(12345), 3); }, Nulos::Relleno, "12345"}, // never cut
        {[](LineaFija& l) { l.numero(qint64(-7), 3); }, Nulos::Relleno, "-007"},
        {[](LineaFija& l) { l.numero(std::nullopt, 3); }, Nulos::Relleno, "000"},
        {[](LineaFija& l) { l.numero(std::nullopt, 3); }, Nulos::SinCaracteres, ""},
        {[](LineaFija& l) { l.importe(0.05); }, Nulos::Relleno, "00000000005"},
        {[](LineaFija& l) { l.importe(1000000.0); }, Nulos::Relleno, "00100000000"},
        {[](LineaFija& l) { l.importe(1234.5); }, Nulos::Relleno, "00000123450"},
        {[](LineaFija& l) { l.importe(1234.57); }, Nulos::Relleno, "00000123457"},
        // Binary noise of 3.00 stays 3 and 00, never 2 and 100.
        {[](LineaFija& l) { l.importe(2.9999999999999996); }, Nulos::Relleno, "00000000300"},
        {[](LineaFija& l) { l.importe(1e9); }, Nulos::Relleno, "100000000000"},
        {[](LineaFija& l) { l.importe(std::nullopt); }, Nulos::Relleno, "00000000000"},
        {[](LineaFija& l) { l.escalado(1.005, 11); }, Nulos::Relleno, "00000000101"},
        {[](LineaFija& l) { l.escalado(27500.0, 11); }, Nulos::Relleno, "00002750000"},
        {[](LineaFija& l) { l.escalado(std::nullopt, 11); }, Nulos::SinCaracteres, ""},
        {[](LineaFija& l) { l.texto(QStringLiteral("ÑU"), 4, exchange::Alinear::Izquierda, "x"); },
         Nulos::Relleno, "\xD1U  "},
        // From the stored UTF-8: the code page's accents directly, the rest through the table.
        {[](LineaFija& l) { l.texto(std::string_view("Ñandú \xE2\x80\x9C€\xE2\x80\x9D ☃"), 12, exchange::Alinear::Izquierda, "x"); },
         Nulos::Relleno, "\xD1" "and\xFA \x93\x80\x94 ? "},
        {[](LineaFija& l) { l.textoEntero(QStringLiteral("12"), 4, exchange::Alinear::Derecha); },
         Nulos::Relleno, "  12"},
        {[](LineaFija& l) { l.textoEntero(std::optional<QString>(), 1, exchange::Alinear::Izquierda); },
         Nulos::Relleno, " "},
        {[](LineaFija& l) { l.fecha(std::string_view("2024-03-05"), exchange::OrdenFecha::AAAAMMDD); },
         Nulos::Relleno, "20240305"},
        {[](LineaFija& l) { l.fecha(std::string_view("2024-03-05"), exchange::OrdenFecha::DDMMAAAA); },
         Nulos::Relleno, "05032024"},
    };
    for (const Caso& c : casos) {
        LineaFija l(c.nulos);
        c.campo(l);
        EXPECT_EQ(std::string(l.bytes()), c.esperado);
    }
    LineaFija l(Nulos::Relleno);
    l.blancos(2);
    l.finLinea();
    EXPECT_EQ(std::string(l.bytes()), "  \r\n");
    l.nueva();
    EXPECT_EQ(l.largo(), 0);

    // What cannot be written says so with the program's error numbers.
    try {
        l.texto(QString(31, QLatin1Char('X')), 30, exchange::Alinear::Izquierda, "la razón social");
        FAIL();
    } catch (const exchange::ErrorDatos& e) {
        EXPECT_EQ(e.numero(), 5);
        EXPECT_TRUE(e.descripcion().contains("la razón social tiene 31 caracteres"));
    }
    EXPECT_THROW(l.fecha(std::string_view("05/03/2024"), exchange::OrdenFecha::AAAAMMDD),
                 exchange::ErrorDatos);
}

TEST_F(ArchivoAgencia, LosBytesSonLosDelArchivoDorado) {
    exchange::ArchivoAgencia g(Marzo2024());
    const QString ruta = exchange::GenerarArchivo(g, entorno.db(), destino.path());
    EXPECT_EQ(ruta, QDir(destino.path()).filePath("Ret20-12345678-601032024.txt"));
    // Nothing else is left in the folder: no temporary file.
    EXPECT_EQ(Archivos(destino.path()), QStringList{"Ret20-12345678-601032024.txt"});
    const QByteArray bytes = Leer(ruta);
    CompararConDorado(bytes, "dorado-agencia-032024.txt");

    // One line per retention of the month and dependency that is not annulled.
    const QList<QByteArray> lineas = bytes.split('\n');
    ASSERT_EQ(lineas.size(), 5); // four lines and the empty rest after the last CR LF
    EXPECT_TRUE(lineas[4].isEmpty());
    QList<QByteArray> numeros;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(lineas[i].size(), 107) << i; // 106 and the CR
        EXPECT_TRUE(lineas[i].endsWith('\r'));
        EXPECT_EQ(pos(lineas[i], 1, 6), "032024");
        EXPECT_EQ(pos(lineas[i], 7, 17), "20123456786");
        EXPECT_EQ(pos(lineas[i], 105, 106), "01");
        numeros << pos(lineas[i], 18, 25);
    }
    EXPECT_EQ(numeros, (QList<QByteArray>{"01000001", "01000002", "01000004", "02000001"}));
    // 0.05 and 1,000,000.00 in their two fields.
    EXPECT_EQ(pos(lineas[0], 53, 61), "000000000");
    EXPECT_EQ(pos(lineas[0], 62, 63), "05");
    EXPECT_EQ(pos(lineas[1], 53, 61), "001000000");
    EXPECT_EQ(pos(lineas[1], 62, 63), "00");
    EXPECT_EQ(pos(lineas[0], 88, 88), "C");
    EXPECT_EQ(pos(lineas[1], 88, 88), "B");
    // No mark at all: a blank, and the line keeps its 106 bytes.
    EXPECT_EQ(pos(lineas[2], 88, 88), " ");
    EXPECT_EQ(pos(lineas[2], 100, 101), "00");
    // Concept 22: quantity, amount per unit, group and product.
    EXPECT_EQ(pos(lineas[3], 45, 52), "20240331");
    EXPECT_EQ(pos(lineas[3], 86, 87), "22");
    EXPECT_EQ(pos(lineas[3], 89, 99), "00000015075");
    EXPECT_EQ(pos(lineas[3], 100, 104), "03007");
    EXPECT_EQ(g.totales().filas, 4);
}

TEST_F(ArchivoAgencia, NombreCarpetaConSeparadorYOtroArchivoDelMismoNombre) {
    const exchange::Seleccion s = Marzo2024();
    EXPECT_EQ(exchange::NombreArchivoAgencia(s), "Ret20-12345678-601032024.txt");
    EXPECT_EQ(exchange::CuitConGuiones(30700000016.0), "30-70000001-6");

    // A folder that ends in a separator gets no second one.
    exchange::ArchivoAgencia g(s);
    const QString carpeta = store::ConSeparador(destino.path());
    const QString ruta = exchange::GenerarArchivo(g, entorno.db(), carpeta);
    EXPECT_EQ(ruta, carpeta + "Ret20-12345678-601032024.txt");
    EXPECT_FALSE(ruta.contains("//"));

    // The same name in other letters is the same file: replaced, not kept beside the new one;
    // a second run replaces the first.
    QFile viejo(QDir(destino.path()).filePath("RET20-12345678-601032024.TXT"));
    QFile::remove(ruta);
    ASSERT_TRUE(viejo.open(QIODevice::WriteOnly));
    viejo.write("viejo\r\n");
    viejo.close();
    exchange::ArchivoAgencia otra(s);
    exchange::GenerarArchivo(otra, entorno.db(), destino.path());
    exchange::ArchivoAgencia tercera(s);
    exchange::GenerarArchivo(tercera, entorno.db(), destino.path());
    EXPECT_EQ(Archivos(destino.path()), QStringList{"Ret20-12345678-601032024.txt"});
    CompararConDorado(Leer(ruta), "dorado-agencia-032024.txt");
}

TEST_F(ArchivoAgencia, MesDeclaradoYSeleccionVacia) {
    store::Database& db = entorno.db();
    EXPECT_TRUE(exchange::DeclaracionEmitida(db, kAgente, 32024));
    EXPECT_FALSE(exchange::DeclaracionEmitida(db, kAgente, 42024));
    EXPECT_FALSE(exchange::DeclaracionEmitida(db, kRetenido1, 32024));
    // The mark counts, not just the period; the dependency takes no part.
    db.exec("UPDATE \"4613ParAgen\" SET nCodEstR = 0");
    EXPECT_FALSE(exchange::DeclaracionEmitida(db, kAgente, 32024));
    db.exec("UPDATE \"4613ParAgen\" SET nCodEstR = 1, nCodDpcia = 7");
    EXPECT_TRUE(exchange::DeclaracionEmitida(db, kAgente, 32024));

    // No rows: nothing is written.
    exchange::ArchivoAgencia g(Marzo2024(3));
    EXPECT_EQ(g.contar(db), 0);
    EXPECT_TRUE(exchange::GenerarArchivo(g, db, destino.path()).isEmpty());
    EXPECT_TRUE(Archivos(destino.path()).isEmpty());
}

TEST_F(ArchivoAgencia, UnaLineaFueraDelFormatoNoLlegaAlDestino) {
    struct Caso {
        double valor;
        const char* texto;
    };
    const Caso casos[] = {
        {-10.5, "tiene 108 caracteres en lugar de 106"}, // a sign in both amount fields
        {1e9, "tiene 107 caracteres en lugar de 106"},   // a tenth digit
    };
    for (const Caso& c : casos) {
        entorno.db().exec("UPDATE \"4613Reten\" SET nValor = ? WHERE nRet = 1000002 AND "
                          "nCodDpcia = 1",
                          {c.valor});
        exchange::ArchivoAgencia g(Marzo2024());
        try {
            exchange::GenerarArchivo(g, entorno.db(), destino.path());
            ADD_FAILURE() << c.valor;
        } catch (const exchange::ErrorVerificacion& e) {
            EXPECT_TRUE(e.texto().startsWith("El archivo generado no pasó la verificación: "
                                             "línea 2 (retención 01000002): "))
                << e.texto().toStdString();
            EXPECT_TRUE(e.texto().contains(c.texto)) << e.texto().toStdString();
            EXPECT_TRUE(e.texto().endsWith("No se copió ningún archivo a la carpeta de destino."));
        }
        EXPECT_TRUE(Archivos(destino.path()).isEmpty());
    }
}

TEST_F(ArchivoAgencia, LaLecturaDeVueltaSumaLosImportes) {
    // A digit changed inside an amount keeps the shape of the line: the totals catch it.
    exchange::ArchivoAgencia g(Marzo2024());
    ASSERT_EQ(g.contar(entorno.db()), 4);
    exchange::SalidaAtomica salida(destino.path(), g.nombreArchivo());
    g.escribir(entorno.db(), salida, {});
    salida.terminar();
    EXPECT_NO_THROW(g.verificar(salida.rutaTemporal()));

    QFile f(salida.rutaTemporal());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray b = f.readAll();
    b[108 + 70] = '9'; // second line, position 71: the tax's whole part
    f.seek(0);
    f.write(b);
    f.close();
    try {
        g.verificar(salida.rutaTemporal());
        FAIL();
    } catch (const exchange::ErrorVerificacion& e) {
        EXPECT_EQ(e.texto(), "El archivo generado no pasó la verificación: el total de impuestos "
                             "en centavos del archivo (2513970) no coincide con el de las "
                             "retenciones (2504970).\nNo se copió ningún archivo a la carpeta "
                             "de destino.");
    }
    // A line cut short is caught by its length.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b.left(108 + 50) + "\r\n");
    f.close();
    EXPECT_THROW(g.verificar(salida.rutaTemporal()), exchange::ErrorVerificacion);
}

namespace {

mode_t Modo(const QString& ruta) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(ruta).constData(), &st), 0) << ruta.toStdString();
    return st.st_mode & 0777;
}

void Escribir(const QString& ruta, const QByteArray& bytes, mode_t modo) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(ruta).constData(), modo), 0);
}

// The umask of the test, restored at the end.
struct Umask {
    explicit Umask(mode_t m) : antes(::umask(m)) {}
    ~Umask() { ::umask(antes); }
    mode_t antes;
};

} // namespace

// The agency's reader opens the file as another user: a new file gets the mode every file the
// user makes gets, and a file that is replaced keeps its own, whatever its name's case.
TEST_F(ArchivoAgencia, ElArchivoTieneElModoDeLosDelUsuario) {
    const Umask u(027);
    exchange::ArchivoAgencia nuevo(Marzo2024());
    EXPECT_EQ(Modo(exchange::GenerarArchivo(nuevo, entorno.db(), destino.path())), 0640u);

    struct Caso {
        const char* existente;
        mode_t modo;
    };
    for (const Caso& c :
         {Caso{"Ret20-12345678-601032024.txt", 0644}, Caso{"RET20-12345678-601032024.TXT", 0604}}) {
        SCOPED_TRACE(c.existente);
        for (const QString& f : Archivos(destino.path()))
            QFile::remove(destino.filePath(f));
        Escribir(destino.filePath(c.existente), "viejo\r\n", c.modo);
        exchange::ArchivoAgencia g(Marzo2024());
        EXPECT_EQ(Modo(exchange::GenerarArchivo(g, entorno.db(), destino.path())), c.modo);
        EXPECT_EQ(Archivos(destino.path()), QStringList{"Ret20-12345678-601032024.txt"});
    }
    // A name typed by the user replaces only that exact file.
    Escribir(destino.filePath("informe.pdf"), "otro", 0600);
    exchange::SalidaAtomica pdf(destino.path(), "Informe.pdf",
                                exchange::SalidaAtomica::Nombre::Exacto);
    pdf.escribir("%PDF");
    pdf.publicar();
    EXPECT_EQ(Modo(destino.filePath("Informe.pdf")), 0640u);
    EXPECT_EQ(Leer(destino.filePath("informe.pdf")), "otro");
}

// A working file whose writer died is removed by the next writer in that folder; one whose
// writer still runs, or that another machine wrote, stays.
TEST_F(ArchivoAgencia, LosRestosDeUnEscritorMuertoSeQuitan) {
    const QString nombre = exchange::NombreArchivoAgencia(Marzo2024());
    const QString propio =
        QFileInfo(exchange::SalidaAtomica::RutaTemporal(destino.path(), nombre)).fileName();
    const QString maquina = propio.section('.', -3, -3);
    // No process has a pid above the system's largest (2^22).
    constexpr qint64 kMuerto = 4194304 + 1;
    const QString deMuerto = QStringLiteral(".VKR.%1.%2.%3.tmp").arg(nombre, maquina).arg(kMuerto);
    const QString deVivo =
        QStringLiteral(".VKR.%1.%2.%3.tmp").arg(nombre, maquina).arg(::getppid());
    const QString deOtraMaquina =
        QStringLiteral(".VKR.%1.otra-maquina.%2.tmp").arg(nombre).arg(kMuerto);
    for (const QString& f : {deMuerto, deVivo, deOtraMaquina, QStringLiteral("VKRabc123.tmp")})
        Escribir(destino.filePath(f), "a medias", 0600);

    exchange::ArchivoAgencia g(Marzo2024());
    exchange::GenerarArchivo(g, entorno.db(), destino.path());
    // The old style of name tells no writer: it is left alone.
    QStringList esperados{deVivo, deOtraMaquina, nombre, QStringLiteral("VKRabc123.tmp")};
    esperados.sort();
    EXPECT_EQ(Archivos(destino.path()), esperados);
}
