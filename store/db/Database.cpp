/*
 * Wraps the engine connection and statement objects (motor::Conexion, motor::Sentencia) in the
 * classes the rest of the store uses. Statement turns QVariant and typed values into the engine's
 * binds and reads, and checks that the number of values matches the statement's "?" markers.
 * Database prepares and runs statements, builds quoted literals and identifiers, and keeps a queue
 * of actions that run only when the outermost Transaction commits. Transaction opens either a
 * top-level transaction or a numbered savepoint; rolling back drops the actions queued since it
 * began. EditableRow reads one row by key, keeps its original and edited values, and saves or
 * deletes inside a Transaction after re-reading the row; it takes in the saved state through a
 * commit action.
 */
#include "store/db/Database.h"

#include "store/db/Servidor.h"

#include <sqlcipher/sqlite3.h>

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace store {

namespace {

// Wait copied into each new Database object and passed to each server connection when it is made;
// changing it later does not affect connections already open.
int g_defaultBusyTimeoutMs = 1500;

// Shortest round-trip text for a double, so that SQL always reads it back as a real: 2.0 prints as
// "2" and gets ".0" appended, giving "2.0"; 1e20 prints as "1e+20" and is kept as it is.
QString doubleText(double v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    QString s = QString::fromLatin1(buf, int(res.ptr - buf));
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QLatin1String(".0");
    return s;
}

}  // namespace

// ---------------------------------------------------------------- Statement

Statement::Statement(Database* db, std::unique_ptr<motor::Sentencia> stmt)
    : db_(db), stmt_(std::move(stmt)) {}

Statement::Statement(Statement&& other) noexcept = default;
Statement& Statement::operator=(Statement&& other) noexcept = default;
Statement::~Statement() = default;

// The only member that tolerates a Statement without an engine statement (default-constructed or
// moved from), returning nullptr.
sqlite3_stmt* Statement::handle() const {
    return stmt_ ? static_cast<sqlite3_stmt*>(stmt_->nativo()) : nullptr;
}

void Statement::check(int rc) const {
    if (rc != SQLITE_OK) db_->raise(rc);
}

Statement& Statement::bindNull(int index) {
    stmt_->bindNull(index);
    return *this;
}

Statement& Statement::bindInt(int index, qint64 value) {
    stmt_->bindInt(index, value);
    return *this;
}

Statement& Statement::bindDouble(int index, double value) {
    stmt_->bindDouble(index, value);
    return *this;
}

Statement& Statement::bindText(int index, const QString& value) {
    stmt_->bindText(index, value);
    return *this;
}

// Years 0–9999 are formatted by hand into a fixed 10-character buffer with zero padding: year 987,
// month 3, day 7 gives "0987-03-07".
void Statement::bindDate(int index, const QDate& value) {
    if (!value.isValid()) {
        bindNull(index);
        return;
    }
    int y = 0, m = 0, d = 0;
    value.getDate(&y, &m, &d);  // one calendar conversion instead of three
    // A year outside 0–9999 does not fit four digits, so Qt's own ISO text is bound as plain text
    // instead.
    if (y < 0 || y > 9999) {
        bindText(index, value.toString(Qt::ISODate));
        return;
    }
    char buf[11] = {char('0' + y / 1000), char('0' + y / 100 % 10), char('0' + y / 10 % 10),
                    char('0' + y % 10), '-', char('0' + m / 10), char('0' + m % 10), '-',
                    char('0' + d / 10), char('0' + d % 10), '\0'};
    stmt_->bindDateText(index, buf);
}

// Compares the number of values given with the number of markers the engine counts. Bulk binds
// call this before binding anything, so a mismatch throws SQLITE_RANGE and never leaves a
// statement half-bound.
void Statement::checkCount(int given) const {
    const int expected = stmt_->cantidadParametros();
    if (given != expected)
        throw DbError(SQLITE_RANGE,
                      QStringLiteral("Cantidad de parámetros incorrecta: %1 en lugar de %2.")
                          .arg(given)
                          .arg(expected),
                      SQLITE_RANGE);
}

Statement& Statement::bindBlob(int index, const QByteArray& value) {
    stmt_->bindBlob(index, value);
    return *this;
}

// Dispatches on the QVariant's type. Invalid and null values both bind NULL, every integer type is
// widened to qint64, and a QDateTime binds as "yyyy-MM-dd HH:mm:ss" text with no time zone. Any
// other type binds its toString() text.
Statement& Statement::bind(int index, const QVariant& value) {
    if (!value.isValid() || value.isNull()) return bindNull(index);
    switch (value.typeId()) {
    case QMetaType::Bool: return bindInt(index, value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::SChar: return bindInt(index, value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: return bindInt(index, qint64(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float: return bindDouble(index, value.toDouble());
    case QMetaType::QByteArray: return bindBlob(index, value.toByteArray());
    // bindDate returns void, so this case returns *this on its own.
    case QMetaType::QDate: bindDate(index, value.toDate()); return *this;
    case QMetaType::QDateTime:
        return bindText(index, value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    default: return bindText(index, value.toString());
    }
}

// Values go to 1-based positions: values[0] binds to marker 1.
Statement& Statement::bindAll(const QVariantList& values) {
    checkCount(int(values.size()));
    for (int i = 0; i < values.size(); ++i) bind(i + 1, values[i]);
    return *this;
}

Statement& Statement::bindAll(Params values) {
    checkCount(int(values.size()));
    int i = 0;
    for (const QVariant& v : values) bind(++i, v);
    return *this;
}

bool Statement::next() { return stmt_->next(); }

int Statement::run() { return stmt_->run(); }

void Statement::reset() { stmt_->reset(); }

int Statement::columnCount() const { return stmt_->columnCount(); }

QString Statement::columnName(int column) const { return stmt_->columnName(column); }

// Linear search that returns the first column whose name matches without regard to case.
int Statement::columnIndex(const QString& name) const {
    const int n = columnCount();
    for (int i = 0; i < n; ++i)
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool Statement::isNull(int column) const { return stmt_->isNull(column); }

QVariant Statement::value(int column) const { return stmt_->value(column); }

// Unlike columnIndex, a missing name throws ElementoNoEncontrado instead of returning -1.
QVariant Statement::value(const QString& name) const {
    const int i = columnIndex(name);
    if (i < 0)
        throw DbError(err::ElementoNoEncontrado,
                      QStringLiteral("Elemento no encontrado en esta colección: ") + name);
    return value(i);
}

qint64 Statement::toInt(int column) const { return stmt_->toInt(column); }

double Statement::toDouble(int column) const { return stmt_->toDouble(column); }

QString Statement::toText(int column) const { return stmt_->toText(column); }

QByteArray Statement::toBlob(int column) const { return stmt_->toBlob(column); }

// Only text columns are read, and only their first 10 characters, so "yyyy-MM-dd HH:mm:ss" text
// yields its date part. Text in any other form fails to parse and gives an invalid date.
QDate Statement::toDate(int column) const {
    if (!stmt_->esTexto(column)) return {};
    return QDate::fromString(toText(column).left(10), Qt::ISODate);
}

QVariantList Statement::row() const {
    QVariantList r;
    const int n = columnCount();
    r.reserve(n);
    for (int i = 0; i < n; ++i) r.append(value(i));
    return r;
}

// ---------------------------------------------------------------- Database

Database::Database(std::unique_ptr<motor::Conexion> con, QString path, OpenMode mode)
    : con_(std::move(con)), path_(std::move(path)), mode_(mode),
      busyTimeoutMs_(g_defaultBusyTimeoutMs) {}

Database::~Database() = default;

// Passes false as AbrirArchivo's last argument; create passes true.
std::unique_ptr<Database> Database::open(const QString& path, const QString& password,
                                         OpenMode mode) {
    return std::unique_ptr<Database>(
        new Database(motor::AbrirArchivo(path, password, mode, false), path, mode));
}

// The existence check comes before the engine opens anything. A new file is always opened
// Exclusive.
std::unique_ptr<Database> Database::create(const QString& path, const QString& password) {
    if (QFileInfo::exists(path))
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("El archivo ya existe: ") + path);
    return std::unique_ptr<Database>(new Database(
        motor::AbrirArchivo(path, password, OpenMode::Exclusive, true), path, OpenMode::Exclusive));
}

// The server connection receives the default wait when it is made. path() then holds the server
// description instead of a file name.
std::unique_ptr<Database> Database::openServer(const DatosServidor& servidor, OpenMode mode) {
    auto con = motor::ConectarServidor(servidor, mode, g_defaultBusyTimeoutMs);
    return std::unique_ptr<Database>(new Database(std::move(con), DescribirServidor(servidor), mode));
}

sqlite3* Database::handle() const { return static_cast<sqlite3*>(con_->nativo()); }

// The trailing throw keeps the [[noreturn]] promise even if the connection's raise were to return.
void Database::raise(int rc, const QString& context) const {
    con_->raise(rc, context);
    throw DbError(rc, context, rc);  // not reached: every engine throws
}

// The Statement keeps a raw pointer to this Database, so it must not be used after the Database is
// destroyed.
Statement Database::prepare(const QString& sql) { return Statement(this, con_->prepare(sql)); }

// bindAll checks the marker count first, and the statement is finalized when st goes out of scope
// after run().
int Database::exec(const QString& sql, const QVariantList& params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    return st.run();
}

// The initializer-list overloads copy the values into a QVariantList and delegate to the list
// overload.
int Database::exec(const QString& sql, Params params) {
    return exec(sql, QVariantList(params.begin(), params.end()));
}

void Database::execScript(const QString& sql) { con_->execScript(sql); }

// Only the first row is stepped; any further rows are discarded with the statement.
QVariant Database::scalar(const QString& sql, const QVariantList& params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    if (st.next()) return st.value(0);
    return {};
}

QVariant Database::scalar(const QString& sql, Params params) {
    return scalar(sql, QVariantList(params.begin(), params.end()));
}

// The statement comes back positioned before its first row: the caller steps it with next().
Statement Database::query(const QString& sql, const QVariantList& params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    return st;
}

Statement Database::query(const QString& sql, Params params) {
    return query(sql, QVariantList(params.begin(), params.end()));
}

qint64 Database::lastInsertRowId() const { return con_->lastInsertRowId(); }

bool Database::inTransaction() const { return con_->inTransaction(); }

// Queued actions run in Transaction::commit of the outermost transaction. A savepoint's rollback
// trims the queue back to where the savepoint began.
void Database::alConfirmar(std::function<void()> f) {
    if (inTransaction())
        alConfirmar_.push_back(std::move(f));
    else
        f();
}

void Database::attach(const QString& path, const QString& alias, const QString& password) {
    con_->attach(path, alias, password);
}

void Database::detach(const QString& alias) { con_->detach(alias); }

QStringList Database::tablas() { return con_->tablas(); }

// Fetches every table name and compares each without regard to case.
bool Database::existeTabla(const QString& table) {
    const QStringList names = tablas();
    return std::any_of(names.begin(), names.end(), [&](const QString& n) {
        return n.compare(table, Qt::CaseInsensitive) == 0;
    });
}

QStringList Database::columnas(const QString& table) { return con_->columnas(table); }

bool Database::existeCampo(const QString& table, const QString& column) {
    // The server keeps unquoted names in lower case: there "nRedondeo" is "nredondeo".
    return columnas(table).contains(column, con_->columnasSinMayusculas() ? Qt::CaseInsensitive
                                                                          : Qt::CaseSensitive);
}

// The name is first turned into the engine's stored spelling, then compared exactly with the view
// names.
bool Database::existeQuery(const QString& name) {
    return con_->vistas().contains(con_->nombreGuardado(name), Qt::CaseSensitive);
}

// Drops the table under its stored spelling, not the caller's; a name that matches no table does
// nothing.
void Database::borrarTabla(const QString& table) {
    for (const QString& n : tablas())
        if (n.compare(table, Qt::CaseInsensitive) == 0) {
            exec(QStringLiteral("DROP TABLE %1").arg(quoteId(n)));
            return;
        }
}

void Database::borrarQuery(const QString& name) {
    if (existeQuery(name)) exec(QStringLiteral("DROP VIEW %1").arg(quoteId(name)));
}

// A "?" inside quotes, brackets or comments is copied unchanged and consumes no value.
void Database::crearQuery(const QString& name, const QString& selectSql,
                          const QVariantList& values) {
    // Replace each "?" outside literals, quoted names and comments by a quoted literal.
    QString sql;
    sql.reserve(selectSql.size() + 64);
    int next = 0;
    const int n = int(selectSql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = selectSql[i];
        // Appends the opening character and everything up to and including `close`, or to the end
        // of the text when `close` never appears. A doubled quote such as 'it''s' still works: the
        // first copy stops at the second quote, and the third quote starts a new copy.
        auto copyUntil = [&](QChar close) {
            sql += c;
            while (++i < n) {
                sql += selectSql[i];
                if (selectSql[i] == close) break;
            }
        };
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            copyUntil(c);
        } else if (c == QLatin1Char('[')) {
            copyUntil(QLatin1Char(']'));
        } else if (c == QLatin1Char('-') && i + 1 < n && selectSql[i + 1] == QLatin1Char('-')) {
            copyUntil(QLatin1Char('\n'));
        } else if (c == QLatin1Char('/') && i + 1 < n && selectSql[i + 1] == QLatin1Char('*')) {
            const int end = selectSql.indexOf(QLatin1String("*/"), i + 2);
            const int stop = end < 0 ? n : end + 2;
            sql += selectSql.mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char('?')) {
            if (next >= values.size()) {
                next = -1;
                break;
            }
            sql += literal(values[next++]);
        } else {
            sql += c;
        }
    }
    // Fewer markers than values also throws, since next then stops short of values.size().
    if (next != values.size())
        throw DbError(SQLITE_RANGE,
                      QStringLiteral("La consulta '%1' no coincide con sus %2 valores.")
                          .arg(name)
                          .arg(values.size()));
    // Dropping and recreating inside one transaction (or savepoint) means a failing CREATE VIEW
    // leaves the old view in place.
    Transaction t(*this);
    borrarQuery(name);
    exec(QStringLiteral("CREATE VIEW %1 AS %2").arg(quoteId(name), sql));
    t.commit();
}

// Stored so that busyTimeout() can report it, and also applied to the engine connection.
void Database::setBusyTimeout(int ms) {
    busyTimeoutMs_ = ms;
    con_->setBusyTimeout(ms);
}

void Database::rekey(const QString& newPassword) { con_->rekey(newPassword); }

int Database::versionEsquema() { return con_->versionEsquema(); }

void Database::fijarVersionEsquema(int version) { con_->fijarVersionEsquema(version); }

// Doubles use doubleText, and infinities and NaN become NULL. Byte arrays become hex blob
// literals, and a QDate becomes its ISO text quoted as a string. Everything else is quoted by %Q,
// which wraps it in single quotes and doubles inner quotes: it's becomes 'it''s'.
QString Database::literal(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::SChar: return QString::number(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        return std::isfinite(d) ? doubleText(d) : QStringLiteral("NULL");
    }
    case QMetaType::QByteArray:
        return QStringLiteral("X'%1'").arg(QString::fromLatin1(value.toByteArray().toHex()));
    case QMetaType::QDate: return literal(QVariant(value.toDate().toString(Qt::ISODate)));
    default: break;
    }
    char* q = sqlite3_mprintf("%Q", value.toString().toUtf8().constData());
    const QString out = QString::fromUtf8(q);
    sqlite3_free(q);
    return out;
}

// Doubles inner quotes and wraps the result: a"b becomes "a""b".
QString Database::quoteId(const QString& name) {
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

void Database::setDefaultBusyTimeoutMs(int ms) { g_defaultBusyTimeoutMs = ms; }

int Database::defaultBusyTimeoutMs() { return g_defaultBusyTimeoutMs; }

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Database& db) : db_(db) {
    // Nested: a process-wide counter gives each savepoint a new name. marca_ records how many
    // commit actions were already queued, so rolling back to this savepoint drops only the newer
    // ones.
    if (db_.inTransaction()) {
        static int counter = 0;
        savepoint_ = QStringLiteral("sp%1").arg(++counter);
        db_.con_->savepoint(savepoint_);
        marca_ = db_.alConfirmar_.size();
    } else {
        // Outermost: actions left over from an earlier transaction that ended without commit are
        // cleared once the new one has begun.
        db_.con_->begin();
        db_.alConfirmar_.clear();
    }
    open_ = true;
}

// Rolls back when neither commit nor rollback ran. Exceptions are swallowed because a destructor
// throwing during unwinding would end the program.
Transaction::~Transaction() {
    if (!open_) return;
    try {
        rollback();
    } catch (...) {
        // Nothing more can be done in a destructor; the engine rolls back on close.
    }
}

// Releasing a savepoint leaves its actions queued; they run only at the outermost commit.
void Transaction::commit() {
    if (!open_) return;
    if (!savepoint_.isEmpty()) {
        db_.con_->release(savepoint_);
        open_ = false;
        return;
    }
    // A failed COMMIT leaves the transaction open (or rolled back by the engine): the
    // destructor or the caller's rollback then forgets the commit actions.
    db_.con_->commit();
    open_ = false;
    // The queue is moved out before running, so actions that open transactions or queue actions of
    // their own do not touch the list being iterated. clear() leaves the moved-from vector surely
    // empty.
    auto acciones = std::move(db_.alConfirmar_);
    db_.alConfirmar_.clear();
    for (auto& f : acciones)
        f();
}

// open_ is cleared first, so a throwing engine call is not attempted again by the destructor.
void Transaction::rollback() {
    if (!open_) return;
    open_ = false;
    if (savepoint_.isEmpty()) {
        db_.alConfirmar_.clear();
        // The engine may already have ended the transaction, for example after a failed COMMIT, so
        // ROLLBACK is issued only while one is still open.
        if (db_.inTransaction()) db_.con_->rollback();
    } else {
        if (db_.alConfirmar_.size() > marca_) db_.alConfirmar_.resize(marca_);
        // ROLLBACK TO undoes the work but keeps the savepoint on the stack; the release then
        // removes it.
        db_.con_->rollbackTo(savepoint_);
        db_.con_->release(savepoint_);
    }
}

// ---------------------------------------------------------------- EditableRow

EditableRow::EditableRow(Database& db, QString table, QStringList keyColumns,
                         QVariantList keyValues)
    : db_(db), table_(std::move(table)), keyColumns_(std::move(keyColumns)),
      keyValues_(std::move(keyValues)) {
    reload();
}

// Keys {a, b} give "a" = ? AND "b" = ?; callers bind the key values in keyColumns order.
static QString whereKey(const QStringList& keys) {
    // No key: a table of one row (the preferences), which is its own key.
    if (keys.isEmpty()) return QStringLiteral("1 = 1");
    QStringList terms;
    for (const QString& k : keys) terms << Database::quoteId(k) + QStringLiteral(" = ?");
    return terms.join(QStringLiteral(" AND "));
}

// Column names come from the statement even when no row matches, so a missing row still has its
// full column list, with every value an invalid QVariant.
EditableRow::Leida EditableRow::read(const QVariantList& keyValues) {
    Statement st = db_.query(QStringLiteral("SELECT * FROM %1 WHERE %2 LIMIT 1")
                                 .arg(Database::quoteId(table_), whereKey(keyColumns_)),
                             keyValues);
    Leida l;
    for (int i = 0; i < st.columnCount(); ++i) l.columns << st.columnName(i);
    l.found = st.next();
    l.values = l.found ? st.row() : QVariantList(l.columns.size());
    return l;
}

// For a missing row the key columns are set to the key values, so that an insert writes them. A
// key column missing from SELECT * makes set() throw ElementoNoEncontrado.
void EditableRow::adopt(const Leida& leida) {
    columns_ = leida.columns;
    found_ = leida.found;
    original_ = leida.values;
    current_ = original_;
    if (!found_)
        for (int k = 0; k < keyColumns_.size(); ++k) set(keyColumns_[k], keyValues_[k]);
}

void EditableRow::reload() {
    adopt(read(keyValues_));
}

static int indexOfColumn(const QStringList& columns, const QString& name) {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Reads current_, so unsaved edits are visible.
QVariant EditableRow::value(const QString& column) const {
    const int i = indexOfColumn(columns_, column);
    if (i < 0)
        throw DbError(err::ElementoNoEncontrado,
                      QStringLiteral("Elemento no encontrado en esta colección: ") + column);
    return current_[i];
}

void EditableRow::set(const QString& column, const QVariant& value) {
    const int i = indexOfColumn(columns_, column);
    if (i < 0)
        throw DbError(err::ElementoNoEncontrado,
                      QStringLiteral("Elemento no encontrado en esta colección: ") + column);
    current_[i] = value;
}

// On a detected change, the example is: original {price 10, qty 1}, edited {10, 5}, and now {12,
// 1}. The merged row becomes {12, 5} and original_ becomes {12, 1}, so a retry passes this check
// and writes only qty.
void EditableRow::checkUnchanged() {
    Statement st = db_.query(QStringLiteral("SELECT * FROM %1 WHERE %2 LIMIT 1")
                                 .arg(Database::quoteId(table_), whereKey(keyColumns_)),
                             keyValues_);
    if (!st.next())
        throw DbError(err::RegistroEliminado,
                      QStringLiteral("El registro fue eliminado por otro usuario."));
    const QVariantList now = st.row();
    bool changed = false;
    for (int i = 0; i < now.size() && i < original_.size(); ++i)
        if (now[i] != original_[i]) changed = true;
    if (!changed) return;
    // The row as the other user left it becomes the one this edit started from, with this edit's
    // own changes on top: a retry after the message writes them over the other user's values.
    QVariantList mine = now;
    for (int i = 0; i < current_.size() && i < mine.size(); ++i)
        if (current_[i] != original_[i] || current_[i].isNull() != original_[i].isNull())
            mine[i] = current_[i];
    original_ = now;
    current_ = mine;
    throw DbError(err::CambiadoPorOtro,
                  QStringLiteral("Los datos fueron cambiados por otro usuario."));
}

// Insert: only valid values are written, so columns never set are left to the table's defaults.
// Update: only changed columns are written, and no UPDATE runs when nothing changed. The key
// values are appended after the SET values to match the marker order.
void EditableRow::save() {
    Transaction t(db_);
    if (!found_) {
        QStringList cols, marks;
        QVariantList vals;
        for (int i = 0; i < columns_.size(); ++i) {
            if (!current_[i].isValid()) continue;
            cols << Database::quoteId(columns_[i]);
            marks << QStringLiteral("?");
            vals << current_[i];
        }
        db_.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(Database::quoteId(table_), cols.join(QLatin1Char(',')),
                          marks.join(QLatin1Char(','))),
                 vals);
    } else {
        checkUnchanged();
        QStringList sets;
        QVariantList vals;
        for (int i = 0; i < columns_.size(); ++i) {
            if (current_[i] == original_[i] && current_[i].isNull() == original_[i].isNull())
                continue;
            sets << Database::quoteId(columns_[i]) + QStringLiteral(" = ?");
            vals << current_[i];
        }
        if (!sets.isEmpty()) {
            vals << keyValues_;
            db_.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                         .arg(Database::quoteId(table_), sets.join(QStringLiteral(", ")),
                              whereKey(keyColumns_)),
                     vals);
        }
    }
    // The key may have been changed by the edit (columns outside "SELECT *", such as rowid,
    // cannot). The row is read back now, while this transaction holds the file: after the commit
    // another process may hold it, and the save has been made.
    QVariantList clave = keyValues_;
    // Key columns present in the row take their edited values as the new key.
    for (int k = 0; k < keyColumns_.size(); ++k)
        if (indexOfColumn(columns_, keyColumns_[k]) >= 0) clave[k] = value(keyColumns_[k]);
    const Leida guardada = read(clave);
    // The action is skipped if this EditableRow is destroyed before the commit. If an enclosing
    // transaction rolls back, the action is dropped, and the row keeps its pre-save starting
    // point.
    const std::weak_ptr<char> vivo = vivo_;
    db_.alConfirmar([this, vivo, clave, guardada] {
        if (vivo.expired()) return;
        keyValues_ = clave;
        adopt(guardada);
    });
    t.commit();
}

// Deleting a row that was never found throws at once, without opening a transaction.
void EditableRow::remove() {
    if (!found_)
        throw DbError(err::RegistroEliminado,
                      QStringLiteral("El registro fue eliminado por otro usuario."));
    Transaction t(db_);
    checkUnchanged();
    db_.exec(QStringLiteral("DELETE FROM %1 WHERE %2")
                 .arg(Database::quoteId(table_), whereKey(keyColumns_)),
             keyValues_);
    const std::weak_ptr<char> vivo = vivo_;
    // After the commit only found_ changes; the row's values stay readable.
    db_.alConfirmar([this, vivo] {
        if (!vivo.expired()) found_ = false;
    });
    t.commit();
}

// Delegates to the engine connection's own integrity check.
QStringList ComprobarIntegridad(Database& db, int maximo) {
    return db.conexion().comprobarIntegridad(maximo);
}

}  // namespace store
