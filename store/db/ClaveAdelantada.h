#pragma once

// The encryption key of a database file comes from its password through a deliberately slow
// derivation (tens of milliseconds). Start-up knows the file and the password well before it
// opens the file, so it derives the key on a worker thread while the splash is painted, and the
// opening of that file takes the finished key instead of deriving it again.

#include <QByteArray>
#include <QString>

#include <optional>

namespace store {

// Starts deriving the key of an existing database file for this password. Does nothing when the
// file cannot be read or another derivation is pending.
void AdelantarClave(const QString& archivo, const QString& clave);

// For the engine: the key derived for this file (or a renamed copy of the file it was started
// for: the same salt) and password as the engine's raw-key text ("x'…'"), waiting for the worker
// if it has not finished; nothing when none was started for them or the file's salt has changed
// since. Taken once: a second call gives nothing.
std::optional<QByteArray> TomarClaveAdelantada(const QString& archivo, const QString& clave);

// Drops a pending derivation (waits for its worker), e.g. when start-up ends early.
void DescartarClaveAdelantada();

// PBKDF2 with HMAC-SHA-1, the derivation of the older file format (what the worker runs for
// those files); `largo` bytes to `salida`.
void Pbkdf2Sha1(const QByteArray& clave, const QByteArray& sal, int iteraciones,
                unsigned char* salida, int largo);

} // namespace store
