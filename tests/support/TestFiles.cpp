#include "support/TestFiles.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <QUuid>

#include <windows.h>
#endif

namespace TestFiles {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

QByteArray allByteValues()
{
    QByteArray bytes(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        bytes[i] = char(i);
    return bytes;
}

} // namespace TestFiles

QList<TempSettings::Kind> TempSettings::kinds()
{
#ifdef Q_OS_WIN
    return {Kind::IniFile, Kind::Registry};
#else
    return {Kind::IniFile};
#endif
}

const char *TempSettings::name(Kind kind)
{
    return kind == Kind::Registry ? "registry" : "INI file";
}

TempSettings::TempSettings(Kind kind) : m_kind(kind)
{
#ifdef Q_OS_WIN
    if (kind == Kind::Registry)
        m_registryKey = QStringLiteral("Software\\Mirotype\\Tests\\") +
                        QUuid::createUuid().toString(QUuid::WithoutBraces);
#else
    Q_ASSERT(kind == Kind::IniFile);
#endif
    m_store = open();
}

TempSettings::~TempSettings()
{
    m_store.reset();
#ifdef Q_OS_WIN
    if (m_kind == Kind::Registry) {
        // Only this store's own key: the folder keys above it are shared with test
        // programs running beside this one, which may be creating their keys in them
        // right now (deleting an empty folder then fails their writes).
        RegDeleteTreeW(HKEY_CURRENT_USER, m_registryKey.toStdWString().c_str());
    }
#endif
}

std::unique_ptr<SettingsStore> TempSettings::open() const
{
#ifdef Q_OS_WIN
    if (m_kind == Kind::Registry)
        return std::make_unique<SettingsStore>(SettingsStore::RegistryKey{m_registryKey});
#endif
    return std::make_unique<SettingsStore>(iniPath());
}

SettingsStore &TempSettings::reopen()
{
    m_store.reset();
    m_store = open();
    return *m_store;
}
