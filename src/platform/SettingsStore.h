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
    ~SettingsStore();

    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // The stored text, or defaultValue when nothing is stored under the key.
    QString read(const QString &section, const QString &key, const QString &defaultValue) const;

    // Stores the text, replacing any earlier value. Returns false when the store could
    // not be written (a read-only or unreachable file); the caller decides what that means.
    bool write(const QString &section, const QString &key, const QString &value);

private:
    std::unique_ptr<QSettings> m_settings;
};
