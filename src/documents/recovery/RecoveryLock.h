// The lock that marks unsaved text on the disk as kept by a running instance. The system
// holds it for the process and lets go of it however the process ends (a kill, a crash,
// a session that ends), so nothing is written into it and no process id is ever
// compared: a new process that happens to get a dead one's id is never taken for its
// holder. POSIX: flock() on the lock file, which belongs to the open file, not to the
// process. Windows: LockFileEx on the lock file, held open.
#pragma once

#include <QString>

#include <memory>

class RecoveryLock
{
public:
    enum class Outcome
    {
        Locked,        // the lock is the caller's while the result's lock lives
        HeldElsewhere, // a live process (this one too, through another lock) holds it
        Failed,        // error: the lock file could not be made or opened
    };
    struct [[nodiscard]] Attempt
    {
        Outcome outcome = Outcome::Failed;
        int error = 0; // errno, or GetLastError() on Windows, for Failed
        std::unique_ptr<RecoveryLock> lock;
    };

    // Makes the lock file at path when it is missing (for the user alone) and takes
    // the lock without waiting.
    static Attempt tryLock(const QString &path);

    ~RecoveryLock(); // lets go; the file stays
    RecoveryLock(const RecoveryLock &) = delete;
    RecoveryLock &operator=(const RecoveryLock &) = delete;

    QString path() const { return m_path; }
    // Removes the lock file, then lets go: what it marked is gone.
    void releaseAndRemove();

private:
    RecoveryLock(const QString &path, qintptr handle) : m_path(path), m_handle(handle) {}
    void close();

    QString m_path;
    qintptr m_handle = -1; // a descriptor, or a Windows HANDLE
};
