#include "platform/SettingsStore.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace {

QString keyPath(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

} // namespace

SettingsStore::SettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QStringLiteral("Mirotype"),
                                             QStringLiteral("Mirotype")))
{}

SettingsStore::SettingsStore(const QString &iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
{}

#ifdef Q_OS_WIN
SettingsStore::SettingsStore(const RegistryKey &key)
    : m_settings(std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\") + key.path,
                                             QSettings::NativeFormat))
{}
#endif

SettingsStore::~SettingsStore() = default;

QString SettingsStore::location() const
{
    return m_settings->fileName();
}

QString SettingsStore::read(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    const QVariant value = m_settings->value(keyPath(section, key));
    if (!value.isValid())
        return defaultValue;
    // A hand-edited INI line with a bare comma comes back as a list; the text is
    // still what the user wrote, so join it again rather than lose it.
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    if (!value.canConvert<QString>())
        return defaultValue;
    return value.toString();
}

bool SettingsStore::write(const QString &section, const QString &key, const QString &value)
{
    if (!m_settings->isWritable())
        return false;
    m_settings->setValue(keyPath(section, key), value);
    // Written through at once, so a failure is seen here and not lost at exit. A
    // FormatError only says the old file was garbled; sync() has replaced it.
    m_settings->sync();
    return m_settings->status() != QSettings::AccessError;
}
