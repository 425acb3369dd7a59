// How a POSIX system keeps a folder of the user's private: mode 0700 and owned by the
// user, checked on the folder itself once it is open.
#include "platform/core/UserFolders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UserFolders {

namespace {

constexpr mode_t kPrivate = S_IRWXU;

PrivateFolder failure(PrivateFolder::Kind kind, int error = 0)
{
    PrivateFolder result;
    result.kind = kind;
    result.error = error;
    return result;
}

// Makes path and the folders above it that are missing, each 0700. mkdir() leaves out
// what the umask names, so each new folder's mode is set again afterwards.
int makeFolders(const QByteArray &path)
{
    struct stat info;
    if (::stat(path.constData(), &info) == 0)
        return 0;
    if (errno != ENOENT)
        return errno;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0) {
        if (const int error = makeFolders(path.left(slash)); error != 0)
            return error;
    }
    if (::mkdir(path.constData(), kPrivate) != 0)
        return errno == EEXIST ? 0 : errno;
    return ::chmod(path.constData(), kPrivate) == 0 ? 0 : errno;
}

} // namespace

PrivateFolder preparePrivate(const QString &folder, bool create)
{
    using Kind = PrivateFolder::Kind;
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    if (create) {
        if (const int error = makeFolders(path); error != 0)
            return failure(Kind::CannotMake, error);
    }
    // Looked at through an open descriptor, so that what is checked is what is changed.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return failure(create ? Kind::CannotMake : Kind::Missing, errno);
        return failure(Kind::CannotMake, errno);
    }
    struct stat info;
    PrivateFolder result;
    if (::fstat(fd, &info) != 0) {
        result = failure(Kind::CannotMake, errno);
    } else if (!S_ISDIR(info.st_mode)) {
        result = failure(Kind::NotAFolder);
    } else if (info.st_uid != ::geteuid()) {
        result = failure(Kind::NotOurs);
    } else if ((info.st_mode & 07777) != kPrivate && ::fchmod(fd, kPrivate) != 0) {
        result = failure(Kind::CannotTighten, errno);
    }
    ::close(fd);
    return result;
}

} // namespace UserFolders
