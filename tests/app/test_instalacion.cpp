// The installed program: where it finds its read-only files, where it writes, and the copy of
// each package version's empty database into the user's data folder.

#include "app/Inicio.h"

#include "store/db/Aplicacion.h"
#include "store/db/Carpetas.h"
#include "store/db/Configuracion.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Creates the missing parent folders first, so tests can write into nested paths that don't exist
// yet. A failed open stops only this helper, not the calling test, because a fatal gtest assertion
// in a void function just returns from it.
void escribir(const QString& ruta, const QByteArray& contenido) {
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contenido);
}

// Gives an empty array when the file can't be opened, so a missing copy compares unequal to any
// non-empty expected content.
QByteArray leer(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Undoes the installation state that a test puts into store::app(), even when an assertion fails,
// so later tests in the same process start without it.
struct SinInstalacion {
    ~SinInstalacion() {
        store::QuitarInstalacion();
        store::app().RutaAplicacion.clear();
    }
};

} // namespace

// The order of the checks matters: the share folder is created after the first check and the file
// beside the executable last, so each check sees one more thing on disk.
TEST(Instalacion, LosRecursosSeBuscanJuntoAlEjecutableOEnShare) {
    QTemporaryDir d;
    const QString bin = d.filePath(QStringLiteral("usr/bin"));
    QDir().mkpath(bin);
    // Neither beside it nor under share: the executable's folder, as always.
    EXPECT_EQ(store::CarpetaRecursos(bin), bin);
    // Installed under a prefix.
    QDir().mkpath(d.filePath(QStringLiteral("usr/share/vkr-nelca")));
    // cleanPath removes any '.' or '..' steps and doubled separators from the returned path before
    // the comparison.
    EXPECT_EQ(QDir::cleanPath(store::CarpetaRecursos(bin)),
              d.filePath(QStringLiteral("usr/share/vkr-nelca")));
    // The build folder: the files beside the executable win.
    escribir(bin + QStringLiteral("/VKR-Provi.mdb"), "x");
    // The share folder still exists here, yet the folder holding VKR-Provi.mdb takes precedence
    // over it.
    EXPECT_EQ(store::CarpetaRecursos(bin), bin);
}

TEST(Instalacion, InstaladoEscribeEnLasCarpetasDelUsuario) {
    SinInstalacion limpiar;
    QTemporaryDir d;
    // The application path carries a trailing slash, but the expected write folder has none:
    // "…/programa/" gives "…/programa".
    store::app().RutaAplicacion = d.filePath(QStringLiteral("programa")) + QLatin1Char('/');
    EXPECT_EQ(store::CarpetaEscritura(), d.filePath(QStringLiteral("programa")));
    EXPECT_EQ(store::ArchivoConfiguracion(), d.filePath(QStringLiteral("programa/VKR-Nelca.ini")));

    // The data folder is also passed with a trailing slash and doesn't exist yet; the next checks
    // expect it without the slash and created on disk.
    store::FijarInstalacion(d.filePath(QStringLiteral("datos/")),
                            d.filePath(QStringLiteral("conf")));
    EXPECT_EQ(store::CarpetaEscritura(), d.filePath(QStringLiteral("datos")));
    EXPECT_TRUE(QFileInfo(d.filePath(QStringLiteral("datos"))).isDir());
    EXPECT_EQ(store::ArchivoConfiguracion(), d.filePath(QStringLiteral("conf/VKR-Nelca.ini")));
}

TEST(Instalacion, CadaVersionDeLaBaseVaciaSeCopiaUnaVez) {
    QTemporaryDir d;
    const QString share = d.filePath(QStringLiteral("share"));
    const QString datos = d.filePath(QStringLiteral("datos"));
    const QString instalada = share + QStringLiteral("/VKR-Provi.mdb");
    const QString copia = datos + QStringLiteral("/VKR-Provi.mdb");

    // With an empty share folder nothing is copied and the call reports false.
    EXPECT_FALSE(app::PonerProviInstalado(share, datos)) << "nothing installed, nothing copied";

    escribir(instalada, "version 1");
    EXPECT_TRUE(app::PonerProviInstalado(share, datos));
    EXPECT_EQ(leer(copia), "version 1");

    // The first start renames it; the same installed file is not brought back.
    ASSERT_TRUE(QFile::rename(copia, datos + QStringLiteral("/VKR-NELCA.mdb")));
    // The copy is gone, yet nothing is copied. So what was already copied can't be judged only by
    // whether the copy is present.
    EXPECT_FALSE(app::PonerProviInstalado(share, datos));
    EXPECT_FALSE(QFile::exists(copia));

    // A new package version: copied again, over a leftover of the previous one.
    escribir(copia, "sobrante");
    // The leftover copy and the new installed content are written before the time change, so only
    // the installed file's time differs.
    escribir(instalada, "version 2");
    QFile f(instalada);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The modification time is pushed 60 seconds ahead, so that version 2 counts as a new package
    // version even when it is written within the same second as version 1.
    ASSERT_TRUE(
        f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFile::FileModificationTime));
    f.close();
    EXPECT_TRUE(app::PonerProviInstalado(share, datos));
    EXPECT_EQ(leer(copia), "version 2");
    // The renamed database made from version 1 stays as it was.
    EXPECT_EQ(leer(datos + QStringLiteral("/VKR-NELCA.mdb")), "version 1");
}

TEST(Instalacion, LosDialogosDeQtHablanCastellano) {
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                       QStringLiteral("/qtbase_es.qm")))
        GTEST_SKIP() << "qt6-translations-l10n no está instalado";
    ASSERT_TRUE(app::InstalarTraduccionQt());
    // A repeated call still reports success.
    EXPECT_TRUE(app::InstalarTraduccionQt()) << "a second call changes nothing";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancelar");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Ver en:");
}

// The standard dialogs as the installed program shows them, for the documentation:
//   VKR_CAPTURAS=docs QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24"
//       build/tests/tests_app --gtest_filter='Capturas.DialogosDeQt'   (one command line)
TEST(Capturas, DialogosDeQt) {
    const QString destino = qEnvironmentVariable("VKR_CAPTURAS");
    // The capture test runs only when VKR_CAPTURAS names a folder; otherwise it is skipped.
    if (destino.isEmpty()) GTEST_SKIP() << "VKR_CAPTURAS=<carpeta> genera las capturas";
    ASSERT_TRUE(app::InstalarTraduccionQt());
    auto capturar = [&](QDialog* dialogo, const QString& archivo) {
        // The timer has to be armed before exec, because exec blocks until the dialog closes.
        // Using the dialog as context ties the timer to it. The grab happens inside the modal
        // loop, and reject then ends it.
        QTimer::singleShot(800, dialogo, [dialogo, destino, archivo] {
            dialogo->grab().save(QDir(destino).filePath(archivo));
            dialogo->reject();
        });
        dialogo->exec();
    };

    QTemporaryDir d;
    // These sample files give the file dialog entries to show.
    for (const char* n : {"VKR-NELCA.mdb", "BD.OLD", "VKR-Provi.instalado"})
        escribir(d.filePath(QString::fromLatin1(n)), "x");
    QDir().mkpath(d.filePath(QStringLiteral("Formularios")));
    QFileDialog archivos(nullptr, QStringLiteral("Seleccione la ubicación de la base de datos"),
                         d.path(), QStringLiteral("Vkr-Nelca.mdb (vkr-Nelca.mdb);;Todos (*)"));
    archivos.setFileMode(QFileDialog::ExistingFile);
    archivos.selectNameFilter(QStringLiteral("Todos (*)"));
    archivos.resize(760, 460);
    capturar(&archivos, QStringLiteral("dialogo-archivos-es.png"));

    QPrinter impresora(QPrinter::HighResolution);
    impresora.setPageSize(QPageSize(QPageSize::A4));
    QPrintPreviewDialog vista(&impresora);
    vista.setWindowTitle(QStringLiteral("Formulario 601"));
    QObject::connect(&vista, &QPrintPreviewDialog::paintRequested, [](QPrinter* p) {
        QPainter pintor(p);
        // This is the printable rectangle in device pixels at the printer's resolution.
        const QRect pagina = p->pageLayout().paintRectPixels(p->resolution());
        QFont letra(QStringLiteral("DejaVu Sans"), 14, QFont::Bold);
        pintor.setFont(letra);
        // Shrinking the right and bottom edges by one keeps the drawn border inside the page
        // rectangle.
        pintor.drawRect(pagina.adjusted(0, 0, -1, -1));
        // The text starts a twentieth of the page height below the top; for example, a page 3000
        // pixels high puts it 150 pixels down.
        pintor.drawText(pagina.adjusted(0, pagina.height() / 20, 0, 0), Qt::AlignHCenter,
                        QStringLiteral("Declaración jurada mensual\nFormulario 601"));
    });
    // Text under the icons, so that the picture shows the translated commands.
    for (QToolBar* barra : vista.findChildren<QToolBar*>())
        barra->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    vista.resize(1180, 760);
    capturar(&vista, QStringLiteral("vista-previa-es.png"));
}
