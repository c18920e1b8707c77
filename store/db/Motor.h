#pragma once
// The engine layer under Database: one connection and its prepared statements, implemented once
// for the encrypted file (MotorSqlite.cpp) and once for a database server (MotorPostgres.cpp).
// Database, Statement and Transaction hold the program's rules about them (savepoints, commit
// actions, saved queries, rows edited in place); an engine only speaks to its library and turns
// that library's errors into DbError with the program's numbers.

#include "store/db/DbError.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace store {

enum class OpenMode;

enum class TipoMotor { Archivo, Servidor };

namespace motor {

class Sentencia {
public:
    virtual ~Sentencia() = default;
    virtual int cantidadParametros() const = 0;
    virtual void bindNull(int index) = 0;
    virtual void bindInt(int index, qint64 value) = 0;
    virtual void bindDouble(int index, double value) = 0;
    virtual void bindText(int index, const QString& value) = 0;
    // Dates arrive as ISO text of 10 characters.
    virtual void bindDateText(int index, const char* iso10) = 0;
    virtual void bindBlob(int index, const QByteArray& value) = 0;
    virtual bool next() = 0;
    virtual int run() = 0;
    virtual void reset() = 0;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual bool isNull(int column) const = 0;
    virtual QVariant value(int column) const = 0;
    virtual qint64 toInt(int column) const = 0;
    virtual double toDouble(int column) const = 0;
    virtual QString toText(int column) const = 0;
    virtual QByteArray toBlob(int column) const = 0;
    // Whether the column holds text (dates are read only from text).
    virtual bool esTexto(int column) const = 0;
    virtual void* nativo() const = 0;
};

class Conexion {
public:
    virtual ~Conexion() = default;
    virtual TipoMotor tipo() const = 0;
    virtual std::unique_ptr<Sentencia> prepare(const QString& sql) = 0;
    virtual void execScript(const QString& sql) = 0;
    virtual qint64 lastInsertRowId() const = 0;
    virtual bool inTransaction() const = 0;
    // BEGIN as a writer: one writing transaction at a time on the whole database.
    virtual void begin() = 0;
    // The rest of a transaction is said the same way to both engines.
    void commit() { simple("COMMIT"); }
    void rollback() { simple("ROLLBACK"); }
    void savepoint(const QString& name) { simple("SAVEPOINT " + name.toUtf8()); }
    void release(const QString& name) { simple("RELEASE SAVEPOINT " + name.toUtf8()); }
    void rollbackTo(const QString& name) { simple("ROLLBACK TO SAVEPOINT " + name.toUtf8()); }
    virtual QStringList tablas() = 0;
    virtual QStringList columnas(const QString& table) = 0;
    virtual bool columnasSinMayusculas() const = 0;
    virtual QStringList vistas() = 0;
    virtual void setBusyTimeout(int ms) = 0;
    virtual void rekey(const QString& newPassword) = 0;
    virtual void attach(const QString& path, const QString& alias, const QString& password) = 0;
    virtual void detach(const QString& alias) = 0;
    virtual QStringList comprobarIntegridad(int maximo) = 0;
    virtual int versionEsquema() = 0;
    virtual void fijarVersionEsquema(int version) = 0;
    // An identifier as this engine stores it (the server folds names to lower case).
    virtual QString nombreGuardado(const QString& name) const = 0;
    virtual void* nativo() const = 0;
    // Raises the connection's last error (engines whose library keeps one).
    [[noreturn]] virtual void raise(int rc, const QString& context) const = 0;

protected:
    // Runs a statement that takes no values and gives no rows.
    virtual void simple(const QByteArray& sql) = 0;
};

std::unique_ptr<Conexion> AbrirArchivo(const QString& path, const QString& password,
                                       OpenMode mode, bool create);

}  // namespace motor
}  // namespace store
