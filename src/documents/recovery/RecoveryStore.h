// The per-user folder of unsaved text: where it is, how each running instance names its
// files, which of them belong to no running instance, and their locks. An instance keeps
// a snapshot file (named with an id of its own), journals beside it named after it and
// their generation, and holds a lock file next to them for as long as it keeps them; a
// set of files whose lock no live process holds was left by a run that did not end
// normally.
#pragma once

#include "documents/recovery/RecoveryLock.h"
#include "platform/core/UserFolders.h"

#include <QString>
#include <QStringList>

#include <memory>

class RecoveryStore
{
public:
    explicit RecoveryStore(const QString &folder);

    // The program's recovery folder, under the per-user application data location.
    static QString defaultFolder();

    QString folder() const { return m_folder; }
    // Makes the folder, for the user alone, when it is missing; narrows one of the
    // user's that others may enter; refuses one that is another user's.
    UserFolders::PrivateFolder prepare() const;
    // The same check of a folder that exists, without making it: whether what it holds
    // may be read as the user's own. Missing is no failure here.
    UserFolders::PrivateFolder inspect() const;
    // A new snapshot file name of its own, with a fresh instance id on every call. The
    // instance's other files are named after it.
    QString newSnapshotPath() const;
    static QString lockPath(const QString &snapshotPath);
    static QString journalPath(const QString &snapshotPath, quint64 generation);
    // The journals of the snapshot's instance with their generations, oldest first.
    struct Journal
    {
        QString path;
        quint64 generation = 0;
    };
    static QList<Journal> journalsOf(const QString &snapshotPath);
    // Where a journal that could not be used is kept for the user, out of the way of
    // the instance's own files.
    static QString keptAsidePath(const QString &journalPath);

    // The instances (by snapshot path) whose lock no live process holds, newest first:
    // the newest change of any of their files decides. Their snapshot need not exist.
    QStringList orphans() const;
    // The snapshot's lock, for the caller while the attempt's lock lives; nothing when a
    // live process holds it already.
    static RecoveryLock::Attempt lock(const QString &snapshotPath);
    // Removes the snapshot, its journals and any temporary file of its writes (not its
    // lock); true when they are gone.
    static bool remove(const QString &snapshotPath);
    // Removes the journals of the snapshot's instance below the generation.
    static void removeJournalsBelow(const QString &snapshotPath, quint64 generation);

private:
    QString m_folder;
};
