#include "support/TestFiles.h"

#include <QFile>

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

TempSettings::TempSettings() : m_store(std::make_unique<SettingsStore>(iniPath()))
{}

SettingsStore &TempSettings::reopen()
{
    m_store.reset();
    m_store = std::make_unique<SettingsStore>(iniPath());
    return *m_store;
}
