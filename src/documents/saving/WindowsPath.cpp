#include "documents/saving/WindowsPath.h"

#include <QStringList>

#ifdef Q_OS_WIN
#include <QFileInfo>
#endif

namespace {

const QLatin1String kExtendedPrefix("\\\\?\\");
const QLatin1String kDevicePrefix("\\\\.\\");
const QLatin1String kSharePrefix("\\\\?\\UNC\\");

bool isDrivePath(const QString &native)
{
    return native.size() >= 3 && native.at(0).isLetter() && native.at(1) == QLatin1Char(':') &&
           native.at(2) == QLatin1Char('\\');
}

bool isAlreadyExtended(const QString &native)
{
    return native.startsWith(kExtendedPrefix) || native.startsWith(kDevicePrefix);
}

bool isAbsolute(const QString &native)
{
    return isAlreadyExtended(native) || isDrivePath(native) ||
           native.startsWith(QLatin1String("\\\\"));
}

bool onlyDots(const QString &name)
{
    for (const QChar c : name) {
        if (c != QLatin1Char('.'))
            return false;
    }
    return true;
}

// The names below the root with "." and ".." resolved and trimmed as Win32 trims them:
// a folder loses one trailing dot, the last name (unless the path ends in a separator)
// every trailing dot and space. A name of three or more dots is a name.
QStringList normalized(const QStringList &names, bool endsInSeparator)
{
    QStringList kept;
    for (const QString &name : names) {
        if (name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(name);
    }
    for (qsizetype i = 0; i < kept.size(); ++i) {
        QString &name = kept[i];
        const bool last = i == kept.size() - 1 && !endsInSeparator;
        if (last) {
            while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
                name.chop(1);
        } else if (name.endsWith(QLatin1Char('.')) && !onlyDots(name)) {
            name.chop(1);
        }
    }
    kept.removeAll(QString());
    return kept;
}

} // namespace

namespace WindowsPath {

QString extended(const QString &absolutePath)
{
    QString native = absolutePath;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (isAlreadyExtended(native) || !isAbsolute(native))
        return native;
    const bool endsInSeparator = native.endsWith(QLatin1Char('\\'));
    QString root;
    QStringList names;
    if (isDrivePath(native)) {
        root = kExtendedPrefix + native.left(2);
        names = native.mid(3).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    } else {
        // \\server\share\...: the server and the share are the root, never left by "..".
        names = native.mid(2).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
        if (names.size() < 2)
            return native; // no share named: nothing Win32 could open
        root = kSharePrefix + names.takeFirst();
        root += QLatin1Char('\\') + names.takeFirst();
    }
    names = normalized(names, endsInSeparator);
    // A root stays a folder: \\?\C: alone would be the volume itself.
    return root + QLatin1Char('\\') + names.join(QLatin1Char('\\'));
}

#ifdef Q_OS_WIN
std::wstring forWin32(const QString &path)
{
    QString native = path;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Relative to the current folder, the current drive's root ("\notes.txt") or a
    // drive's own current folder ("D:notes.txt"): resolved as Qt resolves it.
    const QString absolute = isAbsolute(native) ? path : QFileInfo(path).absoluteFilePath();
    return extended(absolute).toStdWString();
}
#endif

} // namespace WindowsPath
