// A worker of the reliability suite: one of the program's writing operations, run through the
// real rules libraries in a process of its own, so that the tests can run several at once on one
// file, kill one at any moment or let its disk fill up.
//
//   vkr_obrero <orden> <carpeta> [números...]
//
// <carpeta> is the program folder; it holds "VKR-NELCA.mdb" (and "VKR-Provi.mdb" to transfer).
//   altas <desde> <cuantas>         new taxpayers desde .. desde+cuantas-1 (Agregar)
//   versiones <n> <cuantas>         versions 1, 2, ... of the taxpayer n (Modificar)
//   mixto <desde> <cuantas> <n>     one new taxpayer, then one version of the taxpayer n, and again
//   contador <n> <cuantas>          adds 1 to the street number of the taxpayer n (Modificar)
//   declaraciones <n> <cuantas>     versions 1, 2, ... of the declaration of the taxpayer n
//   compactar | reparar | trasladar the maintenance commands
//   insertar <desde> <cuantas> <porConexion> <pausa>
//                                   another workstation: opens, inserts taxpayers in short
//                                   transactions, closes, waits <pausa> ms, again; stops early when
//                                   <carpeta>/parar appears
// Taxpayer n has the CUIT kCuitBase + n.
//
// Output, one line each: "listo" when the operation starts, "ok <n>" for every save the program
// reported done, "no <n>" for every one it reported not done ("rechazo <n> <texto>" for the
// inserts of `insertar`), "msg <button> <text>" for every message box, "escritos <bytes>" and
// "fin" at the end.
// Environment: VKR_OBRERO_CAMBIO=reintentar answers Retry to "changed by another user" (by default
// Cancel, and the save is made again from a new read); VKR_OBRERO_ESPERA_MS sets the busy wait;
// VKR_OBRERO_CUPO=<bytes> fills the disk after that many bytes (cupo.c); VKR_OBRERO_CORTE=<n>
// kills the process (SIGKILL) as the n-th statement after "listo" starts.

#include "app/BaseDeDatos.h"
#include "app/Traslado.h"
#include "direct/Declaracion.h"
#include "registry/Contribuyentes.h"
#include "store/core/Archivos.h"
#include "store/core/Mensajes.h"
#include "store/db/Aplicacion.h"
#include "store/db/Configuracion.h"
#include "store/db/Reintentos.h"
#include "store/pickers/Selectores.h"

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <cstdio>

extern "C" long long vkr_bytes_escritos(void);

namespace {

constexpr double kCuitBase = 20000000000.0;
const QString kVentana = QStringLiteral("Contribuyentes");

void decir(const QString& linea) {
    const QByteArray b = linea.toUtf8() + '\n';
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fflush(stdout);
}

// Answers every box as a patient user would: Retry while the file is busy, the configured answer
// to "changed by another user", and otherwise the button that leaves.
class Usuario : public store::ServicioMensajes {
public:
    explicit Usuario(bool pisarCambios) : pisarCambios_(pisarCambios) {}
    int mostrar(const store::CajaMensaje& m) override {
        const int r = elegir(m);
        QString texto = m.texto;
        texto.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        decir(QStringLiteral("msg %1 %2").arg(r).arg(texto));
        return r;
    }
    QStringList pedirArchivos(const store::PedidoArchivos&) override { return {}; }
    QString pedirCarpeta(const QString&, const QString&) override { return {}; }
    int ejecutar(QObject*) override { return 0; }

private:
    int elegir(const store::CajaMensaje& m) const {
        using namespace store;
        if (m.texto.startsWith(QLatin1String("Imposible grabar")) ||
            m.texto.startsWith(QLatin1String("Imposible actualizar")))
            return Reintentar;
        if (m.texto.startsWith(QLatin1String("La información ha sido cambiada")))
            return pisarCambios_ ? Reintentar : Cancelar;
        switch (m.botones) {
        case Botones::Aceptar:
            return Aceptar;
        case Botones::AnularReintentarIgnorar:
            return Anular;
        case Botones::SiNo:
            return No;
        default:
            return Cancelar;
        }
    }
    bool pisarCambios_;
};

QVector<registry::FilaActividad> actividades(int version) {
    const QList<int>& codigos = store::CodigosRubrosHabilitados();
    QVector<registry::FilaActividad> filas;
    for (int i = 0; i < 1 + version % 3; ++i)
        filas << registry::FilaActividad{codigos.at(i), version % 90 + 0.5};
    return filas;
}

bool buscar(registry::Contribuyente& c, int n) {
    return store::ConReintentos({kVentana, QStringLiteral("Buscar")},
                                [&] { c.Buscar(kCuitBase + n, 0); }) == store::Resultado::Hecho;
}

bool alta(int n) {
    registry::Contribuyente c(store::BaseDatos());
    if (!buscar(c, n)) return false;
    registry::DatosContribuyente d;
    d.razonSocial = QStringLiteral("ALTA %1").arg(n);
    d.nomCalle = QStringLiteral("CALLE");
    d.nroDom = n;
    d.codLoc = 101;
    return registry::Grabar(c, kVentana, d, actividades(n)) == registry::ResultadoGrabar::Hecho;
}

bool version(int n, int k) {
    registry::Contribuyente c(store::BaseDatos());
    if (!buscar(c, n)) return false;
    registry::DatosContribuyente d = c.Datos();
    d.razonSocial = QStringLiteral("VERSION %1").arg(k);
    d.nroDom = k;
    return registry::Grabar(c, kVentana, d, actividades(k)) == registry::ResultadoGrabar::Hecho;
}

// Read, add one, save: the value saved is the one to report.
std::optional<qint64> sumarUno(int n) {
    registry::Contribuyente c(store::BaseDatos());
    if (!buscar(c, n)) return std::nullopt;
    registry::DatosContribuyente d = c.Datos();
    d.nroDom += 1;
    if (registry::Grabar(c, kVentana, d, actividades(1)) != registry::ResultadoGrabar::Hecho)
        return std::nullopt;
    return d.nroDom;
}

bool declaracion(int n, int k) {
    direct::Declaracion d;
    direct::Declaracion601& f = d.formulario;
    f.cuit = kCuitBase + n;
    f.ano = 2024;
    f.mes = 1 + k % 12;
    f.baseFSP = k;
    f.fondo = k / 100.0;
    int i = 0;
    for (int codigo : {751100, 401300, 652110})
        f.filas[size_t(i++)] = {QString::number(codigo), double(k), 1.0, k / 100.0};
    return direct::GrabarDeclaracion(store::BaseDatos(), d, QStringLiteral("Formulario SI2601"));
}

// Counts the statements of the shared connection and dies at the chosen one.
int g_corte = 0;
int g_sentencias = 0;

int contarSentencia(unsigned, void*, void*, void*) {
    if (++g_sentencias == g_corte) std::raise(SIGKILL);
    return 0;
}

void listo() {
    decir(QStringLiteral("listo"));
    g_corte = qEnvironmentVariableIntValue("VKR_OBRERO_CORTE");
    if (store::app().BaseDatos)
        sqlite3_trace_v2(store::BaseDatos().handle(), SQLITE_TRACE_STMT, &contarSentencia, nullptr);
}

void informar(bool hecho, qint64 n) {
    decir(QStringLiteral("%1 %2").arg(hecho ? QStringLiteral("ok") : QStringLiteral("no")).arg(n));
}

bool abrir() {
    try {
        app::AbrirBaseDatos(false);
        return true;
    } catch (const store::DbError& e) {
        decir(QStringLiteral("no abrir %1 %2").arg(e.number()).arg(e.description()));
        return false;
    }
}

void insertar(const QString& carpeta, int desde, int cuantas, int porConexion, int pausa) {
    const QString parar = store::RutaEn(carpeta, QStringLiteral("parar"));
    const QString archivo = store::app().ArchivoBase;
    int n = desde;
    while (n < desde + cuantas && !QFileInfo::exists(parar)) {
        std::unique_ptr<store::Database> db;
        try {
            db = store::Database::open(archivo, store::ClaveBase());
        } catch (const store::DbError& e) {
            decir(QStringLiteral("rechazo %1 %2").arg(n++).arg(e.description()));
            continue;
        }
        for (int i = 0; i < porConexion && n < desde + cuantas; ++i, ++n) {
            try {
                store::Transaction t(*db);
                db->exec(QStringLiteral("INSERT INTO \"4613Con\" (nCuit, nCodDpcia, cTipoCont, "
                                        "cRazSoc) VALUES (?, 0, 'D', ?)"),
                         {kCuitBase + n, QStringLiteral("CARRERA %1").arg(n)});
                t.commit();
                informar(true, n);
            } catch (const store::DbError& e) {
                decir(QStringLiteral("rechazo %1 %2").arg(n).arg(e.description()));
            }
        }
        db.reset();
        QThread::msleep(ulong(pausa));
    }
}

int numero(const QStringList& args, int i) {
    return i < args.size() ? args.at(i).toInt() : 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    if (args.size() < 3) return 2;
    const QString orden = args.at(1);
    const QString carpeta = args.at(2);

    Usuario usuario(qgetenv("VKR_OBRERO_CAMBIO") == "reintentar");
    store::instalarMensajes(&usuario);
    if (qEnvironmentVariableIsSet("VKR_OBRERO_ESPERA_MS"))
        store::Database::setDefaultBusyTimeoutMs(
            qEnvironmentVariableIntValue("VKR_OBRERO_ESPERA_MS"));

    auto& a = store::app();
    a.RutaAplicacion = store::ConSeparador(carpeta);
    a.RutaBase = carpeta;
    a.ArchivoBase = app::ArchivoBaseEn(carpeta);
    a.ConexionBase = QStringLiteral(";PWD=") + store::ClaveBase();

    const int x = numero(args, 3), y = numero(args, 4), z = numero(args, 5), w = numero(args, 6);
    int salida = 0;
    if (orden == QLatin1String("compactar")) {
        if (!abrir()) return 3;
        listo();
        informar(app::CompactarBase(), 1);
    } else if (orden == QLatin1String("reparar")) {
        decir(QStringLiteral("listo"));
        informar(app::RepararBase(), 1);
    } else if (orden == QLatin1String("trasladar")) {
        decir(QStringLiteral("listo"));
        try {
            app::TrasladarDatos();
            informar(true, 1);
        } catch (const store::DbError& e) {
            decir(QStringLiteral("no 1 %1 %2").arg(e.number()).arg(e.description()));
        } catch (const store::FileError& e) {
            decir(QStringLiteral("no 1 %1 %2").arg(e.number()).arg(e.description()));
        }
    } else if (orden == QLatin1String("insertar")) {
        decir(QStringLiteral("listo"));
        insertar(carpeta, x, y, z, w);
    } else {
        if (!abrir()) return 3;
        listo();
        if (orden == QLatin1String("altas")) {
            for (int n = x; n < x + y; ++n)
                informar(alta(n), n);
        } else if (orden == QLatin1String("versiones")) {
            for (int k = 1; k <= y; ++k)
                informar(version(x, k), k);
        } else if (orden == QLatin1String("mixto")) {
            for (int i = 0; i < y; ++i) {
                informar(alta(x + i), x + i);
                informar(version(z, i + 1), i + 1);
            }
        } else if (orden == QLatin1String("contador")) {
            for (int hechos = 0, intentos = 0; hechos < y && intentos < 50 * y; ++intentos) {
                const auto valor = sumarUno(x);
                if (valor) ++hechos;
                informar(valor.has_value(), valor.value_or(0));
            }
        } else if (orden == QLatin1String("declaraciones")) {
            for (int k = 1; k <= y; ++k)
                informar(declaracion(x, k), k);
        } else {
            salida = 2;
        }
    }
    a.BaseDatos.reset();
    decir(QStringLiteral("sentencias %1").arg(g_sentencias));
    decir(QStringLiteral("escritos %1").arg(vkr_bytes_escritos()));
    decir(QStringLiteral("fin"));
    return salida;
}
