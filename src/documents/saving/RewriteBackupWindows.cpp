// What Windows does with rewrite backups: a rewrite there keeps no backup yet, so no
// record is ever held by a save at work, and a record's backup is only looked at.
#include "documents/saving/RewriteBackup.h"

#include "platform/core/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool RewriteBackup::recordInUse(QFile &)
{
    return false;
}

RewriteBackup::Fate RewriteBackup::settle(const Record &record)
{
    const QFileInfo backup(FileNames::fromBytes(record.backup));
    if (backup.isFile())
        return Fate::Kept;
    return backup.absoluteDir().exists() ? Fate::Gone : Fate::Away;
}

void RewriteBackup::removeBackup(const Record &record)
{
    QFile::remove(FileNames::fromBytes(record.backup));
}
