// Registry values set for the length of a test: each value and key is put back as it
// was when the fixture goes, so a run leaves the registry as it found it. Windows only.
#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QByteArray>
#include <QList>
#include <QString>

#include <windows.h>

class RegistryFixture
{
public:
    RegistryFixture() = default;
    ~RegistryFixture(); // restores everything set or removed, newest first

    RegistryFixture(const RegistryFixture &) = delete;
    RegistryFixture &operator=(const RegistryFixture &) = delete;

    // Sets value name of key below root to data of the given type (REG_SZ...), creating
    // the key as needed. Returns the system's error code: ERROR_SUCCESS, or for example
    // ERROR_ACCESS_DENIED when the user may not write there.
    LSTATUS set(HKEY root, const QString &key, const QString &name, DWORD type,
                const QByteArray &data);
    // A text value (REG_SZ) in the system's ANSI code page, with its terminating zero.
    LSTATUS setText(HKEY root, const QString &key, const QString &name, const QString &text);
    // Removes the value, if there is one; the key stays.
    LSTATUS remove(HKEY root, const QString &key, const QString &name);

private:
    struct Earlier
    {
        HKEY root;
        QString key;
        QString name;
        bool existed = false;
        DWORD type = REG_NONE;
        QByteArray data;
        QString createdBelow; // the topmost key set() created, to delete again; or empty
    };
    Earlier remember(HKEY root, const QString &key, const QString &name) const;

    QList<Earlier> m_earlier;
};
#endif
