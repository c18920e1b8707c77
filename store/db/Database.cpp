#include "store/db/Database.h"

#include "store/core/Archivos.h"
#include "store/db/FileLock.h"

#include <sqlcipher/sqlite3.h>

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace store {

namespace {

int g_defaultBusyTimeoutMs = 1500;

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

bool soloCastellano(int primary) {
    return primary != SQLITE_CONSTRAINT && !spanishFor(primary).isEmpty();
}

DbError makeError(int rc, int extended, const QString& text, const QString& context) {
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
        if (extended == SQLITE_CONSTRAINT_PRIMARYKEY || extended == SQLITE_CONSTRAINT_UNIQUE)
            return DbError(err::ClaveDuplicada,
                           QStringLiteral("La clave ya existe en la tabla.") + where, extended);
        break;
    case SQLITE_ERROR:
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
    const QString spanish = spanishFor(primary);
    QString description = text;
    if (soloCastellano(primary))
        description = spanish;
    else if (!spanish.isEmpty())
        description = QStringLiteral("%1 (%2)").arg(spanish, text);
    description += where;
    return DbError(extended ? extended : rc, description, extended ? extended : rc);
}

bool isIdentifier(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

QString doubleText(double v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    QString s = QString::fromLatin1(buf, int(res.ptr - buf));
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QLatin1String(".0");
    return s;
}

}  // namespace

// ---------------------------------------------------------------- Statement

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), texts_(std::move(other.texts_)) {
    other.stmt_ = nullptr;
    other.db_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (stmt_) sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = other.stmt_;
        texts_ = std::move(other.texts_);
        other.stmt_ = nullptr;
        other.db_ = nullptr;
    }
    return *this;
}

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

void Statement::check(int rc) const {
    if (rc != SQLITE_OK) db_->raise(rc);
}

Statement& Statement::bindNull(int index) {
    check(sqlite3_bind_null(stmt_, index));
    return *this;
}

Statement& Statement::bindInt(int index, qint64 value) {
    check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

Statement& Statement::bindDouble(int index, double value) {
    check(sqlite3_bind_double(stmt_, index, value));
    return *this;
}

Statement& Statement::bindText(int index, const QString& value) {
    // Converted into a buffer of the statement that lives until the parameter is bound again:
    // binding is on the path of every bulk insert, and the engine then need not copy the text.
    if (index < 1 || index > sqlite3_bind_parameter_count(stmt_)) check(SQLITE_RANGE);
    if (texts_.size() < size_t(index)) texts_.resize(size_t(index));
    QByteArray& buf = texts_[size_t(index) - 1];
    const qsizetype n = value.size();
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
    check(sqlite3_bind_text(stmt_, index, buf.constData(), length, SQLITE_STATIC));
    return *this;
}

void Statement::bindDate(int index, const QDate& value) {
    if (!value.isValid()) {
        bindNull(index);
        return;
    }
    int y = value.year(), m = value.month(), d = value.day();
    if (y < 0 || y > 9999) {
        bindText(index, value.toString(Qt::ISODate));
        return;
    }
    char buf[10] = {char('0' + y / 1000), char('0' + y / 100 % 10), char('0' + y / 10 % 10),
                    char('0' + y % 10), '-', char('0' + m / 10), char('0' + m % 10), '-',
                    char('0' + d / 10), char('0' + d % 10)};
    check(sqlite3_bind_text(stmt_, index, buf, 10, SQLITE_TRANSIENT));
}

void Statement::checkCount(int given) const {
    const int expected = sqlite3_bind_parameter_count(stmt_);
    if (given != expected)
        throw DbError(SQLITE_RANGE,
                      QStringLiteral("Cantidad de parámetros incorrecta: %1 en lugar de %2.")
                          .arg(given)
                          .arg(expected),
                      SQLITE_RANGE);
}

Statement& Statement::bindBlob(int index, const QByteArray& value) {
    check(sqlite3_bind_blob(stmt_, index, value.constData(), int(value.size()), SQLITE_TRANSIENT));
    return *this;
}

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
    case QMetaType::QDate: bindDate(index, value.toDate()); return *this;
    case QMetaType::QDateTime:
        return bindText(index, value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    default: return bindText(index, value.toString());
    }
}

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

bool Statement::next() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Keep the error before the reset, so that a retry can run the statement again.
    const DbError e = makeError(rc, sqlite3_extended_errcode(db_->handle()),
                                engineText(db_->handle()), {});
    sqlite3_reset(stmt_);
    throw e;
}

int Statement::run() {
    while (next()) {
    }
    return sqlite3_changes(db_->handle());
}

void Statement::reset() { sqlite3_reset(stmt_); }

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

QString Statement::columnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(stmt_, column));
}

int Statement::columnIndex(const QString& name) const {
    const int n = columnCount();
    for (int i = 0; i < n; ++i)
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

QVariant Statement::value(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(stmt_, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt_, column));
    case SQLITE_TEXT: return QVariant(toText(column));
    case SQLITE_BLOB: return QVariant(toBlob(column));
    default: return QVariant();
    }
}

QVariant Statement::value(const QString& name) const {
    const int i = columnIndex(name);
    if (i < 0)
        throw DbError(err::ElementoNoEncontrado,
                      QStringLiteral("Elemento no encontrado en esta colección: ") + name);
    return value(i);
}

qint64 Statement::toInt(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::toDouble(int column) const { return sqlite3_column_double(stmt_, column); }

QString Statement::toText(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, column)) : QString();
}

QByteArray Statement::toBlob(int column) const {
    const void* p = sqlite3_column_blob(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    return p ? QByteArray(static_cast<const char*>(p), n) : QByteArray();
}

QDate Statement::toDate(int column) const {
    if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) return {};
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

Database::Database(sqlite3* db, QString path, OpenMode mode, std::unique_ptr<FileLock> lock)
    : db_(db), path_(std::move(path)), mode_(mode), lock_(std::move(lock)) {}

Database::~Database() {
    if (db_) sqlite3_close_v2(db_);
}

std::unique_ptr<Database> Database::open(const QString& path, const QString& password,
                                         OpenMode mode) {
    return openImpl(path, password, mode, false);
}

std::unique_ptr<Database> Database::create(const QString& path, const QString& password) {
    if (QFileInfo::exists(path))
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("El archivo ya existe: ") + path);
    return openImpl(path, password, OpenMode::Exclusive, true);
}

std::unique_ptr<Database> Database::openImpl(const QString& path, const QString& password,
                                             OpenMode mode, bool create) {
    if (!create && !QFileInfo(path).isFile())
        throw DbError(err::ArchivoNoEncontrado,
                      QStringLiteral("No se encuentra el archivo '%1'.").arg(path));

    bool conflict = false;
    int error = 0;
    auto lock = FileLock::acquire(
        path, mode == OpenMode::Exclusive ? FileLock::Kind::Exclusive : FileLock::Kind::Shared,
        mode == OpenMode::Exclusive ? 0 : g_defaultBusyTimeoutMs, &conflict, &error);
    // Without its lock another workstation could compact or replace the file under this one.
    if (!lock && !conflict)
        throw DbError(err::SinBloqueo,
                      QStringLiteral("No se puede abrir la base de datos: no se pudo usar su "
                                     "archivo de bloqueo '%1' (%2). Verifique los permisos de la "
                                     "carpeta.")
                          .arg(FileLock::companionPath(path),
                               FileError::fromErrno(error, {}).description()));
    if (!lock)
        throw DbError(err::ArchivoEnUso,
                      mode == OpenMode::Exclusive
                          ? QStringLiteral("El archivo '%1' está abierto por otro usuario.").arg(path)
                          : QStringLiteral("El archivo '%1' está en uso exclusivo por otro usuario.")
                                .arg(path));

    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
        const DbError e = makeError(rc, raw ? sqlite3_extended_errcode(raw) : rc, engineText(raw),
                                    path);
        sqlite3_close_v2(raw);
        throw e;
    }
    std::unique_ptr<Database> db(new Database(raw, path, mode, std::move(lock)));
    sqlite3_extended_result_codes(raw, 1);
    db->setBusyTimeout(g_defaultBusyTimeoutMs);

    if (!password.isEmpty()) {
        const QByteArray key = password.toUtf8();
        rc = sqlite3_key(raw, key.constData(), int(key.size()));
        if (rc != SQLITE_OK) db->raise(rc);
    }
    // A build against plain SQLite would silently write an unencrypted file.
    if (db->scalar(QStringLiteral("PRAGMA cipher_version")).toString().isEmpty())
        throw DbError(SQLITE_MISUSE, QStringLiteral("El motor de base de datos no cifra archivos."));
    // A wrong password only shows at the first read.
    db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    return db;
}

void Database::raise(int rc, const QString& context) const {
    throw makeError(rc, db_ ? sqlite3_extended_errcode(db_) : rc, engineText(db_), context);
}

Statement Database::prepare(const QString& sql) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) raise(rc);
    return Statement(this, stmt);
}

int Database::exec(const QString& sql, const QVariantList& params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    return st.run();
}

int Database::exec(const QString& sql, Params params) {
    return exec(sql, QVariantList(params.begin(), params.end()));
}

void Database::execScript(const QString& sql) {
    char* msg = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &msg);
    sqlite3_free(msg);
    if (rc != SQLITE_OK) raise(rc);
}

QVariant Database::scalar(const QString& sql, const QVariantList& params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    if (st.next()) return st.value(0);
    return {};
}

QVariant Database::scalar(const QString& sql, Params params) {
    return scalar(sql, QVariantList(params.begin(), params.end()));
}

Statement Database::query(const QString& sql, const QVariantList& params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    return st;
}

Statement Database::query(const QString& sql, Params params) {
    return query(sql, QVariantList(params.begin(), params.end()));
}

qint64 Database::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

bool Database::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

void Database::alConfirmar(std::function<void()> f) {
    if (inTransaction())
        alConfirmar_.push_back(std::move(f));
    else
        f();
}

void Database::attach(const QString& path, const QString& alias, const QString& password) {
    if (!isIdentifier(alias))
        throw DbError(SQLITE_MISUSE, QStringLiteral("Nombre de base adjunta inválido: ") + alias);
    exec(QStringLiteral("ATTACH DATABASE ? AS %1 KEY ?").arg(alias), {path, password});
    // A wrong key shows at the first read of the attached file.
    scalar(QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(alias));
}

void Database::detach(const QString& alias) {
    if (!isIdentifier(alias))
        throw DbError(SQLITE_MISUSE, QStringLiteral("Nombre de base adjunta inválido: ") + alias);
    exec(QStringLiteral("DETACH DATABASE %1").arg(alias));
}

QStringList Database::tablas() {
    QStringList names;
    Statement st = prepare(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
        "ESCAPE '\\' ORDER BY name"));
    while (st.next()) names << st.toText(0);
    return names;
}

bool Database::existeTabla(const QString& table) {
    const QStringList names = tablas();
    return std::any_of(names.begin(), names.end(), [&](const QString& n) {
        return n.compare(table, Qt::CaseInsensitive) == 0;
    });
}

QStringList Database::columnas(const QString& table) {
    QStringList names;
    Statement st = prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoteId(table)));
    while (st.next()) names << st.toText(1);
    return names;
}

bool Database::existeCampo(const QString& table, const QString& column) {
    return columnas(table).contains(column, Qt::CaseSensitive);
}

bool Database::existeQuery(const QString& name) {
    Statement st = prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view'"));
    while (st.next())
        if (st.toText(0) == name) return true;
    return false;
}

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

void Database::crearQuery(const QString& name, const QString& selectSql,
                          const QVariantList& values) {
    // Replace each "?" outside literals, quoted names and comments by a quoted literal.
    QString sql;
    sql.reserve(selectSql.size() + 64);
    int next = 0;
    const int n = int(selectSql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = selectSql[i];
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
    if (next != values.size())
        throw DbError(SQLITE_RANGE,
                      QStringLiteral("La consulta '%1' no coincide con sus %2 valores.")
                          .arg(name)
                          .arg(values.size()));
    Transaction t(*this);
    borrarQuery(name);
    exec(QStringLiteral("CREATE VIEW %1 AS %2").arg(quoteId(name), sql));
    t.commit();
}

void Database::setBusyTimeout(int ms) {
    busyTimeoutMs_ = ms;
    sqlite3_busy_timeout(db_, ms);
}

void Database::rekey(const QString& newPassword) {
    const QByteArray key = newPassword.toUtf8();
    const int rc = sqlite3_rekey(db_, key.constData(), int(key.size()));
    if (rc != SQLITE_OK) raise(rc);
}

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

QString Database::quoteId(const QString& name) {
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

void Database::setDefaultBusyTimeoutMs(int ms) { g_defaultBusyTimeoutMs = ms; }

int Database::defaultBusyTimeoutMs() { return g_defaultBusyTimeoutMs; }

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Database& db) : db_(db) {
    if (db_.inTransaction()) {
        static int counter = 0;
        savepoint_ = QStringLiteral("sp%1").arg(++counter);
        db_.exec(QStringLiteral("SAVEPOINT %1").arg(savepoint_));
        marca_ = db_.alConfirmar_.size();
    } else {
        db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
        db_.alConfirmar_.clear();
    }
    open_ = true;
}

Transaction::~Transaction() {
    if (!open_) return;
    try {
        rollback();
    } catch (...) {
        // Nothing more can be done in a destructor; the engine rolls back on close.
    }
}

void Transaction::commit() {
    if (!open_) return;
    if (!savepoint_.isEmpty()) {
        db_.exec(QStringLiteral("RELEASE SAVEPOINT %1").arg(savepoint_));
        open_ = false;
        return;
    }
    // A failed COMMIT leaves the transaction open (or rolled back by the engine): the
    // destructor or the caller's rollback then forgets the commit actions.
    db_.exec(QStringLiteral("COMMIT"));
    open_ = false;
    auto acciones = std::move(db_.alConfirmar_);
    db_.alConfirmar_.clear();
    for (auto& f : acciones)
        f();
}

void Transaction::rollback() {
    if (!open_) return;
    open_ = false;
    if (savepoint_.isEmpty()) {
        db_.alConfirmar_.clear();
        if (db_.inTransaction()) db_.exec(QStringLiteral("ROLLBACK"));
    } else {
        if (db_.alConfirmar_.size() > marca_) db_.alConfirmar_.resize(marca_);
        db_.exec(QStringLiteral("ROLLBACK TO SAVEPOINT %1").arg(savepoint_));
        db_.exec(QStringLiteral("RELEASE SAVEPOINT %1").arg(savepoint_));
    }
}

// ---------------------------------------------------------------- EditableRow

EditableRow::EditableRow(Database& db, QString table, QStringList keyColumns,
                         QVariantList keyValues)
    : db_(db), table_(std::move(table)), keyColumns_(std::move(keyColumns)),
      keyValues_(std::move(keyValues)) {
    reload();
}

static QString whereKey(const QStringList& keys) {
    QStringList terms;
    for (const QString& k : keys) terms << Database::quoteId(k) + QStringLiteral(" = ?");
    return terms.join(QStringLiteral(" AND "));
}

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
    for (int k = 0; k < keyColumns_.size(); ++k)
        if (indexOfColumn(columns_, keyColumns_[k]) >= 0) clave[k] = value(keyColumns_[k]);
    const Leida guardada = read(clave);
    const std::weak_ptr<char> vivo = vivo_;
    db_.alConfirmar([this, vivo, clave, guardada] {
        if (vivo.expired()) return;
        keyValues_ = clave;
        adopt(guardada);
    });
    t.commit();
}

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
    db_.alConfirmar([this, vivo] {
        if (!vivo.expired()) found_ = false;
    });
    t.commit();
}

QStringList ComprobarIntegridad(Database& db, int maximo) {
    QStringList problemas;
    Statement st = db.query(QStringLiteral("PRAGMA integrity_check(%1)").arg(qMax(1, maximo)));
    while (st.next()) {
        const QString linea = st.toText(0);
        if (linea != QLatin1String("ok")) problemas << linea;
    }
    return problemas;
}

}  // namespace store
