// The POSIX way of keeping a rewrite's backup: by descriptors, synced, recorded before it
// is made, and unnamed until whole where the file system allows it.
#include "documents/saving/RewriteBackup.h"

#include "documents/saving/NonBlockingOpen.h"
#include "platform/core/FileNames.h"
#include "platform/core/UserFolders.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using Call = DocumentWriter::Call;
using Step = DocumentWriter::Step;

RewriteBackup::Lock RewriteBackup::lockOf(QFile &record)
{
    if (::flock(record.handle(), LOCK_EX | LOCK_NB) == 0)
        return Lock::Free;
    return errno == EWOULDBLOCK ? Lock::Held : Lock::Unknown;
}

namespace {

constexpr mode_t kClearedByWrites = S_ISUID | S_ISGID;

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

// Reads up to size bytes at offset; fewer only at the end of the file. -1 on failure.
qint64 readAt(int fd, char *data, qint64 size, qint64 offset)
{
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, data + got, size_t(size - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// Whether the files open at a and b hold the same bytes.
bool sameBytes(int a, int b)
{
    struct stat first = {};
    struct stat second = {};
    if (::fstat(a, &first) != 0 || ::fstat(b, &second) != 0 || first.st_size != second.st_size)
        return false;
    constexpr qint64 kBlock = 1 << 20;
    QByteArray one(kBlock, Qt::Uninitialized);
    QByteArray other(kBlock, Qt::Uninitialized);
    for (qint64 at = 0;; at += kBlock) {
        const qint64 got = readAt(a, one.data(), kBlock, at);
        if (got < 0 || readAt(b, other.data(), kBlock, at) != got)
            return false;
        if (got == 0)
            return true;
        if (std::memcmp(one.constData(), other.constData(), size_t(got)) != 0)
            return false;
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

// An unnamed file in dirFd, or -1 with errno: EOPNOTSUPP where the file system makes
// none (then a named one must do).
int unnamedFile(int dirFd)
{
    const int fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EISDIR || errno == EINVAL))
        errno = EOPNOTSUPP;
    return fd;
}
#else
int giveName(int, int, const QByteArray &)
{
    return ENOTSUP; // never called: every file is named from the start
}

int unnamedFile(int)
{
    errno = EOPNOTSUPP;
    return -1;
}
#endif

QByteArray newId()
{
    return QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return (folder == "/" ? QByteArray() : folder) + '/' + name;
}

} // namespace

RewriteBackup::RewriteBackup(DocumentWriter::StepObserver observer,
                             DocumentWriter::CallFaults faults)
    : m_observer(std::move(observer)), m_faults(std::move(faults))
{}

bool RewriteBackup::fails(DocumentWriter::Call call) const
{
    const int error = m_faults ? m_faults(call) : 0;
    if (error != 0)
        errno = error;
    return error != 0;
}

QString RewriteBackup::path() const
{
    return FileNames::fromBytes(m_path);
}

int RewriteBackup::writeRecord(const Record &record)
{
    // Unnamed until whole where the file system allows it, else under a name of its own
    // that the next start clears; locked for as long as this save runs (a crash or kill
    // lets go of it), so that a second window does not take it for a rewrite cut short.
    // A file system without locks still keeps the record, just without that mark.
    const QByteArray name = m_id + FileNames::toBytes(kRecordSuffix);
    const QByteArray partial = name + kPartSuffix;
    bool named = false;
    int fd = fails(Call::RecordBackup) ? -1 : unnamedFile(m_recoveryDir.get());
    if (fd < 0 && errno == EOPNOTSUPP) {
        named = true;
        fd = ::openat(m_recoveryDir.get(), partial.constData(),
                      O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    if (fd < 0)
        return errno;
    UniqueFd file(fd);
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    const QByteArray text = recordText(record);
    int error = syncedWrite(fd, text.constData(), text.size());
    if (error == 0) {
        if (!named)
            error = giveName(fd, m_recoveryDir.get(), name);
        else if (::renameat(m_recoveryDir.get(), partial.constData(), m_recoveryDir.get(),
                            name.constData()) != 0)
            error = errno;
    }
    if (error != 0) {
        if (named)
            ::unlinkat(m_recoveryDir.get(), partial.constData(), 0);
        return error;
    }
    // The record must outlast a power cut before the backup it names exists.
    ::fsync(m_recoveryDir.get());
    m_recordName = name;
    m_record = std::move(file);
    return 0;
}

void RewriteBackup::removeRecord()
{
    if (!m_recordName.isEmpty())
        ::unlinkat(m_recoveryDir.get(), m_recordName.constData(), 0);
    m_record.reset();
    m_recordName.clear();
}

int RewriteBackup::keepIn(int dirFd, const QByteArray &folder, const QByteArray &name, int fd,
                          const Record &fileRecord)
{
    Record record = fileRecord;
    record.backup = joined(folder, name);
    if (const int error = writeRecord(record); error != 0)
        return error;
    if (m_observer)
        m_observer(Step::BackupRecorded);

    // Unnamed until it is whole and synced, where the file system allows: a crash part
    // way through the copy then leaves no stray half copy behind. Elsewhere the copy is
    // made under the backup's name and a suffix, which the next start clears.
    const QByteArray partial = name + kPartSuffix;
    bool named = false;
    int backup = fails(Call::CreateBackup) ? -1 : unnamedFile(dirFd);
    if (backup < 0 && errno == EOPNOTSUPP) {
        named = true;
        backup = ::openat(dirFd, partial.constData(),
                          O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    if (backup < 0) {
        const int error = errno;
        removeRecord();
        return error;
    }
    m_fd.reset(backup);
    // The file's owner may read the copy of their text (as far as we may give it).
    struct stat file = {};
    if (::fstat(fd, &file) == 0)
        (void)::fchown(backup, file.st_uid, file.st_gid);
    int error = fails(Call::CopyBackup) ? errno : copyAll(fd, backup);
    if (error == 0 && (fails(Call::SyncBackup) || ::fsync(backup) != 0))
        error = errno;
    if (error == 0 && m_observer)
        m_observer(Step::BackupCopied);
    if (error == 0) {
        if (fails(Call::NameBackup))
            error = errno;
        else if (!named)
            error = giveName(backup, dirFd, name);
        else if (::renameat(dirFd, partial.constData(), dirFd, name.constData()) != 0)
            error = errno;
    }
    if (error != 0) {
        m_fd.reset();
        if (named)
            ::unlinkat(dirFd, partial.constData(), 0);
        removeRecord();
        return error;
    }
    m_dirFd = dirFd;
    m_name = name;
    m_path = record.backup;
    // The backup's name must outlast a power cut as well as its bytes.
    ::fsync(dirFd);
    return 0;
}

int RewriteBackup::keep(int fd, const struct stat &info, int dirFd, const QByteArray &realPath)
{
    const QString folder = recoveryFolder();
    // The folder holds copies of text: the user's alone, and never another user's.
    if (const UserFolders::PrivateFolder made = UserFolders::preparePrivate(folder); !made.ready())
        return made.error != 0 ? made.error : EACCES;
    const QByteArray recoveryPath = FileNames::toBytes(folder);
    const int recoveryDir = ::open(recoveryPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (recoveryDir < 0)
        return errno;
    m_recoveryDir.reset(recoveryDir);
    m_id = newId();

    Record record;
    record.file = realPath;
    record.mode = info.st_mode & 07777;
    record.device = qint64(info.st_dev);
    record.inode = qint64(info.st_ino);
    // Beside the file first: same disk, and where its owner would look.
    const int beside = keepIn(dirFd, folderOf(realPath), ".~" + m_id + kBackupSuffix, fd, record);
    if (beside == 0)
        return 0;
    return keepIn(recoveryDir, recoveryPath, m_id + kBackupSuffix, fd, record);
}

int RewriteBackup::restoreInto(int fd)
{
    struct stat backup = {};
    if (fails(Call::RestoreBackup) || ::fstat(m_fd.get(), &backup) != 0 ||
        ::lseek(fd, 0, SEEK_SET) != 0)
        return errno;
    if (const int error = copyAll(m_fd.get(), fd); error != 0)
        return error;
    if (::ftruncate(fd, backup.st_size) != 0 || ::fsync(fd) != 0)
        return errno;
    return 0;
}

void RewriteBackup::remove()
{
    // The backup first: a kill between the two leaves a record without a backup, which
    // the next start clears, never a backup without a record.
    if (!m_name.isEmpty())
        ::unlinkat(m_dirFd, m_name.constData(), 0);
    m_fd.reset();
    m_name.clear();
    m_path.clear();
    removeRecord();
}

RewriteBackup::Fate RewriteBackup::settle(const Record &record, bool idle)
{
    struct stat there = {};
    if (::stat(record.backup.constData(), &there) != 0 || !S_ISREG(there.st_mode)) {
        // A copy cut short never became the backup: the rewrite had not begun.
        if (idle)
            ::unlink((record.backup + kPartSuffix).constData());
        return ::access(folderOf(record.backup).constData(), F_OK) == 0 ? Fate::Gone : Fate::Away;
    }
    NonBlockingOpen::Result file = NonBlockingOpen::open(record.file, O_RDONLY);
    if (file.kind != NonBlockingOpen::Kind::Regular)
        return Fate::Kept;
    // The kernel clears setuid and setgid when anyone but the superuser writes: where
    // the rewrite's writes took only those from the same file, they are given back.
    const mode_t now = file.info.st_mode & 07777;
    const mode_t then = mode_t(record.mode);
    if (idle && record.mode >= 0 && qint64(file.info.st_dev) == record.device &&
        qint64(file.info.st_ino) == record.inode && now != then &&
        (now | (then & kClearedByWrites)) == then)
        (void)::fchmod(file.fd.get(), then);
    NonBlockingOpen::Result backup = NonBlockingOpen::open(record.backup, O_RDONLY);
    if (backup.kind == NonBlockingOpen::Kind::Regular && sameBytes(file.fd.get(), backup.fd.get()))
        return Fate::Redundant;
    return Fate::Kept;
}

void RewriteBackup::removeBackup(const Record &record)
{
    ::unlink(record.backup.constData());
}
