#include "documents/saving/WindowsHardLinks.h"

#ifdef Q_OS_WIN
#include "documents/saving/WindowsPath.h"

#include <windows.h>

namespace {

SaveResult notWritten(const QString &path, int error)
{
    return SaveResult::failed(SaveResult::Kind::NotWritten, error, path);
}

bool seek(HANDLE file, qint64 offset)
{
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN);
}

bool writeAll(HANDLE file, const char *data, qint64 size)
{
    while (size > 0) {
        const DWORD chunk = DWORD(qMin<qint64>(size, 1 << 30));
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr))
            return false;
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

namespace WindowsHardLinks {

bool hasOtherNames(const QString &path)
{
    const HANDLE file = CreateFileW(WindowsPath::forWin32(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    const bool read = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return read && info.nNumberOfLinks > 1;
}

SaveResult rewriteInPlace(const QString &path, const QByteArray &text)
{
    const HANDLE file =
        CreateFileW(WindowsPath::forWin32(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return notWritten(path, int(GetLastError()));
    const qint64 newSize = text.size() + 2;
    LARGE_INTEGER oldSize = {};
    if (!GetFileSizeEx(file, &oldSize)) {
        const int error = int(GetLastError());
        CloseHandle(file);
        return notWritten(path, error);
    }
    // A longer text first claims its room: the file grows at its end, the earlier text
    // untouched, and a full disk refuses that before anything is overwritten.
    if (newSize > oldSize.QuadPart && (!seek(file, newSize) || !SetEndOfFile(file))) {
        const int error = int(GetLastError());
        if (seek(file, oldSize.QuadPart))
            SetEndOfFile(file);
        CloseHandle(file);
        return notWritten(path, error);
    }
    bool written = seek(file, 0) && writeAll(file, text.constData(), text.size()) &&
                   writeAll(file, "\r\n", 2) && seek(file, newSize) && SetEndOfFile(file) &&
                   FlushFileBuffers(file);
    int error = written ? 0 : int(GetLastError());
    if (!CloseHandle(file) && written) {
        written = false;
        error = int(GetLastError());
    }
    if (!written) {
        SaveResult result = notWritten(path, error);
        result.earlier = SaveResult::EarlierText::MayBeIncomplete;
        return result;
    }
    return SaveResult::saved();
}

} // namespace WindowsHardLinks
#endif
