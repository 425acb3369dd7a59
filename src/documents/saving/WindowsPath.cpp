#include "documents/saving/WindowsPath.h"

#ifdef Q_OS_WIN
#include <QFileInfo>
#endif

namespace WindowsPath {

QString extended(const QString &absolutePath)
{
    QString native = absolutePath;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (native.startsWith(QLatin1String("\\\\?\\")) || native.startsWith(QLatin1String("\\\\.\\")))
        return native;
    if (native.size() < kPlainLimit)
        return native;
    if (native.startsWith(QLatin1String("\\\\")))
        return QLatin1String("\\\\?\\UNC\\") + native.mid(2);
    return QLatin1String("\\\\?\\") + native;
}

#ifdef Q_OS_WIN
std::wstring forWin32(const QString &path)
{
    return extended(QFileInfo(path).absoluteFilePath()).toStdWString();
}
#endif

} // namespace WindowsPath
