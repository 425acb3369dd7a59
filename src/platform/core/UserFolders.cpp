#include "platform/core/UserFolders.h"

#include <QStandardPaths>

namespace UserFolders {

QString recovery()
{
    // The local location: on Windows a roaming profile would copy unsaved text to the
    // server at every logoff. Elsewhere both locations are the same folder.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/recovery");
}

} // namespace UserFolders
