// Import of retention and perception files: the line codes in their order, the staging and the
// register, the last numbers, the mode 1 checks, the mode 2 merge and the exact log.

#include "exchange/Lineas.h"
#include "support/Entorno.h"
#include "support/Guion.h"

#include "exchange/Importacion.h"
#include "exchange/ui/Importar.h"
#include "store/core/Servicios.h"
#include "store/db/Aplicacion.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using exchange::TipoArchivo;
using vkrtest::LineaPer;
using vkrtest::LineaRet;

namespace {

// Eighty dashes frame the summary of each file's block in the log, and the line of eighty spaces
// below closes the block; bloque builds expected logs from both.
const QString kGuiones(80, QLatin1Char('-'));
const QString kEspacios(80, QLatin1Char(' '));

// Collects the error boxes the import raises instead of showing them, so a test can count them in
// cajas and read their title and text.
class Registro : public exchange::Observador {
public:
    std::vector<store::CajaMensaje> cajas;
    void error(const store::CajaMensaje& c) override { cajas.push_back(c); }
};

// Each test gets its own database and folder from Entorno, with the padron's agent, subjects and
// references loaded.
class Importar : public ::testing::Test {
protected:
    vkrtest::Entorno entorno;
    vkrtest::Padron padron;
    Registro obs;

    void SetUp() override {
        // Today is fixed at 2024-06-30, so a line dated 01072024 or later fails as a date after
        // today, and every import below uses this same day through store::Hoy().
        store::FijarHoy(QDate(2024, 6, 30));
        padron.cargar(entorno.db());
        // The files a test writes go into this subfolder.
        QDir(entorno.carpeta()).mkdir(QStringLiteral("entrada"));
    }

    // A retention line from the registered agent to the padron's other subject with the given
    // number; every other field keeps the LineaRet default, which passes validation.
    LineaRet ret(qint64 numero) const {
        LineaRet l;
        l.agente = padron.agente;
        l.sujeto = padron.otro;
        l.numero = numero;
        return l;
    }
    LineaPer per() const {
        LineaPer l;
        l.agente = padron.agente;
        l.cliente = padron.otro;
        return l;
    }

    // Writes every line followed by CR LF, truncating any earlier file of that name, and returns
    // its path; a failed open is reported but the test goes on.
    QString archivo(const QString& nombre, const QList<QByteArray>& lineas) {
        const QString ruta = entorno.ruta(QStringLiteral("entrada/") + nombre);
        QFile f(ruta);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const QByteArray& l : lineas) f.write(l + "\r\n");
        return ruta;
    }

    // Mode 1 unless told otherwise; passing obs routes every error box into obs.cajas instead of
    // the screen.
    exchange::ResultadoImportacion importar(const QStringList& rutas, int modo = 1) {
        exchange::Importacion imp(entorno.db(), entorno.carpeta(), store::clsRound(modo),
                                  store::Hoy(), &obs);
        return imp.CargarArchivos(rutas);
    }

    // The log's lines; every one ends with CR LF.
    QStringList log() const {
        // A log that cannot be opened yields an empty list, which no expected block equals.
        QFile f(exchange::RutaResultados(entorno.carpeta()));
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QByteArray b = f.readAll();
        EXPECT_TRUE(b.endsWith("\r\n"));
        QStringList l = QString::fromUtf8(b).split(QStringLiteral("\r\n"));
        // The final CR LF leaves an empty last piece after the split; dropping it leaves one entry
        // per log line, and any bare LF still inside an entry fails the check below.
        l.removeLast();
        for (const QString& s : l) EXPECT_FALSE(s.contains(QLatin1Char('\n')));
        return l;
    }

    // The expected block for one file: its path, a line of one space, the refused lines, dashes,
    // the summary, dashes and the line of spaces. With no refusals and two summary lines it has 7
    // lines; a perception file with one summary line has 6.
    static QStringList bloque(const QString& ruta, const QStringList& rechazos,
                              const QStringList& resumen) {
        return QStringList{ruta, QStringLiteral(" ")} + rechazos + QStringList{kGuiones} + resumen +
               QStringList{kGuiones, kEspacios};
    }

    // Table names such as 4613Reten start with a digit, so they go through quoteId before being
    // placed in the SQL.
    qint64 filas(const char* tabla) {
        return entorno.db()
            .scalar(QStringLiteral("SELECT count(*) FROM %1").arg(store::Database::quoteId(tabla)))
            .toLongLong();
    }
    // The register's numbers in order, joined by commas.
    QString numeros() {
        // A number is stored as branch times 1000000 plus the correlative, so branch 2 number 1
        // reads 2000001 and branch 0 number 3 reads 3.
        QStringList n;
        store::Statement st =
            entorno.db().query(QStringLiteral("SELECT nRet FROM \"4613Reten\" ORDER BY nRet"));
        while (st.next()) n << QString::number(st.toInt(0));
        return n.join(QLatin1Char(','));
    }
    // nCorrela of the agent's dependency 1, branch `suc`; -1 when there is no row.
    qint64 ultRet(int suc = 0) {
        const QVariant v = entorno.db().scalar(
            QStringLiteral("SELECT nCorrela FROM \"UltRet\" WHERE nCuit = ? AND nCodDpcia = 1 "
                           "AND nSucursal = ?"),
            {padron.agente.toDouble(), suc});
        // scalar gives an invalid QVariant when the query finds no row, which is what turns into
        // -1.
        return v.isValid() ? v.toLongLong() : -1;
    }
    void fijarUltRet(qint64 n, int suc = 0) {
        // No column list: the values go in the table's own column order, agent, dependency 1,
        // branch and last number, the same columns ultRet filters on.
        entorno.db().exec(QStringLiteral("INSERT INTO \"UltRet\" VALUES (?, 1, ?, ?)"),
                          {padron.agente.toDouble(), suc, n});
    }
    // The key the log prints for a refused retention line: the agent's CUIT as text followed by
    // dependency 01.
    QString clave() const { return QString::fromLatin1(padron.agente) + QStringLiteral("/01"); }
};

// ---------------------------------------------------------------------------------------------
// The codes of a line, in the order they are checked.

struct CasoLinea {
    const char* nombre;
    TipoArchivo tipo;
    int modo;
    // The line is built from the padron at run time, so the cases can be a constant table declared
    // before any padron is loaded; codigo 0 means the line is accepted.
    std::function<QByteArray(const vkrtest::Padron&)> linea;
    int codigo;
};

// The base line for the cases; it carries no number, since ValidarLinea checks one line alone and
// not its numbering.
LineaRet R(const vkrtest::Padron& p) {
    LineaRet l;
    l.agente = p.agente;
    l.sujeto = p.otro;
    return l;
}
LineaPer P(const vkrtest::Padron& p) {
    LineaPer l;
    l.agente = p.agente;
    l.cliente = p.otro;
    return l;
}
// Applies one change to a good line, then builds it for the given mode, so each case differs from
// a passing line in a single field and its code is the first check that field fails.
template <typename F> std::function<QByteArray(const vkrtest::Padron&)> Ret(F cambio, int modo = 1) {
    return [cambio, modo](const vkrtest::Padron& p) {
        LineaRet l = R(p);
        cambio(l);
        return l.armar(modo);
    };
}
// The same for perception lines, which are built with no mode.
template <typename F> std::function<QByteArray(const vkrtest::Padron&)> Per(F cambio) {
    return [cambio](const vkrtest::Padron& p) {
        LineaPer l = P(p);
        cambio(l);
        return l.armar();
    };
}
// Takes any line type by reference and changes nothing, so it fits both Ret and Per and gives the
// good lines.
auto Nada = [](auto&) {};

// Cutting the mode 1 line by one byte or adding one both give 14, so its length must be exact; a
// mode 1 line checked in mode 2 also gives 14, while mode 0 accepts three extra bytes.
const CasoLinea kCasos[] = {
    {"retencion buena", TipoArchivo::Retenciones, 1, Ret(Nada), 0},
    {"retencion buena modo 2", TipoArchivo::Retenciones, 2, Ret(Nada, 2), 0},
    {"157 bytes", TipoArchivo::Retenciones, 1,
     [](const vkrtest::Padron& p) { return R(p).armar().left(157); }, 14},
    {"159 bytes", TipoArchivo::Retenciones, 1,
     [](const vkrtest::Padron& p) { return R(p).armar() + ' '; }, 14},
    {"linea de modo 1 en modo 2", TipoArchivo::Retenciones, 2, Ret(Nada, 1), 14},
    {"modo 0 toma cualquier largo", TipoArchivo::Retenciones, 0,
     [](const vkrtest::Padron& p) { return R(p).armar() + "XYZ"; }, 0},
    {"linea vacia", TipoArchivo::Retenciones, 1, [](const vkrtest::Padron&) { return QByteArray(); }, 14},
    {"cuit del agente", TipoArchivo::Retenciones, 1, Ret([](LineaRet& l) { l.agente[10] ^= 1; }), 1},
    {"NUL en el cuit del agente", TipoArchivo::Retenciones, 1,
     Ret([](LineaRet& l) { l.agente[3] = '\0'; }), 1},
    {"agente en otra dependencia", TipoArchivo::Retenciones, 1,
     Ret([](LineaRet& l) { l.dependencia = 2; }), 2},
    {"agente no registrado", TipoArchivo::Retenciones, 1,
     Ret([](LineaRet& l) { l.agente = vkrtest::Cuit("3050000000"); }), 2},
    {"cuit del sujeto", TipoArchivo::Retenciones, 1, Ret([](LineaRet& l) { l.sujeto[10] ^= 1; }), 4},
    {"autorretencion", TipoArchivo::Retenciones, 1, Ret([](LineaRet& l) { l.sujeto = l.agente; }), 9},
    {"razon social en blanco sin registro", TipoArchivo::Retenciones, 1,
     Ret([](LineaRet& l) { l.razon = ""; }), 5},
    {"domicilio en blanco sin registro", TipoArchivo::Retenciones, 1,
     Ret([](LineaRet& l) { l.domicilio = ""; }), 6},
    {"concepto inexistente", TipoArchivo::Retenciones, 1, Ret([](LineaRet& l) { l.concepto = 99; }), 8},
    {"fecha 31 de febrero", TipoArchivo::Retenciones, 1,
     Ret([](LineaRet& l) { l.fecha = "31022024"; }), 13},
    {"fecha de 1900", TipoArchivo::Retenciones, 1, Ret([](LineaRet& l) { l.fecha = "01011900"; }), 13},
    {"fecha con letras", TipoArchivo::Retenciones, 1, Ret([](LineaRet& l) { l.fecha = "1503202A"; }), 13},
    {"fecha posterior a hoy", TipoArchivo::Retenciones, 1,
     Ret([](LineaRet& l) { l.fecha = "01072024"; }), 7},
    {"alicuota distinta", TipoArchivo::Retenciones, 1, Ret([](LineaRet& l) { l.tasa = 350; }), 16},
    {"producto inexistente", TipoArchivo::Retenciones, 1,
     Ret([](LineaRet& l) { l.concepto = 22; l.producto = 999; l.tasa = 4500; l.base = 1000; }), 19},
    {"importe por tonelada distinto", TipoArchivo::Retenciones, 1,
     Ret([](LineaRet& l) { l.concepto = 22; l.producto = 1; l.tasa = 4400; l.base = 1000; }), 20},
    {"produccion primaria buena", TipoArchivo::Retenciones, 1,
     Ret([](LineaRet& l) { l.concepto = 22; l.producto = 1; l.tasa = 4500; l.base = 1000; }), 0},
    {"total que no cierra", TipoArchivo::Retenciones, 1, Ret([](LineaRet& l) { l.total = 3301; }), 15},
    {"NUL en la razon social", TipoArchivo::Retenciones, 1,
     Ret([](LineaRet& l) { l.razon = QByteArray("PROV\0EEDOR", 10); }), 22},
    {"bytes sobre 127 en la razon social", TipoArchivo::Retenciones, 1,
     Ret([](LineaRet& l) { l.razon = "YERBATERA PE\xD1" "A \x93" "SRL\x94"; }), 0},

    {"percepcion buena", TipoArchivo::Percepciones, 1, Per(Nada), 0},
    {"108 bytes", TipoArchivo::Percepciones, 1,
     [](const vkrtest::Padron& p) { return P(p).armar().left(108); }, 14},
    {"cuit del agente (percepcion)", TipoArchivo::Percepciones, 1,
     Per([](LineaPer& l) { l.agente[10] ^= 1; }), 1},
    {"agente no registrado (percepcion)", TipoArchivo::Percepciones, 1,
     Per([](LineaPer& l) { l.agente = vkrtest::Cuit("3050000000"); }), 2},
    {"comprobante con letras", TipoArchivo::Percepciones, 1,
     Per([](LineaPer& l) { l.comprobante = "0001A0000123"; }), 3},
    {"cliente sin cuit ni documento", TipoArchivo::Percepciones, 1,
     Per([](LineaPer& l) { l.cliente = "           "; l.tipoDoc = " "; l.documento = "        "; }), 12},
    {"cuit del cliente invalido", TipoArchivo::Percepciones, 1,
     Per([](LineaPer& l) { l.cliente = "20000000000"; l.tipoDoc = " "; l.documento = "        "; }), 4},
    {"cliente por documento", TipoArchivo::Percepciones, 1,
     Per([](LineaPer& l) { l.cliente = "00000000000"; l.tipoDoc = "1"; l.documento = "20111222"; }), 0},
    {"autopercepcion", TipoArchivo::Percepciones, 1, Per([](LineaPer& l) { l.cliente = l.agente; }), 11},
    {"comprobante tipo 0", TipoArchivo::Percepciones, 1, Per([](LineaPer& l) { l.tipo = '0'; }), 10},
    {"comprobante tipo 5", TipoArchivo::Percepciones, 1, Per([](LineaPer& l) { l.tipo = '5'; }), 10},
    {"comprobante tipo letra", TipoArchivo::Percepciones, 1, Per([](LineaPer& l) { l.tipo = 'A'; }), 22},
    {"solo tipo de documento", TipoArchivo::Percepciones, 1,
     Per([](LineaPer& l) { l.cliente = "           "; l.tipoDoc = "1"; l.documento = "        "; }), 12},
    {"nombre en blanco sin registro", TipoArchivo::Percepciones, 1,
     Per([](LineaPer& l) { l.razon = ""; }), 5},
    {"nombre en blanco, cliente sin cuit", TipoArchivo::Percepciones, 1,
     Per([](LineaPer& l) { l.razon = ""; l.cliente = "           "; l.tipoDoc = "1"; l.documento = "20111222"; }), 22},
    {"concepto de percepcion inexistente", TipoArchivo::Percepciones, 1,
     Per([](LineaPer& l) { l.concepto = 9; }), 8},
    {"fecha invalida (percepcion)", TipoArchivo::Percepciones, 1,
     Per([](LineaPer& l) { l.fecha = "00032024"; }), 13},
    {"fecha posterior (percepcion)", TipoArchivo::Percepciones, 1,
     Per([](LineaPer& l) { l.fecha = "01012025"; }), 7},
    {"alicuota distinta (percepcion)", TipoArchivo::Percepciones, 1,
     Per([](LineaPer& l) { l.tasa = 100; }), 16},
    {"total que no cierra (percepcion)", TipoArchivo::Percepciones, 1,
     Per([](LineaPer& l) { l.total = 3001; }), 15},
};

// References are loaded once; each case builds its own validator for its mode with the fixed
// today, and the case name is printed on a mismatch.
TEST_F(Importar, CadaLineaDaSuCodigoEnSuOrden) {
    const exchange::Referencias refs = exchange::CargarReferencias(entorno.db());
    for (const CasoLinea& c : kCasos) {
        const exchange::Validador v(refs, store::clsRound(c.modo), store::Hoy());
        QByteArray l = c.linea(padron);
        EXPECT_EQ(v.ValidarLinea(l, c.tipo), c.codigo) << c.nombre;
    }
}

TEST_F(Importar, LosCodigosTienenSusTextos) {
    EXPECT_EQ(exchange::TextoCodigo(9), QStringLiteral("Agente de retención no se puede autoretener."));
    EXPECT_EQ(exchange::TextoCodigo(15),
              QStringLiteral("Alicuota no coincide con el cálculo de los montos informados."));
    // Code 3 is a result ValidarLinea gives (a voucher with letters) yet has no text, like 21; 22
    // reads as unknown.
    EXPECT_TRUE(exchange::TextoCodigo(3).isEmpty());
    EXPECT_TRUE(exchange::TextoCodigo(21).isEmpty());
    EXPECT_EQ(exchange::TextoCodigo(22), QStringLiteral("Desconocido."));
}

// ---------------------------------------------------------------------------------------------
// Files, mode 1 ("Bancos").

TEST_F(Importar, ArchivoBuenoEnMinusculasVaAlRegistroYAvanzaUltRet) {
    // Only the file with a retention name counts: otro.txt, listed first, gets no entry in
    // archivos and no block in the log, while the lowercase ret0001.txt is read.
    const QString ruta = archivo(QStringLiteral("ret0001.txt"),
                                 {ret(1).armar(), ret(2).armar(), ret(3).armar()});
    const QString otro = archivo(QStringLiteral("otro.txt"), {ret(9).armar()});
    const auto res = importar({otro, ruta});
    EXPECT_TRUE(res.hayLog);
    ASSERT_EQ(res.archivos.size(), 1u);
    EXPECT_EQ(log(), bloque(ruta, {},
                            {ruta + QStringLiteral(" importado sin errores."),
                             QStringLiteral("Se importaron (3) Retenciones desde '%1'.").arg(ruta)}));
    EXPECT_EQ(filas("4613Reten"), 3);
    EXPECT_EQ(filas("4613Reten1"), 3);  // the staging table stays
    // With no row before, branch 0's last number becomes the highest imported, 3.
    EXPECT_EQ(ultRet(), 3);
    EXPECT_TRUE(obs.cajas.empty());

    // The stored row: amounts, fixed values and the text fields as read.
    store::Statement st = entorno.db().query(QStringLiteral(
        "SELECT nRet, FecRet, nValor, nCantUnit, nImpuesto, nAdicional, cCodComp, cBanco, "
        "FecPago, nOrdenPago, cRazSoc FROM \"4613Reten\" WHERE nRet = 2"));
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.toText(1), QStringLiteral("2024-03-15"));
    EXPECT_DOUBLE_EQ(st.toDouble(2), 1000.0);
    EXPECT_DOUBLE_EQ(st.toDouble(3), 3.0);
    // The expected amounts show 1000 at 3 per cent giving a tax of 30 and an additional of 3, a
    // tenth of it.
    EXPECT_DOUBLE_EQ(st.toDouble(4), 30.0);
    EXPECT_DOUBLE_EQ(st.toDouble(5), 3.0);
    // cCodComp and cBanco get one space and FecPago stays null, the fixed values of a mode 1 line.
    EXPECT_EQ(st.toText(6), QStringLiteral(" "));
    EXPECT_EQ(st.toText(7), QStringLiteral(" "));
    EXPECT_TRUE(st.isNull(8));
    // Mode 1 lines carry no payment order, so nOrdenPago is empty.
    EXPECT_EQ(st.toText(9), QString());
    // The name is stored as read, padded to its 30 places.
    EXPECT_EQ(st.toText(10), QStringLiteral("PROVEEDOR DEL NORTE SRL       "));
}

TEST_F(Importar, UnaLineaCortaDejaElArchivoFuera) {
    LineaRet corta = ret(2);
    // The cut line sits between two good ones, so the file both has a refused line and a gap in
    // its numbers.
    const QString ruta = archivo(QStringLiteral("RET0002.TXT"),
                                 {ret(1).armar(), corta.armar().left(157), ret(3).armar()});
    importar({ruta});
    // The numbers of the good lines still run 1, 3: the gap is reported too.
    EXPECT_EQ(log(), bloque(ruta,
                            {QStringLiteral("[00002][%1]: Entrada de longitud inválida.").arg(
                                QString::fromLatin1(padron.agente) + QStringLiteral("/0"))},
                            {QStringLiteral("[%1-1-0-3]: Correlativo de la retención inválido.")
                                 .arg(QString::fromLatin1(padron.agente)),
                             QStringLiteral("[ERROR] Comprobantes no correlativos."),
                             QStringLiteral("Se importaron (0) Retenciones desde '%1'.").arg(ruta)}));
    EXPECT_EQ(filas("4613Reten"), 0);
    // A refused file creates no last-number row either.
    EXPECT_EQ(ultRet(), -1);
}

// Rows go to the register while the file is read: a file that fails after some of them takes
// exactly those back out, leaves the rows already there and the last numbers alone, and keeps
// its staging rows.
TEST_F(Importar, UnArchivoQueFallaDejaElRegistroComoEstaba) {
    struct Caso {
        const char* nombre;
        QList<QByteArray> lineas;
        // Rows expected in the staging table after the failing file, and whether it must raise an
        // error box.
        qint64 staging;
        bool caja;
    };
    LineaRet corta = ret(7);
    LineaRet yaEsta = ret(1);
    yaEsta.sucursal = 2;  // in the register, with no last number for its branch
    QList<QByteArray> conRepetido{ret(4).armar(), ret(5).armar(), yaEsta.armar(), ret(6).armar()};
    const Caso casos[] = {
        {"ultima linea rechazada", {ret(4).armar(), ret(5).armar(), ret(6).armar(), corta.armar().left(100)}, 3, false},
        {"numero ya en el registro", conRepetido, 4, true},
        {"salto al final", {ret(4).armar(), ret(5).armar(), ret(6).armar(), ret(9).armar()}, 4, false},
    };
    for (const Caso& c : casos) {
        entorno.db().exec(QStringLiteral("DELETE FROM \"4613Reten\""));
        entorno.db().exec(QStringLiteral("DELETE FROM \"UltRet\""));
        LineaRet previa = ret(1);
        previa.sucursal = 2;
        importar({archivo(QStringLiteral("Ret0013.txt"), {previa.armar(), ret(3).armar()})});
        // With branch 2's last number gone, the repeated line is not stopped by the start check
        // but reaches the register, where the row already there refuses it.
        entorno.db().exec(QStringLiteral("DELETE FROM \"UltRet\" WHERE nSucursal = 2"));
        ASSERT_EQ(filas("4613Reten"), 2) << c.nombre;
        obs.cajas.clear();

        const auto res = importar({archivo(QStringLiteral("Ret0015.txt"), c.lineas)});
        EXPECT_EQ(res.archivos[0].importadas, 0) << c.nombre;
        EXPECT_EQ(obs.cajas.size(), c.caja ? 1u : 0u) << c.nombre;
        EXPECT_EQ(filas("4613Reten1"), c.staging) << c.nombre;
        // Only the two seeded rows remain and both last numbers are as they were, whichever of the
        // three ways the file failed.
        EXPECT_EQ(numeros(), QStringLiteral("3,2000001")) << c.nombre;
        EXPECT_EQ(ultRet(0), 3) << c.nombre;
        EXPECT_EQ(ultRet(2), -1) << c.nombre;
    }
}

TEST_F(Importar, ClavesDelLogYLineasRechazadas) {
    LineaRet auto9 = ret(1);
    auto9.sujeto = padron.agente;
    LineaRet malCliente = ret(2);
    // A subject CUIT with letters; its log key is that field as read, not the agent's key.
    malCliente.sujeto = "20ABCDEFGH1";
    LineaRet nul = ret(3);
    // A NUL byte in the agent's CUIT is printed in the key as a question mark, as conNul builds
    // below.
    nul.agente[2] = '\0';
    const QString ruta = archivo(QStringLiteral("Ret0003.txt"),
                                 {auto9.armar(), malCliente.armar(), nul.armar(), ret(4).armar()});
    importar({ruta});
    const QString a = QString::fromLatin1(padron.agente);
    QString conNul = a;
    conNul[2] = QLatin1Char('?');
    const QStringList l = log();
    ASSERT_GE(l.size(), 5);
    EXPECT_EQ(l[2], QStringLiteral("[00001][%1/01]: Agente de retención no se puede autoretener.").arg(a));
    EXPECT_EQ(l[3], QStringLiteral("[00002][20ABCDEFGH1]: C.U.I.T. del cliente inválido."));
    EXPECT_EQ(l[4], QStringLiteral("[00003][%1/01]: C.U.I.T. del Agente inválido.").arg(conNul));
    EXPECT_EQ(filas("4613Reten"), 0);
}

// With name and address blank, the line is accepted and both are taken from the provider's
// register entry, keeping its own upper and lower case, padded to 30 and 50 places.
TEST_F(Importar, NombreYDomicilioDelProveedorRegistrado) {
    LineaRet l = ret(1);
    l.sujeto = padron.proveedor;
    l.razon = "";
    l.domicilio = "";
    LineaRet acentos = ret(2);
    acentos.razon = "CA\xD1" "A DE AZ\xDA" "CAR";  // Windows-1252
    const QString ruta = archivo(QStringLiteral("Ret0004.txt"), {l.armar(), acentos.armar()});
    importar({ruta});
    EXPECT_EQ(filas("4613Reten"), 2);
    store::Statement st = entorno.db().query(
        QStringLiteral("SELECT cRazSoc, cDomicilio FROM \"4613Reten\" ORDER BY nRet"));
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.toText(0), QStringLiteral("Yerbatera Peña SRL").leftJustified(30));
    EXPECT_EQ(st.toText(1), QStringLiteral("Bolívar 1520 2 B Centro").leftJustified(50));
    ASSERT_TRUE(st.next());
    // Bytes read as Windows-1252 come back as their letters and are stored padded to 30.
    EXPECT_EQ(st.toText(0), QStringLiteral("CAÑA DE AZÚCAR").leftJustified(30));
}

TEST_F(Importar, ControlInicialYContinuidad) {
    struct Caso {
        const char* nombre;
        qint64 ultimo;  // -1: no row
        QList<qint64> numeros;
        QStringList rechazos;  // after "[agente-1-0-"
        qint64 importadas;
        qint64 ultimoDespues;
    };
    // Order inside a file does not matter (8, 6, 7 follows 5); a start that skips the next number
    // is refused and the last number stays; a last number of 0 accepts any start; with no row each
    // gap is reported by the number after it; after 999999 numbering starts again at 1.
    const Caso casos[] = {
        {"sigue al ultimo", 5, {6, 7, 8}, {}, 3, 8},
        {"desordenado", 5, {8, 6, 7}, {}, 3, 8},
        {"no sigue al ultimo", 5, {7, 8}, {"7]: Correlativo Inicial de la retención inválido."}, 0, 5},
        {"ultimo en cero", 0, {40, 41}, {}, 2, 41},
        {"dos saltos", -1, {1, 2, 4, 5, 7},
         {"4]: Correlativo de la retención inválido.", "7]: Correlativo de la retención inválido."},
         0, -1},
        {"despues de 999999", 999999, {1, 2}, {}, 2, 2},
    };
    for (const Caso& c : casos) {
        entorno.db().exec(QStringLiteral("DELETE FROM \"4613Reten\""));
        entorno.db().exec(QStringLiteral("DELETE FROM \"UltRet\""));
        // A case with -1 leaves UltRet without a row for the branch.
        if (c.ultimo >= 0) fijarUltRet(c.ultimo);
        QList<QByteArray> lineas;
        for (qint64 n : c.numeros) lineas << ret(n).armar();
        const QString ruta = archivo(QStringLiteral("Ret0005.txt"), lineas);
        importar({ruta});
        QStringList resumen;
        for (const QString& r : c.rechazos)
            resumen << QStringLiteral("[%1-1-0-").arg(QString::fromLatin1(padron.agente)) + r;
        // A clean file reports itself imported; any refusal is followed by the not-correlative
        // error; the count line closes both.
        if (c.rechazos.isEmpty()) resumen << ruta + QStringLiteral(" importado sin errores.");
        else resumen << QStringLiteral("[ERROR] Comprobantes no correlativos.");
        resumen << QStringLiteral("Se importaron (%1) Retenciones desde '%2'.").arg(c.importadas).arg(ruta);
        EXPECT_EQ(log(), bloque(ruta, {}, resumen)) << c.nombre;
        EXPECT_EQ(filas("4613Reten"), c.importadas) << c.nombre;
        EXPECT_EQ(ultRet(), c.ultimoDespues) << c.nombre;
    }
}

TEST_F(Importar, CadaSucursalLlevaSuNumeracion) {
    // Branch 1 continues from 10, while branch 0 has no row and starts at 1; each branch's last
    // number moves on its own.
    fijarUltRet(10, 1);
    LineaRet a = ret(11), b = ret(12), c = ret(1);
    a.sucursal = b.sucursal = 1;
    const QString ruta = archivo(QStringLiteral("Ret0006.txt"), {c.armar(), a.armar(), b.armar()});
    importar({ruta});
    EXPECT_EQ(filas("4613Reten"), 3);
    EXPECT_EQ(ultRet(0), 1);
    EXPECT_EQ(ultRet(1), 12);
    // Branch 1 number 12 stored as 1 times 1000000 plus 12.
    EXPECT_EQ(entorno.db().scalar(QStringLiteral("SELECT max(nRet) FROM \"4613Reten\"")).toLongLong(),
              1000012);
}

// The first run stores numbers 1 and 2 and sets the last number to 2.
TEST_F(Importar, ElMismoArchivoDosVeces) {
    const QString ruta = archivo(QStringLiteral("Ret0007.txt"), {ret(1).armar(), ret(2).armar()});
    importar({ruta});
    ASSERT_EQ(filas("4613Reten"), 2);

    // Again: the file no longer follows the last number.
    importar({ruta});
    EXPECT_EQ(log(), bloque(ruta, {},
                            {QStringLiteral("[%1-1-0-1]: Correlativo Inicial de la retención inválido.")
                                 .arg(QString::fromLatin1(padron.agente)),
                             QStringLiteral("[ERROR] Comprobantes no correlativos."),
                             QStringLiteral("Se importaron (0) Retenciones desde '%1'.").arg(ruta)}));
    EXPECT_TRUE(obs.cajas.empty());

    // With the last number gone the rows themselves are repeated: refused, and the last number
    // goes back with them.
    entorno.db().exec(QStringLiteral("DELETE FROM \"UltRet\""));
    importar({ruta});
    // Exactly one box, from the rows already in the register, and the log gets only the count
    // line.
    ASSERT_EQ(obs.cajas.size(), 1u);
    EXPECT_EQ(obs.cajas[0].texto, QStringLiteral("Imposible importar archivo\n\nEs probable que ya "
                                                 "haya sido importado, o\nexistan registros repetidos."));
    EXPECT_EQ(obs.cajas[0].titulo, QStringLiteral("Error"));
    EXPECT_EQ(log(), bloque(ruta, {},
                            {QStringLiteral("Se importaron (0) Retenciones desde '%1'.").arg(ruta)}));
    EXPECT_EQ(filas("4613Reten"), 2);
    // The row is not created again for a file that failed in the register.
    EXPECT_EQ(ultRet(), -1);
}

// A file with no lines still gets its block and fails the numbering check with 0 imported.
TEST_F(Importar, ArchivoVacio) {
    const QString ruta = archivo(QStringLiteral("Ret0008.txt"), {});
    importar({ruta});
    EXPECT_EQ(log(), bloque(ruta, {},
                            {QStringLiteral("[ERROR] Comprobantes no correlativos."),
                             QStringLiteral("Se importaron (0) Retenciones desde '%1'.").arg(ruta)}));
    EXPECT_EQ(filas("4613Reten"), 0);
}

// The second line with number 2 is neither counted as refused nor stored; dashes at index 2 show
// no refused line in the log.
TEST_F(Importar, LineaRepetidaQuedaFueraSinAviso) {
    const QString ruta = archivo(QStringLiteral("Ret0009.txt"),
                                 {ret(1).armar(), ret(2).armar(), ret(2).armar()});
    const auto res = importar({ruta});
    EXPECT_EQ(res.archivos[0].lineas, 3);
    EXPECT_EQ(res.archivos[0].rechazadas, 0);
    EXPECT_EQ(filas("4613Reten"), 2);
    EXPECT_EQ(log()[2], kGuiones);
}

TEST_F(Importar, FinDeLineaLFYLineaFinalSinFin) {
    const QString ruta = entorno.ruta(QStringLiteral("entrada/Ret0010.txt"));
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A bare LF ends a line as well as CR LF, and a last line with no ending is still read, so all
    // three are stored.
    f.write(ret(1).armar() + "\n" + ret(2).armar() + "\r\n" + ret(3).armar());
    f.close();
    importar({ruta});
    EXPECT_EQ(filas("4613Reten"), 3);
}

TEST_F(Importar, LineaEnormeSinFin) {
    const QString ruta = entorno.ruta(QStringLiteral("entrada/Ret0011.txt"));
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Three million sevens with no line end before the CR LF: read as one line of the file,
    // refused for its length.
    f.write(QByteArray(3'000'000, '7'));
    f.write("\r\n" + ret(1).armar() + "\r\n");
    f.close();
    const auto res = importar({ruta});
    EXPECT_EQ(res.archivos[0].lineas, 2);
    // The key shows sevens in both the agent and the dependency places of the line.
    EXPECT_EQ(log()[2], QStringLiteral("[00001][77777777777/77]: Entrada de longitud inválida."));
}

TEST_F(Importar, ArchivoQueNoSePuedeLeerSigueConElProximo) {
    const QString falta = entorno.ruta(QStringLiteral("entrada/Ret9999.txt"));
    const QString ruta = archivo(QStringLiteral("Ret0012.txt"), {ret(1).armar()});
    // The missing file raises a box whose text begins Error 53 and writes nothing to the log, and
    // the next file is still imported and opens the log.
    importar({falta, ruta});
    ASSERT_EQ(obs.cajas.size(), 1u);
    EXPECT_TRUE(obs.cajas[0].texto.startsWith(QStringLiteral("Error 53\n"))) << obs.cajas[0].texto.toStdString();
    EXPECT_EQ(filas("4613Reten"), 1);
    EXPECT_EQ(log().first(), ruta);
}

// ---------------------------------------------------------------------------------------------
// Mode 2 ("Jurisdicciones"): the merge.

// Files longer than one batch of rows (a server takes them many to a statement): every row
// arrives once with its own values, in every way a file goes in.
TEST_F(Importar, UnArchivoLargoLlegaEnteroConSusValores) {
    // 600 rows, more than one batch of rows.
    const int n = 600;
    struct Caso {
        const char* nombre;
        bool percepciones;
        int modo;
    } casos[] = {{"retenciones, modo 1", false, 1},
                 {"retenciones, modo 2", false, 2},
                 {"percepciones", true, 1}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        entorno.db().exec(QStringLiteral("DELETE FROM \"4613Reten\""));
        entorno.db().exec(QStringLiteral("DELETE FROM \"4613Percep\""));
        entorno.db().exec(QStringLiteral("DELETE FROM \"UltRet\""));
        QList<QByteArray> lineas;
        double suma = 0;
        // Each line gets its own base, and perceptions their own voucher (000100000000 onwards),
        // so the sum of stored amounts matches only if every row arrives exactly once with its
        // value; bases are in cents, 100000 being 1000.00.
        for (int i = 0; i < n; ++i) {
            if (c.percepciones) {
                LineaPer l = per();
                l.comprobante = QByteArray::number(100000000 + i).rightJustified(12, '0');
                l.base = 200000 + i;
                lineas << l.armar();
                suma += double(l.base) / 100.0;
            } else {
                LineaRet l = ret(i + 1);
                l.base = 100000 + i;
                lineas << l.armar(c.modo);
                suma += double(l.base) / 100.0;
            }
        }
        const QString nombre = c.percepciones ? QStringLiteral("Per0001.txt") : QStringLiteral("Ret0001.txt");
        const auto res = importar({archivo(nombre, lineas)}, c.modo);
        ASSERT_EQ(res.archivos.size(), 1u);
        EXPECT_EQ(res.archivos[0].importadas, n);
        const QString tabla = c.percepciones ? QStringLiteral("4613Percep") : QStringLiteral("4613Reten");
        const QString monto = c.percepciones ? QStringLiteral("nMontoImp") : QStringLiteral("nValor");
        store::Statement st = entorno.db().query(
            QStringLiteral("SELECT count(*), sum(%1), min(cRazSoc), max(cRazSoc) FROM %2")
                .arg(monto, store::Database::quoteId(tabla)));
        ASSERT_TRUE(st.next());
        EXPECT_EQ(st.toInt(0), n);
        EXPECT_NEAR(st.toDouble(1), suma, 0.001);
        // All rows share the same name, so its smallest and largest must match and not be blank.
        EXPECT_EQ(st.toText(2).trimmed(), st.toText(3).trimmed());
        EXPECT_FALSE(st.toText(2).trimmed().isEmpty());
        if (!c.percepciones) {
            // Retentions numbered 1 to 600 leave branch 0's last number at 600.
            EXPECT_EQ(ultRet(0), n);
        }
    }
}

TEST_F(Importar, FusionActualizaAgregaYRespetaLoPagado) {
    // The mode 2 merge numbers new rows after this last number.
    fijarUltRet(20);
    // Rows put straight into the register with their payment order and a voucher mark in cCodComp;
    // the tax of 1 shows whether a row was rewritten.
    auto fila = [&](qint64 nRet, const char* orden, double valor, const QVariant& marca) {
        entorno.db().exec(
            QStringLiteral("INSERT INTO \"4613Reten\" (nCuit, nCodDpcia, nRet, FecRet, nCuit3, "
                           "cRazSoc, nValor, nImpuesto, cCodComp, nOrdenPago) VALUES "
                           "(?, 1, ?, '2024-03-15', ?, 'VIEJO', ?, 1, ?, ?)"),
            {padron.agente.toDouble(), nRet, padron.otro.toDouble(), valor, marca,
             QString::fromLatin1(orden)});
    };
    fila(1, "OP00001", 1000.0, QStringLiteral(" "));  // matches: updated
    fila(2, "OP00002", 1000.0, QStringLiteral("B"));  // matches, paid: kept
    fila(3, "OP00003", 1000.0, QVariant());           // matches, no mark: updated
    auto linea = [&](qint64 n, const char* orden) {
        LineaRet l = ret(n);
        l.orden = orden;
        l.razon = "NUEVO";
        return l.armar(2);
    };
    const QString ruta = archivo(QStringLiteral("Ret0020.txt"),
                                 {linea(7, "OP00001"), linea(8, "OP00002"), linea(9, "OP00003"),
                                  linea(5, "OP00004")});
    importar({ruta}, 2);
    // Any error box fails the test with its text.
    for (const auto& c : obs.cajas) ADD_FAILURE() << c.texto.toStdString();
    EXPECT_EQ(log(), bloque(ruta, {},
                            {ruta + QStringLiteral(" importado sin errores."),
                             QStringLiteral("2: registros actualizados."),
                             QStringLiteral("1: registros agregados.")}));
    store::Statement st = entorno.db().query(QStringLiteral(
        "SELECT nRet, trim(cRazSoc), cCodComp, nImpuesto FROM \"4613Reten\" ORDER BY nRet"));
    QStringList filasVistas;
    while (st.next())
        filasVistas << QStringLiteral("%1 %2 [%3] %4")
                           .arg(st.toInt(0))
                           .arg(st.toText(1), st.toText(2))
                           .arg(st.toDouble(3));
    // Rows 1 and 3, with a blank or null mark, are rewritten with the new name and tax 30 and keep
    // their numbers; row 2, marked B, is left alone and not counted; the new row takes 21, the
    // last number plus one, not its own 5.
    EXPECT_EQ(filasVistas, (QStringList{"1 NUEVO [ ] 30", "2 VIEJO [B] 1", "3 NUEVO [ ] 30",
                                        "21 NUEVO [ ] 30"}));
    EXPECT_EQ(ultRet(), 21);
}

TEST_F(Importar, FusionConLineasRechazadasNoGuardaNada) {
    LineaRet mala = ret(2);
    mala.concepto = 99;
    // The first line is good and the second has an unknown concept.
    const QString ruta = archivo(QStringLiteral("Ret0021.txt"), {ret(1).armar(2), mala.armar(2)});
    importar({ruta}, 2);
    // A mode 2 file with a refused line writes no summary and stores not even its good line.
    EXPECT_EQ(log(), bloque(ruta, {QStringLiteral("[00002][%1]: Código de concepto inexistente.").arg(clave())},
                            {}));
    EXPECT_EQ(filas("4613Reten"), 0);
}

// ---------------------------------------------------------------------------------------------
// Perceptions.

TEST_F(Importar, Percepciones) {
    LineaPer a = per(), b = per();
    b.comprobante = "000100000124";
    // The base of 200000 is 2000.00, and at the rate of 1.65 per cent the perceived amount is
    // 33.00.
    b.total = 3300;  // 33.00 = 30.00 + 3.00
    b.base = 200000;
    b.tasa = 165;
    // The concept's rate in the references is raised to 1.65 so b's own rate passes the rate
    // check.
    entorno.db().exec(QStringLiteral("UPDATE \"4613Conceptos\" SET nAlicuota = 1.65 WHERE "
                                     "nCodCptoRP = 2 AND cTipoConcepto = 'P'"));
    b.concepto = 2;
    LineaPer registrado = per();
    registrado.comprobante = "000100000125";
    registrado.cliente = padron.proveedor;
    registrado.razon = "";
    // cComp orders the rows as a, b, then the registered client, which the reads below follow.
    const QString ruta = archivo(QStringLiteral("per0001.txt"), {a.armar(), b.armar(), registrado.armar()});
    importar({ruta});
    EXPECT_EQ(log(), bloque(ruta, {},
                            {QStringLiteral("(3) Percepciones importadas desde '%1'.").arg(ruta)}));
    {
    store::Statement st = entorno.db().query(QStringLiteral(
        "SELECT cTipoComp, cComp, nImpuesto, nAdicional, nMontoImp, nAlicuota, cRazSoc, FecPer "
        "FROM \"4613Percep\" ORDER BY cComp"));
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.toText(0), QStringLiteral("1"));
    EXPECT_EQ(st.toText(1), QStringLiteral("000100000123"));
    // With total 30.00 the tax is total divided by 1.1 and the additional the rest, 2.73; b's
    // 33.00 splits into 30.00 and 3.00 the same way.
    EXPECT_DOUBLE_EQ(st.toDouble(2), 27.27);  // 30.00 / 1.1
    EXPECT_DOUBLE_EQ(st.toDouble(3), 2.73);
    EXPECT_DOUBLE_EQ(st.toDouble(4), 2000.0);
    EXPECT_DOUBLE_EQ(st.toDouble(5), 1.5);
    EXPECT_EQ(st.toText(6), QStringLiteral("CLIENTE MOSTRADOR"));
    EXPECT_EQ(st.toText(7), QStringLiteral("2024-03-10"));
    ASSERT_TRUE(st.next());
    EXPECT_DOUBLE_EQ(st.toDouble(2), 30.0);
    EXPECT_DOUBLE_EQ(st.toDouble(3), 3.0);
    ASSERT_TRUE(st.next());
    // The blank name of the registered client is taken from the register.
    EXPECT_EQ(st.toText(6), QStringLiteral("Yerbatera Peña SRL"));
    }

    // The same file again: the perception key refuses it whole.
    importar({ruta});
    ASSERT_EQ(obs.cajas.size(), 1u);
    EXPECT_TRUE(obs.cajas[0].texto.startsWith(QStringLiteral("Imposible importar archivo\n\n")))
        << obs.cajas[0].texto.toStdString();
    EXPECT_EQ(log(), bloque(ruta, {},
                            {QStringLiteral("(0) Percepciones importadas desde '%1'.").arg(ruta)}));
    // The rows of the first run are still there, no more and no fewer.
    EXPECT_EQ(filas("4613Percep"), 3);
}

// A refused perception line's key ends in a slash with nothing after it, where a retention's ends
// in /01.
TEST_F(Importar, PercepcionRechazadaNoLlevaDependenciaEnLaClave) {
    LineaPer mala = per();
    mala.tipo = '5';
    const QString ruta = archivo(QStringLiteral("Per0002.txt"), {per().armar(), mala.armar()});
    importar({ruta});
    EXPECT_EQ(log(), bloque(ruta,
                            {QStringLiteral("[00002][%1/]: Comprobante inválido.")
                                 .arg(QString::fromLatin1(padron.agente))},
                            {QStringLiteral("(0) Percepciones importadas desde '%1'.").arg(ruta)}));
    EXPECT_EQ(filas("4613Percep"), 0);
}

TEST_F(Importar, VariosArchivosEnUnLogQueSeRenueva) {
    const QString r1 = archivo(QStringLiteral("Ret0030.txt"), {ret(1).armar()});
    const QString p1 = archivo(QStringLiteral("Per0030.txt"), {per().armar()});
    importar({r1, p1});
    const QStringList l = log();
    // The retention block has 7 lines and the perception block 6, so the second block starts at
    // index 7.
    EXPECT_EQ(l.size(), 13);
    EXPECT_EQ(l[7], p1);
    importar({p1});
    EXPECT_EQ(log().first(), p1);  // the log holds the last run only
}

// ---------------------------------------------------------------------------------------------
// The command as the main window runs it.

class ImportarComando : public Importar {
protected:
    // Answers the message boxes in the order given and records every box shown.
    vkrtest::Guion guion;
    QStringList visto;
    QStringList barra;
    void SetUp() override {
        Importar::SetUp();
        // The command is given no mode, so the application's rounding is set to mode 1 for it.
        store::app().Redondeo = std::make_shared<store::clsRound>(1);
        // The viewer hook records the path it is asked to open instead of showing the file.
        exchange::FijarVisorTexto([this](const QString& r) { visto << r; });
        // Status bar messages are recorded in order.
        store::servicios().mensaje = [this](const QString& t) { barra << t; };
    }
    // Both hooks capture this fixture, so they are cleared before it is destroyed, leaving nothing
    // that points at it for later tests.
    void TearDown() override {
        exchange::FijarVisorTexto(nullptr);
        store::servicios().mensaje = nullptr;
    }
};

TEST_F(ImportarComando, AvisaYAbreElLog) {
    const QString ruta = archivo(QStringLiteral("Ret0040.txt"), {ret(1).armar()});
    guion.responder(store::Aceptar, QStringLiteral("Se ha generado el archivo 'Resultados.log'"));
    exchange::ImportarArchivos({ruta});
    EXPECT_EQ(guion.ultimo().titulo, QStringLiteral("Importación"));
    EXPECT_EQ(guion.ultimo().icono, store::Icono::Informacion);
    EXPECT_EQ(visto, QStringList{exchange::RutaResultados(entorno.carpeta())});
    // The bar shows the wait message, then the file being read, then an empty text.
    EXPECT_EQ(barra, (QStringList{"Espere por favor...", "Importando Ret0040.txt...", ""}));
    EXPECT_EQ(filas("4613Reten"), 1);
}

// A file with neither a retention nor a perception name gives no log to open and no box.
TEST_F(ImportarComando, SinArchivosDeRetencionesNiPercepcionesNoHayLog) {
    const QString ruta = archivo(QStringLiteral("datos.txt"), {ret(1).armar()});
    exchange::ImportarArchivos({ruta});
    EXPECT_TRUE(visto.isEmpty());
    EXPECT_TRUE(guion.mostrados().empty());
}

// The first run stores the row; with the last number deleted the second run meets the repeated
// row, and its error box reaches the scripted service before the notice about the log.
TEST_F(ImportarComando, LaCajaDeErrorPasaPorElServicio) {
    const QString ruta = archivo(QStringLiteral("Ret0041.txt"), {ret(1).armar()});
    guion.responder(store::Aceptar, QStringLiteral("Se ha generado el archivo 'Resultados.log'"));
    exchange::ImportarArchivos({ruta});  // first time fine
    entorno.db().exec(QStringLiteral("DELETE FROM \"UltRet\""));
    guion.olvidar();
    guion.responder(store::Aceptar, QStringLiteral("Imposible importar archivo\n\nEs probable que ya "
                                                   "haya sido importado, o\nexistan registros repetidos."))
        .responder(store::Aceptar, QStringLiteral("Se ha generado el archivo 'Resultados.log'"));
    exchange::ImportarArchivos({ruta});
    EXPECT_EQ(guion.mostrados().front().mensaje.titulo, QStringLiteral("Error"));
}

}  // namespace
