// The encrypted file engine: SQLCipher through the SQLite C API.

#include "store/db/Motor.h"

#include "store/core/Archivos.h"
#include "store/db/ClaveAdelantada.h"
#include "store/db/Database.h"
#include "store/db/FileLock.h"

#include <sqlcipher/sqlite3.h>

#include <QFileInfo>
#include <QRegularExpression>

#include <vector>

namespace store::motor {

namespace {

// A null handle gives an empty text, which is the case when opening failed before a handle
// existed.
QString engineText(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
}

// Spanish wording for the engine errors a user may meet. The disk and file ones say all there is
// to say (the engine's English adds nothing for the user); the others keep the engine's text.
QString spanishFor(int primary) {
    switch (primary) {
    case SQLITE_FULL: return QStringLiteral("No hay espacio suficiente en disco.");
    case SQLITE_IOERR: return QStringLiteral("Error E/S del dispositivo.");
    case SQLITE_READONLY: return QStringLiteral("La base de datos es de sólo lectura.");
    case SQLITE_PERM: return QStringLiteral("Acceso denegado a la base de datos.");
    case SQLITE_CANTOPEN: return QStringLiteral("No se pudo abrir el archivo de la base de datos.");
    case SQLITE_CONSTRAINT: return QStringLiteral("Un valor no cumple las reglas de la tabla.");
    case SQLITE_NOMEM: return QStringLiteral("Memoria insuficiente.");
    case SQLITE_TOOBIG: return QStringLiteral("El dato es demasiado grande.");
    default: return {};
    }
}

// True for every code with a Spanish text except SQLITE_CONSTRAINT, whose engine text names the
// rule that failed and so is kept beside the Spanish.
bool soloCastellano(int primary) {
    return primary != SQLITE_CONSTRAINT && !spanishFor(primary).isEmpty();
}

// Maps an engine result to a DbError with a Spanish description. Specific cases get their own
// error numbers; everything else keeps the extended code (or rc) as its number and appends context
// in parentheses.
DbError makeError(int rc, int extended, const QString& text, const QString& context) {
    // The primary code is the low byte of an extended one: SQLITE_CONSTRAINT_UNIQUE, 2067, gives
    // 2067 & 0xff = 19, SQLITE_CONSTRAINT.
    const int primary = rc & 0xff;
    const QString where = context.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(context);
    switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DbError(err::RegistroBloqueado,
                       QStringLiteral("La base de datos está bloqueada por otro usuario."), extended);
    case SQLITE_CORRUPT:
        return DbError(err::ArchivoDanado,
                       QStringLiteral("El archivo de la base de datos está dañado."), extended);
    case SQLITE_NOTADB:
        return DbError(err::NoEsBaseDatos,
                       QStringLiteral("El archivo no es una base de datos válida o la contraseña "
                                      "no es correcta."),
                       extended);
    case SQLITE_CONSTRAINT:
        // Other constraint failures, such as NOT NULL, fall through to the generic text.
        if (extended == SQLITE_CONSTRAINT_PRIMARYKEY || extended == SQLITE_CONSTRAINT_UNIQUE)
            return DbError(err::ClaveDuplicada,
                           QStringLiteral("La clave ya existe en la tabla.") + where, extended);
        break;
    case SQLITE_ERROR:
        // SQLITE_ERROR carries no finer code for these, so the engine's English message is matched
        // by its start.
        if (text.startsWith(QLatin1String("duplicate column name")))
            return DbError(err::CampoExiste, QStringLiteral("El campo ya existe: ") + text, extended);
        if (text.startsWith(QLatin1String("no such column")))
            return DbError(err::CampoNoExiste, QStringLiteral("El campo no existe: ") + text,
                           extended);
        // A failure inside an SQL function (the export of a compaction) keeps only the text.
        if (text == QLatin1String("database or disk is full"))
            return makeError(SQLITE_FULL, SQLITE_FULL, text, context);
        if (text.startsWith(QLatin1String("no such table")) ||
            text.startsWith(QLatin1String("no such view")))
            return DbError(err::TablaNoEncontrada,
                           QStringLiteral("No se encuentra la tabla o consulta: ") + text, extended);
        break;
    default: break;
    }
    // Example: SQLITE_FULL gives only the Spanish text; a NOT NULL failure gives "Un valor no
    // cumple las reglas de la tabla. (NOT NULL constraint failed: ...)"; a code without Spanish
    // keeps the engine text as is. Any context is then appended.
    const QString spanish = spanishFor(primary);
    QString description = text;
    if (soloCastellano(primary))
        description = spanish;
    else if (!spanish.isEmpty())
        description = QStringLiteral("%1 (%2)").arg(spanish, text);
    description += where;
    return DbError(extended ? extended : rc, description, extended ? extended : rc);
}

// The name must be ASCII letters, digits and underscores and must not start with a digit; an empty
// name fails.
bool isIdentifier(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

class SqliteConexion;

// Wraps one prepared statement and owns it; every failing bind or step is thrown as a DbError
// built from the connection's last error.
class SqliteSentencia final : public Sentencia {
public:
    SqliteSentencia(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    // Finalizing also releases the engine's hold on the buffers in texts_, which are destroyed
    // afterwards with the object.
    ~SqliteSentencia() override { sqlite3_finalize(stmt_); }

    int cantidadParametros() const override { return sqlite3_bind_parameter_count(stmt_); }
    void bindNull(int index) override { check(sqlite3_bind_null(stmt_, index)); }
    void bindInt(int index, qint64 value) override {
        check(sqlite3_bind_int64(stmt_, index, value));
    }
    void bindDouble(int index, double value) override {
        check(sqlite3_bind_double(stmt_, index, value));
    }
    void bindText(int index, const QString& value) override {
        // Converted into a buffer of the statement that lives until the parameter is bound
        // again: binding is on the path of every bulk insert, and the engine then need not copy.
        if (index < 1 || index > sqlite3_bind_parameter_count(stmt_)) check(SQLITE_RANGE);
        // The buffer for parameter i lives at texts_[i - 1]; the vector grows only up to the
        // highest index bound so far.
        if (texts_.size() < size_t(index)) texts_.resize(size_t(index));
        QByteArray& buf = texts_[size_t(index) - 1];
        const qsizetype n = value.size();
        // Each UTF-16 unit outside the surrogate range takes at most 3 UTF-8 bytes, so 3n bytes
        // always suffice; e.g. "ñ" (U+00F1) becomes the two bytes C3 B1.
        buf.resize(n * 3);
        char* out = buf.data();
        const char16_t* p = reinterpret_cast<const char16_t*>(value.utf16());
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = p[i];
            if (c < 0x80) {
                *out++ = char(c);
            } else if (c < 0x800) {
                *out++ = char(0xC0 | (c >> 6));
                *out++ = char(0x80 | (c & 0x3F));
            } else if (c >= 0xD800 && c < 0xE000) {
                // The whole string is reconverted, replacing any bytes already written, and out
                // moves to its end so the length below still holds.
                buf = value.toUtf8();  // surrogate pairs: leave them to Qt
                out = buf.data() + buf.size();
                break;
            } else {
                *out++ = char(0xE0 | (c >> 12));
                *out++ = char(0x80 | ((c >> 6) & 0x3F));
                *out++ = char(0x80 | (c & 0x3F));
            }
        }
        const int length = int(out - buf.constData());
        // SQLITE_STATIC is allowed only because buf stays untouched until this same parameter is
        // bound again or the statement is destroyed.
        check(sqlite3_bind_text(stmt_, index, buf.constData(), length, SQLITE_STATIC));
    }
    void bindDateText(int index, const char* iso10) override {
        // Exactly 10 bytes are copied (SQLITE_TRANSIENT), so iso10 needs no terminator and need
        // not outlive the call.
        check(sqlite3_bind_text(stmt_, index, iso10, 10, SQLITE_TRANSIENT));
    }
    void bindBlob(int index, const QByteArray& value) override {
        // The blob is copied by the engine, so the QByteArray may be freed right after the call.
        check(sqlite3_bind_blob(stmt_, index, value.constData(), int(value.size()),
                                SQLITE_TRANSIENT));
    }
    // Gives true for each row and false once done; on an engine error it throws, leaving the
    // statement reset so the caller may rebind and step again.
    bool next() override {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // Keep the error before the reset, so that a retry can run the statement again.
        const DbError e = makeError(rc, sqlite3_extended_errcode(db_), engineText(db_), {});
        sqlite3_reset(stmt_);
        throw e;
    }
    int run() override {
        // Every row is stepped through and discarded.
        while (next()) {
        }
        // sqlite3_changes counts the rows changed by the connection's latest INSERT, UPDATE or
        // DELETE, so after a SELECT it reports the earlier statement's count.
        return sqlite3_changes(db_);
    }
    void reset() override { sqlite3_reset(stmt_); }
    int columnCount() const override { return sqlite3_column_count(stmt_); }
    QString columnName(int column) const override {
        return QString::fromUtf8(sqlite3_column_name(stmt_, column));
    }
    bool isNull(int column) const override {
        return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
    }
    // The column's stored type picks the QVariant type; NULL gives an invalid QVariant.
    QVariant value(int column) const override {
        switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(stmt_, column)));
        case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt_, column));
        case SQLITE_TEXT: return QVariant(toText(column));
        case SQLITE_BLOB: return QVariant(toBlob(column));
        default: return QVariant();
        }
    }
    qint64 toInt(int column) const override { return sqlite3_column_int64(stmt_, column); }
    double toDouble(int column) const override { return sqlite3_column_double(stmt_, column); }
    QString toText(int column) const override {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        // The byte count is read after the text pointer, and using it keeps embedded NUL
        // characters; a NULL column gives a null QString.
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, column)) : QString();
    }
    QByteArray toBlob(int column) const override {
        const void* p = sqlite3_column_blob(stmt_, column);
        const int n = sqlite3_column_bytes(stmt_, column);
        // The engine returns a null pointer for a zero-length blob, which gives an empty
        // QByteArray.
        return p ? QByteArray(static_cast<const char*>(p), n) : QByteArray();
    }
    bool esTexto(int column) const override {
        return sqlite3_column_type(stmt_, column) == SQLITE_TEXT;
    }
    void* nativo() const override { return stmt_; }

private:
    // Anything other than SQLITE_OK throws, with the extended code and message read from the
    // connection.
    void check(int rc) const {
        if (rc != SQLITE_OK)
            throw makeError(rc, sqlite3_extended_errcode(db_), engineText(db_), {});
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_;
    // UTF-8 of the bound texts, kept until rebound so the engine need not copy them.
    std::vector<QByteArray> texts_;
};

// Owns the open handle and the file lock taken for it. Members are destroyed after the destructor
// body, so the handle is closed before the lock is released.
class SqliteConexion final : public Conexion {
public:
    SqliteConexion(sqlite3* db, std::unique_ptr<FileLock> lock) : db_(db), lock_(std::move(lock)) {}
    ~SqliteConexion() override { sqlite3_close_v2(db_); }

    TipoMotor tipo() const override { return TipoMotor::Archivo; }
    std::unique_ptr<Sentencia> prepare(const QString& sql) override {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        const int rc =
            sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &stmt, nullptr);
        if (rc != SQLITE_OK) raise(rc, {});
        return std::make_unique<SqliteSentencia>(db_, stmt);
    }
    void execScript(const QString& sql) override {
        char* msg = nullptr;
        const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &msg);
        // The message is freed unread; raise takes the text from the handle instead.
        sqlite3_free(msg);
        if (rc != SQLITE_OK) raise(rc, {});
    }
    qint64 lastInsertRowId() const override { return sqlite3_last_insert_rowid(db_); }
    // Autocommit is off only inside an explicit transaction.
    bool inTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }
    // IMMEDIATE: a deferred one that reads and then writes fails at once under contention.
    void begin() override { simple("BEGIN IMMEDIATE"); }
    QStringList tablas() override {
        // The escape makes "_" literal: without it, 'sqlite_%' would also hide a user table such
        // as "sqlitemap".
        return lista("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                     "'sqlite\\_%' ESCAPE '\\' ORDER BY name");
    }
    QStringList columnas(const QString& table) override {
        QStringList names;
        // Column 1 of table_info is the column name.
        auto st = prepare(QStringLiteral("PRAGMA table_info(%1)").arg(Database::quoteId(table)));
        while (st->next()) names << st->toText(1);
        return names;
    }
    bool columnasSinMayusculas() const override { return false; }
    QStringList vistas() override {
        return lista("SELECT name FROM sqlite_master WHERE type = 'view'");
    }
    void setBusyTimeout(int ms) override { sqlite3_busy_timeout(db_, ms); }
    void rekey(const QString& newPassword) override {
        const QByteArray key = newPassword.toUtf8();
        // The new password is passed as its UTF-8 bytes, never as a key derived ahead of time.
        const int rc = sqlite3_rekey(db_, key.constData(), int(key.size()));
        if (rc != SQLITE_OK) raise(rc, {});
    }
    void attach(const QString& path, const QString& alias, const QString& password) override {
        // The alias is spliced into the SQL text, so it is checked first; path and password are
        // bound as parameters.
        if (!isIdentifier(alias))
            throw DbError(SQLITE_MISUSE, QStringLiteral("Nombre de base adjunta inválido: ") + alias);
        ejecutar(QStringLiteral("ATTACH DATABASE ? AS %1 KEY ?").arg(alias), {path, password});
        // A wrong key shows at the first read of the attached file.
        auto st = prepare(QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(alias));
        // A wrong key throws NoEsBaseDatos here, from next().
        st->next();
    }
    void detach(const QString& alias) override {
        if (!isIdentifier(alias))
            throw DbError(SQLITE_MISUSE, QStringLiteral("Nombre de base adjunta inválido: ") + alias);
        ejecutar(QStringLiteral("DETACH DATABASE %1").arg(alias), {});
    }
    QStringList comprobarIntegridad(int maximo) override {
        QStringList problemas;
        // The limit is at least 1; a clean file yields a single "ok" row, so an empty list means
        // no problems were found.
        auto st = prepare(QStringLiteral("PRAGMA integrity_check(%1)").arg(qMax(1, maximo)));
        while (st->next()) {
            const QString linea = st->toText(0);
            if (linea != QLatin1String("ok")) problemas << linea;
        }
        return problemas;
    }
    int versionEsquema() override {
        auto st = prepare(QStringLiteral("PRAGMA user_version"));
        // A missing row reads as version 0.
        return st->next() ? int(st->toInt(0)) : 0;
    }
    void fijarVersionEsquema(int version) override {
        ejecutar(QStringLiteral("PRAGMA user_version = %1").arg(version), {});
    }
    QString nombreGuardado(const QString& name) const override { return name; }
    void* nativo() const override { return db_; }
    [[noreturn]] void raise(int rc, const QString& context) const override {
        // Without a handle, rc stands as the extended code and the engine text is empty.
        throw makeError(rc, db_ ? sqlite3_extended_errcode(db_) : rc, engineText(db_), context);
    }

private:
    void simple(const QByteArray& sql) override {
        auto st = prepare(QString::fromUtf8(sql));
        st->run();
    }
    void ejecutar(const QString& sql, const QVariantList& values) {
        auto st = prepare(sql);
        // Values are bound as text by position, starting at 1.
        for (int i = 0; i < values.size(); ++i) st->bindText(i + 1, values[i].toString());
        st->run();
    }
    QStringList lista(const char* sql) {
        QStringList names;
        auto st = prepare(QString::fromUtf8(sql));
        while (st->next()) names << st->toText(0);
        return names;
    }
    sqlite3* db_;
    std::unique_ptr<FileLock> lock_;
};

}  // namespace

std::unique_ptr<Conexion> AbrirArchivo(const QString& path, const QString& password,
                                       OpenMode mode, bool create) {
    // Opening an existing file that is missing fails here, before any lock is taken or file
    // created.
    if (!create && !QFileInfo(path).isFile())
        throw DbError(err::ArchivoNoEncontrado,
                      QStringLiteral("No se encuentra el archivo '%1'.").arg(path));

    bool conflict = false;
    int error = 0;
    const int espera = Database::defaultBusyTimeoutMs();
    // An exclusive open does not wait for the lock; a shared one waits the same busy timeout the
    // engine uses below.
    auto lock = FileLock::acquire(
        path, mode == OpenMode::Exclusive ? FileLock::Kind::Exclusive : FileLock::Kind::Shared,
        mode == OpenMode::Exclusive ? 0 : espera, &conflict, &error);
    // Without its lock another workstation could compact or replace the file under this one.
    if (!lock && !conflict)
        throw DbError(err::SinBloqueo,
                      QStringLiteral("No se puede abrir la base de datos: no se pudo usar su "
                                     "archivo de bloqueo '%1' (%2). Verifique los permisos de la "
                                     "carpeta.")
                          .arg(FileLock::companionPath(path),
                               FileError::fromErrno(error, {}).description()));
    // The message names the other side's mode: an exclusive request fails while anyone has the
    // file open, a shared one while someone holds it exclusively.
    if (!lock)
        throw DbError(err::ArchivoEnUso,
                      mode == OpenMode::Exclusive
                          ? QStringLiteral("El archivo '%1' está abierto por otro usuario.").arg(path)
                          : QStringLiteral("El archivo '%1' está en uso exclusivo por otro usuario.")
                                .arg(path));

    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    // The file is created only when create is set; otherwise a missing file fails to open.
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
        const DbError e = makeError(rc, raw ? sqlite3_extended_errcode(raw) : rc, engineText(raw),
                                    path);
        // The engine may allocate a handle even when opening fails, so it is closed after its
        // error text has been read.
        sqlite3_close_v2(raw);
        throw e;
    }
    // From here the connection owns the handle and lock, so any throw below closes and releases
    // them.
    auto con = std::make_unique<SqliteConexion>(raw, std::move(lock));
    // Extended codes let makeError tell a duplicate key from other constraint failures.
    sqlite3_extended_result_codes(raw, 1);
    con->setBusyTimeout(espera);

    // A key derived ahead of time for this file (start-up) saves deriving it here.
    const std::optional<QByteArray> adelantada =
        password.isEmpty() || create ? std::nullopt : TomarClaveAdelantada(path, password);
    // With an empty password no key is set.
    if (!password.isEmpty()) {
        const QByteArray key = adelantada ? *adelantada : password.toUtf8();
        rc = sqlite3_key(raw, key.constData(), int(key.size()));
        if (rc != SQLITE_OK) con->raise(rc, {});
    }
    // A build against plain SQLite would silently write an unencrypted file.
    {
        auto st = con->prepare(QStringLiteral("PRAGMA cipher_version"));
        if (!st->next() || st->toText(0).isEmpty())
            throw DbError(SQLITE_MISUSE,
                          QStringLiteral("El motor de base de datos no cifra archivos."));
    }
    // A wrong password only shows at the first read.
    try {
        con->prepare(QStringLiteral("SELECT count(*) FROM sqlite_master"))->next();
    } catch (const DbError& e) {
        // A file whose key is not derived the engine's default way: open it with the password.
        if (!adelantada || e.number() != err::NoEsBaseDatos) throw;
        // This connection and its lock are released before the file is opened again from the start
        // with the password.
        con.reset();
        return AbrirArchivo(path, password, mode, create);
    }
    return con;
}

}  // namespace store::motor
