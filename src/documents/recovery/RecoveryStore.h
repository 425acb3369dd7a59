// The per-user folder of recovery snapshots: where it is, how snapshots are named, which
// of them belong to no running instance, and their locks. Each running instance names
// its snapshot with an id of its own and holds a lock file next to it for as long as it
// keeps the snapshot; a snapshot whose lock no live process holds was left by a run that
// did not end normally.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;

class RecoveryStore
{
public:
    explicit RecoveryStore(const QString &folder);

    // The program's recovery folder, under the per-user application data location.
    static QString defaultFolder();

    QString folder() const { return m_folder; }
    // Makes the folder when it is missing. The empty text, or why it cannot be made.
    QString prepare() const;
    // A new snapshot file name of its own, with a fresh instance id on every call.
    QString newSnapshotPath() const;
    static QString lockPath(const QString &snapshotPath);

    // The snapshots whose lock no live process holds, newest first.
    QStringList orphans() const;
    // The snapshot's lock, held for the caller while the result lives; nothing when a
    // live process holds it already (or it cannot be made: errorString() says why).
    static std::unique_ptr<QLockFile> lock(const QString &snapshotPath,
                                           QString *errorString = nullptr);
    // Removes the snapshot file; true when it is gone.
    static bool remove(const QString &snapshotPath);

private:
    QString m_folder;
};
