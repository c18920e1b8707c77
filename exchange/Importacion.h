#pragma once
// Import of retention and perception files ("Ret*.txt", "Per*.txt") prepared elsewhere: each
// line is checked on its bytes, good lines go through a staging table ("4613Reten1",
// "4613Percep1") into the register, and every file's outcome is written to "Resultados.log".
// In mode 1 a retention row is written to the staging table and the register as it is read,
// all in one transaction; a file that fails its checks takes its register rows back out.
//
// The files come from other installations and from the agents' own systems: every line gets a
// code, whatever its bytes. Files are read as a stream, one line at a time.
//
// Rules only: nothing here shows a box, moves the pointer or writes the status bar. The boxes
// of a run are handed to the Observador; exchange/ui shows them.

#include "store/core/Mensajes.h"
#include "store/db/Database.h"
#include "store/values/Redondeo.h"

#include <QByteArray>
#include <QFile>
#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace exchange {

enum class TipoArchivo { Ninguno, Retenciones, Percepciones };

// From the first three letters of the file name, without regard to case: "RET", "PER".
TipoArchivo TipoDeArchivo(const QString& ruta);

// Rejection codes (0 is a good line).
namespace cod {
constexpr int Bueno = 0;
constexpr int CuitAgente = 1;
constexpr int NoEstaDeAlta = 2;
constexpr int ComprobanteNoNumerico = 3;
constexpr int CuitCliente = 4;
constexpr int RazonSocial = 5;
constexpr int Domicilio = 6;
constexpr int FechaPosterior = 7;
constexpr int Concepto = 8;
constexpr int Autoretencion = 9;
constexpr int Comprobante = 10;
constexpr int Autopercepcion = 11;
constexpr int Documento = 12;
constexpr int Fecha = 13;
constexpr int Longitud = 14;
constexpr int Calculo = 15;
constexpr int Alicuota = 16;
constexpr int Correlativo = 17;
constexpr int CorrelativoInicial = 18;
constexpr int Producto = 19;
constexpr int ImporteTonelada = 20;
constexpr int Dependencia = 21;
constexpr int Desconocido = 22;
}  // namespace cod

// The log text of a code; codes 3 and 21 have none.
QString TextoCodigo(int codigo);

// Line lengths in bytes.
constexpr int kLargoRetencionBancos = 158;
constexpr int kLargoRetencionJurisdicciones = 165;
constexpr int kLargoPercepcion = 109;

// What the checks look up, read once per run: taxpayers, concepts, products.
struct Referencias {
    struct Registrado {
        QByteArray razon;      // Windows-1252, at most 30 bytes
        QByteArray domicilio;  // Windows-1252, at most 50 bytes
    };
    QSet<qint64> agentes;             // 'D' rows: CUIT * 100 + dependency
    QSet<qint64> cuitsAgentes;        // 'D' rows: CUIT
    QSet<qint64> cuitsRegistrados;    // 'I' rows: CUIT
    QHash<qint64, Registrado> registrados;  // 'I' rows: CUIT * 100 + dependency
    QHash<qint64, QString> nombreRegistrado; // 'I' rows: CUIT -> name of its lowest dependency
    QHash<int, double> conceptosR;    // code -> rate
    QHash<int, double> conceptosP;
    QHash<int, double> productos;     // code -> amount per tonne
};
Referencias CargarReferencias(store::Database& db);

// Checks lines of one kind against the references.
class Validador {
public:
    // modo: the installation's rounding mode (1 "Bancos", 2 "Jurisdicciones"); it also fixes the
    // length of a retention line. `hoy` is the last date accepted.
    Validador(const Referencias& refs, const store::clsRound& redondeo, QDate hoy);

    // 0 or the first rejection code. A good retention line whose subject's name or address is
    // blank gets them from the subject's client/supplier record, in place.
    int ValidarLinea(QByteArray& linea, TipoArchivo tipo) const;

private:
    int validarRetencion(QByteArray& linea) const;
    int validarPercepcion(QByteArray& linea) const;
    const Referencias& refs_;
    store::clsRound redondeo_;
    QDate hoy_;
};

// One staging row of a good line, as it is stored.
struct FilaRetencion {
    double nCuit = 0;
    int nCodDpcia = 0;
    qint64 nRet = 0;
    QDate FecRet;
    double nCuit3 = 0;
    QString cRazSoc, cDomicilio;
    int nCodConcepto = 0;
    double nValor = 0, nCantUnit = 0;
    int nCodProd = 0;
    double nImpuesto = 0, nAdicional = 0;
    QString nOrdenPago;
};
FilaRetencion LeerRetencion(const QByteArray& linea, const store::clsRound& redondeo);

struct FilaPercepcion {
    double nCuit = 0;
    QString cTipoComp, cComp;
    QDate FecPer;
    double nCuit3 = 0;
    int nTipDocum = 0;
    qint64 nDocum = 0;
    QString cRazSoc;
    int nCodConcepto = 0;
    double nMontoImp = 0, nAlicuota = 0, nImpuesto = 0, nAdicional = 0;
};
FilaPercepcion LeerPercepcion(const QByteArray& linea);

// The log: "Resultados.log" in the program folder, CR LF lines in UTF-8.
QString RutaResultados(const QString& carpetaPrograma);

// What the run tells whoever shows it.
class Observador {
public:
    virtual ~Observador() = default;
    // A file starts (indice from 0).
    virtual void archivo(const QString& ruta, int indice, int total) {
        Q_UNUSED(ruta) Q_UNUSED(indice) Q_UNUSED(total)
    }
    // Every few thousand lines.
    virtual void avance(qint64 lineas, qint64 bytesLeidos, qint64 bytesTotales) {
        Q_UNUSED(lineas) Q_UNUSED(bytesLeidos) Q_UNUSED(bytesTotales)
    }
    // Asked between files: true stops the run there.
    virtual bool detener() { return false; }
    // A box of the run (an insertion that failed, a file that cannot be read...).
    virtual void error(const store::CajaMensaje& caja) { Q_UNUSED(caja) }
};

struct ResultadoArchivo {
    QString ruta;
    TipoArchivo tipo = TipoArchivo::Ninguno;
    qint64 lineas = 0;
    qint64 rechazadas = 0;
    qint64 importadas = 0;    // rows inserted (mode 1, perceptions) or added (mode 2)
    qint64 actualizadas = 0;  // mode 2
    bool correlativos = true; // mode 1: start and continuity checks
    bool completo = false;    // read to the end without an unexpected failure
};

struct ResultadoImportacion {
    QString log;
    bool hayLog = false;
    bool detenida = false;
    std::vector<ResultadoArchivo> archivos;  // the files of a kind the import takes
};

class Importacion {
public:
    // `modo` is the installation's rounding mode (app().Redondeo).
    Importacion(store::Database& db, QString carpetaPrograma, const store::clsRound& redondeo,
                QDate hoy, Observador* observador = nullptr);
    ~Importacion();
    Importacion(const Importacion&) = delete;
    Importacion& operator=(const Importacion&) = delete;

    // The whole run: deletes the log, imports each "RET"/"PER" file in order (others are
    // skipped without a word).
    ResultadoImportacion CargarArchivos(const QStringList& rutas);
    // One file: checks, stages, stores, writes its log block.
    ResultadoArchivo ImportarArchivo(const QString& ruta, TipoArchivo tipo);

    // Lines between progress reports; outside mode 1 retentions the staging is committed at
    // most every kLoteMs.
    static constexpr int kLote = 4096;
    static constexpr int kLoteMs = 500;

private:
    struct Grupo {  // agent, dependency, branch of the staged retentions
        qint64 minimo = 0, maximo = 0, ultimo = 0, filas = 0;
        bool seguido = true;  // each row came right after the one before, in file order
        // The six-digit numbers staged, one bit each, in blocks taken on first use: a repeated
        // line is caught without a key on the staging table, in at most 125 KB per branch.
        static constexpr int kBitsBloque = 8192;
        std::vector<std::unique_ptr<quint64[]>> vistos;
        bool marcar(qint64 numero);  // false when the number was already there
    };
    using ClaveGrupo = std::tuple<qint64, int, int>;  // CUIT, dependency, branch

    void crearStaging(TipoArchivo tipo);
    void leerArchivo(const QString& ruta, TipoArchivo tipo, ResultadoArchivo& r);
    bool controlInicial();
    void cerrarLog();
    bool controlContinuidad();
    qint64 insertar(TipoArchivo tipo, bool ultRet);
    void actualizarUltRet();
    qint64 borrarDelRegistro(qint64 desde);
    void avisoRepetidos();
    void avisoInsercion(const store::DbError& e);
    void fusionar(ResultadoArchivo& r);
    void log(const QString& linea);
    void aviso(const QString& texto, const QString& titulo);

    store::Database& db_;
    QString carpeta_;
    store::clsRound redondeo_;
    QDate hoy_;
    Observador* observador_;
    Observador nadie_;
    Referencias refs_;
    bool refsCargadas_ = false;
    QString rutaLog_;
    std::unique_ptr<QFile> log_;
    std::map<ClaveGrupo, Grupo> grupos_;
};

}  // namespace exchange
