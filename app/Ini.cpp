/*
 * Reads and writes single keys of an INI-style profile file. Lines are parsed by small helpers,
 * and the pure text functions `LeerIniDeTexto` and `EscribirIniEnTexto` hold all the section and
 * key rules. On Windows with no override file, both readers and writers go to the system profile
 * API instead. Writing reads the whole file, rebuilds its text and replaces it through
 * `QSaveFile`. Values are checked for line breaks before anything is written.
 */
#include "app/Ini.h"

#include "store/core/Archivos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace app {

namespace {

// The system reads a profile string into a buffer of 260 characters, the last one the terminator.
constexpr int kLargoMaximo = 259;

// A trimmed line starting with '[' and holding a ']' is a header. Its name is the text up to the
// first ']', trimmed, so "[ Vkr ] x" names "Vkr" and anything after ']' is ignored.
bool esSeccion(const QString& linea, QString* nombre) {
    const QString t = linea.trimmed();
    if (!t.startsWith(QLatin1Char('[')) || !t.contains(QLatin1Char(']'))) return false;
    if (nombre) *nombre = t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
    return true;
}

// Key and value of a "key=value" line; false for comments and other lines.
bool esClave(const QString& linea, QString* clave, QString* valor) {
    const QString t = linea.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) return false;
    const int igual = int(t.indexOf(QLatin1Char('=')));
    // -1 (no '=') and 0 (a line starting with '=', so an empty key) both mean the line is not a
    // key.
    if (igual <= 0) return false;
    if (clave) *clave = t.left(igual).trimmed();
    if (valor) *valor = t.mid(igual + 1).trimmed();
    return true;
}

QString sinComillas(const QString& v) {
    // Only one matching pair of quotes is removed. A lone '"' (size 1) or mismatched quotes keep
    // the value as it is.
    if (v.size() >= 2 && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) ||
                          (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))))
        return v.mid(1, v.size() - 2);
    return v;
}

// CRLF becomes LF before splitting. The empty piece after a final line break is dropped, so
// "a\r\nb\r\n" gives two lines and empty text gives none; without this, each rewrite would add one
// more blank line.
QStringList lineasDe(const QString& texto) {
    QString t = texto;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lineas = t.split(QLatin1Char('\n'));
    if (!lineas.isEmpty() && lineas.last().isEmpty()) lineas.removeLast();
    return lineas;
}

// A written "key=value" line with '\n' or '\r' would start a new line read as another key or
// section. A NUL would end the wide string handed to the system API early.
void comprobarValor(const QString& texto) {
    for (const QChar c : texto)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0))
            throw store::FileError(64, QStringLiteral("Nombre de archivo incorrecto: el valor de "
                                                      "WIN.INI tiene un salto de línea."));
}

} // namespace

QString ArchivoWinIni() {
    const QString env = qEnvironmentVariable(kVariableWinIni);
    // The environment variable always wins, made absolute against the current folder. On Windows
    // an empty result tells the callers to use the system profile API.
    if (!env.isEmpty()) return QDir::toNativeSeparators(QFileInfo(env).absoluteFilePath());
#ifdef Q_OS_WIN
    return {};
#else
    return QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/WIN.INI"));
#endif
}

QString LeerIniDeTexto(const QString& texto, const QString& seccion, const QString& clave,
                       const QString& porDefecto) {
    // `dentro` follows the current section. Every header resets it, so a section repeated later in
    // the file is searched again.
    bool dentro = false;
    for (const QString& linea : lineasDe(texto)) {
        QString nombre, k, v;
        if (esSeccion(linea, &nombre)) {
            dentro = nombre.compare(seccion, Qt::CaseInsensitive) == 0;
        } else if (dentro && esClave(linea, &k, &v) && k.compare(clave, Qt::CaseInsensitive) == 0) {
            // The first matching key decides. An empty value gives the default without looking at
            // later duplicates. `left` cuts the value as the system buffer would.
            const QString leido = sinComillas(v).left(kLargoMaximo);
            return leido.isEmpty() ? porDefecto : leido;
        }
    }
    return porDefecto;
}

QString EscribirIniEnTexto(const QString& texto, const QString& seccion, const QString& clave,
                           const QString& valor) {
    QStringList lineas = lineasDe(texto);
    const QString nueva = clave + QLatin1Char('=') + valor;
    int inicio = -1; // line of the section header
    for (int i = 0; i < lineas.size(); ++i) {
        QString nombre;
        if (esSeccion(lineas[i], &nombre) && nombre.compare(seccion, Qt::CaseInsensitive) == 0) {
            inicio = i;
            break;
        }
    }
    if (inicio < 0) {
        // A missing section is appended at the end, after one blank line unless the text is empty
        // or already ends blank.
        if (!lineas.isEmpty() && !lineas.last().trimmed().isEmpty()) lineas << QString();
        lineas << QLatin1Char('[') + seccion + QLatin1Char(']') << nueva;
    } else {
        int fin = inicio + 1;
        // Starting at the header lets a section with no keys get the new key right below it.
        // Otherwise the key goes after the last key line, ahead of the blank lines and comments
        // before the next header: "[S]","a=1","","[T]" plus b gives "[S]","a=1","b=2","","[T]".
        int ultimaClave = inicio;
        bool hecho = false;
        for (; fin < lineas.size() && !esSeccion(lineas[fin], nullptr); ++fin) {
            QString k;
            if (!esClave(lineas[fin], &k, nullptr)) continue;
            ultimaClave = fin;
            if (k.compare(clave, Qt::CaseInsensitive) == 0) {
                // Only the first matching key is replaced; later duplicates stay.
                lineas[fin] = nueva;
                hecho = true;
                break;
            }
        }
        if (!hecho) lineas.insert(ultimaClave + 1, nueva);
    }
    // Output always uses CRLF, with the last line terminated.
    return lineas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString LeerIni(const QString& seccion, const QString& clave, const QString& porDefecto) {
    const QString archivo = ArchivoWinIni();
#ifdef Q_OS_WIN
    if (archivo.isEmpty()) {
        wchar_t buffer[kLargoMaximo + 1] = {};
        const DWORD n = GetProfileStringW(reinterpret_cast<LPCWSTR>(seccion.utf16()),
                                          reinterpret_cast<LPCWSTR>(clave.utf16()), L"", buffer,
                                          kLargoMaximo + 1);
        // `n == 0` covers both a missing key and an empty value, giving the default as the text
        // reader does.
        return n == 0 ? porDefecto : QString::fromWCharArray(buffer, int(n));
    }
#endif
    QFile f(archivo);
    // A missing or unreadable file gives the default, never an error. The text is read as UTF-8.
    if (!f.open(QIODevice::ReadOnly)) return porDefecto;
    return LeerIniDeTexto(QString::fromUtf8(f.readAll()), seccion, clave, porDefecto);
}

void EscribirIni(const QString& seccion, const QString& clave, const QString& valor) {
    // All three are checked before the file or the system profile is touched.
    comprobarValor(seccion);
    comprobarValor(clave);
    comprobarValor(valor);
    const QString archivo = ArchivoWinIni();
#ifdef Q_OS_WIN
    if (archivo.isEmpty()) {
        if (!WriteProfileStringW(reinterpret_cast<LPCWSTR>(seccion.utf16()),
                                 reinterpret_cast<LPCWSTR>(clave.utf16()),
                                 reinterpret_cast<LPCWSTR>(valor.utf16())))
            throw store::FileError(75, QStringLiteral("No se pudo escribir WIN.INI."));
        return;
    }
#endif
    QString texto;
    {
        QFile f(archivo);
        if (f.exists()) {
            // An existing file that cannot be read raises an error rather than being replaced by a
            // file holding only the new key. A missing file starts from empty text.
            if (!f.open(QIODevice::ReadOnly))
                throw store::FileError(
                    75, QStringLiteral("Error de acceso a la ruta o archivo (%1)").arg(archivo));
            texto = QString::fromUtf8(f.readAll());
        }
    }
    // Creates the configuration folder, which may not exist yet on a first start.
    QDir().mkpath(QFileInfo(archivo).absolutePath());
    QSaveFile out(archivo);
    if (!out.open(QIODevice::WriteOnly))
        throw store::FileError(
            75, QStringLiteral("Error de acceso a la ruta o archivo (%1)").arg(archivo));
    out.write(EscribirIniEnTexto(texto, seccion, clave, valor).toUtf8());
    // Until `commit` succeeds the old file stays untouched; on failure the temporary copy is
    // discarded.
    if (!out.commit())
        throw store::FileError(
            75, QStringLiteral("No se pudo escribir %1: %2").arg(archivo, out.errorString()));
}

} // namespace app
