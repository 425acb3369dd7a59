#include "documents/saving/RewriteBackup.h"

#include "platform/core/UserFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

// The part of the backups that every platform shares: the records and what they name.
// Making and removing a backup is each platform's own (RewriteBackupPosix.cpp).

const QString RewriteBackup::kRecordSuffix = QStringLiteral(".mirotype-backup-for");
const QByteArray RewriteBackup::kBackupSuffix = QByteArrayLiteral(".mirotype-backup");

QByteArray RewriteBackup::recordText(const QByteArray &file, const QByteArray &backup)
{
    return file.toPercentEncoding() + '\n' + backup.toPercentEncoding() + '\n';
}

QString RewriteBackup::recoveryFolder()
{
    return UserFolders::recovery();
}

QList<RewriteBackup::Leftover> RewriteBackup::leftovers()
{
    QList<std::pair<QDateTime, Leftover>> found;
    QDir folder(recoveryFolder());
    const QFileInfoList records =
        folder.entryInfoList({QLatin1Char('*') + kRecordSuffix}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &info : records) {
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A save still at work holds its record locked.
        if (recordInUse(file))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        if (lines.size() < 2)
            continue;
        Leftover leftover;
        leftover.file = QFile::decodeName(QByteArray::fromPercentEncoding(lines[0]));
        leftover.backup = QFile::decodeName(QByteArray::fromPercentEncoding(lines[1]));
        const QFileInfo backup(leftover.backup);
        if (!backup.isFile()) {
            // Removed by hand, unless its very folder is gone too: then it may be on a
            // disk not mounted now, to be told of once it is back.
            if (backup.absoluteDir().exists())
                QFile::remove(info.absoluteFilePath());
            continue;
        }
        found.append({info.lastModified(), leftover});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Leftover> result;
    for (const auto &entry : found)
        result.append(entry.second);
    return result;
}
