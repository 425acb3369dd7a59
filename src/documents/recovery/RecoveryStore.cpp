#include "documents/recovery/RecoveryStore.h"

#include "documents/recovery/RecoveryMessages.h"
#include "platform/core/UserFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QUuid>

#include <algorithm>

namespace {

const QString kSuffix = QStringLiteral(".recovery");

} // namespace

RecoveryStore::RecoveryStore(const QString &folder) : m_folder(folder)
{}

QString RecoveryStore::defaultFolder()
{
    return UserFolders::recovery();
}

QString RecoveryStore::prepare() const
{
    const QFileInfo info(m_folder);
    if (info.exists() && !info.isDir())
        return RecoveryMessages::notAFolder(m_folder);
    if (!QDir().mkpath(m_folder))
        return RecoveryMessages::folderCannotBeMade(m_folder);
    return QString();
}

QString RecoveryStore::newSnapshotPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("unsaved-") +
                                   QUuid::createUuid().toString(QUuid::WithoutBraces) + kSuffix);
}

QString RecoveryStore::lockPath(const QString &snapshotPath)
{
    return snapshotPath + QStringLiteral(".lock");
}

QStringList RecoveryStore::orphans() const
{
    QFileInfoList found = QDir(m_folder).entryInfoList({QLatin1Char('*') + kSuffix}, QDir::Files);
    // Newest first; the name breaks ties so that the order is the same for everyone.
    std::sort(found.begin(), found.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime aTime = a.lastModified(), bTime = b.lastModified();
        return aTime != bTime ? aTime > bTime : a.fileName() < b.fileName();
    });
    QStringList orphans;
    for (const QFileInfo &info : found) {
        if (lock(info.filePath()))
            orphans.append(info.filePath());
    }
    return orphans;
}

std::unique_ptr<QLockFile> RecoveryStore::lock(const QString &snapshotPath, QString *errorString)
{
    auto lock = std::make_unique<QLockFile>(lockPath(snapshotPath));
    // Held for as long as an instance runs, so age says nothing: only a holder that is
    // no longer alive makes a lock stale.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return lock;
    if (errorString) {
        *errorString = lock->error() == QLockFile::LockFailedError
                           ? RecoveryMessages::keptByAnotherInstance()
                           : RecoveryMessages::lockCannotBeMade(lockPath(snapshotPath));
    }
    return nullptr;
}

bool RecoveryStore::remove(const QString &snapshotPath)
{
    return QFile::remove(snapshotPath) || !QFileInfo::exists(snapshotPath);
}
