// How Windows opens a document for reading: after the checks that tell in words why
// Windows would refuse it, and only a regular file.
#include "documents/DocumentReader.h"

#include "documents/saving/WindowsFileChecks.h"

#include <QFile>
#include <QFileInfo>

#include <io.h>
#include <windows.h>

#include <limits>

namespace {

// Why path cannot be read as a document (no name, a name Windows refuses, missing, a
// folder, not a regular file), or Read. Looks at the file's type only.
ReadResult refusal(const QString &path)
{
    using Kind = ReadResult::Kind;
    if (path.isEmpty())
        return ReadResult::failure(Kind::NoName);
    // A device's name (CON, NUL...) or one no file can have: said as such, not as a
    // file that is missing.
    if (const WindowsFileChecks::NameCheck name = WindowsFileChecks::checkName(path);
        !name.allowed()) {
        ReadResult refused = ReadResult::failure(Kind::NameNotAllowed);
        refused.name = name;
        return refused;
    }
    const QFileInfo info(path);
    if (!info.exists())
        return ReadResult::failure(Kind::Missing);
    if (info.isDir())
        return ReadResult::failure(Kind::IsFolder);
    if (!info.isFile())
        return ReadResult::failure(Kind::NotRegularFile);
    return ReadResult();
}

} // namespace

int DocumentReader::lastSystemError()
{
    return int(GetLastError());
}

bool DocumentReader::stateOf(QFile &file, FileState *state)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return false;
    state->size = (qint64(info.nFileSizeHigh) << 32) | qint64(info.nFileSizeLow);
    state->modified = (qint64(info.ftLastWriteTime.dwHighDateTime) << 32) |
                      qint64(info.ftLastWriteTime.dwLowDateTime);
    return true;
}

ReadResult DocumentReader::openForReading(const QString &path, QFile &file)
{
    using Kind = ReadResult::Kind;
    if (ReadResult refused = refusal(path); refused.failed())
        return refused;
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const int error = lastSystemError();
        if (WindowsFileChecks::heldOpen(path, WindowsFileChecks::Access::Read))
            return ReadResult::failure(Kind::HeldOpen);
        // QFile reports a refused open as a plain OpenError; ask the file system why.
        if (file.error() == QFileDevice::PermissionsError || !QFileInfo(path).isReadable())
            return ReadResult::failure(Kind::NoReadAccess);
        return ReadResult::failure(Kind::CannotOpen, error);
    }
    if (file.isSequential()) { // replaced by a pipe or device since the check
        file.close();
        return ReadResult::failure(Kind::NotRegularFile);
    }
    return ReadResult();
}

ReadResult DocumentReader::readOnceWhole(QFile &file, qint64 limit, qint64 expected)
{
    // One piece that runs to the end.
    return readOnce(file, std::numeric_limits<qint64>::max(), limit, expected, {}, {});
}
