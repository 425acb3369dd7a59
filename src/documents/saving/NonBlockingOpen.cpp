/*
 * Goes from openat through fstat to fcntl with a result that starts as Failed and gets another
 * kind only once that is known, so a step that fails needs to set just the error.
 */
#include "documents/saving/NonBlockingOpen.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>

NonBlockingOpen::Result NonBlockingOpen::open(const QByteArray &path, int flags, int dirFd)
{
    Result result;
    int fd;
    do {
        fd = ::openat(dirFd, path.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        result.error = errno;
        // Writing to a FIFO that nobody reads, or opening a socket, fails at once
        // rather than blocking; what stands there is still not a file.
        if (result.error == ENXIO || result.error == ENODEV) {
            // An answer rather than a failure, so the error goes back to 0 and stays set only
            // beside Failed.
            result.kind = Kind::Other;
            result.error = 0;
        } else if (result.error == EISDIR) {
            result.kind = Kind::Folder;
            result.error = 0;
        }
        return result;
    }
    result.fd.reset(fd);
    if (::fstat(fd, &result.info) != 0) {
        result.error = errno;
        result.fd.reset();
        return result;
    }
    if (S_ISDIR(result.info.st_mode)) {
        result.kind = Kind::Folder;
        result.fd.reset();
        return result;
    }
    if (!S_ISREG(result.info.st_mode)) {
        result.kind = Kind::Other;
        result.fd.reset();
        return result;
    }
    // F_SETFL replaces all the status flags it can change, so the current ones are read first: a
    // caller's O_APPEND, say, survives while O_NONBLOCK goes.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        result.error = errno;
        result.fd.reset();
        return result;
    }
    result.kind = Kind::Regular;
    return result;
}
#endif
