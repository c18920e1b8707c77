#pragma once
// The retentions register of a withholding agent (window frmp410), without widgets: the agents,
// concepts and products it offers, the numbering of the vouchers per agent, dependency and
// branch (table UltRet), the computation of tax and additional, the checks of a voucher before
// it is saved, and the reads and writes of 4613Reten.
//
// Rules return results or throw store::DbError; they never show a message. The save functions
// at the end are the exception that proves it: they run the rules under the retry policy
// (store::ConReintentos), which shows the multi-user messages.

#include "store/core/Mensajes.h"
#include "store/db/Database.h"
#include "store/values/Redondeo.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace agent {

constexpr int kConceptoProduccionPrimaria = 22; // tax per tonne, needs a product
constexpr int kConceptoInicial = 11;            // preselected when the window opens
constexpr int kCorrelativoMaximo = 999999;      // the correlative wraps after it
constexpr int kSucursalMaxima = 99;

// "", "OC", "OH", "OP", "OT", "OV", "OW", "OX", "OY".
const QStringList& TiposOrdenPago();

// ---------------------------------------------------------------- what the window offers

struct Agente {
    double cuit = 0;
    int dependencia = 0;
    int periodo = 0; // nPeriRet
    QString razonSocial;
};
// The agents: 4613ParAgen rows with their own taxpayer record (type "D").
std::vector<Agente> LeerAgentes(store::Database& db);
// The name of the own taxpayer (type "D") with that CUIT and dependency; nullopt when none.
std::optional<QString> RazonSocialAgente(store::Database& db, double cuit, int dependencia);

struct Concepto {
    int codigo = 0;
    QString nombre;
    double alicuota = 0;
};
// The retention concepts ("R"), by name.
std::vector<Concepto> LeerConceptos(store::Database& db);
// The rate of the retention concept; nullopt when there is no such concept.
std::optional<double> AlicuotaConcepto(store::Database& db, int concepto);

struct Producto {
    int codigo = 0;
    QString descripcion;
    double importeUnitario = 0; // per tonne
};
std::vector<Producto> LeerProductos(store::Database& db);
// "0004 - Té elaborado": the product line of the printed forms.
QString TextoProducto(int codigo, const QString& descripcion);

// ---------------------------------------------------------------- numbering

// branch x 1,000,000 + correlative.
constexpr qint64 NumeroRetencion(int sucursal, int correlativo) {
    return qint64(sucursal) * 1000000 + correlativo;
}
constexpr int SucursalDe(qint64 nRet) { return int(nRet / 1000000); }
constexpr int CorrelativoDe(qint64 nRet) { return int(nRet % 1000000); }
// "01-000023".
QString FormatoComprobante(qint64 nRet);

// The correlative after `ultimo`: 1 again after 999,999. The one rule of the register and of
// the import of retention files.
constexpr qint64 CorrelativoTras(qint64 ultimo) {
    return ultimo >= kCorrelativoMaximo ? 1 : ultimo + 1;
}
// The correlative after the last one used: 1 with none, 1 again after 999,999.
int CorrelativoSiguiente(std::optional<int> ultimo);
// The last correlative of UltRet for the agent, dependency and branch; nullopt without a row.
std::optional<int> UltimoCorrelativo(store::Database& db, double cuit, int dependencia,
                                     int sucursal);
// The correlative a new voucher of that branch takes.
int ProximoCorrelativo(store::Database& db, double cuit, int dependencia, int sucursal);

// A retention that holds the number, whatever its state (annulled rows keep theirs).
struct Ocupante {
    QDate fecha; // its FecRet
};
std::optional<Ocupante> ExisteRetencion(store::Database& db, double cuit, int dependencia,
                                        qint64 nRet);
// "Imposible agregar retención.\n\nCierre períodos anteriores (03/2004)."
QString MensajeNumeroOcupado(const Ocupante& o);

// ---------------------------------------------------------------- the computation

struct Calculo {
    double impuesto = 0;
    double adicional = 0; // 10 % of the tax
    double total = 0;
};
// Tax = amount x rate / 100, or for concept 22 quantity x amount per tonne; each figure
// rounded by the rounding service.
Calculo CalculaRetencion(int concepto, double monto, double tasa, const store::clsRound& redondeo);

// ---------------------------------------------------------------- the retained party

struct Proveedor {
    QString razonSocial;
    QString domicilio; // street, number, floor, flat and quarter, separated by blanks
};
// The client or supplier (type "I") with that CUIT; nullopt when none.
std::optional<Proveedor> DatosProveedor(store::Database& db, double cuit);

enum class CuitRetenido { Valido, Invalido, Autorretencion };
// 0 (a party without CUIT) and a good CUIT pass; the agent's own CUIT does not.
CuitRetenido VerificarCuitRetenido(const QString& digitos, double cuitAgente);

// ---------------------------------------------------------------- a voucher

// A retention as the window shows it and 4613Reten stores it.
struct Retencion {
    double cuit = 0; // the agent
    int dependencia = 0;
    qint64 nRet = 0;
    double cuit3 = 0;
    QString razonSocial;
    QString domicilio;
    QDate fecha;
    int concepto = 0;
    double valor = 0;    // amount, or tonnes for concept 22
    double cantUnit = 0; // rate, or amount per tonne
    double impuesto = 0;
    double adicional = 0;
    double recargo = 0; // never written by the window
    double pagoEfectivo = 0;
    double pagoCheque = 0;
    QString cheque; // empty: none
    QDate fechaCheque;
    QString banco;
    QString localidadBanco;
    int producto = 0;       // 0 unless concept 22
    QString tipoOrden;      // "" or a two-letter type
    QString numeroOrden;    // five digits
    QString estado;         // cCodComp: " ", "B", "C", "A"
    double total() const { return impuesto + adicional; }
    double totalPago() const { return pagoEfectivo + pagoCheque; }
};

// A payment was recorded (cash or cheque other than 0): the voucher prints as form S.I. 2213.
bool HayPagos(const Retencion& r);
// nOrdenPago: the order type (two blanks for none) and the five-digit order number.
QString OrdenPago(const QString& tipo, const QString& numero);
// The stored text back into type and number; a type that is not in the list gives "".
void PartirOrdenPago(const QString& orden, QString& tipo, QString& numero);

// The voucher not annulled with that number; nullopt when none.
std::optional<Retencion> CargaRetencion(store::Database& db, double cuit, int dependencia,
                                        qint64 nRet);

// Whether the two vouchers are stored alike: every column MemVarToBD writes, as it writes it
// (amounts in cents, texts cut to their width, no cheque data without a cheque payment, an empty
// order as "  00000"); the state and the key aside. What the window compares with the stored
// voucher to know whether the fields hold something unsaved.
bool MismosDatos(const Retencion& a, const Retencion& b);

// What ValidarTodo reads: the fields as typed.
struct Entrada {
    QString razonSocial;
    QString tipoOrden;
    QString numeroOrden; // the field's text, "" when never filled
    QString domicilio;
    QDate fecha;         // invalid when the field is blank
    double monto = 0;
    double pagoEfectivo = 0;
    double pagoCheque = 0;
    QString cheque;
    QString fechaCheque; // the field's digits ("" to "ddMMyyyy")
    QString banco;
    QString localidadBanco;
    // The computed amounts, which must fit the forms as typed amounts do.
    double impuesto = 0;
    double adicional = 0;
    double total = 0;
};

enum class Campo { Ninguno, RazonSocial, TipoOrden, Domicilio, Fecha, Monto, Cheque, FechaCheque,
                   Banco, Localidad, PagoEfectivo };
struct Falta {
    Campo campo = Campo::Ninguno;
    QString mensaje;
    store::Icono icono = store::Icono::Ninguno;
};
// The checks of a voucher before it is saved, in their order; the first failure, nullopt when
// the voucher is complete. After the amount, the computed tax, additional and total must lie
// between 0 and store::kImporteMaximo, the limit of typed amounts (the message names the figure,
// the focus goes to the amount that gave it).
std::optional<Falta> ValidarTodo(const Entrada& e);
// The payment, when there is one, must equal the retention ("Totales no Coinciden.").
bool TotalesCoinciden(double totalRetencion, double totalPago);

// ---------------------------------------------------------------- writes

// Writes the voucher's fields into a row (new or loaded): every column the window owns, the
// state back to a blank. The amounts are rounded to cents.
void MemVarToBD(store::EditableRow& fila, const Retencion& r);

// The new voucher as one write transaction: UltRet is read again inside it, and the voucher
// takes the number only when it is still the next one of its branch and no retention holds it;
// then the row, its fields and UltRet. Otherwise DbError 3022 (another workstation was first),
// and nothing is written. `correlativo` is the number the window proposed. Returns nRet.
qint64 AgregarRetencion(store::Database& db, const Retencion& r, int sucursal, int correlativo);

// The voucher loaded for editing. Saving checks that nobody changed it since it was read
// (3197, or 3167 when it is gone).
class RetencionActual {
public:
    RetencionActual(store::Database& db, double cuit, int dependencia, qint64 nRet);
    bool existe() const;
    double cuit() const { return cuit_; }
    int dependencia() const { return dependencia_; }
    qint64 nRet() const { return nRet_; }
    // Modificar: the fields as shown, the state back to a blank. UltRet is not touched.
    void Modificar(const Retencion& r);
    // Anular: state "A"; the number stays used.
    void Anular();
    // Printed on paper: "B" when the stored voucher records a payment (form S.I. 2213), "C"
    // otherwise (voucher S.I. 2214): the same choice the print makes from the same row.
    void MarcarImpresa();
    // Reads it again (after the retry policy gave up, or another write of this window).
    void Releer();
    // Forgets what a save that did not go through left in the row: reads it again, or, when the
    // database refuses even that, reads it at the start of the next save (under its retry
    // policy). Never throws.
    void Descartar();

private:
    void guardar(const std::function<void(store::EditableRow&)>& cambios);
    store::Database& db_;
    double cuit_;
    int dependencia_;
    qint64 nRet_;
    std::unique_ptr<store::EditableRow> fila_;
};

// ---------------------------------------------------------------- saves under the retry policy

// The outcome of a save: done, or given up after the message of the retry policy.
struct Alta {
    bool hecho = false;
    qint64 nRet = 0;
    int error = 0; // the number of the error that ended it, 0 when done
};
// Agregar under the retry policy, titled with `caption` and the failing step
// (" (cmdAgregar)", " (MemVarToBD)"). Retry after "locked" repeats the whole transaction with
// the same checks; a number taken by another workstation is refused with the duplicate-key
// message.
Alta Agregar(store::Database& db, const Retencion& r, int sucursal, int correlativo,
             const QString& caption);
// Modificar, Anular and the printed state under the retry policy (" (MemVarToBD)",
// " (cmdAnular)", " (cmdImprimir)"); true when saved. When the save does not go through,
// nothing is saved and nothing is thrown: the voucher is left to be read again.
bool Modificar(RetencionActual& actual, const Retencion& r, const QString& caption);
bool Anular(RetencionActual& actual, const QString& caption);
bool MarcarImpresa(RetencionActual& actual, const QString& caption);

} // namespace agent
