// The server engine: PostgreSQL through libpq.
//
// The program's statements are written for both engines with "?" markers; here each marker
// becomes $n and each double-quoted name is folded to lower case the way the server folds
// unquoted names, so "4613Con" and 4613Con-style unquoted names meet. Values travel as text (or
// hex for binary data) with no declared type: the server reads them as the column or expression
// they meet needs, as the file engine does.
//
// Behaviour kept from the file engine:
// - one writing transaction at a time on the database: every transaction, and every change made
//   outside one, first takes a transaction lock of the database (a wait too long gives 3260);
// - a failed statement inside a transaction leaves the transaction usable: each statement runs
//   under a savepoint of its own, sent with it in one round trip;
// - Shared and Exclusive opens: a session lock of the database, shared or exclusive.

#include "store/db/Motor.h"

#include "store/db/Database.h"
#include "store/db/Servidor.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

namespace store::motor {

namespace {

// Numbers of the classic messages for what only a server can do.
constexpr int kConexionFallida = 3151;    // the connection to the server failed or was lost
constexpr int kNoEnServidor = 3251;       // the operation does not apply to this kind of object
constexpr int kConversionDeDatos = 3421;  // a value of the wrong type for its column

// Keys of the server's advisory locks: (the program, "VKR" = 5655378; what, per schema).
constexpr int kLlaveUso = 1;        // who has the database open
constexpr int kLlaveEscritura = 2;  // the one writing transaction

const char* llaveSql(int cual) {
    return cual == kLlaveUso ? "(5655378, hashtext(current_schema()) # 1)"
                             : "(5655378, hashtext(current_schema()) # 2)";
}

QString textoServidor(const PGresult* r, PGconn* c) {
    QString t;
    if (r) t = QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
    if (t.isEmpty() && r) t = QString::fromUtf8(PQresultErrorMessage(r));
    if (t.isEmpty() && c) t = QString::fromUtf8(PQerrorMessage(c));
    return t.trimmed();
}

// The server's SQLSTATE classes and codes turned into the numbers the program's messages and
// retry policy know.
DbError errorDe(const PGresult* r, PGconn* c, const QString& context = {}) {
    const char* estado = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const QString code = estado ? QString::fromLatin1(estado) : QString();
    const QString text = textoServidor(r, c);
    const QString where = context.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(context);
    auto es = [&](const char* s) { return code == QLatin1String(s); };
    if (es("55P03") || es("40P01") || es("40001") || es("57014"))
        return DbError(err::RegistroBloqueado,
                       QStringLiteral("La base de datos está bloqueada por otro usuario."), 5);
    if (es("23505"))
        return DbError(err::ClaveDuplicada,
                       QStringLiteral("La clave ya existe en la tabla.") + where, 1555);
    if (es("42P01"))
        return DbError(err::TablaNoEncontrada,
                       QStringLiteral("No se encuentra la tabla o consulta: ") + text, 1);
    if (es("42703"))
        return DbError(err::CampoNoExiste, QStringLiteral("El campo no existe: ") + text, 1);
    if (es("42701"))
        return DbError(err::CampoExiste, QStringLiteral("El campo ya existe: ") + text, 1);
    // A trigger's refusal (RAISE EXCEPTION) is a rule of the table, as on the file.
    if (code.startsWith(QLatin1String("23")) || es("22001") || es("22003") || es("P0001"))
        return DbError(19, QStringLiteral("Un valor no cumple las reglas de la tabla. (%1)").arg(text)
                               + where, 19);
    if (es("22P02") || es("22007") || es("22008"))
        return DbError(kConversionDeDatos,
                       QStringLiteral("Error de conversión de tipo de datos: ") + text + where);
    if (es("53100"))
        return DbError(13, QStringLiteral("No hay espacio suficiente en disco.") + where, 13);
    if (es("53200"))
        return DbError(7, QStringLiteral("Memoria insuficiente.") + where, 7);
    if (es("42501"))
        return DbError(3, QStringLiteral("Acceso denegado a la base de datos.") + where, 3);
    if (es("XX001") || es("XX002"))
        return DbError(err::ArchivoDanado,
                       QStringLiteral("La base de datos del servidor está dañada: ") + text, 11);
    if (es("3D000"))
        return DbError(err::ArchivoNoEncontrado,
                       QStringLiteral("No existe la base de datos en el servidor: ") + text);
    if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("28")) ||
        code.startsWith(QLatin1String("57P")) || (c && PQstatus(c) == CONNECTION_BAD))
        return DbError(kConexionFallida,
                       QStringLiteral("No se pudo conectar con el servidor de base de datos: ") +
                           text);
    return DbError(1, text + where, 1);
}

bool esNombre(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The statement as the server takes it: "?" → $n ("?n" → $n), double-quoted names folded (ASCII only, as
// the server folds unquoted ones). Literals and comments are left as they are.
QByteArray traducir(const QString& sql, int* marcas) {
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    const int len = int(sql.size());
    for (int i = 0; i < len; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            out += c;
            while (++i < len) {
                out += sql[i];
                if (sql[i] == QLatin1Char('\'')) break;
            }
        } else if (c == QLatin1Char('"')) {
            out += c;
            while (++i < len) {
                const QChar d = sql[i];
                out += (d >= QLatin1Char('A') && d <= QLatin1Char('Z')) ? d.toLower() : d;
                if (d == QLatin1Char('"')) break;
            }
        } else if (c == QLatin1Char('-') && i + 1 < len && sql[i + 1] == QLatin1Char('-')) {
            while (i < len && sql[i] != QLatin1Char('\n')) out += sql[i++];
            if (i < len) out += sql[i];
        } else if (c == QLatin1Char('/') && i + 1 < len && sql[i + 1] == QLatin1Char('*')) {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            const int stop = end < 0 ? len : end + 2;
            out += QStringView(sql).mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char('?')) {
            // "?NNN" names its parameter, as on the file; a plain "?" takes the next number.
            int j = i + 1, k = 0;
            while (j < len && sql[j].isDigit() && k < 10000) k = k * 10 + sql[j++].digitValue();
            if (j > i + 1 && k > 0) {
                out += QLatin1Char('$') + QString::number(k);
                n = std::max(n, k);
                i = j - 1;
            } else {
                out += QLatin1Char('$') + QString::number(++n);
            }
        } else if (esNombre(c)) {
            // A whole word, so that a "?" never follows a name character unseen.
            while (i < len && esNombre(sql[i])) out += sql[i++];
            --i;
        } else {
            out += c;
        }
    }
    *marcas = n;
    return out.toUtf8();
}

// Whether a statement only reads (the rest take the writer's lock when run outside a
// transaction).
bool soloLee(const QByteArray& sql) {
    int i = 0;
    while (i < sql.size() && (std::isspace(uchar(sql[i])) || sql[i] == '(')) ++i;
    auto empieza = [&](const char* w) {
        const int n = int(std::strlen(w));
        return sql.size() - i >= n && qstrnicmp(sql.constData() + i, w, uint(n)) == 0 &&
               (sql.size() - i == n || !std::isalnum(uchar(sql[i + n])));
    };
    return empieza("SELECT") || empieza("VALUES") || empieza("SHOW") || empieza("EXPLAIN") ||
           (empieza("WITH") && !sql.contains("INSERT") && !sql.contains("UPDATE") &&
            !sql.contains("DELETE"));
}

QByteArray textoDouble(double v) {
    char buf[64];
    // Shortest exact form; whole numbers without a decimal part also suit integer columns.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return QByteArray(buf, int(res.ptr - buf));
}

struct Preparada {
    QByteArray nombre;
    QByteArray sql;
    int parametros = 0;
    bool soloLee = true;
    QStringList columnas;
    std::vector<Oid> tipos;
    // Declared types of the markers: none (the server decides) but for a marker whose type
    // nothing around it says (as in "? IS NULL"), which is text.
    std::vector<Oid> tiposMarcas;
    // The types the server gave the markers: a blank text for a number or a date is NULL there
    // (the file keeps the blank in any column; the server has no such value).
    std::vector<Oid> tiposServidor;
};

bool esNumeroOFecha(Oid t) {
    return t == 20 || t == 21 || t == 23 || t == 700 || t == 701 || t == 1700 || t == 1082 ||
           t == 1114;
}

class PgConexion;

class PgSentencia final : public Sentencia {
public:
    PgSentencia(PgConexion* con, std::shared_ptr<Preparada> p);
    ~PgSentencia() override;

    int cantidadParametros() const override { return p_->parametros; }
    void bindNull(int index) override {
        check(index);
        nulos_[size_t(index - 1)] = true;
    }
    void bindInt(int index, qint64 value) override { poner(index, QByteArray::number(value)); }
    void bindDouble(int index, double value) override {
        if (std::isnan(value)) return bindNull(index);
        if (std::isinf(value))
            return poner(index, value > 0 ? QByteArray("Infinity") : QByteArray("-Infinity"));
        poner(index, textoDouble(value));
    }
    void bindText(int index, const QString& value) override {
        if (index >= 1 && size_t(index) <= p_->tiposServidor.size() &&
            esNumeroOFecha(p_->tiposServidor[size_t(index - 1)]) && value.trimmed().isEmpty())
            return bindNull(index);
        poner(index, value.toUtf8());
    }
    void bindDateText(int index, const char* iso10) override {
        poner(index, QByteArray(iso10, 10));
    }
    void bindBlob(int index, const QByteArray& value) override {
        poner(index, QByteArray("\\x") + value.toHex());
    }
    bool next() override;
    int run() override;
    void reset() override {
        liberar();
        estado_ = Estado::Listo;
    }
    int columnCount() const override {
        if (res_) return PQnfields(res_);
        describir();
        return int(p_->columnas.size());
    }
    QString columnName(int column) const override {
        if (res_) return QString::fromUtf8(PQfname(res_, column));
        describir();
        return p_->columnas.value(column);
    }
    // A column past the last reads as NULL, as on the file.
    bool isNull(int column) const override {
        return !enFila() || column < 0 || column >= PQnfields(res_) ||
               PQgetisnull(res_, fila_, column);
    }
    QVariant value(int column) const override;
    qint64 toInt(int column) const override;
    double toDouble(int column) const override;
    QString toText(int column) const override {
        if (isNull(column)) return {};
        if (tipo(column) == 17) return QString::fromLatin1(toBlob(column));
        return QString::fromUtf8(PQgetvalue(res_, fila_, column), PQgetlength(res_, fila_, column));
    }
    QByteArray toBlob(int column) const override;
    bool esTexto(int column) const override {
        if (isNull(column)) return false;
        const Oid t = tipo(column);
        return t == 25 || t == 1043 || t == 1042 || t == 1082 || t == 1114 || t == 705 ||
               t == 19;
    }
    void* nativo() const override { return nullptr; }

private:
    friend class PgConexion;
    enum class Estado { Listo, Filas, Hecho };
    void check(int index) const {
        if (index < 1 || index > p_->parametros)
            throw DbError(25, QStringLiteral("Índice de parámetro fuera de rango: %1.").arg(index),
                          25);
    }
    void poner(int index, QByteArray v) {
        check(index);
        valores_[size_t(index - 1)] = std::move(v);
        nulos_[size_t(index - 1)] = false;
    }
    bool enFila() const { return res_ && fila_ >= 0 && fila_ < PQntuples(res_); }
    Oid tipo(int column) const {
        return res_ && column >= 0 && column < PQnfields(res_) ? PQftype(res_, column) : 0;
    }
    void ejecutar();
    void describir() const;
    void liberar() {
        if (res_) PQclear(res_);
        res_ = nullptr;
        fila_ = -1;
    }
    PgConexion* con_;
    std::shared_ptr<bool> vivo_;
    std::shared_ptr<Preparada> p_;
    std::vector<QByteArray> valores_;
    std::vector<bool> nulos_;
    PGresult* res_ = nullptr;
    int fila_ = -1;
    int cambios_ = 0;
    Estado estado_ = Estado::Listo;
    // A statement kept from before may describe columns that another connection changed since
    // (a saved query made again): its columns are asked again before they are first read.
    mutable bool descrita_ = false;
};

class PgConexion final : public Conexion {
public:
    explicit PgConexion(PGconn* c) : c_(c) {}
    ~PgConexion() override {
        *vivo_ = false;
        PQfinish(c_);
    }

    TipoMotor tipo() const override { return TipoMotor::Servidor; }

    std::unique_ptr<Sentencia> prepare(const QString& sql) override {
        int marcas = 0;
        const QByteArray texto = traducir(sql, &marcas);
        // Prepared statements outlive their Statement: the same text is prepared once.
        auto it = libres_.find(texto);
        if (it != libres_.end()) {
            auto p = it->second;
            libres_.erase(it);
            return std::make_unique<PgSentencia>(this, std::move(p));
        }
        auto p = std::make_shared<Preparada>();
        p->sql = texto;
        p->parametros = marcas;
        p->soloLee = soloLee(texto);
        preparar(*p);
        auto st = std::make_unique<PgSentencia>(this, std::move(p));
        st->descrita_ = true;
        return st;
    }

    void describir(Preparada& p) {
        Lote lote(*this, false);
        const int k =
            lote.enviar([&] { return PQsendDescribePrepared(c_, p.nombre.constData()); });
        lote.terminar();
        leerColumnas(p, lote.resultado(k));
    }

    static void leerColumnas(Preparada& p, const PGresult* d) {
        p.tiposServidor.clear();
        for (int i = 0; i < PQnparams(d); ++i) p.tiposServidor.push_back(PQparamtype(d, i));
        p.columnas.clear();
        p.tipos.clear();
        for (int i = 0; i < PQnfields(d); ++i) {
            p.columnas << QString::fromUtf8(PQfname(d, i));
            p.tipos.push_back(PQftype(d, i));
        }
    }

    void preparar(Preparada& p) {
        p.tiposMarcas.assign(size_t(p.parametros), 0);
        for (;;) {
            try {
                prepararUnaVez(p);
                return;
            } catch (const DbError&) {
                if (ultimoEstado_ != "42P18") throw;
                // "could not determine data type of parameter $n"
                const int i = ultimoTexto_.lastIndexOf('$');
                const int n = i < 0 ? 0 : ultimoTexto_.mid(i + 1).toInt();
                if (n < 1 || n > p.parametros || p.tiposMarcas[size_t(n - 1)] != 0) throw;
                p.tiposMarcas[size_t(n - 1)] = 25;
            }
        }
    }

    void prepararUnaVez(Preparada& p) {
        p.nombre = "vkr" + QByteArray::number(++contador_);
        Lote lote(*this, false);
        lote.enviar([&] {
            return PQsendPrepare(c_, p.nombre.constData(), p.sql.constData(), p.parametros,
                                 p.tiposMarcas.data());
        });
        const int describe =
            lote.enviar([&] { return PQsendDescribePrepared(c_, p.nombre.constData()); });
        lote.terminar();
        leerColumnas(p, lote.resultado(describe));
    }

    // Back from a Statement: kept for the next statement with the same text.
    void devolver(std::shared_ptr<Preparada> p) {
        if (libres_.count(p->sql) || libres_.size() >= 256) {
            olvidar(p);
            return;
        }
        libres_.emplace(p->sql, std::move(p));
    }

    // Runs a prepared statement (under its savepoint inside a transaction, under the writer's
    // lock when it writes outside one). The result is the caller's.
    PGresult* ejecutar(const Preparada& p, const std::vector<QByteArray>& valores,
                       const std::vector<bool>& nulos) {
        std::vector<const char*> v(valores.size());
        std::vector<int> l(valores.size());
        for (size_t i = 0; i < valores.size(); ++i) {
            v[i] = nulos[i] ? nullptr : valores[i].constData();
            l[i] = int(valores[i].size());
        }
        Lote lote(*this, !p.soloLee);
        const int k = lote.enviar([&] {
            return PQsendQueryPrepared(c_, p.nombre.constData(), p.parametros, v.data(), l.data(),
                                       nullptr, 0);
        });
        lote.terminar();
        return lote.quitar(k);
    }

    void execScript(const QString& sql) override {
        int marcas = 0;
        const QByteArray texto = traducir(sql, &marcas);
        PGresult* r = PQexec(c_, texto.constData());
        const auto estado = PQresultStatus(r);
        if (estado != PGRES_COMMAND_OK && estado != PGRES_TUPLES_OK) {
            const DbError e = errorDe(r, c_);
            PQclear(r);
            throw e;
        }
        PQclear(r);
    }
    qint64 lastInsertRowId() const override {
        throw DbError(kNoEnServidor,
                      QStringLiteral("El número de fila no existe en el servidor de base de datos."));
    }
    bool inTransaction() const override { return PQtransactionStatus(c_) != PQTRANS_IDLE; }
    void begin() override {
        Lote lote(*this, true, false);
        lote.terminar();
    }
    QStringList tablas() override {
        return lista("SELECT table_name::text FROM information_schema.tables WHERE table_schema = "
                     "current_schema() AND table_type = 'BASE TABLE' AND table_name <> "
                     "'vkr_esquema' ORDER BY 1",
                     {});
    }
    QStringList columnas(const QString& table) override {
        return lista("SELECT column_name::text FROM information_schema.columns WHERE "
                     "table_schema = current_schema() AND table_name = $1 ORDER BY "
                     "ordinal_position",
                     nombreGuardado(nombreReal(table)));
    }
    bool columnasSinMayusculas() const override { return true; }
    QStringList vistas() override {
        return lista("SELECT table_name::text FROM information_schema.views WHERE table_schema = "
                     "current_schema()",
                     {});
    }
    void setBusyTimeout(int ms) override {
        PGresult* r = PQexecParams(c_, "SELECT set_config('lock_timeout', $1, false)", 1, nullptr,
                                   paramTexto(QByteArray::number(qMax(1, ms))).data(), nullptr,
                                   nullptr, 0);
        comprobar(r, PGRES_TUPLES_OK);
    }
    void rekey(const QString&) override {
        throw DbError(kNoEnServidor,
                      QStringLiteral("El cambio de clave no se hace en el servidor: las claves de "
                                     "sus usuarios las administra el servidor."));
    }
    void attach(const QString&, const QString&, const QString&) override {
        throw DbError(kNoEnServidor,
                      QStringLiteral("Esta operación con otro archivo de base de datos no está "
                                     "disponible en el servidor."));
    }
    void detach(const QString& alias) override { attach({}, alias, {}); }
    // The server checks its own pages: reading every row of every table finds a damaged one.
    QStringList comprobarIntegridad(int maximo) override {
        QStringList problemas;
        for (const QString& t : tablas()) {
            if (problemas.size() >= maximo) break;
            try {
                auto st = prepare(QStringLiteral("SELECT count(*) FROM %1").arg(Database::quoteId(t)));
                st->next();
            } catch (const DbError& e) {
                problemas << QStringLiteral("%1: %2").arg(t, e.description());
            }
        }
        return problemas;
    }
    int versionEsquema() override {
        auto st = prepare(QStringLiteral("SELECT to_regclass('vkr_esquema') IS NOT NULL"));
        if (!st->next() || st->toText(0) != QLatin1String("t")) return 0;
        auto v = prepare(QStringLiteral("SELECT max(version) FROM vkr_esquema"));
        return v->next() ? int(v->toInt(0)) : 0;
    }
    void fijarVersionEsquema(int version) override {
        prepare(QStringLiteral("CREATE TABLE IF NOT EXISTS vkr_esquema (version INTEGER NOT NULL)"))
            ->run();
        prepare(QStringLiteral("DELETE FROM vkr_esquema"))->run();
        auto st = prepare(QStringLiteral("INSERT INTO vkr_esquema (version) VALUES (?)"));
        st->bindInt(1, version);
        st->run();
    }
    QString nombreGuardado(const QString& name) const override {
        QString out = name;
        for (QChar& ch : out)
            if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) ch = ch.toLower();
        return out;
    }
    void* nativo() const override { return nullptr; }
    [[noreturn]] void raise(int, const QString& context) const override {
        throw errorDe(nullptr, c_, context);
    }

    PGconn* c() const { return c_; }

    void tomarUso(OpenMode mode, const QString& descripcion) {
        if (mode == OpenMode::Exclusive) {
            auto st = prepare(
                QStringLiteral("SELECT pg_try_advisory_lock%1").arg(QLatin1String(llaveSql(kLlaveUso))));
            if (!st->next() || st->toText(0) != QLatin1String("t"))
                throw DbError(err::ArchivoEnUso,
                              QStringLiteral("La base de datos '%1' está abierta por otro usuario.")
                                  .arg(descripcion));
            return;
        }
        try {
            prepare(QStringLiteral("SELECT pg_advisory_lock_shared%1")
                        .arg(QLatin1String(llaveSql(kLlaveUso))))
                ->next();
        } catch (const DbError& e) {
            if (e.number() != err::RegistroBloqueado) throw;
            throw DbError(err::ArchivoEnUso,
                          QStringLiteral("La base de datos '%1' está en uso exclusivo por otro "
                                         "usuario.")
                              .arg(descripcion));
        }
    }

private:
    // Statements sent together in one round trip (the client library's pipeline): the caller's,
    // wrapped in a savepoint inside a transaction, or in a transaction that takes the writer's
    // lock when it writes outside one. A failure rolls the wrapping back and throws.
    class Lote {
    public:
        Lote(PgConexion& con, bool escribe, bool envolver = true) : con_(con) {
            c_ = con.c_;
            con.ultimoEstado_.clear();
            const auto estado = PQtransactionStatus(c_);
            enTransaccion_ = estado == PQTRANS_INTRANS;
            if (PQenterPipelineMode(c_) != 1) throw errorDe(nullptr, c_);
            if (!envolver) {
                // begin(): the transaction and its lock, nothing else.
                propia_ = true;
                auxiliar("BEGIN");
                auxiliar(QByteArray("SELECT pg_advisory_xact_lock") + llaveSql(kLlaveEscritura));
                sinCierre_ = true;
            } else if (enTransaccion_) {
                auxiliar("SAVEPOINT vkr_sentencia");
            } else if (escribe) {
                propia_ = true;
                auxiliar("BEGIN");
                auxiliar(QByteArray("SELECT pg_advisory_xact_lock") + llaveSql(kLlaveEscritura));
            }
        }
        ~Lote() {
            for (PGresult* r : resultados_)
                if (r) PQclear(r);
            if (PQpipelineStatus(c_) != PQ_PIPELINE_OFF) {
                while (PGresult* r = PQgetResult(c_)) PQclear(r);
                PQexitPipelineMode(c_);
            }
        }
        template <typename F> int enviar(F&& f) {
            if (f() != 1) fallaEnvio();
            return cantidad_++;
        }
        // Closes the batch, reads every answer and, on a failure, rolls back and throws.
        void terminar() {
            if (!sinCierre_) {
                if (enTransaccion_) auxiliar("RELEASE SAVEPOINT vkr_sentencia");
                else if (propia_) auxiliar("COMMIT");
            }
            if (PQpipelineSync(c_) != 1) fallaEnvio();
            PGresult* error = nullptr;
            resultados_.assign(size_t(cantidad_), nullptr);
            for (int i = 0; i < cantidad_; ++i) {
                PGresult* r = PQgetResult(c_);
                while (PGresult* resto = PQgetResult(c_)) PQclear(resto);  // the NULL after each
                if (!r) break;
                const auto st = PQresultStatus(r);
                if (st == PGRES_FATAL_ERROR && !error) error = r;
                resultados_[size_t(i)] = r;
            }
            // The synchronisation point.
            if (PGresult* s = PQgetResult(c_)) PQclear(s);
            PQexitPipelineMode(c_);
            if (!error && PQstatus(c_) == CONNECTION_BAD) throw errorDe(nullptr, c_);
            if (!error) return;
            const DbError e = errorDe(error, c_);
            const char* estado = PQresultErrorField(error, PG_DIAG_SQLSTATE);
            con_.ultimoEstado_ = estado ? QByteArray(estado) : QByteArray();
            con_.ultimoTexto_ = PQresultErrorField(error, PG_DIAG_MESSAGE_PRIMARY);
            if (enTransaccion_ && !sinCierre_)
                con_.simple("ROLLBACK TO SAVEPOINT vkr_sentencia; RELEASE SAVEPOINT vkr_sentencia");
            else if (propia_ && PQtransactionStatus(c_) != PQTRANS_IDLE)
                con_.simple("ROLLBACK");
            throw e;
        }
        const PGresult* resultado(int k) const { return resultados_[size_t(k)]; }
        PGresult* quitar(int k) {
            PGresult* r = resultados_[size_t(k)];
            resultados_[size_t(k)] = nullptr;
            return r;
        }

    private:
        void auxiliar(const QByteArray& sql) {
            enviar([&] {
                return PQsendQueryParams(c_, sql.constData(), 0, nullptr, nullptr, nullptr,
                                         nullptr, 0);
            });
        }
        [[noreturn]] void fallaEnvio() {
            const DbError e = errorDe(nullptr, c_);
            throw e;
        }
        PgConexion& con_;
        PGconn* c_;
        bool enTransaccion_ = false;
        bool propia_ = false;
        bool sinCierre_ = false;
        int cantidad_ = 0;
        std::vector<PGresult*> resultados_;
    };

    static std::vector<const char*> paramTexto(const QByteArray& v) { return {v.constData()}; }

    void comprobar(PGresult* r, ExecStatusType esperado) {
        if (PQresultStatus(r) != esperado && PQresultStatus(r) != PGRES_COMMAND_OK) {
            const DbError e = errorDe(r, c_);
            PQclear(r);
            throw e;
        }
        PQclear(r);
    }
    void simple(const QByteArray& sql) override { comprobar(PQexec(c_, sql.constData()), PGRES_COMMAND_OK); }

    QStringList lista(const char* sql, const QString& param) {
        const QByteArray p = param.toUtf8();
        const char* v[1] = {p.constData()};
        PGresult* r = PQexecParams(c_, sql, param.isNull() ? 0 : 1, nullptr, v, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            const DbError e = errorDe(r, c_);
            PQclear(r);
            throw e;
        }
        QStringList out;
        for (int i = 0; i < PQntuples(r); ++i) out << QString::fromUtf8(PQgetvalue(r, i, 0));
        PQclear(r);
        return out;
    }
    // The stored name of a table given in any case.
    QString nombreReal(const QString& table) {
        for (const QString& t : tablas())
            if (t.compare(table, Qt::CaseInsensitive) == 0) return t;
        return table;
    }
    void olvidar(const std::shared_ptr<Preparada>& p) {
        // Outside a failed transaction DEALLOCATE always works; a failure is of no consequence.
        if (PQtransactionStatus(c_) == PQTRANS_INERROR) return;
        PQclear(PQexec(c_, ("DEALLOCATE " + p->nombre).constData()));
    }

    PGconn* c_;
    int contador_ = 0;
    std::map<QByteArray, std::shared_ptr<Preparada>> libres_;
    // Statements may outlive their connection: they only give back their text while it lives.
    std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);
    QByteArray ultimoEstado_, ultimoTexto_;
    friend class PgSentencia;
};

PgSentencia::PgSentencia(PgConexion* con, std::shared_ptr<Preparada> p)
    : con_(con), vivo_(con->vivo_), p_(std::move(p)), valores_(size_t(p_->parametros)),
      nulos_(size_t(p_->parametros), true) {}

PgSentencia::~PgSentencia() {
    liberar();
    if (*vivo_) con_->devolver(std::move(p_));
}

void PgSentencia::describir() const {
    if (descrita_ || !*vivo_) return;
    try {
        con_->describir(*p_);
    } catch (const DbError&) {
        if (con_->ultimoEstado_ != "0A000") throw;
        con_->preparar(*p_);
    }
    descrita_ = true;
}

void PgSentencia::ejecutar() {
    liberar();
    if (!*vivo_)
        throw DbError(kConexionFallida, QStringLiteral("La conexión con el servidor está cerrada."));
    try {
        res_ = con_->ejecutar(*p_, valores_, nulos_);
    } catch (const DbError&) {
        // A table changed since the statement was prepared: prepared again, it runs once more.
        if (con_->ultimoEstado_ != "0A000") throw;
        con_->preparar(*p_);
        res_ = con_->ejecutar(*p_, valores_, nulos_);
    }
    const char* n = PQcmdTuples(res_);
    cambios_ = (n && *n) ? std::atoi(n) : 0;
    estado_ = Estado::Filas;
}

bool PgSentencia::next() {
    // Stepping past the end starts the statement again, as the file engine does.
    if (estado_ != Estado::Filas) ejecutar();
    if (++fila_ < PQntuples(res_)) return true;
    estado_ = Estado::Hecho;
    return false;
}

int PgSentencia::run() {
    if (estado_ != Estado::Filas) ejecutar();
    estado_ = Estado::Hecho;
    return cambios_;
}

QVariant PgSentencia::value(int column) const {
    if (isNull(column)) return {};
    const char* v = PQgetvalue(res_, fila_, column);
    switch (tipo(column)) {
    case 16: return QVariant(qlonglong(v[0] == 't' ? 1 : 0));
    case 20:
    case 21:
    case 23:
    case 26: return QVariant(qlonglong(toInt(column)));
    case 700:
    case 701: return QVariant(toDouble(column));
    case 1700:
        // Sums of whole numbers stay whole, as the file engine gives them.
        if (std::strpbrk(v, ".eE")) return QVariant(toDouble(column));
        return QVariant(qlonglong(toInt(column)));
    case 17: return QVariant(toBlob(column));
    default: return QVariant(toText(column));
    }
}

qint64 PgSentencia::toInt(int column) const {
    if (isNull(column)) return 0;
    const char* v = PQgetvalue(res_, fila_, column);
    const int n = PQgetlength(res_, fila_, column);
    if (tipo(column) == 16) return v[0] == 't' ? 1 : 0;
    qint64 out = 0;
    auto r = std::from_chars(v, v + n, out);
    if (r.ec == std::errc() && r.ptr == v + n) return out;
    const double d = toDouble(column);
    return std::isfinite(d) ? qint64(d) : 0;
}

double PgSentencia::toDouble(int column) const {
    if (isNull(column)) return 0;
    const char* v = PQgetvalue(res_, fila_, column);
    const int n = PQgetlength(res_, fila_, column);
    if (tipo(column) == 16) return v[0] == 't' ? 1 : 0;
    double out = 0;
    auto r = std::from_chars(v, v + n, out);
    if (r.ec == std::errc()) return out;
    if (qstrcmp(v, "Infinity") == 0) return HUGE_VAL;
    if (qstrcmp(v, "-Infinity") == 0) return -HUGE_VAL;
    return 0;
}

QByteArray PgSentencia::toBlob(int column) const {
    if (isNull(column)) return {};
    const char* v = PQgetvalue(res_, fila_, column);
    const int n = PQgetlength(res_, fila_, column);
    if (tipo(column) == 17 && n >= 2 && v[0] == '\\' && v[1] == 'x')
        return QByteArray::fromHex(QByteArray::fromRawData(v + 2, n - 2));
    return QByteArray(v, n);
}

}  // namespace

namespace {

// A session with the server; `enEsquema`: with the settings' schema as the search path.
PGconn* conectar(const DatosServidor& s, bool enEsquema) {
    const QByteArray host = s.host.toUtf8(), puerto = QByteArray::number(s.puerto),
                     base = s.base.toUtf8(), usuario = s.usuario.toUtf8(),
                     claves = s.archivoClaves.toUtf8(), ssl = s.ssl.toUtf8(),
                     opciones = s.esquema.isEmpty() || !enEsquema
                                    ? QByteArray()
                                    : "-c search_path=" + s.esquema.toUtf8();
    std::vector<const char*> k, v;
    auto par = [&](const char* key, const QByteArray& val) {
        if (val.isEmpty()) return;
        k.push_back(key);
        v.push_back(val.constData());
    };
    par("host", host);
    par("port", puerto);
    par("dbname", base);
    par("user", usuario);
    par("passfile", claves);
    par("sslmode", ssl);
    par("options", opciones);
    static const QByteArray aplicacion("vkr"), codificacion("UTF8"), espera("10");
    par("application_name", aplicacion);
    par("client_encoding", codificacion);
    par("connect_timeout", espera);
    k.push_back(nullptr);
    v.push_back(nullptr);
    PGconn* c = PQconnectdbParams(k.data(), v.data(), 0);
    if (!c || PQstatus(c) != CONNECTION_OK) {
        // The library's message names the server and the reason; it never holds the password.
        const QString texto = c ? QString::fromUtf8(PQerrorMessage(c)).trimmed() : QString();
        PQfinish(c);
        if (texto.contains(QLatin1String("does not exist")) &&
            texto.contains(QLatin1String("database")))
            throw DbError(err::ArchivoNoEncontrado,
                          QStringLiteral("No existe la base de datos '%1' en el servidor.")
                              .arg(s.base));
        throw DbError(kConexionFallida,
                      QStringLiteral("No se pudo conectar con el servidor de base de datos "
                                     "%1: %2")
                          .arg(DescribirServidor(s), texto));
    }
    return c;
}

}  // namespace

std::unique_ptr<Conexion> ConectarServidor(const DatosServidor& s, OpenMode mode, int esperaMs) {
    auto con = std::make_unique<PgConexion>(conectar(s, true));
    // Dates as ISO text, the form the file keeps them in.
    con->execScript(QStringLiteral("SET DateStyle = ISO; SET client_min_messages = warning"));
    con->setBusyTimeout(esperaMs);
    // Without a schema the locks below would be taken on nothing (their key is built from the
    // schema's name) and every table would be missing: say what is missing instead.
    auto esquema = con->prepare(QStringLiteral("SELECT current_schema()"));
    if (!esquema->next() || esquema->isNull(0))
        throw DbError(err::ArchivoNoEncontrado,
                      s.esquema.isEmpty()
                          ? QStringLiteral("La base de datos '%1' del servidor no tiene un esquema "
                                           "donde trabajar.")
                                .arg(s.base)
                          : QStringLiteral("No existe el esquema '%1' en la base de datos '%2' "
                                           "del servidor.")
                                .arg(s.esquema, s.base));
    esquema.reset();
    con->tomarUso(mode, DescribirServidor(s));
    return con;
}

}  // namespace store::motor

namespace store {

void CrearEsquemaServidor(const DatosServidor& s) {
    if (s.esquema.isEmpty()) return;
    motor::PgConexion con(motor::conectar(s, false));
    // The name as the search path reads it (unquoted, in lower case), quoted by the server.
    auto orden = con.prepare(QStringLiteral(
        "SELECT format('CREATE SCHEMA IF NOT EXISTS %I', (parse_ident(?, false))[1])"));
    orden->bindText(1, s.esquema);
    if (!orden->next()) return;
    const QString sql = orden->toText(0);
    orden.reset();
    con.execScript(sql);
}

}  // namespace store
