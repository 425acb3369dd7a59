// What Windows itself would refuse about a file to be read or written, found before
// anything is done, so that the user hears why in words: a name Windows does not allow,
// a file marked read-only, a file another program holds open without sharing it. The
// checks look only; they write nothing.
#pragma once

#include <QString>

namespace WindowsFileChecks {

// Whether Windows allows a name, and if not, by which rule.
struct NameCheck
{
    enum class Rule
    {
        Allowed,
        Character, // detail: the character (a control character as U+XXXX)
        Length,    // longer than the 255 characters a name may have
        Ending,    // ends in a space or a dot
        Device,    // detail: the name, which Windows keeps for a device
    };
    Rule rule = Rule::Allowed;
    QString detail;

    bool allowed() const { return rule == Rule::Allowed; }
};

// The characters a single name may have at most.
constexpr int kLongestName = 255;

// Checks the file-name part of path (after the last slash or backslash) against Windows'
// rules: a device name such as CON or LPT1, with or without an extension; a character
// among < > : " | ? * or a control character; a trailing space or dot; more than 255
// characters. Works on any platform, so that its rules can be checked anywhere.
NameCheck checkName(const QString &path);

#ifdef Q_OS_WIN
enum class FileState
{
    Usable,   // also when there is no such file
    ReadOnly, // its read-only attribute is set
    HeldOpen, // another program holds it open without sharing it that way
};

enum class Access
{
    Read,
    Write
};

// Whether the existing file at path may be written now: its read-only attribute, then
// another program holding it.
FileState stateForWriting(const QString &path);

// Whether the existing file at path cannot be opened for access now because another
// program holds it open without sharing it that way.
bool heldOpen(const QString &path, Access access);

// Whether a Win32 error (a DWORD, kept from this header's users as what it is) says that
// another program holds the file open without sharing it: a sharing or a lock violation.
bool isHeldOpenError(unsigned long error);
#endif

} // namespace WindowsFileChecks
