/*
 * Runs test bodies in forked children that give up the superuser's ids for another user's, while
 * the parent keeps its own. inChild() reports only through the wait status; bytesFromChild() also
 * carries the body's bytes back through a pipe. Both call become() before the body, and the child
 * ends in _exit, so the copied stdio buffers and exit handlers of the test process are not run
 * twice.
 */
#include "support/OtherUser.h"

#ifdef Q_OS_UNIX
#include <QFile>

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The child's exit code when it could not become the user.
constexpr int kNotBecome = 120;

int waitFor(pid_t child)
{
    int status = 0;
    // A signal can interrupt the wait, so EINTR means ask again.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

bool become(const OtherUser *user)
{
    // With no user, or when not the superuser, there is nothing to change and this succeeds. The
    // order matters: setuid comes last because, once the superuser's id is gone, setgroups and
    // setgid would be refused.
    return !user || ::geteuid() != 0 ||
           (::setgroups(0, nullptr) == 0 && ::setgid(user->gid) == 0 && ::setuid(user->uid) == 0);
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than offered: if 4096 of 5000 go out, the next turn offers
        // the remaining 904 from offset 4096.
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

} // namespace

OtherUser OtherUser::unprivileged()
{
    OtherUser user;
    if (::geteuid() != 0) {
        // We are an ordinary user already.
        user.uid = ::geteuid();
        user.gid = ::getegid();
        return user;
    }
    const QByteArray name = qEnvironmentVariableIsSet("MIROTYPE_TEST_USER")
                                ? qgetenv("MIROTYPE_TEST_USER")
                                : QByteArrayLiteral("mirotype-test");
    if (const passwd *entry = ::getpwnam(name.constData())) {
        // The entry points into storage that getpwnam may reuse, so the ids are copied out at
        // once.
        user.uid = entry->pw_uid;
        user.gid = entry->pw_gid;
        return user;
    }
    // The superuser may become any user id, named or not: the customary "nobody".
    user.uid = 65534;
    user.gid = 65534;
    return user;
}

bool OtherUser::give(const QString &path) const
{
    return ::geteuid() != 0 || ::chown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

int OtherUser::inChild(const OtherUser *user, const std::function<int()> &body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
        ::_exit(become(user) ? body() : kNotBecome);
    return waitFor(child);
}

std::optional<QByteArray> OtherUser::bytesFromChild(const std::function<QByteArray()> &body) const
{
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(channel[0]);
        if (!become(this))
            ::_exit(kNotBecome);
        ::_exit(writeAll(channel[1], body()) ? 0 : 4);
    }
    ::close(channel[1]);
    // Read to the end before waiting: a child with more than a pipe's worth to say
    // would otherwise wait for us for ever.
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        // read returns 0 only once every write end is closed, which is why the parent closed its
        // own copy above.
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bytes.append(buffer, got);
    }
    ::close(channel[0]);
    const int status = waitFor(child);
    // Bytes count only after exit code 0. A refused change of user (120), a failed write (4) or a
    // signal may leave them empty or cut short, so they are dropped.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        qWarning("the child %s", qPrintable(describeStatus(status)));
        return std::nullopt;
    }
    return bytes;
}

QString OtherUser::describeStatus(int status)
{
    if (WIFSIGNALED(status))
        return QStringLiteral("killed by signal %1").arg(WTERMSIG(status));
    return QStringLiteral("exited with %1").arg(WEXITSTATUS(status));
}
#endif
