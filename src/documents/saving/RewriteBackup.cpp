#include "documents/saving/RewriteBackup.h"

#include "platform/core/FileNames.h"
#include "platform/core/UserFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

// The part of the backups that every platform shares: the records and what they name.
// Making, settling and removing a backup is each platform's own (RewriteBackupPosix.cpp,
// RewriteBackupWindows.cpp).

const QString RewriteBackup::kRecordSuffix = QStringLiteral(".mirotype-backup-for");
const QByteArray RewriteBackup::kBackupSuffix = QByteArrayLiteral(".mirotype-backup");
const QByteArray RewriteBackup::kPartSuffix = QByteArrayLiteral(".part");

QByteArray RewriteBackup::recordText(const Record &record)
{
    return record.file.toPercentEncoding() + '\n' + record.backup.toPercentEncoding() + '\n' +
           QByteArray::number(record.mode, 8) + '\n' + QByteArray::number(record.device) + '\n' +
           QByteArray::number(record.inode) + '\n';
}

std::optional<RewriteBackup::Record> RewriteBackup::parseRecord(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 2 || lines[0].isEmpty() || lines[1].isEmpty())
        return std::nullopt;
    Record record;
    record.file = QByteArray::fromPercentEncoding(lines[0]);
    record.backup = QByteArray::fromPercentEncoding(lines[1]);
    // Records of earlier versions end here: nothing is known of the file's mode.
    if (lines.size() >= 5) {
        bool ok[3] = {};
        const qint64 mode = lines[2].toLongLong(&ok[0], 8);
        const qint64 device = lines[3].toLongLong(&ok[1]);
        const qint64 inode = lines[4].toLongLong(&ok[2]);
        if (ok[0] && ok[1] && ok[2]) {
            record.mode = mode;
            record.device = device;
            record.inode = inode;
        }
    }
    return record;
}

QString RewriteBackup::recoveryFolder()
{
    return UserFolders::recovery();
}

QList<RewriteBackup::Leftover> RewriteBackup::leftovers()
{
    QList<std::pair<QDateTime, Leftover>> found;
    QDir folder(recoveryFolder());
    const QFileInfoList records = folder.entryInfoList(
        {QLatin1Char('*') + kRecordSuffix, QLatin1Char('*') + kRecordSuffix + kPartSuffix},
        QDir::Files | QDir::Hidden);
    for (const QFileInfo &info : records) {
        QFile file(info.absoluteFilePath());
        // Open for writing where it may be: where locks are record locks (NFS), an
        // exclusive one needs it.
        if (!file.open(QIODevice::ReadWrite) && !file.open(QIODevice::ReadOnly))
            continue;
        // A save still at work holds its record locked. What is removed must provably
        // be no running save's: where locks tell nothing, it is told of instead.
        const Lock lock = lockOf(file);
        if (lock == Lock::Held)
            continue;
        // A record cut short while it was written names no backup: none was begun.
        if (info.fileName().endsWith(kPartSuffix)) {
            file.close();
            if (lock == Lock::Free)
                QFile::remove(info.absoluteFilePath());
            continue;
        }
        // Once free, a record is no save's for good: each save makes a record of its own.
        const std::optional<Record> record = parseRecord(file.readAll());
        file.close();
        if (!record)
            continue;
        const bool idle = lock == Lock::Free;
        Fate fate = settle(*record, idle);
        if (!idle && fate == Fate::Redundant)
            fate = Fate::Kept;
        if (!idle && fate == Fate::Gone)
            fate = Fate::Away; // perhaps a save about to make it: left as it is
        switch (fate) {
        case Fate::Kept:
            found.append(
                {info.lastModified(),
                 {FileNames::fromBytes(record->file), FileNames::fromBytes(record->backup)}});
            break;
        case Fate::Redundant:
            // The backup first, as a save removes it: never a backup without a record.
            removeBackup(*record);
            QFile::remove(info.absoluteFilePath());
            break;
        case Fate::Gone:
            QFile::remove(info.absoluteFilePath());
            break;
        case Fate::Away:
            break; // told of once its disk is back
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Leftover> result;
    for (const auto &entry : found)
        result.append(entry.second);
    return result;
}
