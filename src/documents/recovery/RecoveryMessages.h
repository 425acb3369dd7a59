// What the user is told at start-up about unsaved text that a run which did not end
// normally left behind. Each takes the document's file name as the title shows it (or
// "Untitled") and the time the snapshot was written.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class RecoveryMessages
{
public:
    // A start without a file restored the text.
    static QString restored(const QString &fileName, const QDateTime &writtenAt);
    // A start with a file left it waiting.
    static QString waiting(const QString &fileName, const QDateTime &writtenAt);
    // More snapshots wait for later starts.
    static QString othersWaiting(int count, const QString &folder);
    // Snapshots that could not be read, kept where they are.
    static QString unreadable(const QStringList &paths);
    // Part of what was kept could not be read: the text came back as it stood before
    // it; what could not be read is kept at the paths.
    static QString partlyRestored(const QStringList &keptAt);

    static QString when(const QDateTime &writtenAt);

    // Why unsaved text is not being kept (reason: one of those below, or the system's),
    // told once per run.
    static QString cannotKeep(const QString &folder, const QString &reason);
    static QString notAFolder(const QString &folder);
    static QString folderCannotBeMade(const QString &folder);
    static QString notOurFolder(const QString &folder);
    static QString folderCannotBeMadePrivate(const QString &folder);
    static QString journalCannotBeWritten(const QString &systemReason);
    static QString keptByAnotherInstance();
    static QString lockCannotBeMade(const QString &lockPath);
    static QString writeStopped();
    static QString lengthChanged();
    // For the status bar: how unsaved text is being kept, when not as usual.
    static QString keptSlowly();
    static QString notKept();

    // Why a snapshot cannot be read back.
    static QString notASnapshot();
    static QString noMemoryToRead();
};
