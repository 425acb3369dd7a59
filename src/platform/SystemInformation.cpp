#include "platform/SystemInformation.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

constexpr unsigned long kRegistryText = 1; // REG_SZ

} // namespace

std::optional<SystemInformation::Command> SystemInformation::lookup() const
{
#if defined(Q_OS_WIN)
    return lookupInRegistry(
        [](const QString &keyName, const QString &valueName, QString &keyVal) {
            bool unterminated = false;
            if (GetKeyValue(HKEY_LOCAL_MACHINE, keyName, valueName, keyVal, &unterminated))
                return RegistryValue::Read;
            return unterminated ? RegistryValue::Unterminated : RegistryValue::Absent;
        },
        [](const QString &path) { return QFileInfo(path).isFile(); });
#elif defined(Q_OS_MACOS)
    // The tool is an application bundle there, started by name through open(1).
    for (const char *bundle : {"/System/Applications/Utilities/System Information.app",
                               "/Applications/Utilities/System Information.app"}) {
        if (QFileInfo(QString::fromUtf8(bundle)).isDir())
            return Command{QStringLiteral("/usr/bin/open"),
                           {QStringLiteral("-a"), QStringLiteral("System Information")}};
    }
    return std::nullopt;
#else
    return lookupOnPath([](const QString &name) { return QStandardPaths::findExecutable(name); });
#endif
}

bool SystemInformation::start(const Command &command) const
{
    if (command.program.isEmpty())
        return false;
    return QProcess::startDetached(command.program, command.arguments);
}

std::optional<SystemInformation::Command>
SystemInformation::lookupInRegistry(const RegistryRead &read, const FileExists &exists)
{
    QString path;
    // The full path of the tool: started as it stands, even when the file is gone,
    // so that a stale entry shows as a failed start rather than a silent fallback.
    switch (read(QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                 QStringLiteral("PATH"), path)) {
    case RegistryValue::Read:
        return Command{path, {}};
    case RegistryValue::Unterminated:
        return std::nullopt;
    case RegistryValue::Absent:
        break;
    }
    // The folder of the tool: only worth starting when the program is really there.
    if (read(QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"), QStringLiteral("MSINFO"),
             path) == RegistryValue::Read) {
        const QString program = path + QStringLiteral("\\MSINFO32.EXE");
        if (exists(program))
            return Command{program, {}};
    }
    return std::nullopt;
}

std::optional<SystemInformation::Command> SystemInformation::lookupOnPath(const ProgramFinder &find)
{
    for (const QString &name : programsOnPath()) {
        const QString program = find(name);
        if (!program.isEmpty())
            return Command{program, {}};
    }
    return std::nullopt;
}

QStringList SystemInformation::programsOnPath()
{
    // Hardware and system summaries first; a process monitor is the last resort.
    return {QStringLiteral("hardinfo2"),   QStringLiteral("hardinfo"),
            QStringLiteral("kinfocenter"), QStringLiteral("cpu-x"),
            QStringLiteral("lshw-gtk"),    QStringLiteral("gnome-system-monitor")};
}

bool SystemInformation::valueFromBuffer(const char *buffer, int bufferSize, unsigned long type,
                                        QString &keyVal)
{
    const void *zero = bufferSize > 0 ? std::memchr(buffer, 0, size_t(bufferSize)) : nullptr;
    if (!zero)
        return false;
    if (type == kRegistryText)
        keyVal = QString::fromLocal8Bit(buffer, int(static_cast<const char *>(zero) - buffer));
    // Numbers and other kinds count as found but leave keyVal alone: no caller reads them.
    return true;
}

#ifdef Q_OS_WIN
bool SystemInformation::GetKeyValue(void *KeyRoot, const QString &KeyName, const QString &SubKeyRef,
                                    QString &KeyVal, bool *unterminated)
{
    if (unterminated)
        *unterminated = false;
    // Read access only: the lookup never writes, and a standard user is refused write
    // access to HKEY_LOCAL_MACHINE, which would make the tool look unavailable.
    constexpr REGSAM kAccess = KEY_READ;
    HKEY key = nullptr;
    const QByteArray keyName = KeyName.toLocal8Bit();
    if (RegOpenKeyExA(static_cast<HKEY>(KeyRoot), keyName.constData(), 0, kAccess, &key) !=
        ERROR_SUCCESS) {
        KeyVal.clear();
        return false;
    }
    char buffer[kValueBufferSize] = {};
    DWORD size = kValueBufferSize;
    DWORD type = 0;
    const QByteArray valueName = SubKeyRef.toLocal8Bit();
    const bool queried = RegQueryValueExA(key, valueName.constData(), nullptr, &type,
                                          reinterpret_cast<BYTE *>(buffer), &size) == ERROR_SUCCESS;
    const bool read = queried && valueFromBuffer(buffer, kValueBufferSize, type, KeyVal);
    if (queried && !read && unterminated)
        *unterminated = true;
    RegCloseKey(key);
    if (!read)
        KeyVal.clear();
    return read;
}
#endif
