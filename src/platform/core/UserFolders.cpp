#include "platform/core/UserFolders.h"

#include <QStandardPaths>

namespace UserFolders {

QString recovery()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/recovery");
}

} // namespace UserFolders
