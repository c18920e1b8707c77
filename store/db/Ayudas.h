#pragma once
// Shared helpers of the data layer: tables and saved queries of the shared connection, text for
// report formulas, month ranges, list boxes as tables, and the module flags.

#include "store/core/Mensajes.h"
#include "store/db/Database.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace store {

// On the shared connection (BaseDatos).
bool ExisteTabla(const QString& tabla);
bool ExisteCampo(const QString& tabla, const QString& campo);
bool ExisteQuery(const QString& nombre);
void BorrarTabla(const QString& tabla);
// On another connection; errors go to the caller.
bool ExisteTablaEn(Database& db, const QString& tabla);

// Deletes the saved query when it exists; errors follow the retry policy
// (title program title + " (cecBorraQuery)"). false when the user gave up.
bool cecBorraQuery(const QString& nombre);

// Doubles every apostrophe (for report formula values written between single quotes).
QString DuplicaApostrofes(const QString& texto);
// The number as text with "." as decimal point, whatever the regional settings.
QString PuntoDecimal(double valor);
// A numeric text with its first "," replaced by ".".
QString PuntoDecimal(const QString& valor);

// The first and last day of the month of a period "MM/YYYY". The SQL is "BETWEEN ? AND ?",
// with the two dates bound in that order.
struct RangoMes {
    QDate desde;
    QDate hasta;
    static QString sql() { return QStringLiteral("BETWEEN ? AND ?"); }
    QVariantList parametros() const { return {desde, hasta}; }
};
// Throws ErrorNumerado when the text is not a period: 60000 for a text of another length, 13
// for one that is not a month and year. AvisoBetween is what the window says then.
RangoMes cecBetween(const QString& periodo);
// "Error número:" + number + "\n" + description + "\n«cecBetween»" (critical, "Atención").
CajaMensaje AvisoBetween(const ErrorNumerado& e);

// Creates (again) a table named after a list box with columns Code (primary key) and Desc,
// one row per item. Errors follow the retry policy (title program title + " (cboATabla)").
bool cboATabla(const QString& nombre, const QList<QPair<int, QString>>& items);

// The module flags of the preferences row.
struct Modulos {
    bool lBoleta2044 = false;
    bool lRetYPer = false;
    bool lPagCta = false;
    bool lSellos = false;
};
// The flags of the preferences row (store/db/Preferencias.h) of the shared connection; nullopt
// when the table has no row. Engine errors go to the caller (DbError): AvisoLeerParametros is
// what the window says then, and the flags it had stay as they were.
std::optional<Modulos> LeerParametros();
// "Número de error: " + number + "\n" + description + "\n«LeerParámetros»" (plain box).
CajaMensaje AvisoLeerParametros(const ErrorNumerado& e);

}  // namespace store
