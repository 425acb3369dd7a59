// How a POSIX system opens a document for reading: without ever blocking on what stands
// at the path, and only a regular file.
#include "documents/DocumentReader.h"

#include "documents/saving/NonBlockingOpen.h"
#include "documents/StretchedReadPosix.h"
#include "platform/core/FileNames.h"

#include <QFile>

#include <cerrno>
#include <new>
#include <sys/stat.h>

int DocumentReader::lastSystemError()
{
    // Has to be called straight after the failing call, since a later one may overwrite errno.
    return errno;
}

bool DocumentReader::stateOf(QFile &file, FileState *state)
{
    struct stat info = {};
    // Asks about the open descriptor rather than the path, so a file put at the same path
    // meanwhile is not mistaken for a change in this one.
    if (::fstat(file.handle(), &info) != 0)
        return false;
    state->size = qint64(info.st_size);
    // Widened before multiplying, so that a 32-bit time_t cannot overflow: 2 s and 5 ns give
    // 2000000005.
    state->modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

ReadResult DocumentReader::openForReading(const QString &path, QFile &file)
{
    using Kind = ReadResult::Kind;
    if (path.isEmpty())
        return ReadResult::failure(Kind::NoName);
    NonBlockingOpen::Result opened = NonBlockingOpen::open(FileNames::toBytes(path), O_RDONLY);
    switch (opened.kind) {
    case NonBlockingOpen::Kind::Regular:
        break;
    case NonBlockingOpen::Kind::Folder:
        return ReadResult::failure(Kind::IsFolder);
    case NonBlockingOpen::Kind::Other:
        return ReadResult::failure(Kind::NotRegularFile);
    case NonBlockingOpen::Kind::Failed:
        switch (opened.error) {
        case ENOENT:
            return ReadResult::failure(Kind::Missing);
        case EACCES:
        case EPERM:
            return ReadResult::failure(Kind::NoReadAccess);
        default:
            // Only here is the code passed on, as the message for CannotOpen quotes the system's
            // words.
            return ReadResult::failure(Kind::CannotOpen, opened.error);
        }
    }
    // Set before opening, as QFile's name must not change while it is open. The name is only
    // carried along; the descriptor decides what is read.
    file.setFileName(path);
    if (!file.open(opened.fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return ReadResult::failure(Kind::CannotOpen, errno);
    // From here file closes the descriptor; keeping it in opened as well would close it twice.
    opened.fd.release();
    return ReadResult();
}

ReadResult DocumentReader::readOnceWhole(QFile &file, qint64 limit, qint64 expected)
{
    // Side by side, in stretches of the size it had; past it only when not limited.
    const qint64 size = limit >= 0 ? limit : expected;
    try {
        StretchedRead::Outcome read =
            StretchedRead::read(file.handle(), size, kBlockBytes, limit < 0);
        if (read.error != 0)
            return ReadResult::failure(ReadResult::Kind::ReadFailed, read.error);
        ReadResult result;
        result.text = std::move(read.text);
        return result;
    } catch (const std::bad_alloc &) {
        // The file may have grown since expected was taken, so the larger size is reported.
        return ReadResult::tooLarge(qMax(expected, file.size()));
    }
}
