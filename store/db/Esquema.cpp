/*
 * Keeps each table of the program as a name and the text between the parentheses of its CREATE
 * TABLE, and builds statements from them, rewriting types, text lengths and key names when the
 * database is a server. CrearEsquema runs every definition in array order inside one transaction
 * and records the current schema version with them, so it expects a database that has none of
 * these tables yet. CargarDatosSemilla and CargarCsv fill tables from CSV files. A small RFC 4180
 * reader hands out one record at a time, the first record names the columns, and every later
 * record is bound to one prepared INSERT inside a single transaction.
 */
#include "store/db/Esquema.h"

#include "store/db/Actualizaciones.h"

#include <QFile>
#include <QRegularExpression>

namespace store {

namespace {

// One entry of kTablas, pointing at string literals that live for the whole program. The array's
// order is the creation order that TablasDelEsquema reports, and that order is followed by schema
// creation, seed loading and table copying.
struct Tabla {
    const char* nombre;
    const char* cuerpo;  // columns and key, between the parentheses of CREATE TABLE
};

// Type names: DOUBLE PRECISION for CUITs and amounts, SMALLINT for offices, flags and small codes,
// INTEGER for codes and counters, VARCHAR(n) for texts, DATE for ISO dates, BLOB for pictures.
const Tabla kTablas[] = {
    {"4613Con",
     "nCuit DOUBLE PRECISION NOT NULL, nCodDpcia SMALLINT NOT NULL, cTipoCont VARCHAR(1) NOT NULL, "
     "cRazSoc VARCHAR(50), nCodCalle INTEGER, CNomCalle VARCHAR(30), nNroDom INTEGER, "
     "cPisoDom VARCHAR(2), cDeptoDom VARCHAR(3), cBarrioDom VARCHAR(15), nCodLoc SMALLINT, "
     "cEstPostal VARCHAR(6), cTel VARCHAR(15), "
     "CONSTRAINT PrimaryKey PRIMARY KEY (nCuit, nCodDpcia, cTipoCont)"},
    {"4613ParAgen",
     "nCuit DOUBLE PRECISION NOT NULL, nCodDpcia SMALLINT NOT NULL, "
     "nCodEstR INTEGER DEFAULT 0, nPeriRet INTEGER DEFAULT 0, nCodEstP INTEGER DEFAULT 0, "
     "nPeriPer INTEGER DEFAULT 0, nCodEstPC INTEGER DEFAULT 0, nPeriPCta INTEGER DEFAULT 0, "
     "nCorrela INTEGER DEFAULT 0, nCorrePCta INTEGER DEFAULT 0, "
     "CONSTRAINT PrimaryKey PRIMARY KEY (nCuit, nCodDpcia)"},
    {"UltRet",
     "nCuit DOUBLE PRECISION NOT NULL, nCodDpcia SMALLINT NOT NULL, nSucursal SMALLINT NOT NULL, "
     "nCorrela INTEGER, CONSTRAINT Primarykey PRIMARY KEY (nCuit, nCodDpcia, nSucursal)"},
    {"InicioActiv",
     "nCuit DOUBLE PRECISION NOT NULL, nCodDpcia SMALLINT NOT NULL, nForJuridica SMALLINT, "
     "nTipoIva SMALLINT, nTipoDocum SMALLINT, nDocum INTEGER, nInscripcion INTEGER, "
     "nCtaCte INTEGER, fInicioAct DATE, fCese DATE, fContSocial DATE, cInscRegCom VARCHAR(20), "
     "fInscRegCom DATE, nLocaRegCom INTEGER, nAnoDura INTEGER, cCierreEjer VARCHAR(10), "
     "LContab SMALLINT, cLugConta VARCHAR(50), nQEmpl INTEGER, nQLocales INTEGER, "
     "nCodCalleR INTEGER, cNomCalleR VARCHAR(30), nNroDomR INTEGER, cPisoDomR VARCHAR(2), "
     "cDeptoDomR VARCHAR(3), cBarrioDomR VARCHAR(15), nCodLocR SMALLINT, cEstPostalR VARCHAR(6), "
     "cTelR VARCHAR(15), CONSTRAINT PrimaryKey PRIMARY KEY (nCuit, nCodDpcia)"},
    {"ContSocio",
     "nCuit DOUBLE PRECISION NOT NULL, nCodDpcia SMALLINT NOT NULL, nSocio INTEGER NOT NULL, "
     "nCuitSoc DOUBLE PRECISION, cAyNSoc VARCHAR(50), cDomiSoc VARCHAR(60), "
     "cFuncSoc VARCHAR(30), nInscripcion INTEGER, "
     "CONSTRAINT PrimaryKey PRIMARY KEY (nCuit, nCodDpcia, nSocio)"},
    {"ContribImpuesto",
     "nCuit DOUBLE PRECISION NOT NULL, nCodDpcia SMALLINT NOT NULL, nImpuesto INTEGER NOT NULL, "
     "CONSTRAINT PrimaryKey PRIMARY KEY (nCuit, nCodDpcia, nImpuesto)"},
    {"4613Loca",
     "nCodLoc SMALLINT NOT NULL, cNomLoc VARCHAR(30), nCodPost INTEGER, cNomProv VARCHAR(30), "
     "CONSTRAINT PrimaryKey PRIMARY KEY (nCodLoc)"},
    {"4613Call",
     "nCodCalle INTEGER NOT NULL, CNomCalle VARCHAR(30), "
     "CONSTRAINT PrimaryKey PRIMARY KEY (nCodCalle)"},
    {"4613Rub",
     "nCodRubro INTEGER NOT NULL, cNomRubro VARCHAR(30), cNomExtend VARCHAR(120), "
     "nAlicuota DOUBLE PRECISION, nDivCateg INTEGER, "
     "CONSTRAINT PrimaryKey PRIMARY KEY (nCodRubro)"},
    {"Categorias",
     "cCategoria VARCHAR(2) NOT NULL, tDescExten TEXT, "
     "CONSTRAINT PrimaryKey PRIMARY KEY (cCategoria)"},
    {"DivisionCategorias",
     "cCategoria VARCHAR(2) NOT NULL, nDivCateg INTEGER NOT NULL, tDescDivExten TEXT, "
     "CONSTRAINT PrimaryKey PRIMARY KEY (cCategoria, nDivCateg)"},
    {"Impuesto",
     "nImpuesto INTEGER NOT NULL, cDescImpu VARCHAR(50), "
     "CONSTRAINT PrimaryKey PRIMARY KEY (nImpuesto)"},
    {"4613Conceptos",
     "nCodCptoRP INTEGER NOT NULL, cTipoConcepto VARCHAR(1) NOT NULL, cNomConcepto VARCHAR(50), "
     "nAlicuota DOUBLE PRECISION, CONSTRAINT PrimaryKey PRIMARY KEY (nCodCptoRP, cTipoConcepto)"},
    {"PRODUCTO",
     "nCodProd INTEGER NOT NULL, cDesProd VARCHAR(40), nImpUnit DOUBLE PRECISION, "
     "CONSTRAINT PrimaryKey PRIMARY KEY (nCodProd)"},
    {"4613CalFis",
     "ImpCod INTEGER NOT NULL, cptoCod INTEGER NOT NULL, calPerFisc INTEGER NOT NULL, "
     "calUltDig SMALLINT NOT NULL, CalVtoPag DATE, "
     "CONSTRAINT PrimaryKey PRIMARY KEY (ImpCod, cptoCod, calPerFisc, calUltDig)"},
    {"4613Pref",
     "nPorcRec DOUBLE PRECISION, nGastoAdm DOUBLE PRECISION, lBoleta2044 SMALLINT, "
     "lRetYPer SMALLINT, lPagCta SMALLINT, lSellos SMALLINT, nRedondeo SMALLINT, "
     "FecVencRet DATE, FecVencPer DATE, nAlicPCta DOUBLE PRECISION"},
    {"4613Bol",
     "nCuit DOUBLE PRECISION NOT NULL, nCodDpcia SMALLINT NOT NULL, nMesDec INTEGER, "
     "nAnoDec INTEGER, nTipoDDJJ INTEGER, FecVenc DATE, FecPago DATE, "
     "nRetenc DOUBLE PRECISION, nPagCta DOUBLE PRECISION, nSaldoAntFavor DOUBLE PRECISION, "
     "nFSP DOUBLE PRECISION, nMontoFSP DOUBLE PRECISION, nCheque INTEGER, cBanco VARCHAR(30), "
     "cLocaBco VARCHAR(30), FecChq DATE, CONSTRAINT PrimaryKey PRIMARY KEY (nCuit, nCodDpcia)"},
    {"4613Det",
     "nCuit DOUBLE PRECISION NOT NULL, nCodDpcia SMALLINT NOT NULL, nRubro INTEGER NOT NULL, "
     "nCodRubro INTEGER, nAlicuota DOUBLE PRECISION, nMontoImp DOUBLE PRECISION, "
     "nImpuesto DOUBLE PRECISION, CONSTRAINT PrimaryKey PRIMARY KEY (nCuit, nCodDpcia, nRubro)"},
    {"4613Rep",
     "nCuit DOUBLE PRECISION, nCuitAgte DOUBLE PRECISION, cTipReg VARCHAR(1), nPeriodo INTEGER, "
     "nImporte DOUBLE PRECISION"},
    {"4613Pagos",
     "nCuit DOUBLE PRECISION NOT NULL, nMes INTEGER, nAno INTEGER, FecVto DATE, FecPago DATE, "
     "nIngBrutos DOUBLE PRECISION, nAdicional DOUBLE PRECISION, NFondoPSP DOUBLE PRECISION, "
     "nSellos DOUBLE PRECISION, nTasaDAI DOUBLE PRECISION, nTasaRs DOUBLE PRECISION, "
     "nLJuegos DOUBLE PRECISION, nImpBLoteria DOUBLE PRECISION, nAporteSol DOUBLE PRECISION, "
     "nMulta DOUBLE PRECISION, nIntPun DOUBLE PRECISION, nActualizacion DOUBLE PRECISION, "
     "nCheque INTEGER, cBanco VARCHAR(30), cLocaBco VARCHAR(30), FecChq DATE, "
     "CONSTRAINT PrimaryKey PRIMARY KEY (nCuit)"},
    {"4613Reten",
     "nCuit DOUBLE PRECISION NOT NULL, nCodDpcia SMALLINT NOT NULL, nRet INTEGER NOT NULL, "
     "FecRet DATE, nCuit3 DOUBLE PRECISION, cRazSoc VARCHAR(50), cDomicilio VARCHAR(80), "
     "nCodConcepto INTEGER, nValor DOUBLE PRECISION, nCantUnit DOUBLE PRECISION, "
     "nCodProd INTEGER, nImpuesto DOUBLE PRECISION, nAdicional DOUBLE PRECISION, "
     "nRecargo DOUBLE PRECISION, cCodComp VARCHAR(1), nOrdenPago VARCHAR(7), FecPago DATE, "
     "nImpCheq DOUBLE PRECISION, nImpEvo DOUBLE PRECISION, nCheque INTEGER, cBanco VARCHAR(30), "
     "cLocaBco VARCHAR(30), FecChq DATE, nCodAgru INTEGER, "
     "CONSTRAINT PrimaryKey PRIMARY KEY (nCuit, nCodDpcia, nRet)"},
    {"4613Percep",
     "nCuit DOUBLE PRECISION NOT NULL, nCodDpcia SMALLINT, cTipoComp VARCHAR(1) NOT NULL, "
     "cComp VARCHAR(20) NOT NULL, FecPer DATE, nCuit3 DOUBLE PRECISION, nTipDocum SMALLINT, "
     "nDocum INTEGER, cRazSoc VARCHAR(50), nCodConcepto INTEGER NOT NULL, "
     "nMontoImp DOUBLE PRECISION, nAlicuota DOUBLE PRECISION, nImpuesto DOUBLE PRECISION, "
     "nAdicional DOUBLE PRECISION, "
     "CONSTRAINT PrimaryKey PRIMARY KEY (nCuit, cTipoComp, cComp, nCodConcepto)"},
    {"4613PagCta",
     "nCuit DOUBLE PRECISION, nCodDpcia SMALLINT, cNombre VARCHAR(50), nTipDocum SMALLINT, "
     "nDocum INTEGER, cTipFact VARCHAR(1), cFact VARCHAR(20), FecFact DATE, "
     "nTotFact DOUBLE PRECISION, nMontoImp DOUBLE PRECISION, nAlicuota DOUBLE PRECISION, "
     "nImpuesto DOUBLE PRECISION, nAdicional DOUBLE PRECISION, cMarca VARCHAR(30), "
     "cModelo VARCHAR(30), cMotor VARCHAR(30), cChasis VARCHAR(30), FecPago DATE, "
     "nCodEstPC INTEGER"},
    {"PDF", "nCuit DOUBLE PRECISION CONSTRAINT PK PRIMARY KEY, PDFCode BLOB"},
};

// Linear scan of kTablas that ignores case and returns the first match, so "4613con" finds
// "4613Con". Returns nullptr when no name matches, and DefinicionTabla turns that into error 3078.
const Tabla* buscar(const QString& tabla) {
    for (const Tabla& t : kTablas)
        if (tabla.compare(QLatin1String(t.nombre), Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

// One CSV record (RFC 4180). Returns false at the end of the input. `nulos` marks empty
// unquoted fields.
bool leerRegistro(const QString& s, int& pos, QStringList& campos, QList<bool>& nulos) {
    // `pos` is an in/out cursor into `s`. On a true return it rests on the first character of the
    // next record, so repeated calls walk the text. Both lists are cleared on every call so the
    // caller can reuse them.
    campos.clear();
    nulos.clear();
    const int n = int(s.size());
    // A trailing line break after the last record yields no extra empty record: for "a,b\n" the
    // first call consumes all four characters and the second call returns false here.
    if (pos >= n) return false;
    QString campo;
    // `citado` means the reader is inside quotes right now. `fueCitado` remembers that the current
    // field had quotes at all, so a quoted empty field "" stays an empty text and does not become
    // NULL.
    bool citado = false, fueCitado = false;
    for (;;) {
        // Input that ends without a line break still closes the last field. An unterminated quote
        // also ends here, and the field keeps what was read.
        if (pos >= n) {
            campos << campo;
            nulos << (!fueCitado && campo.isEmpty());
            return true;
        }
        const QChar c = s[pos++];
        if (citado) {
            if (c == QLatin1Char('"')) {
                // Inside quotes a doubled quote stands for one literal quote: the field "a""b"
                // yields a"b.
                if (pos < n && s[pos] == QLatin1Char('"')) {
                    campo += QLatin1Char('"');
                    ++pos;
                } else {
                    // A single quote closes quoting. Characters that follow it before the next
                    // comma are still appended as plain text, so "ab"c yields abc.
                    citado = false;
                }
            } else {
                campo += c;
            }
        } else if (c == QLatin1Char('"')) {
            // A quote outside quoting opens it wherever it appears in the field, not only at its
            // start.
            citado = fueCitado = true;
        } else if (c == QLatin1Char(',')) {
            campos << campo;
            nulos << (!fueCitado && campo.isEmpty());
            campo.clear();
            fueCitado = false;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // CR LF counts as one break and a lone CR ends a record too. Line breaks inside quotes
            // never reach this branch, because the quoted branch takes them into the field.
            if (c == QLatin1Char('\r') && pos < n && s[pos] == QLatin1Char('\n')) ++pos;
            campos << campo;
            nulos << (!fueCitado && campo.isEmpty());
            return true;
        } else {
            campo += c;
        }
    }
}

}  // namespace

// Returns the names exactly as spelled in kTablas, in array order.
QStringList TablasDelEsquema() {
    QStringList out;
    for (const Tabla& t : kTablas) out << QLatin1String(t.nombre);
    return out;
}

// Throws DbError 3078 for a name that kTablas lacks. An empty `nombre` keeps the table's own
// spelling. For example, ("4613loca", "tmp") gives CREATE TABLE with the quoted name tmp and the
// 4613Loca body.
QString DefinicionTabla(const QString& tabla, const QString& nombre) {
    const Tabla* t = buscar(tabla);
    if (!t)
        throw DbError(err::TablaNoEncontrada, QStringLiteral("Tabla desconocida: ") + tabla);
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(Database::quoteId(nombre.isEmpty() ? QLatin1String(t->nombre) : nombre),
             QLatin1String(t->cuerpo));
}

QString DefinicionTabla(Database& db, const QString& tabla, const QString& nombre) {
    QString sql = DefinicionTabla(tabla, nombre);
    // On the file engine the generic text is used as it is.
    if (!db.esServidor()) return sql;
    // On the server binary data is BYTEA, and a key's name is unique in the whole schema (the
    // file keeps it per table). Texts keep no length limit: the file never enforced one, so a
    // text that a file holds (or a save that works on it) must fit on the server too.
    const QString propio = nombre.isEmpty() ? tabla : nombre;
    // The regexes are built once, on the first call. The word boundaries make only the bare type
    // name BLOB match, which appears only in the PDF table.
    static const QRegularExpression blob(QStringLiteral("\\bBLOB\\b"));
    // Catches the key constraint's name, whether it is spelled PrimaryKey, Primarykey or PK.
    static const QRegularExpression clave(QStringLiteral("CONSTRAINT\\s+(\\w+)\\s+PRIMARY KEY"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Drops the length from every text type: "cTel VARCHAR(15)" becomes "cTel VARCHAR". TEXT
    // columns are left untouched.
    static const QRegularExpression largo(QStringLiteral("\\bVARCHAR\\(\\d+\\)"));
    sql.replace(blob, QStringLiteral("BYTEA"));
    sql.replace(largo, QStringLiteral("VARCHAR"));
    // The key gets a name made from the table's own name or the override, lowercased: "4613Loca"
    // gives 4613loca_pk, and PDF's inline "CONSTRAINT PK" becomes pdf_pk. A table rebuilt under a
    // temporary name therefore gets a key name of its own.
    sql.replace(clave, QStringLiteral("CONSTRAINT %1 PRIMARY KEY")
                           .arg(Database::quoteId(propio.toLower() + QStringLiteral("_pk"))));
    return sql;
}

void CrearEsquema(Database& db) {
    // Every CREATE and the version write share one transaction. The commit is reached only when
    // all of them succeed.
    Transaction tr(db);
    for (const Tabla& t : kTablas) db.exec(DefinicionTabla(db, QLatin1String(t.nombre)));
    // Born with every upgrade: start-up has nothing to do on it.
    db.fijarVersionEsquema(VersionEsquemaActual());
    tr.commit();
}

int CargarCsv(Database& db, const QString& tabla, const QString& archivo) {
    // A file that cannot be opened for reading is reported as 3024, file not found.
    QFile f(archivo);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(err::ArchivoNoEncontrado,
                      QStringLiteral("No se puede leer '%1'.").arg(archivo));
    // The whole file is read at once and decoded as UTF-8.
    const QString texto = QString::fromUtf8(f.readAll());
    int pos = 0;
    QStringList campos;
    QList<bool> nulos;
    // An empty file loads nothing and returns 0 without opening a transaction.
    if (!leerRegistro(texto, pos, campos, nulos)) return 0;
    QStringList columnas, marcas;
    for (const QString& c : campos) {
        // Header names are trimmed, so " cTel" names cTel, and then quoted as identifiers.
        columnas << Database::quoteId(c.trimmed());
        marcas << QStringLiteral("?");
    }
    // One transaction covers every row, so a row that throws stops the load before the commit.
    Transaction tr(db);
    Statement ins = db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(Database::quoteId(tabla), columnas.join(QLatin1Char(',')),
                                        marcas.join(QLatin1Char(','))));
    // `linea` counts records, with the header as 1. A quoted field that holds line breaks makes it
    // differ from the physical line of the file.
    int filas = 0, linea = 1;
    while (leerRegistro(texto, pos, campos, nulos)) {
        ++linea;
        // An empty line reads as a single empty unquoted field and is skipped without counting.
        if (campos.size() == 1 && nulos.value(0)) continue;  // blank line
        // A record with the wrong number of fields throws 3265, for example "x.csv, línea 5: 3
        // campos en lugar de 4."
        if (campos.size() != columnas.size())
            throw DbError(err::ElementoNoEncontrado,
                          QStringLiteral("%1, línea %2: %3 campos en lugar de %4.")
                              .arg(archivo)
                              .arg(linea)
                              .arg(campos.size())
                              .arg(columnas.size()));
        // The single prepared INSERT is reset and rebound for each record rather than prepared
        // again.
        ins.reset();
        for (int i = 0; i < campos.size(); ++i) {
            // Parameters are numbered from 1, while fields are numbered from 0.
            if (nulos[i])
                ins.bindNull(i + 1);
            else
                ins.bindText(i + 1, campos[i]);  // the column's type turns digits into numbers
        }
        ins.run();
        ++filas;
    }
    tr.commit();
    return filas;
}

// Builds each path from the table's spelling in kTablas, for example carpeta/4613Loca.csv, and
// skips any table without a file. Each CargarCsv commits on its own, so a failing file leaves the
// earlier tables loaded.
int CargarDatosSemilla(Database& db, const QString& carpeta) {
    int filas = 0;
    for (const QString& tabla : TablasDelEsquema()) {
        const QString archivo = carpeta + QLatin1Char('/') + tabla + QStringLiteral(".csv");
        if (QFile::exists(archivo)) filas += CargarCsv(db, tabla, archivo);
    }
    return filas;
}

}  // namespace store
