// The per-user store of named text values that outlives the program's runs, addressed
// by section and key under the application name "Mirotype".
#pragma once

#include <QString>

#include <memory>

class QSettings;

class SettingsStore
{
public:
    // The user's own store, in the platform's native per-user format.
    SettingsStore();
    // A store in the given INI file; tests use one of their own, never the user's.
    explicit SettingsStore(const QString &iniFile);
#ifdef Q_OS_WIN
    // A store under another key of the current user's registry (a path below
    // HKEY_CURRENT_USER such as "Software\Mirotype\Tests\1"), kept as the user's own
    // store is; tests use one of their own.
    struct RegistryKey
    {
        QString path;
    };
    explicit SettingsStore(const RegistryKey &key);
#endif
    ~SettingsStore();

    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // Where the values live: the INI file's path, or the registry key's full path
    // ("\HKEY_CURRENT_USER\Software\Mirotype\Mirotype" for the user's own on Windows).
    QString location() const;

    // The stored text, or defaultValue when nothing is stored under the key or what is
    // stored there is no text (a value another program left in another form).
    QString read(const QString &section, const QString &key, const QString &defaultValue) const;

    // Stores the text, replacing any earlier value. Returns false when the store could
    // not be written (a read-only or unreachable file); the caller decides what that means.
    bool write(const QString &section, const QString &key, const QString &value);

private:
    std::unique_ptr<QSettings> m_settings;
};
