// Windows names are UTF-16, which Qt keeps as it is.
#include "platform/core/FileNames.h"

#include <QDir>
#include <QUrl>

namespace FileNames {

QString currentFolder()
{
    return QDir::currentPath();
}

QString fromUrl(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

} // namespace FileNames
