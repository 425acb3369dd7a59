// The ordinary user that cases about refused permissions become, in a child process:
// the superuser, as whom CI runs the tests, passes every permission check. It is the
// user named in MIROTYPE_TEST_USER, else "mirotype-test" (scripts/test makes it), else
// the customary uid 65534; run by an ordinary user, the cases stay that user. POSIX only.
#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

class OtherUser
{
public:
    // The user described above.
    static OtherUser unprivileged();

    uid_t uid = 0;
    gid_t gid = 0;

    // Makes path (not what is below it) this user's. Only the superuser may, and only
    // the superuser needs to: an ordinary user's files are its own already.
    bool give(const QString &path) const;

    // Runs body in a child process, as user when one is given and we are the
    // superuser, and returns the child's wait status (body's result is the exit code).
    // The child never returns into the test.
    static int inChild(const OtherUser *user, const std::function<int()> &body);
    // Runs body in a child process as this user and hands back the bytes it returned;
    // nothing when the child failed to become the user or ended otherwise.
    std::optional<QByteArray> bytesFromChild(const std::function<QByteArray()> &body) const;

    // "exited with N" or "killed by signal N", for a failure's message.
    static QString describeStatus(int status);
};
#endif
