// A POSIX system's file names are bytes: the current folder and dropped files keep them.
#include "platform/core/FileNames.h"

#include <QDir>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace FileNames {

QString currentFolder()
{
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    while (!::getcwd(buffer.data(), size_t(buffer.size()))) {
        if (errno != ERANGE)
            return QDir::currentPath(); // gone or unreachable: Qt's word for it
        buffer.resize(buffer.size() * 2);
    }
    return fromBytes(QByteArray(buffer.constData()));
}

QString fromUrl(const QUrl &url)
{
    if (!url.isLocalFile())
        return QString();
    // A file on another host is a network path, as Qt names it.
    if (!url.host().isEmpty())
        return url.toLocalFile();
    // The path's own bytes: Qt would read its percent-encoded bytes as UTF-8.
    return fromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

} // namespace FileNames
