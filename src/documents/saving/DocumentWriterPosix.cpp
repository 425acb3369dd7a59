// The POSIX implementation of DocumentWriter.
#include "documents/saving/DocumentWriterPosix.h"

#include "documents/saving/FileIdentity.h"
#include "documents/saving/NonBlockingOpen.h"
#include "documents/saving/RewriteBackup.h"
#include "platform/core/FileNames.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSymlinkHops = 40;
// How much of the text is handed to the system in one call, at most. A call of 2 MiB or
// more makes the page cache take 2 MiB pages, and in a virtual machine that hands free
// memory back to its host those are the pages that come back slowly (a 100 MiB save
// wrote in 130 to 180 ms with 16 MiB calls, 40 to 60 ms with 1 MiB ones). A megabyte is
// still one call per 16 of the text's 64 KiB blocks.
constexpr size_t kGatheredPieces = 256;
constexpr qint64 kGatheredBytes = 1024 * 1024;

// A folder part and a name part; "" as folder stands for the current folder.
std::pair<QByteArray, QByteArray> split(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {QByteArrayLiteral("."), path};
    return {slash == 0 ? QByteArrayLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

int openFolder(const QByteArray &folder, UniqueFd &fd)
{
    int opened = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
    // A folder we may enter and write but not list still takes files; it just cannot
    // be synced then.
    if (opened < 0 && errno == EACCES)
        opened = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    if (opened < 0)
        return errno;
    fd.reset(opened);
    return 0;
}

bool retryable(ssize_t result)
{
    return result < 0 && errno == EINTR;
}

// Makes sure the file system has room for length bytes of fd before anything is
// written, without changing the file's visible length: a full disk or quota then
// refuses the save while the earlier text is whole. Returns 0 or the errno (injected,
// when not 0, stands for the system's refusal).
int reserve(int fd, qint64 length, qint64 growth, int injected)
{
    if (length <= 0)
        return 0;
    if (injected != 0)
        return injected;
#ifdef Q_OS_LINUX
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(length)) == 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
        return errno;
#endif
    if (growth <= 0)
        return 0;
    // A file system that cannot reserve: at least its free space must suffice. The
    // superuser may use the blocks kept back for it.
    struct statvfs disk = {};
    // One that tells no size at all (ramfs, some FUSE file systems) cannot be judged.
    if (::fstatvfs(fd, &disk) != 0 || disk.f_blocks == 0)
        return 0;
    const qint64 blocks = qint64(::geteuid() == 0 ? disk.f_bfree : disk.f_bavail);
    return blocks * qint64(disk.f_frsize) < growth ? ENOSPC : 0;
}

} // namespace

SaveResult DocumentWriter::refusal(const QString &path)
{
    return DocumentWriterPosix(path, 0, {}, {}, {}).inspect();
}

SaveResult DocumentWriter::write(const QString &path, qint64 size, const PieceSource &forEachPiece,
                                 const StepObserver &observer, const CallFaults &faults)
{
    return DocumentWriterPosix(path, size, forEachPiece, observer, faults).run();
}

DocumentWriterPosix::DocumentWriterPosix(const QString &path, qint64 size,
                                         DocumentWriter::PieceSource source,
                                         DocumentWriter::StepObserver observer,
                                         DocumentWriter::CallFaults faults)
    : m_path(path), m_size(size), m_source(std::move(source)), m_observer(std::move(observer)),
      m_faults(std::move(faults))
{}

bool DocumentWriterPosix::fails(DocumentWriter::Call call) const
{
    const int error = m_faults ? m_faults(call) : 0;
    if (error != 0)
        errno = error;
    return error != 0;
}

void DocumentWriterPosix::step(DocumentWriter::Step step) const
{
    if (m_observer)
        m_observer(step);
}

QString DocumentWriterPosix::folderPath() const
{
    return FileNames::absolute(FileNames::fromBytes(m_folder));
}

SaveResult DocumentWriterPosix::failed(SaveResult::Kind kind, int error) const
{
    return SaveResult::failed(kind, error, m_path);
}

SaveResult DocumentWriterPosix::failedInFolder(SaveResult::Kind kind) const
{
    return SaveResult::failed(kind, 0, folderPath());
}

SaveResult DocumentWriterPosix::inspect()
{
    if (m_path.isEmpty())
        return failed(SaveResult::Kind::NoName);
    NonBlockingOpen::Result target = NonBlockingOpen::open(FileNames::toBytes(m_path), O_RDWR);
    switch (target.kind) {
    case NonBlockingOpen::Kind::Folder:
        return failed(SaveResult::Kind::IsFolder);
    case NonBlockingOpen::Kind::Other:
        return failed(SaveResult::Kind::NotRegularFile);
    case NonBlockingOpen::Kind::Regular:
        m_exists = true;
        m_target = std::move(target.fd);
        m_before = target.info;
        return inspectExisting();
    case NonBlockingOpen::Kind::Failed:
        break;
    }
    switch (target.error) {
    case ENOENT:
        return inspectNew();
    case EACCES:
    case EPERM:
        return noAccess();
    case EROFS:
        return failed(SaveResult::Kind::ReadOnlyFileSystem);
    case ENOTDIR:
        m_folder = split(FileNames::toBytes(m_path)).first;
        return failedInFolder(SaveResult::Kind::NotAFolder);
    case ENAMETOOLONG:
        return failed(SaveResult::Kind::NameTooLong);
    default:
        return failed(SaveResult::Kind::CannotOpen, target.error);
    }
}

SaveResult DocumentWriterPosix::noAccess()
{
    // Either the file refuses us or a folder on the way does.
    std::tie(m_folder, m_name) = split(FileNames::toBytes(m_path));
    struct stat there = {};
    if (openFolder(m_folder, m_dir) != 0 ||
        ::fstatat(m_dir.get(), m_name.constData(), &there, 0) != 0)
        return failedInFolder(SaveResult::Kind::NoAccessToFolder);
    if ((there.st_mode & 0222) == 0)
        return failed(SaveResult::Kind::ReadOnly);
    // The save reads the file as well: its attributes, and its text for a backup.
    if (::faccessat(m_dir.get(), m_name.constData(), W_OK, AT_EACCESS) == 0)
        return failed(SaveResult::Kind::NoReadAccess);
    return failed(SaveResult::Kind::NoWriteAccess);
}

SaveResult DocumentWriterPosix::inspectExisting()
{
    // Read-only also when our own user could still write it (the superuser can write
    // anything): a file that nobody may write is not to be replaced behind its back.
    if ((m_before.st_mode & 0222) == 0)
        return failed(SaveResult::Kind::ReadOnly);
    // The folder a replacement goes in is the real file's, behind any symbolic link.
    char *real = ::realpath(FileNames::toBytes(m_path).constData(), nullptr);
    if (!real)
        return errno == ENAMETOOLONG ? failed(SaveResult::Kind::NameTooLong)
                                     : failed(SaveResult::Kind::NotWritten, errno);
    m_real = QByteArray(real);
    std::free(real);
    std::tie(m_folder, m_name) = split(m_real);
    if (const int error = openFolder(m_folder, m_dir); error != 0)
        return failed(SaveResult::Kind::NotWritten, error);
    struct stat there = {};
    if (::fstatat(m_dir.get(), m_name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        there.st_dev != m_before.st_dev || there.st_ino != m_before.st_ino)
        return failed(SaveResult::Kind::ReplacedMeanwhile);
    return SaveResult::saved();
}

SaveResult DocumentWriterPosix::inspectNew()
{
    QByteArray path = FileNames::toBytes(m_path);
    for (int hop = 0; hop <= kSymlinkHops; ++hop) {
        std::tie(m_folder, m_name) = split(path);
        if (m_name.isEmpty())
            return failed(SaveResult::Kind::IsFolder);
        const int opened = openFolder(m_folder, m_dir);
        switch (opened) {
        case 0:
            break;
        case ENOENT:
            return failedInFolder(SaveResult::Kind::NoSuchFolder);
        case ENOTDIR:
            return failedInFolder(SaveResult::Kind::NotAFolder);
        case EACCES:
            return failedInFolder(SaveResult::Kind::NoWriteInFolder);
        case ENAMETOOLONG:
            return failed(SaveResult::Kind::NameTooLong);
        default:
            return failed(SaveResult::Kind::NotWritten, opened);
        }
        struct stat there = {};
        if (::fstatat(m_dir.get(), m_name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENAMETOOLONG)
                return failed(SaveResult::Kind::NameTooLong);
            if (errno != ENOENT)
                return failed(SaveResult::Kind::NotWritten, errno);
            m_real = path;
            return SaveResult::saved(); // a new file, to be made here
        }
        if (!S_ISLNK(there.st_mode))
            return failed(SaveResult::Kind::ReplacedMeanwhile);
        // A symbolic link to a file that does not exist yet: the file is made where the
        // link points, and the link stays.
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length =
            ::readlinkat(m_dir.get(), m_name.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            return failed(SaveResult::Kind::NotWritten, errno);
        target.truncate(length);
        path = target.startsWith('/') ? target : m_folder + '/' + target;
    }
    return failed(SaveResult::Kind::NotWritten, ELOOP);
}

SaveResult DocumentWriterPosix::run()
{
    if (SaveResult refused = inspect(); !refused.ok())
        return refused;
    if (m_exists && (m_before.st_nlink > 1 || (::geteuid() != 0 && m_before.st_uid != ::geteuid())))
        return rewriteInPlace();
    bool rewriteInstead = false;
    SaveResult replaced = replace(&rewriteInstead);
    return rewriteInstead ? rewriteInPlace() : replaced;
}

int DocumentWriterPosix::nameTemporary(int fd, QByteArray &name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = ".~mirotype-" +
               QByteArray::number(QRandomGenerator::global()->generate64(), 36).left(10);
        int linked = -1;
        if (fd >= 0) {
#ifdef O_TMPFILE
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
            linked = ::linkat(AT_FDCWD, self.constData(), m_dir.get(), name.constData(),
                              AT_SYMLINK_FOLLOW);
            if (linked != 0 && errno == ENOENT) // no /proc: needs a capability, may fail
                linked = ::linkat(fd, "", m_dir.get(), name.constData(), AT_EMPTY_PATH);
#endif
        } else {
            linked = ::openat(m_dir.get(), name.constData(),
                              O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW,
                              m_exists ? 0600 : 0666);
        }
        if (linked >= 0)
            return fd >= 0 ? 0 : linked;
        if (errno != EEXIST) {
            const int error = errno;
            name.clear(); // never ours to remove
            return -error;
        }
    }
    name.clear();
    return -EEXIST;
}

int DocumentWriterPosix::createTemporary(UniqueFd &file, QByteArray &name)
{
    // An unnamed file first: a crash before it is named leaves nothing behind. The
    // mode of a new file is then reduced by the umask or the folder's default ACL.
#ifdef O_TMPFILE
    const int unnamed =
        fails(DocumentWriter::Call::CreateTemporary)
            ? -1
            : ::openat(m_dir.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, m_exists ? 0600 : 0666);
    if (unnamed >= 0) {
        file.reset(unnamed);
        return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return errno;
#endif
    const int named = nameTemporary(-1, name);
    if (named < 0)
        return -named;
    file.reset(named);
    return 0;
}

WriteOutcome DocumentWriterPosix::writePieces(int fd, bool atOffsets)
{
    // The pieces are gathered and handed over a few hundred at a time: a text held in
    // blocks of 64 KiB costs a handful of calls, not one per block. A rewrite in place,
    // the rare path, hands each piece over as it comes, as it always has: its recovery
    // (the backup, the next start's check of it) is built around a file rewritten piece
    // by piece.
    std::vector<iovec> gathered;
    gathered.reserve(kGatheredPieces);
    qint64 gatheredBytes = 0;
    qint64 given = 0;  // bytes the source gave
    qint64 offset = 0; // bytes written
    int error = 0;
    const auto flush = [&] {
        size_t first = 0;
        while (first < gathered.size()) {
            const int count = int(std::min<size_t>(gathered.size() - first, IOV_MAX));
            const ssize_t written = fails(DocumentWriter::Call::Write) ? -1
                                    : atOffsets
                                        ? ::pwritev(fd, &gathered[first], count, off_t(offset))
                                        : ::writev(fd, &gathered[first], count);
            if (retryable(written))
                continue;
            if (written <= 0) {
                error = written == 0 ? ENOSPC : errno;
                return false;
            }
            offset += written;
            // Past the pieces written whole, and into the one written in part.
            for (size_t left = size_t(written); left > 0;) {
                iovec &piece = gathered[first];
                const size_t taken = std::min(left, piece.iov_len);
                piece.iov_base = static_cast<char *>(piece.iov_base) + taken;
                piece.iov_len -= taken;
                left -= taken;
                if (piece.iov_len == 0)
                    ++first;
            }
            while (first < gathered.size() && gathered[first].iov_len == 0)
                ++first;
        }
        gathered.clear();
        gatheredBytes = 0;
        return true;
    };
    const auto sink = [&](const char *data, qint64 size) {
        if (size <= 0)
            return true;
        given += size;
        gathered.push_back({const_cast<char *>(data), size_t(size)});
        gatheredBytes += size;
        if (atOffsets || gathered.size() >= kGatheredPieces || gatheredBytes >= kGatheredBytes)
            return flush();
        return true;
    };
    if (m_source && !m_source(sink))
        return {error != 0 ? error : EIO, false};
    if (error != 0)
        return {error, false};
    if (given != m_size)
        return {0, true};
    static const char lineBreak[] = "\r\n";
    gathered.push_back({const_cast<char *>(lineBreak), 2});
    flush();
    return {error, false};
}

SaveResult DocumentWriterPosix::replace(bool *rewriteInstead)
{
    UniqueFd temporary;
    QByteArray name; // empty while the temporary file has no name
    if (const int error = createTemporary(temporary, name); error != 0) {
        if (m_exists && (error == EACCES || error == EPERM || error == EROFS)) {
            *rewriteInstead = true; // we may write the file, just not beside it
            return SaveResult::saved();
        }
        if (error == EACCES || error == EPERM)
            return failedInFolder(SaveResult::Kind::NoWriteInFolder);
        if (error == EROFS)
            return failedInFolder(SaveResult::Kind::FolderOnReadOnlyFileSystem);
        return failed(SaveResult::Kind::NotWritten, error);
    }
    // Whatever fails from here removes the temporary file again.
    struct Discard
    {
        int dir;
        QByteArray &name;
        ~Discard()
        {
            if (!name.isEmpty())
                ::unlinkat(dir, name.constData(), 0);
        }
    } discard{m_dir.get(), name};
    step(DocumentWriter::Step::TemporaryCreated);

    if (const int error = reserve(temporary.get(), m_size + 2, m_size + 2,
                                  fails(DocumentWriter::Call::Reserve) ? errno : 0);
        error != 0)
        return failed(SaveResult::Kind::NotWritten, error);
    if (const WriteOutcome written = writePieces(temporary.get(), false); !written.ok())
        return failed(written.failureKind(), written.error);
    step(DocumentWriter::Step::Written);
    // The identity after the bytes: writing clears the setuid bit of a file for anyone
    // but the superuser.
    if (m_exists) {
        if (const int error = fails(DocumentWriter::Call::CopyIdentity)
                                  ? errno
                                  : FileIdentity::copy(m_target.get(), m_before, temporary.get());
            error != 0) {
            // A replacement would change the file's owner, group or attributes.
            if (error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP) {
                *rewriteInstead = true;
                return SaveResult::saved();
            }
            return failed(SaveResult::Kind::NotWritten, error);
        }
    }
    if (fails(DocumentWriter::Call::SyncFile) || ::fsync(temporary.get()) != 0)
        return failed(SaveResult::Kind::NotWritten, errno);
    step(DocumentWriter::Step::Synced);

    if (name.isEmpty()) {
        if (fails(DocumentWriter::Call::NameTemporary))
            return failed(SaveResult::Kind::NotWritten, errno);
        if (const int error = nameTemporary(temporary.get(), name); error != 0)
            return failed(SaveResult::Kind::NotWritten, -error);
    }
    if (fails(DocumentWriter::Call::Replace) ||
        ::renameat(m_dir.get(), name.constData(), m_dir.get(), m_name.constData()) != 0) {
        // A file mounted over another (a bind mount) cannot be renamed over, only
        // written where it stands.
        if (m_exists && errno == EBUSY) {
            *rewriteInstead = true;
            return SaveResult::saved();
        }
        return failed(SaveResult::Kind::NotWritten, errno);
    }
    name.clear();
    step(DocumentWriter::Step::Renamed);
    // From here the new text is the file's: what fails now is a warning, not a failure.
    // The new name must outlast a power cut too.
    int unconfirmed = 0;
    if (fails(DocumentWriter::Call::SyncFolder) || ::fsync(m_dir.get()) != 0)
        unconfirmed = errno;
    if ((fails(DocumentWriter::Call::Close) || !temporary.close()) && unconfirmed == 0)
        unconfirmed = errno;
    temporary.reset();
    step(DocumentWriter::Step::FolderSynced);
    return unconfirmed == 0 ? SaveResult::saved() : notConfirmed(unconfirmed);
}

SaveResult DocumentWriterPosix::notConfirmed(int error) const
{
    return SaveResult::savedWithWarning(SaveResult::Warning::NotConfirmedOnDisk, error, m_path);
}

SaveResult DocumentWriterPosix::rewriteInPlace()
{
    const qint64 oldSize = m_before.st_size;
    const qint64 newSize = m_size + 2;
    RewriteBackup backup(m_observer, m_faults);
    if (const int error = backup.keep(m_target.get(), m_before, m_dir.get(), m_real); error != 0)
        return failed(SaveResult::Kind::NoBackup, error);
    step(DocumentWriter::Step::BackupKept);
    // Room for the longer of the two texts, so that neither a growing nor a shrinking
    // rewrite can meet a full disk half way.
    if (const int error = reserve(m_target.get(), std::max(oldSize, newSize), newSize - oldSize,
                                  fails(DocumentWriter::Call::Reserve) ? errno : 0);
        error != 0) {
        restoreMode();
        backup.remove();
        return failed(SaveResult::Kind::NotWritten, error);
    }
    WriteOutcome written = writePieces(m_target.get(), true);
    if (written.ok())
        step(DocumentWriter::Step::Rewritten);
    if (written.ok() &&
        (fails(DocumentWriter::Call::Truncate) || ::ftruncate(m_target.get(), off_t(newSize)) != 0))
        written.error = errno;
    restoreMode();
    if (written.ok() && (fails(DocumentWriter::Call::SyncFile) || ::fsync(m_target.get()) != 0))
        written.error = errno;
    if (!written.ok()) {
        SaveResult result = failed(written.failureKind(), written.error);
        if (backup.restoreInto(m_target.get()) == 0) {
            restoreMode();
            backup.remove();
            result.earlier = SaveResult::EarlierText::PutBack;
        } else {
            result.keepEarlierIn(backup.path());
        }
        return result;
    }
    step(DocumentWriter::Step::Truncated);
    backup.remove();
    step(DocumentWriter::Step::BackupRemoved);
    // The new text is synced in the file: a close that fails now only leaves it
    // unconfirmed.
    if (fails(DocumentWriter::Call::Close) || !m_target.close()) {
        const int error = errno;
        m_target.reset();
        return notConfirmed(error);
    }
    return SaveResult::saved();
}

void DocumentWriterPosix::restoreMode()
{
    // Writing, reserving and truncating clear the setuid and setgid bits unless we are
    // the superuser; the owner may give them back (anyone else could not have set them
    // either), and where we may not, the file keeps what the kernel left.
    if (!fails(DocumentWriter::Call::RestoreMode))
        (void)::fchmod(m_target.get(), m_before.st_mode & 07777);
}
