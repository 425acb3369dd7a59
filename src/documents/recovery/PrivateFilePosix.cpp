// The POSIX private file: a descriptor opened for appending, 0600, fdatasync() to sync.
#include "documents/recovery/PrivateFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

PrivateFile::~PrivateFile()
{
    close();
}

int PrivateFile::open(const QString &path, Mode mode)
{
    close();
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY |
                      (mode == Mode::Create ? O_CREAT | O_TRUNC : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0600);
    if (fd < 0)
        return errno;
    // The mode given to open() is narrowed by the umask only; a file that was there
    // already keeps its own. Either way it is the user's alone from here on.
    struct stat info;
    if (::fstat(fd, &info) != 0 || ((info.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0)) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    m_path = path;
    m_handle = fd;
    return 0;
}

int PrivateFile::write(const char *data, qint64 count)
{
    while (count > 0) {
        const ssize_t written = ::write(int(m_handle), data, size_t(count));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return ENOSPC;
        data += written;
        count -= written;
    }
    return 0;
}

int PrivateFile::sync()
{
    return ::fdatasync(int(m_handle)) == 0 ? 0 : errno;
}

int PrivateFile::truncate(qint64 size)
{
    return ::ftruncate(int(m_handle), off_t(size)) == 0 ? 0 : errno;
}

void PrivateFile::close()
{
    if (m_handle >= 0)
        ::close(int(m_handle));
    m_handle = -1;
}

std::unique_ptr<PrivateFile> PrivateFile::forSyncing(int *error) const
{
    const int fd = ::fcntl(int(m_handle), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    auto other = std::make_unique<PrivateFile>();
    other->m_path = m_path;
    other->m_handle = fd;
    *error = 0;
    return other;
}
