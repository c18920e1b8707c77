#include "store/db/ClaveAdelantada.h"

#include <sqlcipher/sqlite3.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <QFile>
#include <QFileInfo>

#include <future>
#include <mutex>

namespace store {

namespace {

constexpr int kLargoSal = 16;
constexpr int kLargoClave = 32;

// The engine's own defaults for new keys: its iteration count and, in the versions that have
// a choice, its hash. Asked of the engine rather than assumed, so a newer engine still matches.
struct Derivacion {
    int iteraciones = 0;
    const EVP_MD* hash = nullptr;
};

Derivacion derivacionDelMotor() {
    Derivacion d;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return d;
    }
    auto leer = [db](const char* sql) {
        QByteArray valor;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            valor = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return valor;
    };
    d.iteraciones = leer("PRAGMA cipher_default_kdf_iter").toInt();
    const QByteArray algoritmo = leer("PRAGMA cipher_default_kdf_algorithm");
    // Engines before 4 answer nothing here and always use SHA-1.
    if (algoritmo.isEmpty() || algoritmo == "PBKDF2_HMAC_SHA1") d.hash = EVP_sha1();
    else if (algoritmo == "PBKDF2_HMAC_SHA256") d.hash = EVP_sha256();
    else if (algoritmo == "PBKDF2_HMAC_SHA512") d.hash = EVP_sha512();
    sqlite3_close(db);
    return d;
}

QByteArray leerSal(const QString& archivo) {
    QFile f(archivo);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray sal = f.read(kLargoSal);
    return sal.size() == kLargoSal ? sal : QByteArray();
}

void borrar(QByteArray& secreto) {
    if (!secreto.isEmpty()) OPENSSL_cleanse(secreto.data(), size_t(secreto.size()));
    secreto.clear();
}

// One derivation at a time: start-up opens one file.
struct Pendiente {
    QString archivo;
    QByteArray clave;
    QByteArray sal;
    std::future<QByteArray> resultado; // the raw-key text, empty when it could not be derived
};

std::mutex g_mutex;
std::optional<Pendiente> g_pendiente;

QString normalizado(const QString& archivo) {
    const QString canonico = QFileInfo(archivo).canonicalFilePath();
    return canonico.isEmpty() ? QFileInfo(archivo).absoluteFilePath() : canonico;
}

QByteArray derivar(QByteArray clave, QByteArray sal) {
    QByteArray texto;
    const Derivacion d = derivacionDelMotor();
    if (d.iteraciones > 0 && d.hash) {
        unsigned char crudo[kLargoClave];
        if (PKCS5_PBKDF2_HMAC(clave.constData(), int(clave.size()),
                              reinterpret_cast<const unsigned char*>(sal.constData()),
                              int(sal.size()), d.iteraciones, d.hash, kLargoClave, crudo) == 1) {
            texto.reserve(3 + 2 * kLargoClave);
            texto += "x'";
            static const char hex[] = "0123456789ABCDEF";
            for (unsigned char c : crudo) {
                texto += hex[c >> 4];
                texto += hex[c & 0xf];
            }
            texto += '\'';
        }
        OPENSSL_cleanse(crudo, sizeof crudo);
    }
    borrar(clave);
    return texto;
}

void descartarBloqueado() {
    if (!g_pendiente) return;
    QByteArray resto = g_pendiente->resultado.get();
    borrar(resto);
    borrar(g_pendiente->clave);
    g_pendiente.reset();
}

} // namespace

void AdelantarClave(const QString& archivo, const QString& clave) {
    if (clave.isEmpty()) return;
    std::lock_guard<std::mutex> cerrojo(g_mutex);
    if (g_pendiente) return;
    const QByteArray sal = leerSal(archivo);
    if (sal.isEmpty()) return;
    Pendiente p;
    p.archivo = normalizado(archivo);
    p.clave = clave.toUtf8();
    p.sal = sal;
    p.resultado = std::async(std::launch::async, derivar, p.clave, sal);
    g_pendiente = std::move(p);
}

std::optional<QByteArray> TomarClaveAdelantada(const QString& archivo, const QString& clave) {
    std::lock_guard<std::mutex> cerrojo(g_mutex);
    if (!g_pendiente) return std::nullopt;
    const bool mismo = g_pendiente->archivo == normalizado(archivo) &&
                       g_pendiente->clave == clave.toUtf8();
    if (!mismo) return std::nullopt;
    QByteArray texto = g_pendiente->resultado.get();
    // The file may have been replaced (a compaction, a new password) since the salt was read.
    const bool vigente = leerSal(archivo) == g_pendiente->sal;
    borrar(g_pendiente->clave);
    g_pendiente.reset();
    if (texto.isEmpty() || !vigente) {
        borrar(texto);
        return std::nullopt;
    }
    return texto;
}

void DescartarClaveAdelantada() {
    std::lock_guard<std::mutex> cerrojo(g_mutex);
    descartarBloqueado();
}

} // namespace store
