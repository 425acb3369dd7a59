// Small file helpers for tests: bytes in and out of files, a temporary settings store.
#pragma once

#include "platform/SettingsStore.h"

#include <QByteArray>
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

// A settings store in an INI file of its own, in a temporary folder that goes with it:
// tests never touch the user's settings.
class TempSettings
{
public:
    TempSettings();

    QString iniPath() const { return m_dir.filePath(QStringLiteral("settings.ini")); }
    QString dirPath() const { return m_dir.path(); }
    SettingsStore &store() { return *m_store; }

    // A fresh store on the same file, as the next run of the program would see it.
    SettingsStore &reopen();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_store;
};
