#include "documents/DocumentWriter.h"

#include "documents/WindowsFileChecks.h"
#include "documents/WindowsHardLinks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("DocumentWriter", text);
}

// Read-only also when our own user could still write it (the superuser can write
// anything): a file that nobody may write is not to be replaced behind its back.
bool isReadOnly(const QFileInfo &info)
{
    constexpr QFile::Permissions anyWrite =
        QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return !info.isWritable() || !(info.permissions() & anyWrite);
}

// A write that stops part way (a disk that fills up) comes back short and without a
// reason; writing the rest then fails with the file system's own reason.
bool writeAll(QSaveFile &file, const char *data, qint64 size)
{
    while (size > 0) {
        const qint64 written = file.write(data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

QString DocumentWriter::refusal(const QString &path)
{
    if (path.isEmpty())
        return tr("No file name was given.");
#ifdef Q_OS_WIN
    if (const QString name = WindowsFileChecks::refusedName(path); !name.isEmpty())
        return name;
#endif
    const QFileInfo info(path);
    if (info.exists()) {
        if (info.isDir())
            return tr("It is a folder, not a file.");
        if (!info.isFile())
            return tr("It is not a regular file (it is a device, a pipe or a socket).");
        if (isReadOnly(info))
            return tr("The file is read-only.");
#ifdef Q_OS_WIN
        return WindowsFileChecks::refusedFile(path);
#else
        return QString();
#endif
    }
    const QFileInfo folder(info.absolutePath());
    if (!folder.exists())
        return tr("The folder %1 does not exist.")
            .arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    if (!folder.isDir())
        return tr("%1 is not a folder.").arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    return QString();
}

#ifdef Q_OS_UNIX
namespace {

// Writes all of data at offset; false with errno set on failure.
bool writeAllAt(int fd, const char *data, qint64 size, off_t offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size_t(size), offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A replacement would change what the file is rather than what it holds: another name
// of it (a hard link) would keep the old text, or the owner would change to us, or the
// folder does not let us put a new file there. Such a file is rewritten where it is.
bool mustRewriteInPlace(const struct stat &target, const QString &path)
{
    if (target.st_nlink > 1)
        return true;
    if (::geteuid() != 0 && target.st_uid != ::geteuid())
        return true;
    // The folder a replacement would go in: the real file's, behind any symbolic link.
    const QString real = QFileInfo(path).canonicalFilePath();
    return !QFileInfo(QFileInfo(real.isEmpty() ? path : real).absolutePath()).isWritable();
}

// Makes sure the file system has room for the new length before anything is written:
// a full disk or quota then refuses the save while the earlier text is still whole.
int reserveRoom(int fd, qint64 newSize, qint64 oldSize)
{
    if (newSize <= oldSize)
        return 0;
    const int reserved = ::posix_fallocate(fd, 0, off_t(newSize));
    if (reserved != EOPNOTSUPP && reserved != EINVAL)
        return reserved;
    // A file system that cannot reserve: at least its free space must suffice. The
    // superuser may use the blocks kept back for it.
    struct statvfs disk = {};
    if (::fstatvfs(fd, &disk) != 0)
        return 0;
    const qint64 blocks = qint64(::geteuid() == 0 ? disk.f_bfree : disk.f_bavail);
    return blocks * qint64(disk.f_frsize) < newSize - oldSize ? ENOSPC : 0;
}

// Rewrites the file in place, after reserving room for the new length.
QString rewriteInPlace(const QString &path, const QByteArray &text, const struct stat &before)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return tr("It could not be written: %1").arg(systemReason(errno));
    const qint64 newSize = text.size() + 2;
    if (const int refused = reserveRoom(fd, newSize, before.st_size); refused != 0) {
        ::close(fd);
        return tr("It could not be written: %1").arg(systemReason(refused));
    }
    int error = 0;
    if (!writeAllAt(fd, text.constData(), text.size(), 0) ||
        !writeAllAt(fd, "\r\n", 2, off_t(text.size())) || ::ftruncate(fd, newSize) != 0 ||
        ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return tr("It could not be written, and the file may now be incomplete: %1")
            .arg(systemReason(error));
    return QString();
}

} // namespace
#endif

QString DocumentWriter::write(const QString &path, const QByteArray &text)
{
    const QString refused = refusal(path);
    if (!refused.isEmpty())
        return refused;

#ifdef Q_OS_WIN
    if (WindowsHardLinks::hasOtherNames(path))
        return WindowsHardLinks::rewriteInPlace(path, text);
#endif
#ifdef Q_OS_UNIX
    struct stat before
    {
    };
    const bool existed = ::stat(QFile::encodeName(path).constData(), &before) == 0;
    if (existed && mustRewriteInPlace(before, path))
        return rewriteInPlace(path, text, before);
#endif

    QSaveFile file(path);
    // Unbuffered, so that every write reaches the file system at once and reports its
    // own failure: commit() does not report a failure of its final flush (QTBUG-75077)
    // and would put a cut-off file in place of the earlier one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // The new text goes to a temporary file beside the target first, so the
        // folder itself must be writable.
        const QFileInfo folder(QFileInfo(path).absolutePath());
        if (file.error() == QFileDevice::PermissionsError || !folder.isWritable())
            return tr("You do not have permission to write in the folder %1.")
                .arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
        return file.errorString();
    }
    if (!writeAll(file, text.constData(), text.size()) || !writeAll(file, "\r\n", 2)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return tr("It could not be written: %1").arg(reason);
    }
    if (!file.commit())
        return tr("It could not be written: %1").arg(file.errorString());
#ifdef Q_OS_UNIX
    // The new file is ours: give it the earlier file's owner and group back (the
    // superuser saving someone's file), as far as we may.
    if (existed && ::chown(QFile::encodeName(path).constData(), before.st_uid, before.st_gid) != 0)
        (void)::chown(QFile::encodeName(path).constData(), uid_t(-1), before.st_gid);
#endif
    return QString();
}
