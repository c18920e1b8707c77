/*
 * A dialog where the user picks a drive and a folder. Leer then updates the reference data from
 * TRANSF.MDB found there. FijarCarpeta keeps the drive combo and the folder list in step: it sets
 * carpeta_, selects that folder's root in the combo, and refills the list. cambiando_ is set while
 * FijarCarpeta moves the combo, and cambioUnidad ignores calls made during that time. Leer checks
 * the folder, opens the file, and runs ActualizarDatosFijos with callbacks for the progress bar
 * and the hourglass; the dialog is accepted only when that returns.
 */
#include "exchange/ui/Frmp120.h"

#include "ui_Frmp120.h"

#include "exchange/DatosFijos.h"

#include "store/core/Archivos.h"
#include "store/core/Mensajes.h"
#include "store/core/RelojDeArena.h"
#include "store/db/Aplicacion.h"
#include "store/db/Carpetas.h"
#include "store/db/Reintentos.h"
#include "store/ui/AyudaContexto.h"
#include "store/ui/Campos.h"

#include <QDir>
#include <QStorageInfo>

#include <optional>

namespace exchange {

namespace {

constexpr int kContextoAyuda = 12;
// Item data role that holds each row's full path. A row's text is only its indented name.
constexpr int kRuta = Qt::UserRole;
const QString kAtencion = QStringLiteral("Atención");

// The mount point holding carpeta. When QStorageInfo cannot tell, it falls back to the filesystem
// root.
QString Raiz(const QString& carpeta) {
    const QStorageInfo s(carpeta);
    return s.isValid() ? s.rootPath() : QDir::rootPath();
}

}  // namespace

Frmp120::Frmp120(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::Frmp120>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    store::FijarContextoAyuda(this, kContextoAyuda);
    ui->Progreso->hide();
    ui->LblMsg->clear();

    connect(ui->CmdOk, &QPushButton::clicked, this, &Frmp120::Leer);
    connect(ui->CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->CmdAyuda, &QPushButton::clicked, this, [this] { store::EnviarF1(this); });
    connect(ui->DirDestino, &QListWidget::itemActivated, this, &Frmp120::abrirItem);
    connect(ui->drvDestino, &QComboBox::activated, this, &Frmp120::cambioUnidad);

    // Installed, the program folder is no place for the user's files: start at home.
    const QString programa = store::Instalado() ? QDir::homePath()
                             : store::app().RutaAplicacion.isEmpty()
                                 ? QDir::currentPath()
                                 : QDir::cleanPath(store::app().RutaAplicacion);
    // This must be set before llenarUnidades, which adds it to the combo. cambioUnidad also
    // returns here when a drive is not ready.
    unidadPrograma_ = Raiz(programa);
    llenarUnidades();
    FijarCarpeta(programa);
    // The size is fixed after the lists are filled, and is at least 360 by 300.
    setFixedSize(sizeHint().expandedTo(QSize(360, 300)));
    if (parent) store::CentraVentana(parent, this);
    ui->CmdOk->setFocus();
}

Frmp120::~Frmp120() = default;

void Frmp120::llenarUnidades() {
    // Pseudo-filesystems under /proc, /sys, /dev and /run are left out, and roots already listed
    // are skipped. The sort puts "/" first.
    QStringList raices{QDir::rootPath()};
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes())
        if (s.isValid() && !raices.contains(s.rootPath()) &&
            !s.rootPath().startsWith(QLatin1String("/proc")) &&
            !s.rootPath().startsWith(QLatin1String("/sys")) &&
            !s.rootPath().startsWith(QLatin1String("/dev")) &&
            !s.rootPath().startsWith(QLatin1String("/run")))
            raices << s.rootPath();
    if (!raices.contains(unidadPrograma_)) raices << unidadPrograma_;
    raices.sort();
    ui->drvDestino->clear();
    ui->drvDestino->addItems(raices);
}

void Frmp120::FijarCarpeta(const QString& carpeta) {
    carpeta_ = QDir::cleanPath(carpeta);
    const QString raiz = Raiz(carpeta_);
    cambiando_ = true;
    int i = ui->drvDestino->findText(raiz);
    // A root missing from the combo, such as a mount under /run that was filtered out, is appended
    // and selected.
    if (i < 0) {
        ui->drvDestino->addItem(raiz);
        i = ui->drvDestino->count() - 1;
    }
    ui->drvDestino->setCurrentIndex(i);
    cambiando_ = false;
    llenarCarpetas();
}

void Frmp120::cambioUnidad(int indice) {
    if (cambiando_) return;
    const QString raiz = ui->drvDestino->itemText(indice);
    // The loop keeps offering Retry until the drive is ready and readable or the user cancels. On
    // cancel, the list goes back to the program's drive.
    for (;;) {
        const QStorageInfo s(raiz);
        if (s.isValid() && s.isReady() && QDir(raiz).isReadable()) {
            FijarCarpeta(raiz);
            return;
        }
        if (store::MsgBox(QStringLiteral("La unidad no está lista."), store::Icono::Informacion,
                          kAtencion, store::Botones::ReintentarCancelar) != store::Reintentar)
            break;
    }
    FijarCarpeta(unidadPrograma_);
}

// As a folder list shows it: the folder's ancestors, the folder, its subfolders.
void Frmp120::llenarCarpetas() {
    ui->DirDestino->clear();
    QStringList cadena;
    QDir d(carpeta_);
    // Walking up with cdUp and prepending builds the chain root first. The walk stops at the root
    // or when cdUp fails.
    for (;;) {
        cadena.prepend(d.absolutePath());
        if (d.isRoot() || !d.cdUp()) break;
    }
    int nivel = 0;
    for (const QString& c : cadena) {
        const QString nombre = QDir(c).isRoot() ? c : QDir(c).dirName();
        // Each level indents two more spaces, and subfolders sit one level below carpeta_. For
        // "/a/b" the rows read "/", "  a", "    b", then the children at six spaces.
        auto* item = new QListWidgetItem(QString(nivel * 2, QLatin1Char(' ')) + nombre, ui->DirDestino);
        item->setData(kRuta, c);
        ++nivel;
    }
    // The selected row is carpeta_ itself, the last entry of the chain.
    ui->DirDestino->setCurrentRow(int(cadena.size()) - 1);
    const QStringList hijas = QDir(carpeta_).entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                         QDir::Name | QDir::IgnoreCase);
    for (const QString& h : hijas) {
        auto* item = new QListWidgetItem(QString(nivel * 2, QLatin1Char(' ')) + h, ui->DirDestino);
        item->setData(kRuta, store::RutaEn(carpeta_, h));
    }
}

void Frmp120::abrirItem(QListWidgetItem* item) {
    if (item) FijarCarpeta(item->data(kRuta).toString());
}

bool Frmp120::ValidoTodo(QString& archivo) {
    // The not-found message names the path from RutaTransf, because archivo is empty at that
    // point.
    const QString ruta = RutaTransf(carpeta_);
    const QDir dir(carpeta_);
    if (!dir.exists() || !dir.isReadable()) {
        store::MsgBox(QStringLiteral("Unidad Invalida"), store::Icono::Critico, kAtencion);
        return false;
    }
    archivo = store::BuscarArchivo(carpeta_, QStringLiteral("TRANSF.MDB"));
    if (archivo.isEmpty()) {
        store::MsgBox(QStringLiteral("El archivo ") + ruta + QStringLiteral(" no fue encontrado."),
                      store::Icono::Critico, kAtencion);
        return false;
    }
    return true;
}

void Frmp120::Leer() {
    QString archivo;
    if (!ValidoTodo(archivo)) return;

    ui->Progreso->setRange(0, 10);
    ui->Progreso->setValue(0);
    ui->Progreso->show();
    ui->LblMsg->setText(QStringLiteral("Actualizando Archivos..."));
    ui->LblMsg->repaint();
    // The hourglass is held in an optional so it can be lifted before any message box and
    // re-created on request.
    std::optional<store::RelojDeArena> reloj(std::in_place);

    std::unique_ptr<store::Database> transf;
    try {
        // If the file cannot be opened, the progress display is cleared, the error is shown, and
        // the dialog stays open.
        transf = store::Database::open(archivo, QString());
    } catch (const store::DbError& e) {
        reloj.reset();
        ui->Progreso->hide();
        ui->LblMsg->clear();
        store::MostrarErrorDesconocido({windowTitle(), QStringLiteral("Leer")}, e.number(),
                                       e.description());
        return;
    }

    ActualizarDatosFijos(
        store::BaseDatos(), *transf, windowTitle(),
        [this](const ResultadoTabla& r) {
            // The bar runs from 0 to 10, and each copied table sets it to that table's own number.
            if (r.estado == ResultadoTabla::Copiada) ui->Progreso->setValue(r.tabla->numero);
        },
        [&reloj](bool si) {
            if (si)
                reloj.emplace();
            else
                reloj.reset();
        });
    // The update file is closed and the hourglass lifted before the closing message, and only then
    // is the dialog accepted.
    transf.reset();
    reloj.reset();
    ui->Progreso->hide();
    ui->LblMsg->clear();
    store::MsgBox(QStringLiteral("Proceso de IMPORTACION terminado."), store::Icono::Informacion,
                  kAtencion);
    accept();
}

}  // namespace exchange
