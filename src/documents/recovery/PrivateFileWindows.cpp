// The Windows private file: a handle opened for appending, FlushFileBuffers() to sync.
// The recovery folder under the user's profile gives it the profile's access list.
#include "documents/recovery/PrivateFile.h"

#include "documents/saving/WindowsPath.h"

#include <windows.h>

namespace {

HANDLE handleOf(qintptr handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

HANDLE openPath(const QString &path, DWORD disposition)
{
    return ::CreateFileW(WindowsPath::forWin32(path).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Moves the handle's position to offset from its end, or from its start.
bool seek(HANDLE file, qint64 offset, DWORD from)
{
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return ::SetFilePointerEx(file, to, nullptr, from) != 0;
}

} // namespace

PrivateFile::~PrivateFile()
{
    close();
}

int PrivateFile::open(const QString &path, Mode mode)
{
    close();
    const HANDLE file = openPath(path, mode == Mode::Create ? CREATE_ALWAYS : OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return int(::GetLastError());
    // Only this handle writes, and from the end on, as an appending descriptor does.
    if (!seek(file, 0, FILE_END)) {
        const int error = int(::GetLastError());
        ::CloseHandle(file);
        return error;
    }
    m_path = path;
    m_handle = reinterpret_cast<qintptr>(file);
    return 0;
}

int PrivateFile::write(const char *data, qint64 count)
{
    while (count > 0) {
        const DWORD piece = DWORD(qMin<qint64>(count, 1 << 30));
        DWORD written = 0;
        if (!::WriteFile(handleOf(m_handle), data, piece, &written, nullptr))
            return int(::GetLastError());
        if (written == 0)
            return ERROR_DISK_FULL;
        data += written;
        count -= written;
    }
    return 0;
}

int PrivateFile::sync()
{
    return ::FlushFileBuffers(handleOf(m_handle)) ? 0 : int(::GetLastError());
}

int PrivateFile::truncate(qint64 size)
{
    // The end moves back and the next write goes on from there.
    const HANDLE file = handleOf(m_handle);
    return seek(file, size, FILE_BEGIN) && ::SetEndOfFile(file) ? 0 : int(::GetLastError());
}

void PrivateFile::close()
{
    if (m_handle != -1)
        ::CloseHandle(handleOf(m_handle));
    m_handle = -1;
}

std::unique_ptr<PrivateFile> PrivateFile::forSyncing(int *error) const
{
    // A handle of its own: synchronous calls on one handle wait for one another, so a
    // flush there would hold up the next write.
    const HANDLE file = openPath(m_path, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
        *error = int(::GetLastError());
        return nullptr;
    }
    auto other = std::make_unique<PrivateFile>();
    other->m_path = m_path;
    other->m_handle = reinterpret_cast<qintptr>(file);
    *error = 0;
    return other;
}
