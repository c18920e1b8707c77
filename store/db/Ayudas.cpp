/*
 * Thin wrappers over the connection BaseDatos() returns, which throws DbError when no database is
 * open, so every helper except ExisteTablaEn fails that way before touching the engine.
 * cecBorraQuery and cboATabla run their work through ConReintentos, each with an Operacion named
 * after the function, and turn its Resultado into a bool. cecBetween parses a period and throws
 * ErrorNumerado, and AvisoBetween and AvisoLeerParametros build the boxes the window shows for
 * those errors. LeerParametros keeps only the four module flags of the row that LeerPreferencias
 * reads.
 */
#include "store/db/Ayudas.h"

#include "store/db/Aplicacion.h"
#include "store/db/Preferencias.h"
#include "store/db/Reintentos.h"

#include <charconv>

namespace store {

bool ExisteTabla(const QString& tabla) { return BaseDatos().existeTabla(tabla); }

bool ExisteCampo(const QString& tabla, const QString& campo) {
    return BaseDatos().existeCampo(tabla, campo);
}

bool ExisteQuery(const QString& nombre) { return BaseDatos().existeQuery(nombre); }

void BorrarTabla(const QString& tabla) { BaseDatos().borrarTabla(tabla); }

bool ExisteTablaEn(Database& db, const QString& tabla) { return db.existeTabla(tabla); }

bool cecBorraQuery(const QString& nombre) {
    const Operacion op{TituloAplicacion(), QStringLiteral("cecBorraQuery")};
    // Any result other than Abandonado gives true, whereas cboATabla gives true only for Hecho.
    return ConReintentos(op, [&] { BaseDatos().borrarQuery(nombre); }) != Resultado::Abandonado;
}

QString DuplicaApostrofes(const QString& texto) {
    QString s = texto;
    // "D'Ambrosio" becomes "D''Ambrosio", which a quoted formula value reads back with its one
    // apostrophe.
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return s;
}

QString PuntoDecimal(double valor) {
    char buf[64];
    // Without a format, to_chars writes the shortest text that reads back as the same double and
    // always uses '.', so 1234.5 gives "1234.5"; 64 bytes hold any such text.
    const auto r = std::to_chars(buf, buf + sizeof buf, valor);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

QString PuntoDecimal(const QString& valor) {
    QString s = valor;
    // Only the first comma changes ("12,5" gives "12.5"); a text without a comma comes back
    // unchanged.
    const int i = int(s.indexOf(QLatin1Char(',')));
    if (i >= 0) s[i] = QLatin1Char('.');
    return s;
}

RangoMes cecBetween(const QString& periodo) {
    // "03/2024" passes this test; "3/2024" (length 6) or "03-2024" throws err::ExpresionBetween.
    if (periodo.size() != 7 || periodo[2] != QLatin1Char('/'))
        throw ErrorNumerado(err::ExpresionBetween,
                            QStringLiteral("Error calculando expresión BETWEEN de SQL."));
    bool okMes = false, okAno = false;
    const int mes = periodo.left(2).toInt(&okMes);
    const int ano = periodo.mid(3).toInt(&okAno);
    // "13/2024" parses, but QDate(2024, 13, 1) is invalid, so it ends in error 13 rather than a
    // wrong range.
    const QDate desde(ano, mes, 1);
    if (!okMes || !okAno || !desde.isValid())  // the text is not a month and year
        throw ErrorNumerado(13, QStringLiteral("No coinciden los tipos."));
    // For "02/2024", daysInMonth is 29, giving 2024-02-01 to 2024-02-29.
    return RangoMes{desde, QDate(ano, mes, desde.daysInMonth())};
}

CajaMensaje AvisoBetween(const ErrorNumerado& e) {
    CajaMensaje m;
    m.texto =
        QStringLiteral("Error número:%1\n%2\n«cecBetween»").arg(e.number()).arg(e.description());
    m.icono = Icono::Critico;
    m.titulo = QStringLiteral("Atención");
    return m;
}

bool cboATabla(const QString& nombre, const QList<QPair<int, QString>>& items) {
    const Operacion op{TituloAplicacion(), QStringLiteral("cboATabla")};
    return ConReintentos(op, [&] {
               Database& db = BaseDatos();
               // The drop, the create and the inserts share one transaction, committed only after
               // the last row; a throw skips the commit and leaves the retry to ConReintentos.
               Transaction t(db);
               db.borrarTabla(nombre);
               // On the server a key's name is unique in the whole schema.
               const QString clave =
                   db.esServidor() ? Database::quoteId(nombre.toLower() + QStringLiteral("_pk"))
                                   : QStringLiteral("PrimaryKey");
               db.exec(QStringLiteral("CREATE TABLE %1 (Code INTEGER CONSTRAINT %2 "
                                      "PRIMARY KEY, \"Desc\" VARCHAR(255))")
                           .arg(Database::quoteId(nombre), clave));
               Statement ins = db.prepare(
                   QStringLiteral("INSERT INTO %1 (Code, \"Desc\") VALUES (?, ?)")
                       .arg(Database::quoteId(nombre)));
               for (const auto& [code, text] : items) {
                   // The one prepared insert is reset before each item is bound again, so it is
                   // reused for the whole list.
                   ins.reset();
                   ins.bindInt(1, code).bindText(2, text).run();
               }
               t.commit();
           }) == Resultado::Hecho;
}

std::optional<Modulos> LeerParametros() {
    // Engine errors pass through to the caller; a table without a row gives nullopt.
    const std::optional<Preferencias> p = LeerPreferencias(BaseDatos());
    if (!p) return std::nullopt;
    return Modulos{p->lBoleta2044, p->lRetYPer, p->lPagCta, p->lSellos};
}

CajaMensaje AvisoLeerParametros(const ErrorNumerado& e) {
    CajaMensaje m;
    m.texto = QStringLiteral("Número de error: %1\n%2\n«LeerParámetros»")
                  .arg(e.number())
                  .arg(e.description());
    return m;
}

}  // namespace store

