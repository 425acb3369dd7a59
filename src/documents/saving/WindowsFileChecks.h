// What Windows itself would refuse about a file to be written, found before anything is
// written so that the user hears why in words: a name Windows does not allow, a file
// marked read-only, a file another program holds open without sharing it. The checks
// look only; they write nothing.
#pragma once

#include <QString>

namespace WindowsFileChecks {

// Why Windows does not allow the file-name part of path as a name (a device name such
// as CON or LPT1, with or without an extension; a character among < > : " | ? * or a
// control character; a trailing space or dot; more than 255 characters), or the empty
// text. Works on any platform,
// so that its rules can be checked anywhere.
QString refusedName(const QString &path);

#ifdef Q_OS_WIN
// Why the existing file at path may not be written: its read-only attribute, or another
// program holding it open without sharing it for writing. The empty text otherwise,
// also when there is no such file.
QString refusedFile(const QString &path);

enum class Access
{
    Read,
    Write
};
// Why the existing file at path cannot be opened for access now because another program
// holds it open without sharing it that way, or the empty text.
QString heldOpen(const QString &path, Access access);
#endif

} // namespace WindowsFileChecks
