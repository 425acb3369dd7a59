#include "documents/LastFileEntry.h"

#include "documents/SettingsKeys.h"
#include "platform/core/FileNames.h"
#include "platform/SettingsStore.h"

#include <QDir>

namespace LastFileEntry {

namespace {

const QString kNone = QStringLiteral("none");

} // namespace

QString readForMenu(const SettingsStore &settings)
{
    return settings.read(SettingsKeys::Section, SettingsKeys::LastFile, kNone);
}

QString readForClick(const SettingsStore &settings)
{
    return settings.read(SettingsKeys::Section, SettingsKeys::LastFile, SettingsKeys::Untitled);
}

Look look(const QString &stored, QString (*fileName)(const QString &))
{
    // An empty value names no file either: a blank, enabled entry would open nothing.
    if (stored == kNone || stored.isEmpty())
        return {kNone, false};
    // A value written with '/' by an earlier version still shows its name alone.
    QString caption =
        FileNames::shown(fileName(QDir::toNativeSeparators(FileNames::fromStored(stored))));
    caption.replace(QLatin1Char('&'), QLatin1String("&&"));
    return {caption, true};
}

QString pathToOpen(const QString &stored)
{
    // "Untitled" is what the click reads when nothing is stored; it is never a path.
    if (stored == SettingsKeys::Untitled || stored == kNone || stored.isEmpty())
        return QString();
    return QDir::toNativeSeparators(FileNames::fromStored(stored));
}

QString nothingSavedMessage()
{
    return QStringLiteral("No file has been saved yet, so there is no last file to open.");
}

} // namespace LastFileEntry
