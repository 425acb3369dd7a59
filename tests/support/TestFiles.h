// Small file helpers for tests: bytes in and out of files, a temporary settings store.
#pragma once

#include "platform/SettingsStore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace TestFiles {

// The file's bytes, or an empty array when it cannot be read.
QByteArray readBytes(const QString &path);
// Creates or replaces the file with exactly these bytes; false on failure.
bool writeBytes(const QString &path, const QByteArray &bytes);
// The 256 byte values in order, 0 to 255.
QByteArray allByteValues();

} // namespace TestFiles

// A settings store of its own, in an INI file in a temporary folder that goes with it,
// or on Windows under a registry key of its own that is deleted with it: tests never
// touch the user's settings.
class TempSettings
{
public:
    enum class Kind
    {
        IniFile,
        Registry // the platform's native per-user store; Windows only
    };
    // The kinds of store this platform has: the INI file, and on Windows the registry.
    static QList<Kind> kinds();
    static const char *name(Kind kind);

    explicit TempSettings(Kind kind = Kind::IniFile);
    ~TempSettings();

    TempSettings(const TempSettings &) = delete;
    TempSettings &operator=(const TempSettings &) = delete;

    Kind kind() const { return m_kind; }
    QString iniPath() const { return m_dir.filePath(QStringLiteral("settings.ini")); }
    QString dirPath() const { return m_dir.path(); }
    // For the registry: the key's path below HKEY_CURRENT_USER.
    QString registryKey() const { return m_registryKey; }
    SettingsStore &store() { return *m_store; }

    // A fresh store on the same file, as the next run of the program would see it.
    SettingsStore &reopen();

private:
    std::unique_ptr<SettingsStore> open() const;

    Kind m_kind;
    QTemporaryDir m_dir;
    QString m_registryKey;
    std::unique_ptr<SettingsStore> m_store;
};
