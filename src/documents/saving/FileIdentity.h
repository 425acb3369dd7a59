// What makes a file itself apart from its bytes: owner and group, mode with the
// setuid, setgid and sticky bits, access control list and extended attributes. A file
// that replaces another must be given all of them before it takes the other's place.
#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/stat.h>

class FileIdentity
{
public:
    // Gives the file open at to the identity of the file open at from (whose fstat is
    // info). Returns 0, or the errno of the step that failed: EPERM when we may not
    // give that owner, group or attribute.
    static int copy(int from, const struct stat &info, int to);
};
#endif
