#pragma once
// "Who has this database open": every connection holds a shared lock on a small companion file
// beside the database; an exclusive open takes it exclusively. The engine's own locks only cover
// transactions, so without this a compaction could copy a file over another process's connection.

#include <QString>

#include <memory>

namespace store {

class FileLock {
public:
    enum class Kind { Shared, Exclusive };
    // Tries for up to waitMs; nullptr when another process holds a conflicting lock.
    // When the companion file cannot be created (read-only folder) the open goes on unlocked.
    static std::unique_ptr<FileLock> acquire(const QString& databasePath, Kind kind, int waitMs,
                                             bool* conflict);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    static QString companionPath(const QString& databasePath);

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace store
