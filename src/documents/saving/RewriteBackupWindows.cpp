// What Windows does with rewrite backups: a rewrite there keeps no backup yet, so no
// record is ever held by a save at work (a save that makes one must lock it), and a
// record's backup is only looked at.
#include "documents/saving/RewriteBackup.h"

#include "platform/core/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

RewriteBackup::Lock RewriteBackup::lockOf(QFile &)
{
    return Lock::Free;
}

RewriteBackup::Fate RewriteBackup::settle(const Record &record, bool)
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
