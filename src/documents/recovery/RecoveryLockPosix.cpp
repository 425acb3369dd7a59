// The POSIX recovery lock: flock() on a descriptor of the lock file. The system drops it
// when the last descriptor of that open file closes, which a process's end does.
#include "documents/recovery/RecoveryLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

RecoveryLock::Attempt RecoveryLock::tryLock(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    Attempt attempt;
    // A holder that removes the file as it lets go (the text is gone) may leave this
    // process a lock on a file no longer there: taken again on the file that is.
    for (int tries = 0; tries < 4; ++tries) {
        const int fd =
            ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (fd < 0) {
            attempt.error = errno;
            return attempt;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK || error == EAGAIN) {
                attempt.outcome = Outcome::HeldElsewhere;
            } else {
                attempt.error = error;
            }
            return attempt;
        }
        struct stat held, named;
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            // Made under another umask or by an older version: for the user alone.
            if ((held.st_mode & 07777) != 0600)
                (void)::fchmod(fd, 0600);
            attempt.outcome = Outcome::Locked;
            attempt.lock.reset(new RecoveryLock(path, fd));
            return attempt;
        }
        ::close(fd);
    }
    attempt.error = EAGAIN;
    return attempt;
}

void RecoveryLock::close()
{
    if (m_handle >= 0)
        ::close(int(m_handle));
    m_handle = -1;
}

void RecoveryLock::releaseAndRemove()
{
    ::unlink(QFile::encodeName(m_path).constData());
    close();
}

RecoveryLock::~RecoveryLock()
{
    close();
}
