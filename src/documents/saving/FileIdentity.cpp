#include "documents/saving/FileIdentity.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <acl/libacl.h>
#include <attr/libattr.h>
#endif

namespace {

// The library calls report failure without always setting errno.
int lastError()
{
    return errno != 0 ? errno : EPERM;
}

} // namespace

int FileIdentity::copy(int from, const struct stat &info, int to)
{
    struct stat now = {};
    if (::fstat(to, &now) != 0)
        return errno;
    // First the owner: a change of owner clears the setuid and setgid bits, which the
    // mode below gives back.
    if (now.st_uid != info.st_uid || now.st_gid != info.st_gid) {
        const uid_t owner = now.st_uid == info.st_uid ? uid_t(-1) : info.st_uid;
        if (::fchown(to, owner, info.st_gid) != 0)
            return errno;
    }
#ifdef Q_OS_LINUX
    // The ACL with its mask, then the other attributes (the ACL's own are left to
    // the first call).
    errno = 0;
    if (::perm_copy_fd("", from, "", to, nullptr) != 0)
        return lastError();
    errno = 0;
    if (::attr_copy_fd("", from, "", to, nullptr, nullptr) != 0)
        return lastError();
#else
    Q_UNUSED(from);
#endif
    // With an ACL the group bits stand for its mask, which is the source's already, so
    // this adds only the special bits.
    if (::fchmod(to, info.st_mode & 07777) != 0)
        return errno;
    return 0;
}
#endif
