/*
 * Prepares each test's surroundings in the shared app() state. Entorno points the application
 * paths at a temporary folder, builds a database there (a copy of the installation file, or an
 * empty schema) or a schema of its own on the test server, and opens it. Its destructor calls
 * LimpiarEstado, so the next test starts with no database and with the default separators and
 * date. FormatoRegional installs fixed separators for its lifetime and then restores the app()'s
 * earlier ones. db() returns the open database, so it needs a live Entorno.
 */
#include "support/Entorno.h"

#include "support/Servidor.h"

#include "store/db/Aplicacion.h"
#include "store/core/Archivos.h"
#include "store/db/Configuracion.h"
#include "store/db/Esquema.h"
#include "store/core/Servicios.h"
#include "store/values/Regional.h"

#include <QFile>

#include <gtest/gtest.h>

namespace vkrtest {

QString BaseInstalacion() { return QStringLiteral(VKR_PROGRAM_DIR "/VKR-Provi.mdb"); }

void CrearBase(const QString& ruta, bool conDatos) {
    // The old file is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(ruta);
    if (conDatos) {
        if (!QFile::copy(BaseInstalacion(), ruta))
            throw std::runtime_error("no se pudo copiar la base de instalación");
        // After the copy, the owner gets write access whatever the installation file's permissions
        // were.
        QFile::setPermissions(ruta, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::ReadOther);
        return;
    }
    auto db = store::Database::create(ruta, store::ClaveBasePorDefecto());
    store::CrearEsquema(*db);
}

Entorno::Entorno(bool conDatos) {
    if (!dir_.isValid()) throw std::runtime_error("sin carpeta temporal");
    auto& a = store::app();
    a.RutaAplicacion = store::ConSeparador(dir_.path());
    a.RutaBase = dir_.path();
    a.ArchivoBase = store::RutaEn(dir_.path(), store::kArchivoBase);
    a.ConexionBase = QStringLiteral(";PWD=") + store::ClaveBase();
    if (EnServidor()) {
        // The shared database on the test server: a schema of its own, as the file would be.
        const QString motivo = ServidorNoDisponible();
        if (!motivo.isEmpty()) throw std::runtime_error(motivo.toStdString());
        const store::DatosServidor d = NuevaBaseServidor(true, conDatos);
        // Other processes of the test (vkr_peer, workers) find it through the settings.
        ElegirServidorEn(store::ArchivoConfiguracion(), d);
        a.BaseDatos = store::Database::openServer(d);
        return;
    }
    CrearBase(a.ArchivoBase, conDatos);
    a.BaseDatos = store::Database::open(a.ArchivoBase, store::ClaveBase());
}

void LimpiarEstado() {
    auto& a = store::app();
    // The database, rounding and current taxpayer are reset, the paths are cleared, the separators
    // go back to "," and ".", and the fixed date is cleared, so nothing leaks from one test into
    // the next.
    a.BaseDatos.reset();
    a.Redondeo.reset();
    a.ContribuyenteActual.reset();
    a.RutaAplicacion.clear();
    a.RutaBase.clear();
    a.ArchivoBase.clear();
    a.ConexionBase.clear();
    a.SeparadorDecimal = QLatin1Char(',');
    a.SeparadorMiles = QLatin1Char('.');
    store::FijarHoy(QDate());
}

Entorno::~Entorno() { LimpiarEstado(); }

QString Entorno::carpeta() const { return dir_.path(); }

QString Entorno::ruta(const QString& nombre) const { return store::RutaEn(dir_.path(), nombre); }

QString Entorno::archivoBase() const { return store::app().ArchivoBase; }

store::Database& Entorno::db() { return store::BaseDatos(); }

FormatoRegional::FormatoRegional(QChar decimal, QChar miles)
    : regional_(std::make_unique<store::RegionalFijo>(miles, decimal, miles, decimal)),
      decimal_(store::app().SeparadorDecimal), miles_(store::app().SeparadorMiles) {
    store::instalarRegional(regional_.get());
    store::app().SeparadorDecimal = decimal;
    store::app().SeparadorMiles = miles;
}

FormatoRegional::~FormatoRegional() {
    // The fixed settings are removed rather than replaced with whatever was installed before, so
    // nesting two of these leaves none installed.
    store::instalarRegional(nullptr);
    store::app().SeparadorDecimal = decimal_;
    store::app().SeparadorMiles = miles_;
}

}  // namespace vkrtest
