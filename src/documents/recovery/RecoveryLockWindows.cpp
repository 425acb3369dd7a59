// The Windows recovery lock: LockFileEx on the lock file, held open. The system drops it
// when the handle closes, which the end of the process does, however it ends.
#include "documents/recovery/RecoveryLock.h"

#include "documents/saving/WindowsPath.h"

#include <windows.h>

namespace {

HANDLE handleOf(qintptr handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

RecoveryLock::Attempt RecoveryLock::tryLock(const QString &path)
{
    Attempt attempt;
    // Shared, so that others may open it to try the lock (and the holder may remove it
    // while it is open); the lock itself is what tells.
    const HANDLE file =
        ::CreateFileW(WindowsPath::forWin32(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            attempt.outcome = Outcome::HeldElsewhere;
        } else {
            attempt.error = int(error);
        }
        return attempt;
    }
    OVERLAPPED whole = {};
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(file);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
            attempt.outcome = Outcome::HeldElsewhere;
        } else {
            attempt.error = int(error);
        }
        return attempt;
    }
    attempt.outcome = Outcome::Locked;
    attempt.lock.reset(new RecoveryLock(path, reinterpret_cast<qintptr>(file)));
    return attempt;
}

void RecoveryLock::close()
{
    if (m_handle != -1 && m_handle != 0)
        ::CloseHandle(handleOf(m_handle));
    m_handle = -1;
}

void RecoveryLock::releaseAndRemove()
{
    // Removed while held: the name goes now, the file once the handle closes.
    ::DeleteFileW(WindowsPath::forWin32(m_path).c_str());
    close();
}

RecoveryLock::~RecoveryLock()
{
    close();
}
