#include "documents/saving/WindowsFileChecks.h"

#include <QRegularExpression>

#ifdef Q_OS_WIN
#include "documents/saving/WindowsPath.h"

#include <windows.h>
#endif

namespace {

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

WindowsFileChecks::NameCheck refused(WindowsFileChecks::NameCheck::Rule rule,
                                     const QString &detail = QString())
{
    return {rule, detail};
}

} // namespace

namespace WindowsFileChecks {

NameCheck checkName(const QString &path)
{
    using Rule = NameCheck::Rule;
    // Windows takes both kinds of slash as separators.
    const qsizetype last =
        qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    const QString name = path.mid(last + 1);
    if (name.isEmpty())
        return {};
    for (const QChar c : name) {
        if (c.unicode() < 0x20)
            return refused(Rule::Character,
                           QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
        if (QStringLiteral("<>:\"|?*").contains(c))
            return refused(Rule::Character, QString(c));
    }
    if (name.size() > kLongestName)
        return refused(Rule::Length);
    if (name.endsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.')))
        return refused(Rule::Ending);
    if (isDeviceName(name))
        return refused(Rule::Device, name);
    return {};
}

#ifdef Q_OS_WIN
FileState stateForWriting(const QString &path)
{
    const DWORD attributes = GetFileAttributesW(WindowsPath::forWin32(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return FileState::Usable;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return FileState::ReadOnly;
    return heldOpen(path, Access::Write) ? FileState::HeldOpen : FileState::Usable;
}

bool heldOpen(const QString &path, Access access)
{
    // Opened as a load or a save would, and closed at once: a program that holds the
    // file without sharing it makes this fail while the file is still whole.
    const HANDLE probe = CreateFileW(WindowsPath::forWin32(path).c_str(),
                                     access == Access::Write ? GENERIC_WRITE : GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        // Any other reason shows when the file itself is opened.
        return isHeldOpenError(GetLastError());
    }
    CloseHandle(probe);
    return false;
}

bool isHeldOpenError(unsigned long error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}
#endif

} // namespace WindowsFileChecks
