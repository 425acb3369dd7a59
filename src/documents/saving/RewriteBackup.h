// The copy of a file's earlier text that an in-place rewrite keeps while it writes
// over the file. The backup goes beside the file where the folder allows it, else into
// the per-user recovery folder; either way a small record in the recovery folder names
// the file it belongs to, so that a rewrite cut short (a crash, a kill, a power cut)
// can be told of at the next start. The backup is removed only once the rewritten file
// is synced.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QFile;

#ifdef Q_OS_UNIX
#include "documents/saving/UniqueFd.h"
#endif

class RewriteBackup
{
public:
    // A backup that a rewrite left behind: the file it was for, and where it is.
    struct Leftover
    {
        QString file;
        QString backup;
    };

    // Backups that interrupted rewrites left, oldest first. Records whose backup is
    // gone from its folder are cleared on the way; those whose folder is gone too (a
    // disk not mounted) wait. A rewrite still running (its record is locked) is not one.
    static QList<Leftover> leftovers();

    // The per-user recovery folder, shared with the unsaved-text snapshots (it may not
    // exist yet).
    static QString recoveryFolder();

#ifdef Q_OS_UNIX
    RewriteBackup() = default;
    RewriteBackup(const RewriteBackup &) = delete;
    RewriteBackup &operator=(const RewriteBackup &) = delete;

    // Copies all of the file open at fd, whose real path is realPath and whose folder
    // is open at dirFd, to a synced backup, and records it. Returns 0, or the errno of
    // the last place tried; nothing is left behind then.
    int keep(int fd, int dirFd, const QByteArray &realPath);

    // Where the backup is.
    QString path() const;

    // Writes the earlier text back over the file open at fd (from its start, then
    // truncated to the earlier length) and syncs it. Returns 0 or the errno.
    int restoreInto(int fd);

    // Removes the backup and its record.
    void remove();
#endif

private:
    static const QString kRecordSuffix;
    static const QByteArray kBackupSuffix;
    // A record: the file's path, then the backup's, each percent-encoded on a line.
    static QByteArray recordText(const QByteArray &file, const QByteArray &backup);
    // Whether a save still at work holds the record open at record.
    static bool recordInUse(QFile &record);

#ifdef Q_OS_UNIX
    int keepIn(int dirFd, const QByteArray &name, int fd);
    int record(const QByteArray &realPath);

    UniqueFd m_fd;
    UniqueFd m_recoveryDir;
    UniqueFd m_record; // the record, open and locked while the backup is needed
    int m_dirFd = -1;  // the folder the backup is in (not owned)
    QByteArray m_id;
    QByteArray m_name;
    QByteArray m_path;
    QByteArray m_recordName;
#endif
};
