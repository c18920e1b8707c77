// "vkr": the exchange, the printing and the database upkeep from scripts and scheduled jobs.
// A thin layer like a window: every step is a call into the rules libraries.
//
// Exit statuses: 0 done; 1 done with rejected lines, or work refused; 2 usage; 3 database (a
// record another station held, given up after three retries, too); 4 file.

#include "cli/Consola.h"
#include "cli/Limpieza.h"

#include "agent/DeclaracionAgente.h"
#include "agent/Detalle.h"
#include "agent/ImpresionRetenciones.h"
#include "app/BaseDeDatos.h"
#include "app/Ini.h"
#include "app/Inicio.h"
#include "direct/Declaracion.h"
#include "direct/Formulario601.h"
#include "direct/Reimpresion.h"
#include "exchange/ArchivoAgencia.h"
#include "exchange/DatosFijos.h"
#include "exchange/Exportacion.h"
#include "exchange/Importacion.h"
#include "exchange/LineaFija.h"
#include "exchange/SalidaAtomica.h"
#include "registry/ImpresionInicio.h"
#include "store/core/Archivos.h"
#include "store/core/Servicios.h"
#include "store/db/Actualizaciones.h"
#include "store/db/Aplicacion.h"
#include "store/db/Carpetas.h"
#include "store/db/Configuracion.h"
#include "store/db/DbError.h"
#include "store/db/Esquema.h"
#include "store/db/FileLock.h"
#include "store/db/MantenimientoServidor.h"
#include "store/db/Migracion.h"
#include "store/db/Reintentos.h"
#include "store/db/Servidor.h"
#include "store/print/Informe.h"
#include "store/values/Redondeo.h"
#include "store/values/Validacion.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <map>

#include <unistd.h>

namespace {

// The process exit statuses. Their numeric order matters: the import keeps the worst with
// std::max, so ErrorArchivo (4) outranks ErrorBase (3).
enum Salida { Hecho = 0, Rechazado = 1, Uso = 2, ErrorBase = 3, ErrorArchivo = 4 };

// Thrown by the subcommands to end with a status and a line on standard error.
struct Fin {
    // Exit status main returns for this outcome.
    int estado;
    // Printed by main as one line on standard error. Left empty when a box already said why.
    QString texto;
};

// The one messages service of the process, made the default in main. Subcommands read its
// mostrados, criticos and abandonos for the JSON output and the exit status.
cli::MensajesCli g_mensajes;

const QString kVariablePrograma = QStringLiteral("VKR_CARPETA_PROGRAMA");

// The program folder, where the templates are read, as the program's start-up finds it. The
// tool sits beside the program: in a build folder that folder holds the settings and
// "Resultados.log" too; installed under a prefix they go to the user's folders of the program.
// VKR_CARPETA_PROGRAMA names another program folder (tests, portable installs), used for all.
QString carpetaPrograma() {
    // Worked out once, on the first call, and kept for the rest of the process.
    static const QString carpeta = [] {
        const QString env = qEnvironmentVariable("VKR_CARPETA_PROGRAMA");
        // A relative value is taken from the working directory at the moment of that first call.
        if (!env.isEmpty()) return QDir(env).absolutePath();
        return store::UbicarPrograma(QCoreApplication::applicationDirPath());
    }();
    return carpeta;
}

// A parser holding the options every subcommand shares. Each subcommand adds its own before
// calling procesar.
struct Analisis {
    QCommandLineParser p;
    QCommandLineOption ayuda{{QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("ayuda")},
                             QStringLiteral("Muestra esta ayuda.")};
    QCommandLineOption json{QStringLiteral("json"),
                            QStringLiteral("Resultado en JSON por la salida estándar.")};
    QCommandLineOption base{QStringLiteral("base"),
                            QStringLiteral("Base de datos (VKR-NELCA.mdb o su carpeta); sin ella, "
                                           "la de WIN.INI \"Path\"."),
                            QStringLiteral("ARCHIVO")};

    // conBase decides whether --base is offered.
    Analisis(const QString& descripcion, bool conBase = true) {
        p.setApplicationDescription(descripcion);
        p.addOption(ayuda);
        p.addOption(json);
        if (conBase) p.addOption(base);
    }
    // Parses; --help prints the help and ends with 0, a bad option ends with 2.
    void procesar(const QString& nombre, const QStringList& argumentos) {
        // QCommandLineParser expects the program name first: "vkr importar" stands in that place.
        QStringList todos{nombre};
        todos += argumentos;
        // A bad option ends with status 2, pointing to the subcommand's help: for "vkr importar"
        // the hint is "(vkr importar --ayuda)".
        if (!p.parse(todos)) throw Fin{Uso, p.errorText() + QStringLiteral(" (vkr ") +
                                                 nombre.section(QLatin1Char(' '), 1) +
                                                 QStringLiteral(" --ayuda)")};
        if (p.isSet(ayuda)) {
            // helpText() names the real executable path and uses Qt's English headings. Both are
            // replaced, so the help reads "Uso: vkr importar [opciones]".
            QString t = p.helpText().trimmed();
            t.replace(QCoreApplication::arguments().first(), nombre);
            t.replace(QStringLiteral("Usage:"), QStringLiteral("Uso:"));
            t.replace(QStringLiteral("[options]"), QStringLiteral("[opciones]"));
            t.replace(QStringLiteral("Options:"), QStringLiteral("Opciones:"));
            t.replace(QStringLiteral("Arguments:"), QStringLiteral("Argumentos:"));
            cli::Salida(t);
            // Status 0 with empty text: main prints nothing further after the help.
            throw Fin{Hecho, {}};
        }
    }
    // An option that is absent, or only blanks, ends with status 2: "Falta --cuit."
    QString requerida(const QString& opcion) const {
        const QString v = p.value(opcion).trimmed();
        if (v.isEmpty()) throw Fin{Uso, QStringLiteral("Falta --%1.").arg(opcion)};
        return v;
    }
};

// Compact form: the whole JSON result is one line on standard output.
void emitirJson(const QJsonObject& o) {
    cli::Salida(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

// "1 fila", "2 filas".
QString cantidad(qint64 n, const char* singular, const char* plural) {
    // The count picks the word: cantidad(1, "fila", "filas") is "1 fila", cantidad(0, …) is "0
    // filas".
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? singular : plural));
}

// Tests stop the tool at a known point (VKR_PRUEBA_PARADA names it) to kill it right there.
void parada(const char* punto) {
    // SIGSTOP freezes the process at the named point so a test can kill it there and check what
    // the next run cleans up.
    if (qgetenv("VKR_PRUEBA_PARADA") == punto) ::raise(SIGSTOP);
}

// The two errors of a record or file held by another station. Only these are retried; every other
// database error goes straight out.
bool esContencion(const store::DbError& e) {
    return e.number() == store::err::RegistroBloqueado ||
           e.number() == store::err::BloqueadoPorOtro;
}

// A step the database may refuse because another station holds a record: retried as the help
// says (the messages service answers Retry three times), then given up with status 3.
template <class Paso> auto conReintentos(Paso&& paso) -> decltype(paso()) {
    // Each call gets its own three retries. The step runs again while store::ErrorMultiusuario
    // answers Reintentar. Otherwise the run ends with status 3 and no text, since the retry box
    // already wrote its line.
    g_mensajes.reiniciarReintentos();
    for (;;) {
        try {
            return paso();
        } catch (const store::DbError& e) {
            if (!esContencion(e)) throw;
            if (store::ErrorMultiusuario(e) != store::Reintentar) throw Fin{ErrorBase, {}};
        }
    }
}

// ------------------------------------------------------------------ the database

bool esNombreBase(const QString& ruta) {
    // Compares only the file name, ignoring case, against the database's file name.
    return QFileInfo(ruta).fileName().compare(store::kArchivoBase, Qt::CaseInsensitive) == 0;
}

// Sets the paths as start-up does: from --base, else from WIN.INI "Path" (taken from the program
// folder, installed the user's data folder, when relative). Nothing is opened.
void ubicarBase(const QString& base, bool cualquierNombre = false) {
    // Fills the global paths start-up would fill. A folder gets the database file inside it. A
    // file must carry the database's name unless cualquierNombre. When the file is missing, a
    // DbError is thrown, so main ends with status 3.
    auto& a = store::app();
    const QString programa = carpetaPrograma();
    a.RutaAplicacion = store::ConSeparador(programa);
    // The connection string carries the password of the settings.
    a.ConexionBase = QStringLiteral(";PWD=") + store::ClaveBase();
    if (!base.isEmpty()) {
        const QFileInfo fi(base);
        if (fi.isDir()) {
            a.RutaBase = fi.absoluteFilePath();
            a.ArchivoBase = app::ArchivoBaseEn(a.RutaBase);
        } else {
            if (!cualquierNombre && !esNombreBase(base))
                throw Fin{Uso, QStringLiteral("--base debe nombrar %1 o la carpeta que lo contiene.")
                                   .arg(store::kArchivoBase)};
            a.RutaBase = fi.absolutePath();
            a.ArchivoBase = fi.absoluteFilePath();
        }
    } else {
        // The WIN.INI "Path" value, resolved against the write folder when relative. An empty
        // result means there is no "Path" at all.
        a.RutaBase = app::CarpetaDeIni(
            app::LeerIni(QStringLiteral("VKR-JURISDICCIONES"), QStringLiteral("Path"), QString()),
            store::CarpetaEscritura()); // relative to where start-up keeps the database
        if (a.RutaBase.isEmpty())
            throw Fin{ErrorBase, QStringLiteral("No se sabe dónde está la base de datos: WIN.INI no "
                                                "tiene \"Path\" (%1). Use --base.")
                                     .arg(app::ArchivoWinIni())};
        a.ArchivoBase = app::ArchivoBaseEn(a.RutaBase);
    }
    if (!QFileInfo::exists(a.ArchivoBase))
        throw store::DbError(store::err::ArchivoNoEncontrado,
                             QStringLiteral("No se encontró el archivo (%1)").arg(a.ArchivoBase));
}

// Opens the database shared as the program does (older password, schema upgrades) and reads the
// installation's rounding.
void abrirBase(const QString& base) {
    // The paths are set first. Preparing the database and reading its rounding both run under the
    // retry policy, so a held record during a schema upgrade is retried.
    ubicarBase(base);
    conReintentos([] {
        app::PrepararBase();
        store::app().Redondeo = store::CrearRedondeo(store::BaseDatos());
    });
}

// ------------------------------------------------------------------ shared option checks

struct Mes {
    // The agent's key as a number, as the rules take it.
    double cuit = 0;
    int dependencia = 0;
    // The same agent, dependency and month in the form the exchange generators take.
    exchange::Seleccion seleccion;
};

// The checks run in a fixed order, CUIT, dependency, period, so only the first bad option is
// reported, each with status 2. Dashes may stand anywhere in the CUIT.
Mes leerSeleccion(const Analisis& a) {
    Mes m;
    QString cuit = a.requerida(QStringLiteral("cuit"));
    cuit.remove(QLatin1Char('-'));
    if (!store::SoloDigitos(cuit) || !store::ValidaCuit(cuit))
        throw Fin{Uso, QStringLiteral("C.U.I.T. Inválido.")};
    const QString dep = a.requerida(QStringLiteral("dependencia"));
    bool ok = false;
    const int dependencia = dep.toInt(&ok);
    // Both checks are needed: digits only, and a value from 0 to 99.
    if (!ok || !store::SoloDigitos(dep) || dependencia < 0 || dependencia > 99)
        throw Fin{Uso, QStringLiteral("Dependencia inválida.")};
    // One- or two-digit month and four-digit year: "3/2004" and "03/2004" pass, "2004-03" does
    // not.
    static const QRegularExpression rx(QStringLiteral("^(\\d{1,2})/(\\d{4})$"));
    const auto mm = rx.match(a.requerida(QStringLiteral("periodo")));
    if (!mm.hasMatch()) throw Fin{Uso, QStringLiteral("Período inválido: use MM/AAAA.")};
    const int mes = mm.captured(1).toInt();
    const int ano = mm.captured(2).toInt();
    if (mes < 1 || mes > 12) throw Fin{Uso, QStringLiteral("Mes Inválido.")};
    store::RangoMes rango;
    try {
        // cecBetween gets the zero-padded "MM/AAAA" text. An ErrorNumerado from it becomes the
        // same usage error as a bad format.
        rango = store::cecBetween(
            QStringLiteral("%1/%2").arg(mes, 2, 10, QLatin1Char('0')).arg(ano));
    } catch (const store::ErrorNumerado&) {
        throw Fin{Uso, QStringLiteral("Período inválido: use MM/AAAA.")};
    }
    m.cuit = cuit.toDouble();
    m.dependencia = dependencia;
    m.seleccion.cuit = m.cuit;
    m.seleccion.dependencia = dependencia;
    m.seleccion.ano = ano;
    m.seleccion.mes = mes;
    m.seleccion.rango = rango;
    return m;
}

// A folder that does not exist ends with status 4. The result is absolute.
QString carpetaExistente(const QString& carpeta) {
    const QFileInfo fi(carpeta);
    if (!fi.isDir())
        throw Fin{ErrorArchivo, QStringLiteral("La carpeta no existe: %1").arg(carpeta)};
    return fi.absoluteFilePath();
}

// ------------------------------------------------------------------ importar

// The import's boxes come from inside the handler of the error that made them (a box of the
// checks comes from none): that error says how the run ends. A record another station holds is
// not said here: the caller runs the file again under the retry policy.
class ObservadorCli : public exchange::Observador {
public:
    // Keeps the file name for the progress lines. The index is 0-based and shown 1-based: "(1 de
    // 3)".
    void archivo(const QString& ruta, int indice, int total) override {
        nombre_ = QFileInfo(ruta).fileName();
        cli::Progreso(QStringLiteral("Importando %1 (%2 de %3)...").arg(nombre_).arg(indice + 1).arg(total));
    }
    void avance(qint64 lineas, qint64 leidos, qint64 totales) override {
        // Percentage of bytes read: 512 of 2048 shows 25%. Zero total bytes shows 0% instead of
        // dividing by zero.
        const int pct = totales > 0 ? int(leidos * 100 / totales) : 0;
        cli::Progreso(QStringLiteral("%1: %2, %3%")
                          .arg(nombre_, cantidad(lineas, "línea", "líneas"))
                          .arg(pct));
    }
    // Called from inside the catch that made the box, so current_exception() yields the error
    // itself. A box from the checks comes with no exception, and both optionals stay empty.
    void error(const store::CajaMensaje& caja) override {
        std::optional<store::DbError> base;
        std::optional<store::FileError> archivo;
        if (const std::exception_ptr e = std::current_exception()) {
            try {
                std::rethrow_exception(e);
            } catch (const store::DbError& d) {
                base = d;
            } catch (const store::FileError& f) {
                archivo = f;
            } catch (...) {
            }
        }
        // A held record is only recorded here: the box is not shown and not counted, and the
        // caller decides whether to run the file again.
        if (base && esContencion(*base)) {
            bloqueo = base;
            return;
        }
        ++errores;
        g_mensajes.mostrar(caja);
        // Points at whichever of the two errors was caught, through their common base, or at
        // nothing.
        const store::ErrorNumerado* causa = base ? static_cast<const store::ErrorNumerado*>(&*base)
                                            : archivo ? &*archivo
                                                      : nullptr;
        // "Imposible importar archivo" alone does not say why.
        if (causa && !caja.texto.contains(causa->description()))
            g_mensajes.mostrar(
                {QStringLiteral("Error %1: %2").arg(causa->number()).arg(causa->description()),
                 {},
                 store::Icono::Critico});
        // A file already imported is refused data, not a failure of the database.
        if (archivo)
            estado = std::max<int>(estado, ErrorArchivo);
        else if (base && base->number() != store::err::ClaveDuplicada)
            estado = std::max<int>(estado, ErrorBase);
    }
    // Boxes shown. Any of them makes the import incomplete.
    int errores = 0;
    int estado = Hecho;                    // the worst failure: ErrorBase, ErrorArchivo
    std::optional<store::DbError> bloqueo; // the try of the file met a held record

private:
    QString nombre_;
};

// Every named file must exist before the database is opened (status 4). Names that are neither
// Ret*.txt nor Per*.txt still go into rutas, but the loop skips them and they are listed as
// omitted.
int importar(const QStringList& args) {
    Analisis a(QStringLiteral("Importa archivos de retenciones (Ret*.txt) y percepciones "
                              "(Per*.txt) y escribe \"Resultados.log\".\nEstado 0 sólo cuando "
                              "se cargaron todas las líneas; 1 con líneas rechazadas; 3 si la base "
                              "no se pudo escribir (un registro tomado tras 3 reintentos, sólo "
                              "lectura, sin espacio); 4 si no se pudo leer un archivo o escribir "
                              "\"Resultados.log\"."));
    const QCommandLineOption log(QStringLiteral("carpeta-log"),
                                 QStringLiteral("Carpeta de \"Resultados.log\" (la del programa; "
                                                "instalado, la de datos del usuario)."),
                                 QStringLiteral("CARPETA"));
    a.p.addOption(log);
    a.p.addPositionalArgument(QStringLiteral("ARCHIVO"), QStringLiteral("Archivos a importar."),
                              QStringLiteral("ARCHIVO..."));
    a.procesar(QStringLiteral("vkr importar"), args);
    const QStringList archivos = a.p.positionalArguments();
    if (archivos.isEmpty()) throw Fin{Uso, QStringLiteral("Falta el archivo a importar.")};
    QStringList rutas;
    QStringList omitidos;
    for (const QString& f : archivos) {
        const QFileInfo fi(f);
        if (!fi.isFile()) throw Fin{ErrorArchivo, QStringLiteral("No se encontró el archivo (%1)").arg(f)};
        rutas << fi.absoluteFilePath();
        if (exchange::TipoDeArchivo(fi.fileName()) == exchange::TipoArchivo::Ninguno) omitidos << f;
    }
    const bool json = a.p.isSet(a.json);
    abrirBase(a.p.value(a.base));
    // Without --carpeta-log the log goes to the program's write folder.
    const QString carpetaLog =
        a.p.isSet(log) ? carpetaExistente(a.p.value(log)) : store::CarpetaEscritura();

    ObservadorCli obs;
    // One importer for all files, dated today and reporting through obs.
    exchange::Importacion imp(store::BaseDatos(), carpetaLog, *store::app().Redondeo, store::Hoy(),
                              &obs);
    // The run of Importacion::CargarArchivos, with each file run again while the retry policy
    // says so; a try that met a held record changed nothing in the database.
    exchange::ResultadoImportacion r;
    r.log = exchange::RutaResultados(carpetaLog);
    // An existing Resultados.log in the log folder is removed before the first file.
    const QString viejo = store::BuscarArchivo(carpetaLog, QStringLiteral("Resultados.log"));
    if (!viejo.isEmpty()) QFile::remove(viejo); // the log holds this run only
    // Files are taken in the order given. The index counts omitted ones too, so "(2 de 3)" may
    // follow a skipped name.
    for (int i = 0; i < rutas.size(); ++i) {
        const exchange::TipoArchivo tipo = exchange::TipoDeArchivo(rutas[i]);
        if (tipo == exchange::TipoArchivo::Ninguno) continue;
        obs.archivo(rutas[i], i, int(rutas.size()));
        g_mensajes.reiniciarReintentos();
        for (;;) {
            // The log's state before the try, so a retried try can be cut back: 1200 bytes before
            // and 300 written by the failed try gives a resize to 1200. No log before means the
            // log is removed.
            const bool habiaLog = QFileInfo::exists(r.log);
            const qint64 logAntes = QFileInfo(r.log).size();
            obs.bloqueo.reset();
            exchange::ResultadoArchivo f = imp.ImportarArchivo(rutas[i], tipo);
            // A new try only when a record was held and the policy still says retry.
            if (obs.bloqueo && store::ErrorMultiusuario(*obs.bloqueo) == store::Reintentar) {
                // The log loses what the failed try wrote of this file.
                if (habiaLog)
                    QFile::resize(r.log, logAntes);
                else
                    QFile::remove(r.log);
                continue;
            }
            // A held record given up counts as a database failure, but the file's partial result
            // is still listed.
            if (obs.bloqueo) obs.estado = std::max<int>(obs.estado, ErrorBase);
            r.archivos.push_back(f);
            break;
        }
    }
    // Whether any file wrote the log, read once the loop ends.
    r.hayLog = store::ExisteArchivo(r.log);
    // Closes the progress line before the results are printed.
    cli::Progreso({});
    for (const QString& f : omitidos)
        cli::Aviso(QStringLiteral("%1: no es un archivo Ret*.txt ni Per*.txt; no se importó.").arg(f));

    // Complete only when nothing was omitted and no box was counted. Each file must then also pass
    // the check below.
    bool todo = omitidos.isEmpty() && obs.errores == 0 && !r.detenida;
    QJsonArray lista;
    for (const auto& f : r.archivos) {
        // A file is clean when finished, with nothing rejected, right correlatives, and every line
        // imported or updated: 100 lines with 98 imported and 2 updated passes, 100 lines with 97
        // and 2 does not.
        const bool bien = f.completo && f.rechazadas == 0 && f.correlativos &&
                          f.importadas + f.actualizadas == f.lineas;
        todo = todo && bien;
        if (json) {
            lista.append(QJsonObject{
                {QStringLiteral("archivo"), f.ruta},
                {QStringLiteral("tipo"), f.tipo == exchange::TipoArchivo::Retenciones
                                             ? QStringLiteral("retenciones")
                                             : QStringLiteral("percepciones")},
                {QStringLiteral("lineas"), f.lineas},
                {QStringLiteral("rechazadas"), f.rechazadas},
                {QStringLiteral("importadas"), f.importadas},
                {QStringLiteral("actualizadas"), f.actualizadas},
                {QStringLiteral("correlativos"), f.correlativos},
                {QStringLiteral("completo"), f.completo}});
        } else {
            // One line per file: path, lines, rejected, imported, updated, and " (no se terminó)"
            // when unfinished.
            cli::Salida(QStringLiteral("%1: %2, %3, %4, %5%6")
                            .arg(QDir::toNativeSeparators(f.ruta),
                                 cantidad(f.lineas, "línea", "líneas"),
                                 cantidad(f.rechazadas, "rechazada", "rechazadas"),
                                 cantidad(f.importadas, "importada", "importadas"),
                                 cantidad(f.actualizadas, "actualizada", "actualizadas"),
                                 f.completo ? QString() : QStringLiteral(" (no se terminó)")));
        }
    }
    if (json) {
        QJsonArray errores;
        for (const QString& m : g_mensajes.mostrados) errores.append(m);
        // The lines of every box shown during the run go into "mensajes", in order.
        emitirJson({{QStringLiteral("log"), r.hayLog ? r.log : QString()},
                    {QStringLiteral("archivos"), lista},
                    {QStringLiteral("omitidos"), QJsonArray::fromStringList(omitidos)},
                    {QStringLiteral("mensajes"), errores},
                    {QStringLiteral("completa"), todo}});
    } else if (r.hayLog) {
        cli::Salida(QStringLiteral("Resultados: %1").arg(QDir::toNativeSeparators(r.log)));
    }
    if (todo) return Hecho;
    // Incomplete: the worst failure (3 or 4) when there was one, otherwise 1 for rejected or
    // omitted data.
    return obs.estado != Hecho ? obs.estado : Rechazado;
}

// ------------------------------------------------------------------ archivo-agencia, exportar

int generar(const QStringList& args, bool agencia) {
    // One body for both commands. agencia picks the agency file, which also requires the
    // declaration to be issued, or the export for another installation.
    Analisis a(agencia ? QStringLiteral("Genera el archivo mensual de retenciones para la agencia, "
                                        "con sus controles.")
                       : QStringLiteral("Exporta las retenciones de un agente, dependencia y mes "
                                        "para otra instalación."));
    const QCommandLineOption cuit(QStringLiteral("cuit"), QStringLiteral("C.U.I.T. del agente."),
                                  QStringLiteral("C"));
    const QCommandLineOption dep(QStringLiteral("dependencia"), QStringLiteral("Dependencia."),
                                 QStringLiteral("D"));
    const QCommandLineOption periodo(QStringLiteral("periodo"), QStringLiteral("Mes, MM/AAAA."),
                                     QStringLiteral("MM/AAAA"));
    const QCommandLineOption destino(QStringLiteral("destino"),
                                     QStringLiteral("Carpeta donde se escribe el archivo."),
                                     QStringLiteral("CARPETA"));
    a.p.addOptions({cuit, dep, periodo, destino});
    a.procesar(agencia ? QStringLiteral("vkr archivo-agencia") : QStringLiteral("vkr exportar"), args);
    // Options are checked before the database is opened, so a bad option ends with 2 without
    // touching it.
    const Mes m = leerSeleccion(a);
    const QString carpeta = carpetaExistente(a.requerida(QStringLiteral("destino")));
    abrirBase(a.p.value(a.base));
    auto& db = store::BaseDatos();

    std::unique_ptr<exchange::Generador> g;
    if (agencia)
        g = std::make_unique<exchange::ArchivoAgencia>(m.seleccion);
    else
        g = std::make_unique<exchange::Exportacion>(m.seleccion, *store::app().Redondeo);
    // A stopped run takes its working file with it (a killed one: the next run removes it).
    const QString trabajo = exchange::SalidaAtomica::RutaTemporal(carpeta, g->nombreArchivo());
    cli::QuitarAlTerminar(trabajo);
    QString ruta;
    try {
        // The agent and declaration checks run inside the retried step, so a held record while
        // reading them is retried too. A Fin thrown there is not a DbError and passes straight
        // out.
        ruta = conReintentos([&] {
            if (!exchange::RazonSocialAgente(db, m.cuit, m.dependencia))
                throw Fin{Rechazado, QStringLiteral("No existe el agente %1 con la dependencia %2.")
                                         .arg(exchange::CuitConGuiones(m.cuit))
                                         .arg(m.dependencia)};
            if (agencia && !exchange::DeclaracionEmitida(db, m.cuit, m.seleccion.periodo()))
                throw Fin{Rechazado, QStringLiteral("Primero debe emitir la DDJJ de Retenciones.")};
            // Progress per record. After the last one a test can stop the run, with the working
            // file still in place.
            return exchange::GenerarArchivo(*g, db, carpeta, [](qint64 hechas, qint64 total) {
                cli::Progreso(QStringLiteral("Generando... %1 de %2").arg(hechas).arg(total));
                if (hechas == total) parada("generando");
            });
        });
    } catch (const exchange::ErrorDatos& e) {
        cli::Progreso({});
        throw Fin{Rechazado, QStringLiteral("Error %1: %2").arg(e.numero()).arg(e.descripcion())};
    } catch (const exchange::ErrorVerificacion& e) {
        cli::Progreso({});
        throw Fin{Rechazado, e.texto()};
    }
    // The run finished, so the signal handler no longer removes that path.
    cli::OlvidarAlTerminar(trabajo);
    cli::Progreso({});
    // An empty path means no rows for the month: status 1.
    if (ruta.isEmpty())
        throw Fin{Rechazado, agencia ? QStringLiteral("No hay registros para generar.")
                                     : QStringLiteral("No hay registros para exportar.")};
    if (a.p.isSet(a.json))
        emitirJson({{QStringLiteral("archivo"), ruta}});
    else
        cli::Salida(QDir::toNativeSeparators(ruta));
    return Hecho;
}

// ------------------------------------------------------------------ datos-fijos

int datosFijos(const QStringList& args) {
    // Exactly one positional folder, which must exist and hold TRANSF.MDB; a missing file ends
    // with status 4.
    Analisis a(QStringLiteral("Actualiza las tablas de datos fijos desde TRANSF.MDB."));
    a.p.addPositionalArgument(QStringLiteral("CARPETA"),
                              QStringLiteral("Carpeta que contiene TRANSF.MDB."));
    a.procesar(QStringLiteral("vkr datos-fijos"), args);
    if (a.p.positionalArguments().size() != 1)
        throw Fin{Uso, QStringLiteral("Indique una carpeta.")};
    const QString carpeta = carpetaExistente(a.p.positionalArguments().first());
    const QString archivo = store::BuscarArchivo(carpeta, QStringLiteral("TRANSF.MDB"));
    if (archivo.isEmpty())
        throw Fin{ErrorArchivo, QStringLiteral("El archivo ") + exchange::RutaTransf(carpeta) +
                                    QStringLiteral(" no fue encontrado.")};
    abrirBase(a.p.value(a.base));
    std::unique_ptr<store::Database> transf;
    try {
        // A failure opening the update file is a file problem (status 4), with the path in the
        // line.
        transf = store::Database::open(archivo, QString());
    } catch (const store::DbError& e) {
        // The user's database is sound: what cannot be read is the update file.
        throw Fin{ErrorArchivo, QStringLiteral("%1: Error %2: %3").arg(archivo).arg(e.number()).arg(e.description())};
    }
    const bool json = a.p.isSet(a.json);
    cli::Progreso(QStringLiteral("Actualizando Archivos..."));
    // Called once per table. Each table gets its own three retries, and its number shows in the
    // progress line. Copied tables are listed only without --json.
    const auto hechas = exchange::ActualizarDatosFijos(
        store::BaseDatos(), *transf, QStringLiteral("vkr datos-fijos"),
        [json](const exchange::ResultadoTabla& r) {
            g_mensajes.reiniciarReintentos();
            cli::Progreso(QStringLiteral("Actualizando Archivos... %1 de %2")
                              .arg(r.tabla->numero)
                              .arg(exchange::TablasFijas().size()));
            if (!json && r.estado == exchange::ResultadoTabla::Copiada)
                cli::Salida(QStringLiteral("%1: %2").arg(r.tabla->destino,
                                                         cantidad(r.filas, "fila", "filas")));
        });
    cli::Progreso({});
    QJsonArray tablas;
    // abandonada: a table given up on a held record. fallida: a table that failed otherwise.
    bool abandonada = false, fallida = false;
    for (const exchange::ResultadoTabla& r : hechas) {
        QJsonObject o{{QStringLiteral("tabla"), r.tabla->destino}};
        if (r.estado == exchange::ResultadoTabla::Copiada) {
            o.insert(QStringLiteral("filas"), r.filas);
        } else {
            o.insert(QStringLiteral("error"), QStringLiteral("Error %1: %2").arg(r.numero).arg(r.descripcion));
            o.insert(QStringLiteral("abandonada"), r.estado == exchange::ResultadoTabla::Abandonada);
            (r.estado == exchange::ResultadoTabla::Abandonada ? abandonada : fallida) = true;
        }
        tablas.append(o);
    }
    if (json) emitirJson({{QStringLiteral("tablas"), tablas}});
    // The tables not copied keep their rows; the boxes above named each one.
    return abandonada ? ErrorBase : fallida ? Rechazado : Hecho;
}

// ------------------------------------------------------------------ imprimir

// Copies a finished PDF to where the user asked for it: complete or not at all, with the mode of
// a file the user makes (a file it replaces keeps its own). A stopped copy takes its working
// file with it.
void entregar(const QString& origen, const QString& final) {
    // The working file is named beside the final one, so publishing stays within one folder.
    const QFileInfo fi(final);
    const QString trabajo = exchange::SalidaAtomica::RutaTemporal(fi.absolutePath(), fi.fileName());
    cli::QuitarAlTerminar(trabajo);
    // Its destructor forgets the working path on every way out, a thrown error included.
    struct Olvido {
        QString ruta;
        ~Olvido() { cli::OlvidarAlTerminar(ruta); }
    } olvido{trabajo};
    QFile in(origen);
    // errno may be 0 after a failed open, and ENOENT is used then.
    if (!in.open(QIODevice::ReadOnly))
        throw store::FileError::fromErrno(errno ? errno : ENOENT, origen);
    exchange::SalidaAtomica salida(fi.absolutePath(), fi.fileName(),
                                   exchange::SalidaAtomica::Nombre::Exacto);
    // Copied in blocks of 1 MiB. An empty read ends the loop both at end of file and on error; the
    // error is told apart just below.
    for (QByteArray b; !(b = in.read(1 << 20)).isEmpty();)
        salida.escribir(std::string_view(b.constData(), std::size_t(b.size())));
    // A read error is reported as EIO on the source, before anything is published.
    if (in.error() != QFileDevice::NoError) throw store::FileError::fromErrno(EIO, origen);
    // The final name appears only here. An exception before this point leaves no partial PDF under
    // it.
    salida.publicar();
}

// The print rules send "printer" output to PDF files in the folder VKR_IMPRESORA_PDF names; the
// tool points it at a temporary folder and copies what was written to --pdf: the first copy to
// that name, the next ones to "<name>-2.pdf", ... `hechos`, when the rules name them, in print
// order; otherwise what the folder holds, by name.
QStringList guardarSalidas(const QString& carpeta, const QString& destino, QStringList hechos = {}) {
    // A test can stop the tool here, with the PDFs written but not yet delivered.
    parada("impreso");
    // Without a list from the rules, every PDF in the folder, sorted by name.
    if (hechos.isEmpty())
        for (const QString& f : QDir(carpeta).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
            hechos << QDir(carpeta).filePath(f);
    QStringList finales;
    const QFileInfo fi(destino);
    for (int i = 0; i < hechos.size(); ++i) {
        // With destino "out/f.pdf", the copies go to "out/f.pdf", "out/f-2.pdf", "out/f-3.pdf".
        // completeBaseName keeps inner dots: "f.x.pdf" gives "f.x-2.pdf".
        const QString final = i == 0 ? fi.absoluteFilePath()
                                     : QDir(fi.absolutePath()).filePath(
                                           QStringLiteral("%1-%2.pdf").arg(fi.completeBaseName()).arg(i + 1));
        entregar(hechos.at(i), final);
        finales << final;
    }
    return finales;
}

// The folder the print rules write to: "vkr-imprimir-<pid>-XXXXXX" in the temporary folder,
// removed on every way out (a signal too); a killed run's is removed by the next one.
class CarpetaImpresion {
public:
    // QTemporaryDir replaces "XXXXXX". The pid in the name lets a later run's
    // QuitarCarpetasAbandonadas tell whether this process still runs.
    CarpetaImpresion()
        : dir_(QDir(QDir::tempPath())
                   .filePath(cli::PrefijoCarpetaImpresion() + QString::number(::getpid()) +
                             QStringLiteral("-XXXXXX"))) {
        // Without a folder nothing can be printed: a FileError, so status 4.
        if (!dir_.isValid()) throw store::FileError(75, QStringLiteral("Sin carpeta temporal."));
        cli::QuitarCarpetaAlTerminar(dir_.path());
    }
    // The folder is removed before its path is forgotten, so a signal arriving in between still
    // finds it registered.
    ~CarpetaImpresion() {
        const QString ruta = dir_.path();
        dir_.remove();
        cli::OlvidarAlTerminar(ruta);
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// The title the print rules show on their boxes, which MensajesCli puts in each line.
const QString kCaptionImprimir = QStringLiteral("vkr imprimir");

// The agent and the month of the 611 and the listing: the texts the windows' fields would hold
// (CUIT digits, four-digit year, two-digit month) and the agent's name.
struct MesAgente {
    Mes mes;
    QString cuit, ano, mesTexto, razonSocial;
};

// Texts as the windows' fields hold them: the CUIT through qint64, so it prints as plain digits;
// month 3 becomes "03".
MesAgente leerMesAgente(const Analisis& a) {
    MesAgente m;
    m.mes = leerSeleccion(a);
    m.cuit = QString::number(qint64(m.mes.cuit));
    m.ano = QString::number(m.mes.seleccion.ano);
    m.mesTexto = QStringLiteral("%1").arg(m.mes.seleccion.mes, 2, 10, QLatin1Char('0'));
    return m;
}

// Needs the database open. An unknown agent or dependency is refused with status 1.
void leerRazonSocial(MesAgente& m) {
    const auto nombre = agent::RazonSocialAgente(store::BaseDatos(), m.mes.cuit, m.mes.dependencia);
    if (!nombre)
        throw Fin{Rechazado, QStringLiteral("Contribuyente no encontrado: %1, dependencia %2.")
                                 .arg(exchange::CuitConGuiones(m.mes.cuit))
                                 .arg(m.mes.dependencia)};
    m.razonSocial = *nombre;
}

// A failed check of the rules; a due date the calendar lacks says which period.
[[noreturn]] void rechazar(const agent::FallaCampo& f, const MesAgente& m) {
    // The message of the failed check, trimmed. A missing due date adds the period, as in "…para
    // 03/2004.".
    QString texto = f.mensaje.trimmed();
    if (f.campo == agent::CampoPeriodo::Vencimiento)
        texto += QStringLiteral(" El calendario no tiene vencimiento para %1/%2.").arg(m.mesTexto, m.ano);
    throw Fin{Rechazado, texto};
}

// Shows each notice through store::Mostrar, in the order given.
void mostrar(const std::vector<store::CajaMensaje>& avisos) {
    for (const store::CajaMensaje& aviso : avisos) store::Mostrar(aviso);
}

// The rules of the 611 in the order the window runs them; every box becomes a line. The month is
// not marked yet: the caller marks it once the copies are delivered.
agent::ResultadoDDJJ declaracionConMensajes(agent::DatosDDJJ& d) {
    // Preparation runs under the retry policy and its notices are shown. An error there means the
    // work was given up; otherwise a declaration that cannot be printed is reported as having too
    // many concepts.
    store::Database& db = store::BaseDatos();
    const agent::PreparacionDDJJ antes = store::ConReintentosResultado(
        [&] { return agent::PrepararDeclaracion(db, d, kCaptionImprimir); });
    mostrar(antes.avisos);
    agent::ResultadoDDJJ r;
    if (antes.error || !antes.imprimir()) {
        r.estado = antes.error ? agent::ResultadoDDJJ::Abandonado
                               : agent::ResultadoDDJJ::DemasiadosConceptos;
        return r;
    }
    // Printed to store::Impresora, which writes PDFs into the folder VKR_IMPRESORA_PDF names.
    r = store::ConReintentosResultado(
        [&] { return agent::ImprimirDDJJ(db, d, store::Impresora, kCaptionImprimir, false); });
    // The declaration is also null when preparation found no groups at all.
    r.nula = r.nula || antes.grupos == 0;
    mostrar(agent::AvisosDDJJ(r, kCaptionImprimir));
    return r;
}

// The rules of the listing in the order the window runs them.
agent::ResultadoDetalle listadoConMensajes(const agent::PedidoDetalle& p) {
    store::Database& db = store::BaseDatos();
    const agent::PreparacionDetalle antes = store::ConReintentosResultado(
        [&] { return agent::PrepararListado(db, p, kCaptionImprimir); });
    mostrar(antes.avisos);
    // When preparation says not to print, its own result (refusal, invalid range, no pages) goes
    // back unchanged.
    if (!antes.imprimir()) return antes.resultado;
    const agent::ResultadoDetalle r = store::ConReintentosResultado([&] {
        return agent::ImprimirDetalle(db, antes.datos, store::Impresora, kCaptionImprimir);
    });
    mostrar(agent::AvisosDetalle(r, kCaptionImprimir));
    return r;
}

// Form 611: both copies to PDF; the month counts as declared, as after the printer.
QJsonObject imprimir611(const Analisis& a, const QString& destino, const QString& carpeta,
                        QStringList& archivos) {
    // Checks follow the window's order: options first, then the database, the agent's name, the
    // payment, the due date and ValidaDDJJ.
    MesAgente m = leerMesAgente(a);
    agent::DatosDDJJ d;
    std::optional<double> pago;
    if (a.p.isSet(QStringLiteral("pago-a-cuenta"))) {
        // "1234,50" or "1234.50", without thousands separators: scripts write either.
        QString t = a.p.value(QStringLiteral("pago-a-cuenta")).trimmed();
        // "1234,50" becomes "1234.50", read with '.' as the decimal point and no thousands
        // separator.
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        // An empty value or a negative amount is refused with status 2.
        pago = t.isEmpty() ? std::nullopt : store::LeerImporte(t, QLatin1Char('.'), QChar());
        if (!pago || *pago < 0) throw Fin{Uso, QStringLiteral("Importe incorrecto.")};
    }
    d.cheque = a.p.value(QStringLiteral("cheque")).trimmed();
    d.banco = a.p.value(QStringLiteral("banco")).trimmed();
    d.localidad = a.p.value(QStringLiteral("localidad")).trimmed();
    // Field lengths of the form: cheque and bank up to 10 characters, locality up to 15.
    if (d.cheque.size() > 10 || d.banco.size() > 10 || d.localidad.size() > 15)
        throw Fin{Uso, QStringLiteral("Cheque y banco llevan hasta 10 caracteres; la localidad, hasta 15.")};
    if (a.p.isSet(QStringLiteral("fecha-cheque"))) {
        // Read as dd/mm/aaaa. An unread or invalid date ends with status 2.
        const auto f = store::LeerFecha(a.p.value(QStringLiteral("fecha-cheque")));
        if (!f || !f->isValid())
            throw Fin{Uso, QStringLiteral("Fecha inválida. el formato debe ser dd/mm/aaaa.")};
        d.fechaCheque = *f;
    }
    abrirBase(a.p.value(a.base));
    leerRazonSocial(m);
    if (!pago) {
        // As the window starts it: what the primary-production system says was paid.
        const agent::PagosPP pp = agent::PagosProduccionPrimaria(
            app::LeerIni(QStringLiteral("VKR-NELCA"), QStringLiteral("PathProduccionPrimaria"), {}),
            m.mes.cuit, m.mes.seleccion.mes, m.mes.seleccion.ano, agent::ClaveProduccionPrimaria());
        if (!pp.estado.isEmpty()) cli::Aviso(pp.estado);
        pago = pp.importe;
    }
    // The due date from the calendar for the period texts. ValidaDDJJ returns the first failed
    // check, which ends the run through rechazar.
    const QDate vencimiento = agent::VencimientoDDJJ(m.cuit, m.ano, m.mesTexto);
    if (auto f = agent::ValidaDDJJ(m.cuit, m.ano, m.mesTexto, vencimiento, *pago)) rechazar(*f, m);
    d.cuit = m.mes.cuit;
    d.dependencia = m.mes.dependencia;
    d.ano = m.mes.seleccion.ano;
    d.mes = m.mes.seleccion.mes;
    d.razonSocial = m.razonSocial;
    d.vencimiento = vencimiento;
    d.pagoACuenta = *pago;
    // An original declaration unless --rectificativa is given.
    d.original = !a.p.isSet(QStringLiteral("rectificativa"));

    agent::ResultadoDDJJ r = declaracionConMensajes(d);
    // Whatever went wrong was a box, already a line on standard error.
    switch (r.estado) {
    // Only a printed declaration goes on. Given-up work ends with 3, refused forms with 1, a print
    // error with 4, all without text because a box already said why.
    case agent::ResultadoDDJJ::Impreso: break;
    case agent::ResultadoDDJJ::Abandonado: throw Fin{ErrorBase, {}};
    case agent::ResultadoDDJJ::DemasiadosConceptos:
    case agent::ResultadoDDJJ::SinCodigoPDF: throw Fin{Rechazado, {}};
    case agent::ResultadoDDJJ::ErrorImpresion: throw Fin{ErrorArchivo, {}};
    }
    // As the window marks after a printer run: the month counts as declared once the clerk has
    // the copies, never before.
    archivos = guardarSalidas(carpeta, destino, r.archivos);
    // Marking runs after delivery, and ReintentarMarca tries again when the first marking did not
    // take. Its notices are shown after that.
    agent::MarcarDDJJ(store::BaseDatos(), d, r);
    agent::ReintentarMarca(store::BaseDatos(), d, r);
    mostrar(agent::AvisosDDJJ(r, kCaptionImprimir));
    // Not marked even so: status 3, naming the files already delivered so the user knows they
    // exist.
    if (!r.marcada)
        throw Fin{ErrorBase, QStringLiteral("El formulario se imprimió pero el mes no quedó marcado "
                                            "como declarado: %1")
                                 .arg(archivos.join(QStringLiteral(", ")))};
    return {{QStringLiteral("nula"), r.nula},
            {QStringLiteral("marcada"), r.marcada},
            {QStringLiteral("pagoACuenta"), d.pagoACuenta}};
}

// The retention listing (S.I. 2612): both copies of the page range, once the month is declared.
QJsonObject imprimirListado(const Analisis& a, const QString& destino, const QString& carpeta,
                            QStringList& archivos) {
    // --desde and --hasta take up to three digits: "12" passes, "1000" or "1a" ends with status 2.
    // An option not given leaves an empty text for the rules.
    MesAgente m = leerMesAgente(a);
    agent::PedidoDetalle p;
    for (const char* opcion : {"desde", "hasta"}) {
        const QString v = a.p.value(QString::fromLatin1(opcion)).trimmed();
        if (a.p.isSet(QString::fromLatin1(opcion)) && (!store::SoloDigitos(v) || v.size() > 3))
            throw Fin{Uso, QStringLiteral("--%1: un número de página de 1 a 999.").arg(QLatin1String(opcion))};
        (opcion[0] == 'd' ? p.desde : p.hasta) = v;
    }
    abrirBase(a.p.value(a.base));
    leerRazonSocial(m);
    p.cuit = m.cuit;
    p.ano = m.ano;
    p.mes = m.mesTexto;
    p.dependencia = m.mes.dependencia;
    p.razonSocial = m.razonSocial;
    // The listing has its own due date, worked out from the same texts.
    p.vencimiento = agent::VencimientoDetalle(m.cuit, m.ano, m.mesTexto);
    const agent::ResultadoDetalle r = listadoConMensajes(p);
    switch (r.estado) {
    case agent::ResultadoDetalle::Impreso: break;
    // rechazar never returns, so this case does not fall into the next one.
    case agent::ResultadoDetalle::Rechazado: rechazar(*r.falla, m);
    case agent::ResultadoDetalle::Abandonado: throw Fin{ErrorBase, {}};
    case agent::ResultadoDetalle::IntervaloInvalido:
    case agent::ResultadoDetalle::SinPaginas:
        throw Fin{Rechazado, {}};
    case agent::ResultadoDetalle::ErrorImpresion: throw Fin{ErrorArchivo, {}};
    }
    archivos = guardarSalidas(carpeta, destino, r.archivos);
    return {{QStringLiteral("nulo"), r.nulo}, {QStringLiteral("paginas"), r.paginas}};
}

// Form 601 of a direct taxpayer, as the reprint window prints it: the saved declaration of the
// period, both copies; nothing is marked. Only the window's preview is left out.
QJsonObject imprimir601(const Analisis& a, const QString& destino, const QString& carpeta,
                        QStringList& archivos) {
    // Loads the saved declaration. No taxpayer or no lines of business is refused with status 1
    // before anything is printed.
    const Mes m = leerSeleccion(a);
    abrirBase(a.p.value(a.base));
    auto& db = store::BaseDatos();
    const int ano = m.seleccion.ano, mes = m.seleccion.mes;
    const direct::CargaDeclaracion carga =
        direct::CargarDeclaracion(db, m.cuit, m.dependencia, ano, mes, *store::app().Redondeo);
    switch (carga.fallo) {
    case direct::CargaDeclaracion::Fallo::Ninguno: break;
    case direct::CargaDeclaracion::Fallo::SinContribuyente:
        throw Fin{Rechazado, QStringLiteral("Contribuyente no encontrado: %1, dependencia %2.")
                                 .arg(exchange::CuitConGuiones(m.cuit))
                                 .arg(m.dependencia)};
    case direct::CargaDeclaracion::Fallo::SinRubros: throw Fin{Rechazado, direct::kSinRubros};
    }
    // Any other period would print one period's figures under another's heading.
    if (!direct::HayDeclaracionGrabada(db, m.cuit, m.dependencia, ano, mes))
        throw Fin{Rechazado, QStringLiteral("No hay una declaración grabada del período %1/%2.")
                                 .arg(mes, 2, 10, QLatin1Char('0'))
                                 .arg(ano)};

    const QString titulo = QStringLiteral("Formulario SI2601");
    bool avisadoPago = false;
    // Printing restarts from the beginning after each retry the policy grants.
    for (;;) {
        const direct::Resultado601 r =
            direct::Imprimir601(carga.datos.declaracion.formulario, store::Impresora);
        using direct::Fallo601;
        using direct::Paso601;
        // The barcode overflow warning is printed once, even across retries, and only once the
        // image step has passed.
        if (r.desbordePago && r.pasoLaImagen() && !avisadoPago) {
            avisadoPago = true;
            cli::Aviso(QStringLiteral("Error 6: Desbordamiento (=> BarCode): el código de pago no "
                                      "cabe; el formulario sale sin sus barras."));
        }
        switch (r.fallo) {
        case Fallo601::Ninguno:
            // No list from the rules here: the PDFs in the folder, sorted by name.
            archivos = guardarSalidas(carpeta, destino);
            // A report error after output: the copies delivered are kept and named, with status 4.
            if (!r.informe.ok()) {
                // The first copy alone may have come out: it is kept and named.
                QString texto = QStringLiteral("Error %1: %2").arg(r.informe.numero).arg(r.informe.texto);
                if (!archivos.isEmpty())
                    texto += QStringLiteral(" Sólo se imprimió %1.").arg(archivos.join(QStringLiteral(", ")));
                throw Fin{ErrorArchivo, texto};
            }
            return {{QStringLiteral("desbordePago"), r.desbordePago}};
        case Fallo601::SinRubros:
            throw Fin{Rechazado, QStringLiteral("Contribuyente sin rubros.  Impresion cancelada.")};
        case Fallo601::Desborde:
            throw Fin{Rechazado, QStringLiteral("Error 6: Desbordamiento (=> GenerarCodigoPDFBoleta). "
                                                "No se pudo generar Código PDF.")};
        case Fallo601::SinCodigoPDF: throw Fin{Rechazado, QStringLiteral("No se pudo generar Código PDF.")};
        case Fallo601::SinImagen: throw Fin{Rechazado, QStringLiteral("No se pudo generar Imagen.")};
        case Fallo601::FaltanDatos:
            throw Fin{Rechazado, QStringLiteral("Faltan datos del contribuyente para el formulario "
                                                "(localidad del domicilio o actividades).  "
                                                "Impresion cancelada.")};
        // A database failure leaves the switch and goes to the retry handling below.
        case Fallo601::BaseDeDatos: break;
        }
        // The window's retry policy for the step the database refused; the messages service
        // answers Retry a few times, then gives up (status 3).
        try {
            // Rethrows the stored error so its number and description are in hand. The operation
            // names the failed step for the retry decision.
            std::rethrow_exception(r.error);
        } catch (const store::ErrorNumerado& e) {
            store::Resultado seguir = store::Resultado::Abandonado;
            const store::Operacion op =
                r.paso == Paso601::ImagenPDF        ? store::Operacion{titulo, QStringLiteral("ImagenPDF")}
                : r.paso == Paso601::BorrarConsulta ? store::Operacion{store::TituloAplicacion(),
                                                                       QStringLiteral("cecBorraQuery")}
                                                    : store::Operacion{titulo, QStringLiteral("Imprimir")};
            // How many lines existed before the decision, to tell afterwards whether a box was
            // shown. The Lectura step is never retried.
            const auto dichos = g_mensajes.mostrados.size();
            if (r.paso != Paso601::Lectura && store::DecidirReintento(op, e, seguir)) continue;
            // A line that gave it up, or the error's own, already said why.
            if (g_mensajes.mostrados.size() != dichos) throw Fin{ErrorBase, {}};
            throw Fin{ErrorBase, QStringLiteral("No se imprimió el formulario: Error %1: %2")
                                     .arg(e.number())
                                     .arg(e.description())};
        }
    }
}

// A retention number as the voucher shows it ("01-000002": branch and correlative) or as it is
// stored (1000002); 0 when it is neither.
qint64 numeroRetencion(const QString& texto) {
    // "01-000002" gives 1 × 1000000 + 2 = 1000002, as does "1-2". A correlative of 0, as in
    // "01-000000", gives 0. Plain digits up to 8 are taken as stored: "1000002" is 1000002,
    // "123456789" is 0.
    static const QRegularExpression formulario(QStringLiteral("^(\\d{1,2})-(\\d{1,6})$"));
    if (const auto m = formulario.match(texto); m.hasMatch()) {
        const qint64 correlativo = m.captured(2).toLongLong();
        return correlativo > 0 ? m.captured(1).toLongLong() * 1000000 + correlativo : 0;
    }
    if (!store::SoloDigitos(texto) || texto.size() > 8) return 0;
    return texto.toLongLong();
}

int imprimir(const QStringList& args) {
    Analisis a(QStringLiteral(
        "Imprime un formulario a PDF, sin pantalla.\nFORMULARIO: comprobante (S.I. 2213 o "
        "2214, según tenga pago), inicio (651), 611 (declaración del agente: marca el mes como "
        "declarado), listado (detalle de retenciones, S.I. 2612: exige el mes declarado), 601 "
        "(declaración grabada de un contribuyente directo, como la reimpresión: no marca nada)."));
    const QCommandLineOption cuit(QStringLiteral("cuit"), QStringLiteral("C.U.I.T."), QStringLiteral("C"));
    const QCommandLineOption dep(QStringLiteral("dependencia"), QStringLiteral("Dependencia."),
                                 QStringLiteral("D"));
    const QCommandLineOption numero(QStringLiteral("numero"),
                                    QStringLiteral("Número de retención (comprobante): como lo "
                                                   "muestra el formulario, 01-000002, o 1000002."),
                                    QStringLiteral("N"));
    const QCommandLineOption periodo(QStringLiteral("periodo"),
                                     QStringLiteral("Mes, MM/AAAA (611, listado, 601)."),
                                     QStringLiteral("MM/AAAA"));
    const QCommandLineOption pago(QStringLiteral("pago-a-cuenta"),
                                  QStringLiteral("Pagado a cuenta (611); sin él, lo pagado en el "
                                                 "sistema de producción primaria."),
                                  QStringLiteral("IMPORTE"));
    const QCommandLineOption rectificativa(QStringLiteral("rectificativa"),
                                           QStringLiteral("Declaración rectificativa (611)."));
    const QCommandLineOption cheque(QStringLiteral("cheque"), QStringLiteral("Nº de cheque (611)."),
                                    QStringLiteral("N"));
    const QCommandLineOption banco(QStringLiteral("banco"), QStringLiteral("Banco del cheque (611)."),
                                   QStringLiteral("BANCO"));
    const QCommandLineOption fechaCheque(QStringLiteral("fecha-cheque"),
                                         QStringLiteral("Fecha del cheque, dd/mm/aaaa (611)."),
                                         QStringLiteral("FECHA"));
    const QCommandLineOption localidad(QStringLiteral("localidad"),
                                       QStringLiteral("Localidad del cheque (611)."),
                                       QStringLiteral("LOCALIDAD"));
    const QCommandLineOption desde(QStringLiteral("desde"),
                                   QStringLiteral("Primera página (listado; sin ella, la 1)."),
                                   QStringLiteral("N"));
    const QCommandLineOption hasta(QStringLiteral("hasta"),
                                   QStringLiteral("Última página (listado; sin ella, la 999)."),
                                   QStringLiteral("N"));
    const QCommandLineOption pdf(QStringLiteral("pdf"), QStringLiteral("Archivo PDF a escribir."),
                                 QStringLiteral("ARCHIVO"));
    a.p.addOptions({cuit, dep, numero, periodo, pago, rectificativa, cheque, banco, fechaCheque,
                    localidad, desde, hasta, pdf});
    a.p.addPositionalArgument(QStringLiteral("FORMULARIO"),
                              QStringLiteral("comprobante | inicio | 611 | listado | 601"));
    a.procesar(QStringLiteral("vkr imprimir"), args);
    if (a.p.positionalArguments().size() != 1) throw Fin{Uso, QStringLiteral("Indique un formulario.")};
    // Lower-cased, so "LISTADO" and "listado" are the same form.
    const QString formulario = a.p.positionalArguments().first().toLower();
    const bool agente = formulario == QLatin1String("611") || formulario == QLatin1String("listado");
    const bool directo = formulario == QLatin1String("601");
    if (!agente && !directo && formulario != QLatin1String("comprobante") &&
        formulario != QLatin1String("inicio"))
        throw Fin{Uso, QStringLiteral("Formulario desconocido: %1").arg(formulario)};
    const QString destino = a.requerida(QStringLiteral("pdf"));
    // The folder of --pdf must exist (status 4). The file itself is made or replaced.
    if (!QFileInfo(QFileInfo(destino).absolutePath()).isDir())
        throw Fin{ErrorArchivo, QStringLiteral("La carpeta no existe: %1").arg(QFileInfo(destino).absolutePath())};

    // Folders left by killed runs go first. `temporal` lives until this function returns, and its
    // folder is removed after the copies are delivered.
    cli::QuitarCarpetasAbandonadas();
    const CarpetaImpresion temporal;
    // Set before any rule prints, so their "printer" output lands in this run's folder.
    qputenv(store::kVariableImpresoraPdf, QFile::encodeName(temporal.path()));
    QStringList archivos;
    QJsonObject o;
    if (directo) {
        o = imprimir601(a, destino, temporal.path(), archivos);
    } else if (agente) {
        o = formulario == QLatin1String("611") ? imprimir611(a, destino, temporal.path(), archivos)
                                               : imprimirListado(a, destino, temporal.path(), archivos);
    } else {
        // The voucher and form 651 share these checks. Only the voucher needs --numero, which must
        // give a number above 0.
        QString c = a.requerida(QStringLiteral("cuit"));
        c.remove(QLatin1Char('-'));
        if (!store::SoloDigitos(c) || !store::ValidaCuit(c)) throw Fin{Uso, QStringLiteral("C.U.I.T. Inválido.")};
        bool ok = false;
        const int dependencia = a.requerida(QStringLiteral("dependencia")).toInt(&ok);
        if (!ok || dependencia < 0 || dependencia > 99) throw Fin{Uso, QStringLiteral("Dependencia inválida.")};
        qint64 nRet = 0;
        if (formulario == QLatin1String("comprobante")) {
            nRet = numeroRetencion(a.requerida(QStringLiteral("numero")));
            if (nRet <= 0) throw Fin{Uso, QStringLiteral("Número de retención inválido.")};
        }
        abrirBase(a.p.value(a.base));
        bool impreso = false;
        if (formulario == QLatin1String("comprobante")) {
            agent::PedidoComprobante p;
            p.cuit = c.toDouble();
            p.dependencia = dependencia;
            p.nRet = nRet;
            p.destino = store::Impresora;
            p.caption = kCaptionImprimir;
            // Printed under the retry policy; its notices are shown whether or not it printed.
            const auto r = store::ConReintentosResultado([&] {
                return agent::ImpresionComprobante(store::BaseDatos(), p, *store::app().Redondeo);
            });
            mostrar(r.avisos);
            impreso = r.impreso;
        } else {
            const auto r = store::ConReintentosResultado([&] {
                return registry::Imprimir651(c.toDouble(), dependencia, kCaptionImprimir,
                                             store::Impresora);
            });
            mostrar(r.avisos);
            impreso = r.impreso;
        }
        // The PDFs in the folder by name, delivered even when the rules report nothing printed.
        archivos = guardarSalidas(temporal.path(), destino);
        // Nothing printed, or no file delivered: status 3 when any retry box was given up during
        // the run, otherwise 1.
        if (!impreso || archivos.isEmpty())
            throw Fin{g_mensajes.abandonos ? ErrorBase : Rechazado,
                      QStringLiteral("No se imprimió el formulario.")};
    }
    // The list of files is merged into the form's own JSON object.
    if (a.p.isSet(a.json)) {
        o.insert(QStringLiteral("archivos"), QJsonArray::fromStringList(archivos));
        emitirJson(o);
    } else {
        for (const QString& f : archivos) cli::Salida(QDir::toNativeSeparators(f));
    }
    return Hecho;
}

// ------------------------------------------------------------------ base

// The whole database from the file to the server of the settings, or from that server to a new
// file, in one transaction on the receiving side, with the rows of each table counted.
int migrar(const Analisis& a, bool alServidor, const QString& alArchivo) {
    // Exactly one direction: both options set or neither gives status 2. true == true means both,
    // false == false means neither.
    if (alServidor == !alArchivo.isEmpty())
        throw Fin{Uso, QStringLiteral("Indique --al-servidor o --al-archivo ARCHIVO.")};
    // To the server, the source file may have any name. From the server, only the program folder
    // is needed, to read the settings.
    if (alServidor)
        ubicarBase(a.p.value(a.base), true);
    else
        store::app().RutaAplicacion = store::ConSeparador(carpetaPrograma());
    // No server in the settings: status 2, naming the settings file.
    const auto servidor = store::ServidorConfigurado();
    if (!servidor)
        throw Fin{Uso, QStringLiteral("La configuración (%1) no elige un servidor: falta "
                                      "[BaseDeDatos] Motor=servidor.")
                           .arg(store::ArchivoConfiguracion())};
    auto& app = store::app();
    QList<store::TablaCopiada> copiadas;
    QString desde, hacia;
    if (alServidor) {
        // The file is opened exclusively and its schema updated, so its tables match the ones
        // created on the server.
        auto archivo = store::Database::open(app.ArchivoBase, store::ClaveBase(),
                                             store::OpenMode::Exclusive);
        store::ActualizarEsquema(*archivo);
        // A schema the settings name is where the office's data goes: made when it is missing.
        store::CrearEsquemaServidor(*servidor);
        // All rows go into the server in one transaction. The schema is created only when the
        // server has no tables yet.
        auto db = store::Database::openServer(*servidor, store::OpenMode::Exclusive);
        store::Transaction t(*db);
        if (db->tablas().isEmpty()) store::CrearEsquema(*db);
        copiadas = store::CopiarTablas(*archivo, *db);
        t.commit();
        desde = app.ArchivoBase;
        hacia = db->path();
    } else {
        const QString destino = QFileInfo(alArchivo).absoluteFilePath();
        // Never overwrites: an existing destination ends with status 4 before the server is
        // opened.
        if (QFileInfo::exists(destino))
            throw Fin{ErrorArchivo, QStringLiteral("El archivo ya existe: %1").arg(destino)};
        auto db = store::Database::openServer(*servidor, store::OpenMode::Exclusive);
        try {
            auto archivo = store::Database::create(destino, store::ClaveBase());
            store::Transaction t(*archivo);
            store::CrearEsquema(*archivo);
            copiadas = store::CopiarTablas(*db, *archivo);
            t.commit();
        } catch (...) {
            QFile::remove(destino);
            QFile::remove(store::FileLock::companionPath(destino));
            throw;
        }
        desde = db->path();
        hacia = destino;
    }
    qint64 total = 0;
    QJsonArray tablas;
    // The total adds each table's rows on the receiving side: tables of 10, 0 and 5 rows give "15
    // filas".
    for (const auto& c : copiadas) {
        total += c.destino;
        tablas.append(QJsonObject{{QStringLiteral("tabla"), c.tabla},
                                  {QStringLiteral("filas"), c.destino}});
        if (!a.p.isSet(a.json))
            cli::Salida(
                QStringLiteral("%1: %2").arg(c.tabla, cantidad(c.destino, "fila", "filas")));
    }
    if (a.p.isSet(a.json))
        emitirJson({{QStringLiteral("desde"), desde},
                    {QStringLiteral("hacia"), hacia},
                    {QStringLiteral("tablas"), tablas},
                    {QStringLiteral("total"), total}});
    else
        cli::Salida(QStringLiteral("Migración terminada: %1 de %2 a %3.")
                        .arg(cantidad(total, "fila", "filas"), desde, hacia));
    return Hecho;
}

int base(const QStringList& args) {
    Analisis a(QStringLiteral("Mantenimiento de la base de datos.\n"
                              "verificar: control de integridad (estado 3 si está dañada).\n"
                              "compactar: compacta el archivo (nadie más debe tenerlo abierto).\n"
                              "reparar: copia lo legible a un archivo nuevo y guarda el dañado.\n"
                              "cambiar-clave: la clave nueva se lee de la terminal sin eco, o de "
                              "la primera línea de la entrada estándar; nunca de la línea de órdenes.\n"
                              "migrar: copia toda la base del archivo al servidor de la configuración "
                              "(--al-servidor, base vacía) o del servidor a un archivo nuevo "
                              "(--al-archivo ARCHIVO), en una sola transacción."));
    a.p.addPositionalArgument(QStringLiteral("ACCION"),
                              QStringLiteral("verificar | compactar | reparar | cambiar-clave | migrar"));
    QCommandLineOption alServidor{QStringLiteral("al-servidor"),
                                  QStringLiteral("migrar: del archivo al servidor.")};
    QCommandLineOption alArchivo{QStringLiteral("al-archivo"),
                                 QStringLiteral("migrar: del servidor a este archivo nuevo."),
                                 QStringLiteral("ARCHIVO")};
    a.p.addOption(alServidor);
    a.p.addOption(alArchivo);
    a.procesar(QStringLiteral("vkr base"), args);
    if (a.p.positionalArguments().size() != 1) throw Fin{Uso, QStringLiteral("Indique una acción.")};
    const QString accion = a.p.positionalArguments().first();
    const bool json = a.p.isSet(a.json);
    auto& app = store::app();

    // Any file name is accepted. A file that fails to open as damaged is reported as a problem;
    // any other error goes to main (status 3).
    if (accion == QLatin1String("verificar")) {
        ubicarBase(a.p.value(a.base), true);
        QStringList problemas;
        try {
            auto db = store::Database::open(app.ArchivoBase, store::ClaveBase(), store::OpenMode::Shared);
            problemas = store::ComprobarIntegridad(*db);
        } catch (const store::DbError& e) {
            if (e.number() != store::err::ArchivoDanado) throw;
            problemas << e.description();
        }
        const bool sana = problemas.isEmpty();
        if (json)
            emitirJson({{QStringLiteral("archivo"), app.ArchivoBase},
                        {QStringLiteral("sana"), sana},
                        {QStringLiteral("problemas"), QJsonArray::fromStringList(problemas)}});
        else if (sana)
            cli::Salida(QStringLiteral("La base de datos está sana."));
        // The damage line goes to standard error even with --json, where the JSON also lists each
        // problem.
        if (!sana)
            cli::Aviso(QStringLiteral("La base de datos está dañada: %1").arg(problemas.join(QStringLiteral("; "))));
        return sana ? Hecho : ErrorBase;
    }
    if (accion == QLatin1String("compactar") || accion == QLatin1String("reparar")) {
        // The file name must be the database's. The connection is released afterwards, so the file
        // is not left open.
        ubicarBase(a.p.value(a.base));
        const bool ok = accion == QLatin1String("compactar") ? app::CompactarBase() : app::RepararBase();
        app.BaseDatos.reset();
        if (json)
            emitirJson({{QStringLiteral("archivo"), app.ArchivoBase},
                        {QStringLiteral("hecho"), ok},
                        {QStringLiteral("mensajes"), QJsonArray::fromStringList(g_mensajes.mostrados)}});
        else if (ok)
            cli::Salida(accion == QLatin1String("compactar") ? QStringLiteral("Base de datos compactada.")
                                                             : QStringLiteral("Base de datos revisada y reparada."));
        return ok ? Hecho : ErrorBase;
    }
    if (accion == QLatin1String("cambiar-clave")) {
        // The server's users have passwords of their own, kept by the server: status 3.
        ubicarBase(a.p.value(a.base), true);
        // The server's users have passwords of their own, kept by the server.
        if (store::ServidorConfigurado())
            throw Fin{ErrorBase, store::NoEnServidor(QStringLiteral("El cambio de clave"))};
        // Read once, from the terminal without echo or from the first line of piped input; empty
        // or absent ends with status 2.
        const auto nueva = cli::LeerClave(QStringLiteral("Clave nueva: "));
        if (!nueva || nueva->isEmpty()) throw Fin{Uso, QStringLiteral("No se leyó una clave nueva.")};
        // Only a terminal is asked twice; piped input gives the password once.
        if (cli::EntradaEsTerminal()) {
            const auto otra = cli::LeerClave(QStringLiteral("Repita la clave nueva: "));
            if (!otra || *otra != *nueva) throw Fin{Uso, QStringLiteral("Las claves no coinciden.")};
        }
        // The file's password changes first, then the settings. A settings write that fails leaves
        // the new password in the file, so the line says so with status 4.
        if (!app::CambiarClave(app.ArchivoBase, store::ClaveBase(), *nueva))
            throw Fin{ErrorBase, QStringLiteral("No se pudo cambiar la clave: la base está abierta en "
                                                "otro equipo o su clave no es la de la configuración.")};
        // The program and the tool find the password in the settings file.
        if (!store::GuardarConfiguracion(QStringLiteral("BaseDeDatos/ClaveBase"), *nueva))
            throw Fin{ErrorArchivo, QStringLiteral("La clave de la base cambió pero no se pudo guardar en %1.")
                                        .arg(store::ArchivoConfiguracion())};
        if (json)
            emitirJson({{QStringLiteral("archivo"), app.ArchivoBase}, {QStringLiteral("hecho"), true}});
        else
            cli::Salida(QStringLiteral("Clave cambiada. Los demás equipos necesitan la misma clave en su %1.")
                            .arg(QFileInfo(store::ArchivoConfiguracion()).fileName()));
        return Hecho;
    }
    // migrar checks on its own that exactly one direction was given.
    if (accion == QLatin1String("migrar")) return migrar(a, a.p.isSet(alServidor),
                                                         a.p.value(alArchivo));
    // Any other action ends with status 2.
    throw Fin{Uso, QStringLiteral("Acción desconocida: %1").arg(accion)};
}

// Printed to standard output with status 0 for --ayuda, to standard error with status 2 when no
// command is given.
QString ayudaGeneral() {
    return QStringLiteral(
        "Uso: vkr ORDEN [opciones]   (vkr ORDEN --ayuda para sus opciones)\n\n"
        "Órdenes:\n"
        "  importar ARCHIVO...          importa retenciones y percepciones\n"
        "  archivo-agencia ...          genera el archivo mensual para la agencia\n"
        "  exportar ...                 exporta retenciones para otra instalación\n"
        "  datos-fijos CARPETA          actualiza los datos fijos desde TRANSF.MDB\n"
        "  imprimir FORMULARIO ...      imprime un formulario a PDF\n"
        "  base verificar|compactar|reparar|cambiar-clave|migrar\n\n"
        "Nunca se pregunta nada: cada mensaje es una línea por la salida de errores. Un registro\n"
        "que otro puesto tiene tomado se reintenta 3 veces; después se abandona ese trabajo.\n\n"
        "Estados de salida: 0 hecho; 1 hecho con líneas rechazadas o trabajo rechazado;\n"
        "2 uso; 3 base de datos (también un registro tomado tras 3 reintentos); 4 archivo.");
}

} // namespace

int main(int argc, char* argv[]) {
    // PDFs are drawn without a display unless the user chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication aplicacion(argc, argv);
    // Qt's own texts (the option parser's "Unknown option" among them) in Spanish.
    app::InstalarTraduccionQt();
    QCoreApplication::setApplicationName(QStringLiteral("vkr"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VKR_VERSION));
    // Set before any command runs, so every box of the rules reaches g_mensajes.
    store::fijarServicioPorDefecto(&g_mensajes);

    // The arguments without the program's name. The first one is the command and the rest go to
    // it.
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        cli::Aviso(ayudaGeneral());
        return Uso;
    }
    const QString orden = args.takeFirst();
    if (orden == QLatin1String("--help") || orden == QLatin1String("--ayuda") || orden == QLatin1String("-h")) {
        cli::Salida(ayudaGeneral());
        return Hecho;
    }
    if (orden == QLatin1String("--version")) {
        cli::Salida(QStringLiteral("vkr %1").arg(QStringLiteral(VKR_VERSION)));
        return Hecho;
    }
    // Commands by name. archivo-agencia and exportar share generar and differ in its flag.
    const std::map<QString, std::function<int(const QStringList&)>> ordenes{
        {QStringLiteral("importar"), importar},
        {QStringLiteral("archivo-agencia"), [](const QStringList& a) { return generar(a, true); }},
        {QStringLiteral("exportar"), [](const QStringList& a) { return generar(a, false); }},
        {QStringLiteral("datos-fijos"), datosFijos},
        {QStringLiteral("imprimir"), imprimir},
        {QStringLiteral("base"), base}};
    const auto it = ordenes.find(orden);
    if (it == ordenes.end()) {
        cli::Aviso(QStringLiteral("Orden desconocida: %1 (vkr --ayuda)").arg(orden));
        return Uso;
    }
    int estado = Hecho;
    // Every way a command ends becomes an exit status: a Fin its own, a database error 3, a file
    // error 4, a start-up error 3. Each adds a line on standard error when it has one.
    try {
        estado = it->second(args);
    } catch (const Fin& f) {
        cli::Progreso({});
        if (!f.texto.isEmpty()) cli::Aviso(f.texto);
        estado = f.estado;
    } catch (const store::DbError& e) {
        cli::Progreso({});
        cli::Aviso(QStringLiteral("Error %1: %2").arg(e.number()).arg(e.description()));
        estado = ErrorBase;
    } catch (const store::FileError& e) {
        cli::Progreso({});
        cli::Aviso(QStringLiteral("Error %1: %2").arg(e.number()).arg(e.description()));
        estado = ErrorArchivo;
    } catch (const app::ErrorInicio& e) {
        cli::Aviso(QStringLiteral("Error %1: %2").arg(e.numero()).arg(e.descripcion()));
        estado = ErrorBase;
    }
    // The database is closed before main returns, while the application object still exists.
    store::app().BaseDatos.reset();
    return estado;
}
