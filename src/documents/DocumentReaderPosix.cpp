// How a POSIX system opens a document for reading: without ever blocking on what stands
// at the path, and only a regular file.
#include "documents/DocumentReader.h"

#include "documents/saving/NonBlockingOpen.h"

#include <QFile>

#include <cerrno>

int DocumentReader::lastSystemError()
{
    return errno;
}

ReadResult DocumentReader::openForReading(const QString &path, QFile &file)
{
    using Kind = ReadResult::Kind;
    if (path.isEmpty())
        return ReadResult::failure(Kind::NoName);
    NonBlockingOpen::Result opened = NonBlockingOpen::open(QFile::encodeName(path), O_RDONLY);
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
            return ReadResult::failure(Kind::CannotOpen, opened.error);
        }
    }
    file.setFileName(path);
    if (!file.open(opened.fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return ReadResult::failure(Kind::CannotOpen, errno);
    opened.fd.release();
    return ReadResult();
}
