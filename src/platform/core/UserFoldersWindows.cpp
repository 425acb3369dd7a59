// How Windows keeps a folder of the user's private: a folder made under the user's
// profile inherits the profile's access list, which grants the user (and the system and
// administrators) alone; nothing more is set here.
#include "platform/core/UserFolders.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace UserFolders {

PrivateFolder preparePrivate(const QString &folder, bool create)
{
    using Kind = PrivateFolder::Kind;
    PrivateFolder result;
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir()) {
        result.kind = Kind::NotAFolder;
        return result;
    }
    if (!info.exists()) {
        if (!create) {
            result.kind = Kind::Missing;
            return result;
        }
        if (!QDir().mkpath(folder)) {
            result.kind = Kind::CannotMake;
            result.error = int(::GetLastError());
        }
    }
    return result;
}

} // namespace UserFolders
