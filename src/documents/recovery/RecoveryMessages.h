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

    static QString when(const QDateTime &writtenAt);

    // Why unsaved text is not being kept (reason: one of those below, or the system's),
    // told once per run.
    static QString cannotKeep(const QString &folder, const QString &reason);
    static QString notAFolder(const QString &folder);
    static QString folderCannotBeMade(const QString &folder);
    static QString keptByAnotherInstance();
    static QString lockCannotBeMade(const QString &lockPath);
    static QString writeStopped();
    static QString lengthChanged();
    // Why a snapshot cannot be read back.
    static QString notASnapshot();
    static QString noMemoryToRead();
};
