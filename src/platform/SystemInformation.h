// Finds and starts the platform's System Information tool for the About box. On
// Windows the tool's place is read from the registry; elsewhere the usual
// system-information programs are looked for on PATH. Both the lookup and the start
// are virtual so that a test can answer for them.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class SystemInformation
{
public:
    // A program and its arguments, started as they are: never through a shell.
    struct Command
    {
        QString program;
        QStringList arguments;
    };

    // What a registry read gave: the value; no such key or value; or a value that filled
    // the whole buffer without an end, a fault that ends the lookup.
    enum class RegistryValue
    {
        Read,
        Absent,
        Unterminated
    };
    // Reads the text value valueName of the key keyName below HKEY_LOCAL_MACHINE into
    // keyVal. A value of another kind than text counts as read and leaves keyVal as it
    // was.
    using RegistryRead = std::function<RegistryValue(const QString &keyName,
                                                     const QString &valueName, QString &keyVal)>;
    // Whether an ordinary file exists at path.
    using FileExists = std::function<bool(const QString &path)>;
    // The full path of an executable named name on PATH, or the empty text.
    using ProgramFinder = std::function<QString(const QString &name)>;

    virtual ~SystemInformation() = default;

    // The tool to start, or nothing when this system has none.
    virtual std::optional<Command> lookup() const;
    // Starts command without waiting for it. Returns false when it could not be
    // started (an empty program included).
    virtual bool start(const Command &command) const;

    // The Windows lookup over any registry: the first location's path unchanged, else
    // the second location's folder followed by "\MSINFO32.EXE" when that file exists.
    // An unterminated value at either location ends it with no tool.
    static std::optional<Command> lookupInRegistry(const RegistryRead &read,
                                                   const FileExists &exists);
    // The first of programsOnPath() that find locates.
    static std::optional<Command> lookupOnPath(const ProgramFinder &find);
    // The system-information programs looked for outside Windows, most fitting first.
    static QStringList programsOnPath();

    // What a registry query left in its zero-filled buffer, read the careful way: the
    // text up to the first zero byte for a text value (type 1); a buffer with no zero
    // byte at all is taken as no value, so nothing past the buffer is ever read.
    // Returns false for that case only; other types leave keyVal as it was.
    static bool valueFromBuffer(const char *buffer, int bufferSize, unsigned long type,
                                QString &keyVal);

    static constexpr int kValueBufferSize = 1024; // bytes, as the registry query gets

#ifdef Q_OS_WIN
    // Reads one registry value; KeyRoot is a root key such as HKEY_LOCAL_MACHINE.
    // KeyVal is emptied when it returns false; unterminated, when given, tells whether
    // that was because the value filled the buffer without an end.
    static bool GetKeyValue(void *KeyRoot, const QString &KeyName, const QString &SubKeyRef,
                            QString &KeyVal, bool *unterminated = nullptr);
#endif
};
