/*
 * Puts a test's planned failures in front of the Win32 calls that a save makes. Each wrapper with
 * a Call kind first asks Fault::strikes; if a fault strikes, the wrapper returns that call's own
 * failure value and Windows is never reached, otherwise the arguments go on, paths in extended
 * form. Living faults enter themselves in one list guarded by faultsLock. The helpers at the end
 * build on this: writeAll goes through writeFile, so a Write fault can stop it at any chunk, while
 * seek and setDeleteOnClose call Windows directly.
 */
#include "documents/saving/WindowsFileCalls.h"

#ifdef Q_OS_WIN
#include "documents/saving/WindowsPath.h"

#include <QStringList>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// The faults alive now: none outside tests.
std::mutex faultsLock;
// Call this only with faultsLock held, as the constructor, the destructor and strikes do.
std::vector<WindowsFileCalls::Fault *> &faults()
{
    static std::vector<WindowsFileCalls::Fault *> alive;
    return alive;
}

} // namespace

namespace WindowsFileCalls {

Fault::Fault(Call call, int nth, DWORD error, Before before)
    : m_call(call), m_nth(nth), m_error(error), m_before(std::move(before))
{
    const std::lock_guard<std::mutex> lock(faultsLock);
    faults().push_back(this);
}

Fault::~Fault()
{
    // The list holds bare pointers, so a fault must leave it before its memory goes.
    const std::lock_guard<std::mutex> lock(faultsLock);
    auto &alive = faults();
    alive.erase(std::remove(alive.begin(), alive.end(), this), alive.end());
}

bool Fault::strikes(Call call, const QStringList &paths)
{
    Fault *striking = nullptr;
    {
        const std::lock_guard<std::mutex> lock(faultsLock);
        // The loop runs on after a match so that every fault of this kind counts the call. With
        // nth 2, the first call passes, the second strikes and the third passes again. If two
        // faults fall due together, the one made first strikes.
        for (Fault *fault : faults()) {
            if (fault->m_call != call)
                continue;
            ++fault->m_calls;
            if (fault->m_calls == fault->m_nth && !striking)
                striking = fault;
        }
    }
    if (!striking)
        return false;
    // Runs after the lock is released, since before may itself use these wrappers and the mutex is
    // not recursive. The error is set last because file calls made in before could overwrite it.
    if (striking->m_before)
        striking->m_before(paths);
    SetLastError(striking->m_error);
    return true;
}

HANDLE createFile(const QString &path, DWORD access, DWORD share, DWORD disposition,
                  DWORD attributes)
{
    if (Fault::strikes(Call::Create, {path}))
        return INVALID_HANDLE_VALUE;
    return CreateFileW(WindowsPath::forWin32(path).c_str(), access, share, nullptr, disposition,
                       attributes, nullptr);
}

BOOL readFile(HANDLE file, void *data, DWORD size, DWORD *read)
{
    if (Fault::strikes(Call::Read, {}))
        return FALSE;
    return ReadFile(file, data, size, read, nullptr);
}

BOOL writeFile(HANDLE file, const void *data, DWORD size, DWORD *written)
{
    if (Fault::strikes(Call::Write, {}))
        return FALSE;
    return WriteFile(file, data, size, written, nullptr);
}

BOOL flushFileBuffers(HANDLE file)
{
    if (Fault::strikes(Call::Flush, {}))
        return FALSE;
    return FlushFileBuffers(file);
}

BOOL setEndOfFile(HANDLE file)
{
    if (Fault::strikes(Call::SetEnd, {}))
        return FALSE;
    return SetEndOfFile(file);
}

BOOL replaceFile(const QString &replaced, const QString &replacement, const QString &backup)
{
    if (Fault::strikes(Call::Replace, {replaced, replacement, backup}))
        return FALSE;
    return ReplaceFileW(WindowsPath::forWin32(replaced).c_str(),
                        WindowsPath::forWin32(replacement).c_str(),
                        WindowsPath::forWin32(backup).c_str(), 0, nullptr, nullptr);
}

BOOL moveFileEx(const QString &from, const QString &to, DWORD flags)
{
    if (Fault::strikes(Call::Move, {from, to}))
        return FALSE;
    return MoveFileExW(WindowsPath::forWin32(from).c_str(), WindowsPath::forWin32(to).c_str(),
                       flags);
}

BOOL deleteFile(const QString &path)
{
    if (Fault::strikes(Call::Delete, {path}))
        return FALSE;
    return DeleteFileW(WindowsPath::forWin32(path).c_str());
}

BOOL setBasicInfo(HANDLE file, FILE_BASIC_INFO info)
{
    if (Fault::strikes(Call::SetInfo, {}))
        return FALSE;
    return SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info);
}

BOOL setAttributes(const QString &path, DWORD attributes)
{
    if (Fault::strikes(Call::SetAttributes, {path}))
        return FALSE;
    return SetFileAttributesW(WindowsPath::forWin32(path).c_str(), attributes);
}

int lastError()
{
    const DWORD error = GetLastError();
    // writeAll returns 0 for success, so a failure that left no code must not come back as 0.
    return error != 0 ? int(error) : ERROR_GEN_FAILURE;
}

bool seek(HANDLE file, qint64 offset)
{
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN);
}

int writeAll(HANDLE file, const char *data, qint64 size)
{
    while (size > 0) {
        // WriteFile takes a 32-bit size, so a larger text goes in pieces of at most 1 GiB: 2.5 GiB
        // is written as 1, 1 and 0.5.
        const DWORD chunk = DWORD(qMin<qint64>(size, 1 << 30));
        DWORD written = 0;
        if (!writeFile(file, data, chunk, &written))
            return lastError();
        // Without this, a write that succeeds but takes no bytes would repeat forever.
        if (written == 0)
            return ERROR_DISK_FULL;
        data += written;
        size -= written;
    }
    return 0;
}

void setDeleteOnClose(HANDLE file, bool doDelete)
{
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = doDelete;
    (void)SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

} // namespace WindowsFileCalls
#endif
