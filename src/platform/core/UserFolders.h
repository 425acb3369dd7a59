// Where the program keeps what belongs to the user and outlives a run, apart from the
// settings store, and how such a folder is kept private.
#pragma once

#include <QString>

namespace UserFolders {

// The per-user recovery folder, under the local application data location: unsaved-text
// snapshots and journals, and the records and copies of in-place rewrites. It may not
// exist yet.
QString recovery();

// What preparePrivate() found or made.
struct [[nodiscard]] PrivateFolder
{
    enum class Kind
    {
        Ready,        // a folder of the user's that no one else may enter
        Missing,      // it does not exist (and was not to be made)
        NotAFolder,   // something else stands at the path
        NotOurs,      // it belongs to another user: nothing of ours goes there
        CannotMake,   // error: why it or a folder above it could not be made
        CannotTighten // error: it is ours, but its modes could not be narrowed
    };
    Kind kind = Kind::Ready;
    int error = 0; // errno, or GetLastError() on Windows; 0 when none applies

    bool ready() const { return kind == Kind::Ready; }
};

// Makes folder private to the user: made when missing (when create is true) with every
// folder above it that is missing, each for the user alone (0700 on POSIX, whatever
// the umask); an existing folder of the user's that others may enter is narrowed to
// 0700; one that belongs to another user is refused. On Windows a folder under the
// user's profile inherits the profile's access list, which is the user's alone, so
// there it is only made.
PrivateFolder preparePrivate(const QString &folder, bool create = true);

} // namespace UserFolders
