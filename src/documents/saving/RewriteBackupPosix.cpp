// The POSIX way of keeping a rewrite's backup: by descriptors, synced, unnamed until whole
// where the file system allows it.
#include "documents/saving/RewriteBackup.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool RewriteBackup::recordInUse(QFile &record)
{
    return ::flock(record.handle(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

namespace {

int syncedWrite(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written == 0 ? ENOSPC : errno;
        data += written;
        size -= written;
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Copies from's bytes from its start to to's end, in the kernel where it can.
int copyAll(int from, int to)
{
    off_t in = 0;
#ifdef Q_OS_LINUX
    for (;;) {
        const ssize_t copied = ::copy_file_range(from, &in, to, nullptr, 1 << 30, 0);
        if (copied > 0)
            continue;
        if (copied == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return errno;
        break; // copy the rest by hand
    }
#endif
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::pread(from, buffer.data(), size_t(buffer.size()), in);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        qint64 left = got;
        const char *data = buffer.constData();
        while (left > 0) {
            const ssize_t written = ::write(to, data, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return written == 0 ? ENOSPC : errno;
            data += written;
            left -= written;
        }
        in += got;
    }
}

#ifdef O_TMPFILE
// Links the unnamed file open at fd into dirFd as name. Returns 0 or the errno.
int giveName(int fd, int dirFd, const QByteArray &name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), dirFd, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != ENOENT) // no /proc: needs a capability, may fail
        return errno;
    return ::linkat(fd, "", dirFd, name.constData(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}
#else
int giveName(int, int, const QByteArray &)
{
    return ENOTSUP; // never called: every backup is named from the start
}
#endif

QByteArray newId()
{
    return QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
}

} // namespace

QString RewriteBackup::path() const
{
    return QFile::decodeName(m_path);
}

int RewriteBackup::keepIn(int dirFd, const QByteArray &name, int fd)
{
    // Unnamed until it is whole and synced, where the file system allows: a crash part
    // way through the copy then leaves no stray half copy behind.
    int backup = -1;
#ifdef O_TMPFILE
    backup = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (backup < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return errno;
#endif
    const bool named = backup < 0;
    if (named)
        backup = ::openat(dirFd, name.constData(),
                          O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (backup < 0)
        return errno;
    m_fd.reset(backup);
    // The file's owner may read the copy of their text (as far as we may give it).
    struct stat file = {};
    if (::fstat(fd, &file) == 0)
        (void)::fchown(backup, file.st_uid, file.st_gid);
    int error = copyAll(fd, backup);
    if (error == 0 && ::fsync(backup) != 0)
        error = errno;
    if (error == 0 && !named)
        error = giveName(backup, dirFd, name);
    if (error != 0) {
        m_fd.reset();
        if (named)
            ::unlinkat(dirFd, name.constData(), 0);
        return error;
    }
    m_dirFd = dirFd;
    m_name = name;
    return 0;
}

int RewriteBackup::keep(int fd, int dirFd, const QByteArray &realPath)
{
    const QString folder = recoveryFolder();
    if (!QDir().mkpath(folder))
        return errno != 0 ? errno : EACCES;
    const int recoveryDir =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (recoveryDir < 0)
        return errno;
    m_recoveryDir.reset(recoveryDir);
    m_id = newId();

    // Beside the file first: same disk, and where its owner would look.
    const QByteArray folderOfFile =
        realPath.left(std::max<qsizetype>(realPath.lastIndexOf('/'), 1));
    int error = keepIn(dirFd, ".~" + m_id + kBackupSuffix, fd);
    if (error == 0) {
        m_path = (folderOfFile == "/" ? QByteArray() : folderOfFile) + "/" + m_name;
    } else {
        error = keepIn(recoveryDir, m_id + kBackupSuffix, fd);
        if (error != 0)
            return error;
        m_path = QFile::encodeName(folder) + '/' + m_name;
    }
    error = record(realPath);
    if (error != 0) {
        remove();
        return error;
    }
    // The backup's name must outlast a power cut as well as its bytes.
    ::fsync(m_dirFd);
    return 0;
}

int RewriteBackup::record(const QByteArray &realPath)
{
    const QByteArray name = m_id + QFile::encodeName(kRecordSuffix);
    const QByteArray partial = name + ".part";
    const int fd = ::openat(m_recoveryDir.get(), partial.constData(),
                            O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    UniqueFd file(fd);
    // Locked for as long as this save runs; a crash or kill lets go of it. A file
    // system without locks still keeps the record, just without that mark.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    int error = syncedWrite(fd, recordText(realPath, m_path).constData(),
                            recordText(realPath, m_path).size());
    if (error == 0 && ::renameat(m_recoveryDir.get(), partial.constData(), m_recoveryDir.get(),
                                 name.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(m_recoveryDir.get(), partial.constData(), 0);
        return error;
    }
    ::fsync(m_recoveryDir.get());
    m_recordName = name;
    m_record = std::move(file);
    return 0;
}

int RewriteBackup::restoreInto(int fd)
{
    struct stat backup = {};
    if (::fstat(m_fd.get(), &backup) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
        return errno;
    if (const int error = copyAll(m_fd.get(), fd); error != 0)
        return error;
    if (::ftruncate(fd, backup.st_size) != 0 || ::fsync(fd) != 0)
        return errno;
    return 0;
}

void RewriteBackup::remove()
{
    if (!m_name.isEmpty())
        ::unlinkat(m_dirFd, m_name.constData(), 0);
    if (!m_recordName.isEmpty())
        ::unlinkat(m_recoveryDir.get(), m_recordName.constData(), 0);
    m_fd.reset();
    m_record.reset();
    m_name.clear();
    m_recordName.clear();
    m_path.clear();
}
