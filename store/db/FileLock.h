#pragma once
// "Who has this database open": every connection holds a shared lock on a small companion file
// beside the database; an exclusive open takes it exclusively. The engine's own locks only cover
// transactions, so without this a compaction could copy a file over another process's connection.
// A database is never opened without its lock: every user who may open the database must be able
// to take it, so the companion file gets the database file's mode (and group), not the umask of
// whoever made it first.

#include <QString>

#include <memory>

namespace store {

class FileLock {
public:
    enum class Kind { Shared, Exclusive };
    // Tries for up to waitMs. nullptr with *conflict set when another process holds a
    // conflicting lock; nullptr without it when the companion file cannot be made, opened or
    // locked, with the system's error code in *error.
    static std::unique_ptr<FileLock> acquire(const QString& databasePath, Kind kind, int waitMs,
                                             bool* conflict, int* error);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    static QString companionPath(const QString& databasePath);

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace store
