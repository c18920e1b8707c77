#pragma once
// The start-of-activities form of a direct taxpayer: its fixed lists, the encodings of the
// closing date and of the account and registration numbers, the checks before saving
// (ValidarInicio), the four save steps, and the loading of what was saved. Widget-free: the
// window frmp110a moves values between these and its fields; tests reach it without a window.

#include "registry/Contribuyentes.h"
#include "store/core/Mensajes.h"
#include "store/db/Database.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <array>
#include <optional>
#include <vector>

namespace registry {

constexpr int kSocios = 5;
// Tax 2 asks for the number of employees.
constexpr int kImpuestoConEmpleados = 2;
// The tax the form never offers.
constexpr int kImpuestoExcluido = 8;
// Legal form 1, "Unipersonal": no company contract, no register entry, no partners.
constexpr int kUnipersonal = 1;

// The fixed lists: entry i carries code i + 1.
const QStringList& TiposDocumento(); // "1 - DNI" ... "4 - Otros"
const QStringList& RegimenesIva();   // "1 - Responsable Inscripto" ... "4 - Monotributista"
// A list as (code, text) pairs, the rows of its table for the report.
QList<QPair<int, QString>> ItemsDeLista(const QStringList& lista);

struct ImpuestoDeLista {
    int codigo = 0;
    QString descripcion;
};
// The taxes the form offers: every row of Impuesto but code 8, in code order.
QVector<ImpuestoDeLista> LeerImpuestos(store::Database& db);

// The closing of the business year, day * 100 + month (31 December is 3112). nullopt when the
// day and month are not a day of the year.
std::optional<int> CodificarCierre(int dia, int mes);
// Day and month of a stored value; nullopt when it is not a valid day of the year.
std::optional<QPair<int, int>> DecodificarCierre(const QVariant& valor);

// Account and registration numbers: stored without the slash that the screen sets before the
// check digit.
QString ConBarra(const QString& digitos); // "12345678" -> "1234567/8"; "" for empty or 0
QString SinBarra(const QString& texto);   // "1234567/8" -> "12345678"

struct Socio {
    QString nombre;
    QString cuit; // digits
    QString funcion;
    QString domicilio;
    bool vacio() const;
    bool completo() const;
};

// What the window holds, as the user left it. Texts are the fields' texts; numeric fields are
// their digits ("" when empty); dates are invalid when the field holds no date.
struct FormularioInicio {
    QString cuit;        // 11 digits
    QString dependencia; // digits
    QDate fInicioAct;
    int tipoDocum = 1; // code, 0 = no entry chosen
    QString documento;
    QString ctaCte;      // digits, slash removed
    QString inscripcion; // digits, slash removed

    QString codCalleR;
    QString nomCalleR;
    QString nroDomR;
    QString pisoDomR;
    QString deptoDomR;
    QString barrioDomR;
    QString estPostalR;
    QString telR;
    QString codLocR;

    int formaJuridica = 1;
    QString qLocales;
    QDate fContSocial;
    QString anoDura;
    std::optional<int> cierreEjer; // day * 100 + month
    QDate fInscRegCom;
    QString inscRegCom;
    QString locaRegCom;
    int tipoIva = 1;     // code 1..4 (list position + 1)
    QSet<int> impuestos; // codes ticked
    QString qEmpl;

    QVector<FilaActividad> actividades; // the 10 rows in screen order
    bool lContab = false;
    QString lugConta;

    std::array<Socio, kSocios> socios;
};

// Where a failed check sends the user.
enum class PestanaInicio {
    Ninguna = -1,
    Domicilio = 0,
    FormaJuridica = 1,
    Actividades = 2,
    Socios = 3
};

struct FalloInicio {
    QString mensaje;
    store::Icono icono = store::Icono::Critico;
    QString titulo; // "Error", or the program title for the plain boxes
    PestanaInicio pestana = PestanaInicio::Ninguna;
    QString campo; // objectName of the field to mark
};

// The checks before saving, in their order. Empty when the form may be saved. Normally one
// failure; a contract date after the start date is followed by the register check's own
// failure when that fails too. The partner rows are checked only when everything else passed.
std::vector<FalloInicio> ValidarInicio(const FormularioInicio& f);

// The values of the InicioActiv row, in the order of its INSERT.
QStringList ColumnasInicioActiv();
QVariantList ValoresInicioActiv(const FormularioInicio& f);

// The four save steps, each throwing store::DbError; each one alone is all-or-nothing. The whole
// save (GrabarInicio) runs them in one write transaction.
void GrabarInicioActiv(store::Database& db, const FormularioInicio& f);
void Grabar4613Det(store::Database& db, const FormularioInicio& f);
void GrabarContSocio(store::Database& db, const FormularioInicio& f);
void GrabarContribImpuesto(store::Database& db, const FormularioInicio& f);

enum class ResultadoInicio { Grabado, Abandonado };
// Saves the form in one write transaction: GrabarInicioActiv, Grabar4613Det, GrabarContSocio,
// GrabarContribImpuesto, each under the retry policy with its own title (caption + " (step)").
// A step the user gives up, or an error the policy does not know, rolls the whole save back:
// the database keeps what it had before, and nothing of the form is half written.
ResultadoInicio GrabarInicio(store::Database& db, const QString& caption,
                             const FormularioInicio& f);

// What was saved for a taxpayer, for the window to load.
struct InicioGuardado {
    // The InicioActiv row, column name -> value (empty when there is none). The window fills its
    // fields by name from it.
    QList<QPair<QString, QVariant>> columnas;
    QSet<int> impuestos;
    QVector<Socio> socios; // in nSocio order
    QVector<Actividad> actividades;
};
InicioGuardado CargarInicio(store::Database& db, double cuit, int dependencia);

// The business name of a taxpayer of type "D", nullopt when there is none.
std::optional<QString> BuscarContribuyenteDirecto(store::Database& db, double cuit,
                                                  int dependencia);

} // namespace registry
