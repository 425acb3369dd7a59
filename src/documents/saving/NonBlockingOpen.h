// Opens a path without ever blocking on what stands there. The open itself carries
// O_NONBLOCK, so a FIFO or a device swapped in at any moment cannot hold the program;
// the kind of file is then read from the opened descriptor, never from the path, and
// only a regular file stays open, in blocking mode again. Symbolic links are followed.
#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include "documents/saving/UniqueFd.h"

#include <QByteArray>

#include <fcntl.h>
#include <sys/stat.h>

class NonBlockingOpen
{
public:
    enum class Kind
    {
        Failed,  // the open itself failed: see error
        Regular, // fd is open, in blocking mode
        Folder,  // closed again
        Other    // a FIFO, device or socket; closed again
    };

    struct Result
    {
        Kind kind = Kind::Failed;
        UniqueFd fd;
        int error = 0;         // errno of the failed open
        struct stat info = {}; // of the opened descriptor (not for Failed)
    };

    // flags: O_RDONLY, O_WRONLY or O_RDWR, and any others but O_CREAT; O_NONBLOCK,
    // O_NOCTTY and O_CLOEXEC are added. dirFd: a folder the path is relative to, or
    // AT_FDCWD.
    static Result open(const QByteArray &path, int flags, int dirFd = AT_FDCWD);
};
#endif
