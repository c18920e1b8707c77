#include "store/db/ClaveAdelantada.h"

#include <sqlcipher/sqlite3.h>

// The SHA-1 of the older file format is run through its block functions: the generic
// derivation of the library costs twice as much, in the middle of start-up.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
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
        const bool hecho =
            d.hash == EVP_sha1()
                ? (Pbkdf2Sha1(clave, sal, d.iteraciones, crudo, kLargoClave), true)
                : PKCS5_PBKDF2_HMAC(clave.constData(), int(clave.size()),
                                    reinterpret_cast<const unsigned char*>(sal.constData()),
                                    int(sal.size()), d.iteraciones, d.hash, kLargoClave,
                                    crudo) == 1;
        if (hecho) {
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

void Pbkdf2Sha1(const QByteArray& clave, const QByteArray& sal, int iteraciones,
                unsigned char* salida, int largo) {
    // HMAC: the key padded to a block, xored with the inner and outer pads; the two hash states
    // after those first blocks are kept and copied for every use.
    unsigned char bloque[SHA_CBLOCK] = {};
    if (clave.size() > SHA_CBLOCK)
        SHA1(reinterpret_cast<const unsigned char*>(clave.constData()), size_t(clave.size()),
             bloque);
    else
        std::memcpy(bloque, clave.constData(), size_t(clave.size()));
    unsigned char ipad[SHA_CBLOCK], opad[SHA_CBLOCK];
    for (int i = 0; i < SHA_CBLOCK; ++i) {
        ipad[i] = bloque[i] ^ 0x36;
        opad[i] = bloque[i] ^ 0x5c;
    }
    SHA_CTX interno, externo;
    SHA1_Init(&interno);
    SHA1_Update(&interno, ipad, sizeof ipad);
    SHA1_Init(&externo);
    SHA1_Update(&externo, opad, sizeof opad);

    unsigned char u[SHA_DIGEST_LENGTH], t[SHA_DIGEST_LENGTH];
    for (quint32 n = 1; largo > 0; ++n) {
        const unsigned char indice[4] = {static_cast<unsigned char>(n >> 24),
                                         static_cast<unsigned char>(n >> 16),
                                         static_cast<unsigned char>(n >> 8),
                                         static_cast<unsigned char>(n)};
        SHA_CTX c = interno;
        SHA1_Update(&c, sal.constData(), size_t(sal.size()));
        SHA1_Update(&c, indice, sizeof indice);
        SHA1_Final(u, &c);
        c = externo;
        SHA1_Update(&c, u, sizeof u);
        SHA1_Final(u, &c);
        std::memcpy(t, u, sizeof t);
        for (int k = 1; k < iteraciones; ++k) {
            c = interno;
            SHA1_Update(&c, u, sizeof u);
            SHA1_Final(u, &c);
            c = externo;
            SHA1_Update(&c, u, sizeof u);
            SHA1_Final(u, &c);
            for (int j = 0; j < SHA_DIGEST_LENGTH; ++j)
                t[j] ^= u[j];
        }
        const int parte = std::min(largo, SHA_DIGEST_LENGTH);
        std::memcpy(salida, t, size_t(parte));
        salida += parte;
        largo -= parte;
    }
    OPENSSL_cleanse(bloque, sizeof bloque);
    OPENSSL_cleanse(ipad, sizeof ipad);
    OPENSSL_cleanse(opad, sizeof opad);
    OPENSSL_cleanse(&interno, sizeof interno);
    OPENSSL_cleanse(&externo, sizeof externo);
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(t, sizeof t);
}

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
    if (!g_pendiente || g_pendiente->clave != clave.toUtf8()) return std::nullopt;
    // Another file leaves it waiting, unless it has the same salt: a renamed file (the empty
    // database of a new installation) has the same key.
    if (g_pendiente->archivo != normalizado(archivo) && leerSal(archivo) != g_pendiente->sal)
        return std::nullopt;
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
