#include "documents/saving/WindowsFileChecks.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

constexpr int kLongestName = 255; // UTF-16 units in one part of a path

QString tr(const char *text)
{
    return QCoreApplication::translate("WindowsFileChecks", text);
}

// The names Windows keeps for devices in every folder, whatever extension follows.
bool isDeviceName(const QString &name)
{
    static const QRegularExpression device(
        QStringLiteral(
            "^(CON|PRN|AUX|NUL|COM[1-9\\x{B9}\\x{B2}\\x{B3}]|LPT[1-9\\x{B9}\\x{B2}\\x{B3}]"
            "|CONIN\\$|CONOUT\\$)(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    // Windows ignores spaces before the extension: "con .txt" is CON too.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    QString stem = dot < 0 ? name : name.left(dot);
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    return device.match(stem + (dot < 0 ? QString() : name.mid(dot))).hasMatch();
}

} // namespace

namespace WindowsFileChecks {

QString refusedName(const QString &path)
{
    // Windows takes both kinds of slash as separators.
    const qsizetype last =
        qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    const QString name = path.mid(last + 1);
    if (name.isEmpty())
        return QString();
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringLiteral("<>:\"|?*").contains(c))
            return tr("Windows does not allow the character %1 in a file name.")
                .arg(c.unicode() < 0x20
                         ? QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
                         : QString(c));
    }
    if (name.size() > kLongestName)
        return tr("The file name is too long: Windows allows at most %1 characters.")
            .arg(kLongestName);
    if (name.endsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.')))
        return tr("Windows does not allow a file name that ends in a space or a dot.");
    if (isDeviceName(name))
        return tr("Windows keeps the name %1 for a device; it cannot be a file name.").arg(name);
    return QString();
}

#ifdef Q_OS_WIN
QString refusedFile(const QString &path)
{
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return QString();
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return tr("The file is read-only.");
    return heldOpen(path, Access::Write);
}

QString heldOpen(const QString &path, Access access)
{
    // Opened as a load or a save would, and closed at once: a program that holds the
    // file without sharing it makes this fail while the file is still whole.
    const HANDLE probe = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(),
                                     access == Access::Write ? GENERIC_WRITE : GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
            return tr("Another program is using the file; close it there and try again.");
        return QString(); // any other reason shows when the file itself is opened
    }
    CloseHandle(probe);
    return QString();
}
#endif

} // namespace WindowsFileChecks
