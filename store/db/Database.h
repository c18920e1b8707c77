#pragma once
// The one place that talks to the database engine: the encrypted file (SQLCipher) or a
// database server (store/db/Motor.h). Every value reaches SQL as a bound parameter; engine
// errors become DbError with the classic error numbers that the program's messages use.
// Statements are written once, with "?" markers, in the SQL both engines understand.

#include "store/db/DbError.h"
#include "store/db/Motor.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

class Database;
struct DatosServidor;

using Params = std::initializer_list<QVariant>;

// A prepared statement. Move-only; finalized on destruction.
class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Binding, 1-based like the engine. QVariant: null, bool (1/0), integers, double,
    // QString, QByteArray (blob), QDate (ISO text "yyyy-MM-dd").
    Statement& bind(int index, const QVariant& value);
    Statement& bindNull(int index);
    Statement& bindInt(int index, qint64 value);
    Statement& bindDouble(int index, double value);
    Statement& bindText(int index, const QString& value);
    // "yyyy-mm-dd", as every date is stored; an invalid date binds NULL.
    void bindDate(int index, const QDate& value);
    Statement& bindBlob(int index, const QByteArray& value);
    Statement& bindAll(const QVariantList& values);
    Statement& bindAll(Params values);
    // Binds every parameter in order from typed values, without building QVariants: the fast
    // path for bulk work. Accepts the types bind() takes, plus std::nullptr_t for NULL.
    template <typename... Args>
    Statement& bindValues(const Args&... args) {
        checkCount(int(sizeof...(Args)));
        int i = 0;
        (bindOne(++i, args), ...);
        return *this;
    }

    // Steps once. true: a row is available; false: done. Throws DbError.
    bool next();
    // Runs to completion (for statements that change data); returns the rows changed.
    int run();
    // Rewinds the statement; bindings stay until bound again.
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    // Column index by name, ignoring case; -1 when absent.
    int columnIndex(const QString& name) const;

    bool isNull(int column) const;
    QVariant value(int column) const;
    QVariant value(const QString& name) const;
    qint64 toInt(int column) const;
    double toDouble(int column) const;
    QString toText(int column) const;
    QByteArray toBlob(int column) const;
    // Dates are stored as ISO text; anything else reads as an invalid date.
    QDate toDate(int column) const;

    // Every column of the current row, in order.
    QVariantList row() const;

    // The file engine's statement (nullptr on the server).
    sqlite3_stmt* handle() const;

private:
    friend class Database;
    Statement(Database* db, std::unique_ptr<motor::Sentencia> stmt);
    void checkCount(int given) const;
    void bindOne(int i, std::nullptr_t) { bindNull(i); }
    void bindOne(int i, bool v) { bindInt(i, v ? 1 : 0); }
    void bindOne(int i, int v) { bindInt(i, v); }
    void bindOne(int i, long v) { bindInt(i, v); }
    void bindOne(int i, long long v) { bindInt(i, v); }
    void bindOne(int i, double v) { bindDouble(i, v); }
    void bindOne(int i, const QString& v) { bindText(i, v); }
    void bindOne(int i, const char* v) { bindText(i, QString::fromUtf8(v)); }
    void bindOne(int i, const QByteArray& v) { bindBlob(i, v); }
    void bindOne(int i, const QDate& v) { bindDate(i, v); }
    void bindOne(int i, const QVariant& v) { bind(i, v); }
    void check(int rc) const;
    Database* db_ = nullptr;
    std::unique_ptr<motor::Sentencia> stmt_;
};

enum class OpenMode { Shared, Exclusive };

// One connection on one database file, or on one database of a server.
class Database {
public:
    // Opens an existing file read-write with its password (empty: a plain, unencrypted file).
    // Shared: several processes at once. Exclusive: fails while another connection has the
    // file open, and keeps every other connection out until closed.
    static std::unique_ptr<Database> open(const QString& path, const QString& password,
                                          OpenMode mode = OpenMode::Shared);
    // Creates a new, empty database file (fails when the file exists).
    static std::unique_ptr<Database> create(const QString& path, const QString& password);

    // Connects to a database of a server (store/db/Servidor.h). Exclusive: fails while another
    // connection uses that database, and keeps every other connection out until closed.
    static std::unique_ptr<Database> openServer(const DatosServidor& servidor,
                                                OpenMode mode = OpenMode::Shared);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The file, or "servidor:<host>/<database>" for a server.
    QString path() const { return path_; }
    OpenMode mode() const { return mode_; }
    TipoMotor motor() const { return con_->tipo(); }
    bool esServidor() const { return motor() == TipoMotor::Servidor; }

    Statement prepare(const QString& sql);
    // Prepares, binds and runs a statement that returns no rows; returns the rows changed.
    int exec(const QString& sql, const QVariantList& params);
    int exec(const QString& sql, Params params = {});
    // Runs several statements separated by ";" without parameters (schema scripts only).
    void execScript(const QString& sql);
    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& params);
    QVariant scalar(const QString& sql, Params params = {});
    // Prepares, binds and returns the statement ready to step through.
    Statement query(const QString& sql, const QVariantList& params);
    Statement query(const QString& sql, Params params = {});

    qint64 lastInsertRowId() const;
    bool inTransaction() const;
    // Runs `f` when the transaction open now (a Transaction) is committed, at once when none is
    // open; forgets it when that transaction, or the savepoint it was given in, is rolled back.
    // What a save learns inside its transaction becomes true only with the commit.
    void alConfirmar(std::function<void()> f);

    // Another database file, reachable in SQL as <alias>.<table>.
    void attach(const QString& path, const QString& alias, const QString& password);
    void detach(const QString& alias);

    // Table names compare without regard to case; column names exactly.
    bool existeTabla(const QString& table);
    bool existeCampo(const QString& table, const QString& column);
    // Saved queries are views; their names compare exactly.
    bool existeQuery(const QString& name);
    void borrarTabla(const QString& table);
    void borrarQuery(const QString& name);
    // Stores a saved query (a view) whose "?" markers are replaced by the engine's own quoting
    // of the given values: no user text is ever pasted into SQL.
    void crearQuery(const QString& name, const QString& selectSql, const QVariantList& values);
    QStringList tablas();
    QStringList columnas(const QString& table);

    // Milliseconds a statement waits for another process's lock before failing with 3260.
    void setBusyTimeout(int ms);
    int busyTimeout() const { return busyTimeoutMs_; }
    // The wait given to every new connection (and to shared opens while a file is held exclusively).
    static void setDefaultBusyTimeoutMs(int ms);
    static int defaultBusyTimeoutMs();

    // Changes the file's password (on a server: DbError, its users' passwords are the server's).
    void rekey(const QString& newPassword);

    // The number of the last schema upgrade the database has (store/db/Actualizaciones.h).
    int versionEsquema();
    void fijarVersionEsquema(int version);

    // SQL literal for a value, produced by the engine's quoting.
    static QString literal(const QVariant& value);
    // Double-quoted identifier, inner quotes doubled.
    static QString quoteId(const QString& name);

    // The file engine's connection (nullptr on the server).
    sqlite3* handle() const;
    motor::Conexion& conexion() const { return *con_; }

    // Turns the connection's last error into a DbError (public for the statement class).
    [[noreturn]] void raise(int rc, const QString& context = {}) const;

private:
    friend class Transaction;
    Database(std::unique_ptr<motor::Conexion> con, QString path, OpenMode mode);
    std::unique_ptr<motor::Conexion> con_;
    QString path_;
    OpenMode mode_;
    int busyTimeoutMs_ = 0;
    std::vector<std::function<void()>> alConfirmar_;
};

// A write transaction: one writer at a time on the whole database (the file's BEGIN IMMEDIATE,
// the server's transaction lock), or a savepoint when one is already open. Rolls back unless
// committed.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    void rollback();

private:
    Database& db_;
    QString savepoint_;
    size_t marca_ = 0; // the commit actions given before this savepoint
    bool open_ = false;
};

// A row loaded for editing. Saving writes it only when the row is still as it was read:
// another process that changed it gives 3197, one that deleted it gives 3167. After a 3197 the
// row as the other process left it is taken as the new starting point, keeping this edit's
// changes, so saving again (the user's Retry) writes them over the other's values; any other
// failure (a lock, a full disk) leaves the starting point as it was, so saving again makes the
// same check. The row as saved becomes the new starting point only when the save's transaction
// commits (it may be a step of a larger one); it is read inside the transaction, so nothing read
// after the commit can turn a committed save into a failure.
class EditableRow {
public:
    // Loads the row of `table` whose key columns equal the given values.
    EditableRow(Database& db, QString table, QStringList keyColumns, QVariantList keyValues);
    EditableRow(const EditableRow&) = delete;
    EditableRow& operator=(const EditableRow&) = delete;

    bool exists() const { return found_; }
    QVariant value(const QString& column) const;
    void set(const QString& column, const QVariant& value);
    // Writes the changed columns; throws DbError 3197/3167 as above.
    void save();
    // Deletes the row when it is still as it was read (same errors).
    void remove();
    // Reads the row again, forgetting unsaved changes.
    void reload();

private:
    void checkUnchanged();
    struct Leida {
        QStringList columns;
        QVariantList values;
        bool found = false;
    };
    Leida read(const QVariantList& keyValues);
    void adopt(const Leida& leida);
    Database& db_;
    QString table_;
    QStringList keyColumns_;
    QVariantList keyValues_;
    QStringList columns_;
    QVariantList original_;
    QVariantList current_;
    bool found_ = false;
    // Commit actions hold it weakly: a row gone before the commit is left alone.
    std::shared_ptr<char> vivo_ = std::make_shared<char>();
};

// The engine's own check of the whole file: the problems it names (at most `maximo`), none when
// the file is sound. A file too damaged to be read at all throws DbError 3049.
QStringList ComprobarIntegridad(Database& db, int maximo = 100);

}  // namespace store
