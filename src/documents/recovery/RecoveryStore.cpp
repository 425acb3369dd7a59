/*
 * Turns file names in one folder into instances of unsaved text and back. The snapshot's path
 * stands for the whole instance: its lock and journals are that path with something added after a
 * dot, so listing, locking and removing all work from it by name alone. Apart from the folder the
 * object holds no state; each call reads the disk anew, and what it returns may be out of date
 * once another process acts. Finding orphans tries the locks but keeps none of them.
 */
#include "documents/recovery/RecoveryStore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUuid>

#include <algorithm>

namespace {

// These are the names on the disk: change one and files left by earlier runs are no longer found.
const QString kPrefix = QStringLiteral("unsaved-");
const QString kSuffix = QStringLiteral(".recovery");
const QString kJournalSuffix = QStringLiteral(".journal");
const QString kLockSuffix = QStringLiteral(".lock");

// The instance's snapshot name that a file of it is named after, or the empty text.
QString instanceOf(const QString &fileName)
{
    // For example, "unsaved-X.recovery.3.journal" and "unsaved-X.recovery.lock" both give
    // "unsaved-X.recovery", while "unsaved-X.recoveryold" gives the empty text because no dot
    // follows the suffix.
    if (!fileName.startsWith(kPrefix))
        return QString();
    const qsizetype end = fileName.indexOf(kSuffix);
    if (end < 0)
        return QString();
    const qsizetype after = end + kSuffix.size();
    // The snapshot itself, or one of its files: a dot follows.
    if (after != fileName.size() && fileName.at(after) != QLatin1Char('.'))
        return QString();
    return fileName.left(after);
}

} // namespace

RecoveryStore::RecoveryStore(const QString &folder) : m_folder(folder)
{}

QString RecoveryStore::defaultFolder()
{
    return UserFolders::recovery();
}

UserFolders::PrivateFolder RecoveryStore::prepare() const
{
    // The flag is what sets this apart from inspect(): true lets the folder be made, false only
    // looks at it.
    return UserFolders::preparePrivate(m_folder, true);
}

UserFolders::PrivateFolder RecoveryStore::inspect() const
{
    return UserFolders::preparePrivate(m_folder, false);
}

QString RecoveryStore::newSnapshotPath() const
{
    return QDir(m_folder).filePath(kPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                   kSuffix);
}

QString RecoveryStore::lockPath(const QString &snapshotPath)
{
    return snapshotPath + kLockSuffix;
}

QString RecoveryStore::journalPath(const QString &snapshotPath, quint64 generation)
{
    return snapshotPath + QLatin1Char('.') + QString::number(generation) + kJournalSuffix;
}

QList<RecoveryStore::Journal> RecoveryStore::journalsOf(const QString &snapshotPath)
{
    const QFileInfo snapshot(snapshotPath);
    // The dot belongs to the lead, so that what remains between it and the journal suffix is the
    // generation alone.
    const QString lead = snapshot.fileName() + QLatin1Char('.');
    QList<Journal> journals;
    const QStringList names = snapshot.dir().entryList({lead + QLatin1Char('*') + kJournalSuffix},
                                                       QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        bool number = false;
        const quint64 generation =
            name.mid(lead.size(), name.size() - lead.size() - kJournalSuffix.size())
                .toULongLong(&number);
        // Anything but a plain number that fits 64 bits is no journal of ours and is left out, so
        // removeJournalsBelow() does not touch it either.
        if (number)
            journals.append({snapshot.dir().filePath(name), generation});
    }
    // Sorted as numbers, since the names would put generation 10 before generation 9.
    std::sort(journals.begin(), journals.end(),
              [](const Journal &a, const Journal &b) { return a.generation < b.generation; });
    return journals;
}

QString RecoveryStore::keptAsidePath(const QString &journalPath)
{
    // "damaged-" and the journal's own name: no instance's file, so nothing removes it.
    const QFileInfo journal(journalPath);
    return journal.dir().filePath(QStringLiteral("damaged-") + journal.fileName());
}

QStringList RecoveryStore::orphans() const
{
    // The last star also matches nothing, so one pattern finds the snapshot, its journals, its
    // lock and temporary files named after it.
    const QFileInfoList found = QDir(m_folder).entryInfoList(
        {kPrefix + QLatin1Char('*') + kSuffix + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    // Each instance with the time of its newest file but the lock (made once, at its start).
    QHash<QString, QDateTime> newest;
    for (const QFileInfo &info : found) {
        const QString instance = instanceOf(info.fileName());
        if (instance.isEmpty())
            continue;
        // The entry is made before the lock file is told apart, so an instance with only its lock
        // left is still listed, with an invalid time.
        QDateTime &time = newest[QDir(m_folder).filePath(instance)];
        if (!info.fileName().endsWith(kLockSuffix) &&
            (!time.isValid() || info.lastModified() > time))
            time = info.lastModified();
    }
    QStringList instances = newest.keys();
    // Newest first; the name breaks ties so that the order is the same for everyone.
    std::sort(instances.begin(), instances.end(), [&newest](const QString &a, const QString &b) {
        const QDateTime aTime = newest.value(a), bTime = newest.value(b);
        return aTime != bTime ? aTime > bTime : a < b;
    });
    QStringList orphans;
    for (const QString &instance : instances) {
        // The attempt dies at the end of the condition and lets go of the lock again. A listed
        // instance was free at that moment only: a caller that wants it must call lock() and check
        // the outcome. Trying also makes a lock file where there was none, and an instance this
        // process holds itself counts as held.
        if (lock(instance).outcome == RecoveryLock::Outcome::Locked)
            orphans.append(instance);
    }
    return orphans;
}

RecoveryLock::Attempt RecoveryStore::lock(const QString &snapshotPath)
{
    return RecoveryLock::tryLock(lockPath(snapshotPath));
}

bool RecoveryStore::remove(const QString &snapshotPath)
{
    const QFileInfo snapshot(snapshotPath);
    QDir folder = snapshot.dir();
    bool gone = true;
    const QStringList names =
        folder.entryList({snapshot.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    // The lock file stays, as the caller may be holding it; RecoveryLock::releaseAndRemove() is
    // what takes it away.
    for (const QString &name : names) {
        if (name.endsWith(kLockSuffix))
            continue;
        // A removal that fails because the file is already gone is no failure; only a file still
        // there is. The same goes for a snapshot that was never written.
        if (!folder.remove(name) && folder.exists(name))
            gone = false;
    }
    if (!QFile::remove(snapshotPath) && QFileInfo::exists(snapshotPath))
        gone = false;
    return gone;
}

void RecoveryStore::removeJournalsBelow(const QString &snapshotPath, quint64 generation)
{
    for (const Journal &journal : journalsOf(snapshotPath)) {
        // The given generation itself stays: with 5, journals 3 and 4 go and 5 is kept.
        if (journal.generation < generation)
            QFile::remove(journal.path);
    }
}
