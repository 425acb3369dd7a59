// The copy of a file's earlier text that an in-place rewrite keeps while it writes over
// the file. The backup goes beside the file where the folder allows it, else into the
// per-user recovery folder. Before the backup is made, a small record in the recovery
// folder names the file, where its backup is to be and the file's mode, so that a
// rewrite cut short at any point (a crash, a kill, a power cut) is found at the next
// start; no backup ever exists without its record. The backup is removed only once the
// rewritten file is synced, and its record after it.
#pragma once

#include "documents/saving/DocumentWriter.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class QFile;

#ifdef Q_OS_UNIX
#include "documents/saving/UniqueFd.h"

#include <sys/stat.h>
#endif
#ifdef Q_OS_WIN
#include "documents/saving/UniqueHandle.h"
#endif

class RewriteBackup
{
public:
    // A backup that a rewrite left behind: the file it was for, and where it is (paths
    // as FileNames keeps them).
    struct Leftover
    {
        QString file;
        QString backup;
    };

    // Backups that interrupted rewrites left, oldest first; what the next start tells
    // of. On the way it settles what needs no telling: a record whose backup was never
    // made or is gone from its folder is cleared (with the part of a backup whose copy
    // was cut short), as is a backup whose bytes are all still in its file; a file that
    // lost its setuid or setgid bit to the rewrite's writes gets it back. A record whose
    // backup's folder is gone too (a disk not mounted) waits. A rewrite still running
    // (its record is locked) is left alone.
    static QList<Leftover> leftovers();

    // The per-user recovery folder, shared with the unsaved-text snapshots (it may not
    // exist yet).
    static QString recoveryFolder();

#ifdef Q_OS_UNIX
    // observer is told of the backup's steps (BackupRecorded, BackupCopied); faults may
    // fail its calls (RecordBackup, CopyBackup, SyncBackup, NameBackup, RestoreBackup).
    explicit RewriteBackup(DocumentWriter::StepObserver observer = {},
                           DocumentWriter::CallFaults faults = {});
    RewriteBackup(const RewriteBackup &) = delete;
    RewriteBackup &operator=(const RewriteBackup &) = delete;

    // Records, then copies all of the file open at fd (whose fstat is info, whose real
    // path is realPath and whose folder is open at dirFd) to a synced backup. Returns 0,
    // or the errno of the last place tried; nothing is left behind then.
    int keep(int fd, const struct stat &info, int dirFd, const QByteArray &realPath);

    // Where the backup is.
    QString path() const;

    // Writes the earlier text back over the file open at fd (from its start, then
    // truncated to the earlier length) and syncs it. Returns 0 or the errno.
    int restoreInto(int fd);

    // Removes the backup, then its record.
    void remove();
#endif

#ifdef Q_OS_WIN
    // observer is told of the backup's steps (BackupRecorded, BackupCopied); tests fail
    // its calls through WindowsFileCalls.
    explicit RewriteBackup(DocumentWriter::StepObserver observer = {});
    RewriteBackup(const RewriteBackup &) = delete;
    RewriteBackup &operator=(const RewriteBackup &) = delete;

    // Records, then copies all of the file open at file (with read access), whose path
    // is path, to a backup flushed to the disk (FlushFileBuffers). Returns 0, or the
    // GetLastError() of the last place tried; nothing is left behind then.
    int keep(void *file, const QString &path);

    // Where the backup is.
    QString path() const;

    // Writes the earlier text back over the file open at file (from its start, then cut
    // to the earlier length) and flushes it. Returns 0 or the GetLastError().
    int restoreInto(void *file);

    // Removes the backup, then its record.
    void remove();
#endif

private:
    // What a record holds: the file's real path and the backup's, as bytes, and the
    // file's mode, device and inode when it was backed up (-1: not known).
    struct Record
    {
        QByteArray file;
        QByteArray backup;
        qint64 mode = -1;
        qint64 device = -1;
        qint64 inode = -1;
    };
    // What became of the backup that a record names.
    enum class Fate
    {
        Kept,      // it is there and holds text the file may not: to be told of
        Redundant, // it is there, but the file holds the same bytes
        Gone,      // never made, or removed by hand
        Away,      // its folder is gone too: perhaps a disk not mounted now
    };

    static const QString kRecordSuffix;
    static const QByteArray kBackupSuffix;
    static const QByteArray kPartSuffix;
    // A record's text: the file's path, then the backup's, each percent-encoded on a
    // line, then the mode (octal), the device and the inode, each on a line.
    static QByteArray recordText(const Record &record);
    static std::optional<Record> parseRecord(const QByteArray &text);

    // Whether a save still at work holds a record: it does, it provably does not (the
    // lock it would hold is ours now, until the record is closed), or the file system
    // keeps no locks to tell.
    enum class Lock
    {
        Held,
        Free,
        Unknown,
    };

    // Each platform's own: the lock of the record open at record; what became of the
    // record's backup, once (when idle, no save can be at work on it) the file has its
    // mode back and a part copy is cleared; and the removal of a redundant backup.
    static Lock lockOf(QFile &record);
    static Fate settle(const Record &record, bool idle);
    static void removeBackup(const Record &record);

#ifdef Q_OS_UNIX
    int keepIn(int dirFd, const QByteArray &folder, const QByteArray &name, int fd,
               const Record &record);
    int writeRecord(const Record &record);
    void removeRecord();
    bool fails(DocumentWriter::Call call) const;

    DocumentWriter::StepObserver m_observer;
    DocumentWriter::CallFaults m_faults;
    UniqueFd m_fd;
    UniqueFd m_recoveryDir;
    UniqueFd m_record; // the record, open and locked while the backup is needed
    int m_dirFd = -1;  // the folder the backup is in (not owned)
    QByteArray m_id;
    QByteArray m_name;
    QByteArray m_path;
    QByteArray m_recordName;
#endif

#ifdef Q_OS_WIN
    int keepIn(const QString &backupPath, void *file, const Record &record);
    int writeRecord(const Record &record);
    void removeRecord();
    void step(DocumentWriter::Step step) const;

    DocumentWriter::StepObserver m_observer;
    QString m_id;          // shared by the record and the backup
    UniqueHandle m_backup; // the backup, open for reading while it is needed
    UniqueHandle m_record; // the record, held without sharing its writing: a save at work
    QString m_path;        // the backup's
    QString m_recordPath;
#endif
};
