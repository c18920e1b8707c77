#pragma once
// Another process working on the same database file: the tests send it one command per line
// and read one answer line ("ok ..." or "err <number> <description>").
//   exec <sql>      run a statement          -> ok <rows changed>
//   query <sql>     first column, first row  -> ok <value>
//   begin | commit | rollback
//   quit

#include <QProcess>
#include <QString>

namespace vkrtest {

class Par {
public:
    // Starts the peer on `archivo` (shared or exclusive) and waits until it has opened it.
    Par(const QString& archivo, const QString& clave, bool exclusivo = false);
    ~Par();
    // The answer to one command.
    QString enviar(const QString& comando);
    // What the peer answered to its open ("ready" or "err ...").
    QString apertura() const { return apertura_; }
    // Kills the peer at once (no cleanup).
    void matar();

private:
    QString leerLinea();
    QProcess proceso_;
    QString apertura_;
};

}  // namespace vkrtest
