#pragma once
// The master record of a direct taxpayer (type "D"): lookup by CUIT and dependency, its
// activities, the reference lookups of the taxpayer window (streets, localities, admitted
// activities, the activity tree) and the save and delete steps. Widget-free: the window frmp110
// and the start-of-activities form call it; tests reach it without a window.
//
// Every step that writes runs in a transaction of its own, or as part of the caller's, and throws
// store::DbError; Grabar runs the steps of a save together in one, under the retry policy.

#include "store/core/Mensajes.h"
#include "store/db/Database.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>
#include <vector>

namespace registry {

// The taxpayer type of this record: the program's own taxpayers and agents.
inline const QString kTipoDirecto = QStringLiteral("D");

// The 17 legal forms of the registration forms ("1 - Unipersonal" ... "17 - Otros"); entry i
// stands for nForJuridica = i + 1.
const QStringList& FormasJuridicas();

struct Localidad {
    qint64 codigo = 0;
    QString nombre;
    QString postal;
    QString provincia;
};
// A locality by code; codes outside 1..32767 are not looked up (nullopt, no error).
std::optional<Localidad> BuscarLocalidad(store::Database& db, qint64 codigo);
// A street's name by code.
std::optional<QString> BuscarCalle(store::Database& db, qint64 codigo);
// Form 651 keeps four digits for a street code, of the legal and of the real address, though the
// fields take five. nullopt when the code fits; otherwise what the window says (critical, titled
// `caption`) before the field takes the focus back.
constexpr qint64 kCodigoCalleMaximo = 9999;
std::optional<store::CajaMensaje> RevisaCodigoCalle(qint64 codigo, const QString& caption);
// The question before a taxpayer, client or supplier is deleted (Sí / No).
store::CajaMensaje PreguntaEliminar(const QString& razonSocial);

// An activity that the taxpayer window accepts: one of the admitted codes, found in 4613Rub.
struct Rubro {
    qint64 codigo = 0;
    QString nombre;      // cNomExtend
    double alicuota = 0; // a null rate reads as 0
};
std::optional<Rubro> BuscarRubroHabilitado(store::Database& db, qint64 codigo);
// An unknown code above this gets "Actividad incorrecta."; smaller numbers are the divisions of
// the tree, which a double click may offer and which are refused without a word.
constexpr qint64 kMayorCodigoSinMensaje = 9999;
// Rates are percentages from 0 to 99.99.
bool AlicuotaValida(double alicuota);

// A column read from the database: a null text is empty, a null or non-numeric number is 0.
QString TextoDe(const QVariant& v);
qint64 EnteroDe(const QVariant& v);

// The activity tree: categories, their divisions, the activities of each division.
struct ArbolCategorias {
    struct Hoja {
        qint64 codigo = 0;
        QString nombre;
    };
    struct Division {
        qint64 numero = 0;
        QString descripcion;
        std::vector<Hoja> rubros;
    };
    struct Categoria {
        QString codigo;
        QString descripcion;
        std::vector<Division> divisiones;
    };
    std::vector<Categoria> categorias;
    int hojas() const;
};
// Three queries, one per level, grouped in memory.
ArbolCategorias LeerCategorias(store::Database& db);
// Node keys of the tree: code + " ID". The activity code of a key: the key without its last
// three characters, when that is a number.
QString ClaveNodo(const QString& codigo);
std::optional<qint64> CodigoDeClave(const QString& clave);

// What the window shows and edits of a 4613Con row.
struct DatosContribuyente {
    QString razonSocial;
    qint64 codCalle = 0;
    QString nomCalle;
    qint64 nroDom = 0;
    QString piso;
    QString depto;
    QString barrio;
    QString estPostal;
    QString tel;
    qint64 codLoc = 0;
};

// One activity row as saved: code and rate.
struct FilaActividad {
    qint64 codigo = 0;
    double alicuota = 0;
};

// An activity row as loaded (4613Det joined with 4613Rub).
struct Actividad {
    qint64 codigo = 0;
    QString nombre;
    double alicuota = 0;
};

// The agent's state of 4613ParAgen, kept as loaded and written back.
struct ParametrosAgente {
    bool existe = false;
    qint64 codEstR = 0;
    qint64 periRet = 0; // month * 10000 + year, 0 = none
    qint64 periPer = 0;
};

// A period month * 10000 + year as the digits MMYYYY of its field, and back (0 <-> empty).
QString PeriodoACampo(qint64 periodo);
qint64 CampoAPeriodo(const QString& digitos);

// One taxpayer (CUIT + dependency) of type "D", as the taxpayer window holds it from lookup to
// save or delete.
class Contribuyente {
public:
    explicit Contribuyente(store::Database& db) : db_(db) {}

    // Opens the 4613Con row of the CUIT, dependency and type "D" (kept for Modificar and
    // Eliminar). Returns whether it exists.
    bool Buscar(double cuit, int dependencia);
    bool cargado() const { return fila_ != nullptr; }
    bool existe() const { return fila_ && fila_->exists(); }
    double cuit() const { return cuit_; }
    int dependencia() const { return dependencia_; }
    // Forgets the taxpayer.
    void Liberar();

    // The fields of the loaded row: a null street name reads as one blank, null postal station
    // and telephone as empty.
    DatosContribuyente Datos() const;
    // 4613ParAgen of the CUIT and dependency (ParAgen_Forma).
    ParametrosAgente LeerParAgen();
    const ParametrosAgente& parAgen() const { return parAgen_; }
    // 4613Det joined with 4613Rub, in nRubro order (CargarActividades).
    QVector<Actividad> CargarActividades();
    // InicioActiv.nForJuridica, 1..17; 1 when there is no row or no valid value.
    int LeerFormaJuridica();

    // Writes the 4613Con row: inserts it when it did not exist at lookup (Agregar), otherwise
    // edits the row read then (Modificar): 3197 when another process changed it, 3167 when it
    // was deleted. After a 3197 the next save writes over the other user's change (the user
    // was told); after any other failure it makes the same check again.
    void GrabarContribuyente(const DatosContribuyente& datos);
    // The remaining steps; each one throws 3167 when the 4613Con row is no longer there.
    void GrabarParAgen();
    void GrabarActividades(const QVector<FilaActividad>& filas);
    void RegistraInicioActiv();

    store::Database& db() const { return db_; }

    // Deletes the taxpayer with all its rows, in one transaction: 4613Bol, 4613Det, 4613Con, then
    // 4613ParAgen, 4613Reten, InicioActiv, ContSocio, ContribImpuesto and UltRet where the table
    // exists. A row already gone is passed over.
    void Eliminar();

private:
    void exigirContribuyente();
    store::Database& db_;
    double cuit_ = 0;
    int dependencia_ = 0;
    std::unique_ptr<store::EditableRow> fila_;
    ParametrosAgente parAgen_;
};

// The rows of the window in screen order, the filled ones only (code > 0).
QVector<FilaActividad> FilasLlenas(const QVector<FilaActividad>& filas);

enum class ResultadoGrabar { Hecho, Abandonado };
// The whole save of Agregar and Modificar, all or nothing: GrabarContribuyente, GrabarParAgen,
// GrabarActividades and RegistraInicioActiv in one transaction under the retry policy
// (store::GrabarEnTransaccion), each step with its own operation name in the messages and
// `caption` as title. A Retry runs the whole save again; leaving saves nothing.
ResultadoGrabar Grabar(Contribuyente& c, const QString& caption, const DatosContribuyente& datos,
                       const QVector<FilaActividad>& filas);

} // namespace registry
