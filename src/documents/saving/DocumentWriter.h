// Writes a document file: the text's bytes, then one CR LF, nothing else, so that no
// crash, full disk or odd file can cost the earlier text.
//
// A file is normally replaced whole: the new text goes to a temporary file in the
// target's folder, which gets the target's owner, group, mode, ACL and extended
// attributes (on Windows: ReplaceFileW gives it the attributes, security, streams,
// creation time and short name) and is synced before it takes the target's place; the
// folder is synced after. A file that a replacement would change in kind (one with other
// hard links, one owned by another user, one in a folder we may not create files in, one
// mounted over another, one that ReplaceFileW cannot replace) is rewritten in place
// instead, and only after a synced backup of its earlier text exists (see
// RewriteBackup); the rewritten file gets its mode back, setuid and setgid included. Any
// failure leaves the target as it was, and says why; a failure once the new text is in
// the file (a close, a folder sync) or an attribute the file system would not keep makes
// a save with a warning (SaveResult::Warning).
//
// This is the interface; each platform's way of saving is a file of its own
// (DocumentWriterPosix.cpp, DocumentWriterWindows.cpp), chosen by the build.
#pragma once

#include "documents/saving/SaveResult.h"

#include <QByteArray>
#include <QString>

#include <functional>

class DocumentWriter
{
public:
    // Gives one piece of the text: false stops the writing (a write failed). A piece's
    // bytes must stay readable until the write returns: pieces are gathered and written
    // several at a time.
    using PieceSink = std::function<bool(const char *data, qint64 size)>;
    // Hands every piece of the text, in order, to the sink; false when the sink
    // returned false.
    using PieceSource = std::function<bool(const PieceSink &sink)>;

    // The points a save passes, in this order for each kind of save.
    enum class Step
    {
        // replacing the file
        TemporaryCreated, // the temporary file exists, nothing written yet
        Written,          // all of the new text is in the temporary file, not yet synced
        Synced,           // the temporary file is synced and has the target's identity
        Renamed,          // it has taken the target's place; the folder is not yet synced
        FolderSynced,     // done
                          // rewriting in place
        BackupRecorded,   // the record names the backup to come; there is no backup yet
        BackupCopied,     // the backup is whole and synced, not yet under its name
        BackupKept,       // the earlier text is safe in a synced backup; the file unchanged
        Rewritten,        // the new text is written over the file, not yet truncated
        Truncated,        // the file has its new length and is synced; the backup remains
        BackupRemoved,    // done
    };
    // Told of each step as the save passes it (tests and benchmarks watch a save).
    using StepObserver = std::function<void(Step step)>;

    // The calls to the system that a save makes, by what each does.
    enum class Call
    {
        CreateTemporary, // the temporary file is made (EOPNOTSUPP: none unnamed, a named one)
        Reserve,         // room for the new text is reserved on the disk
        Write,           // a piece of the text is written
        CopyIdentity,    // the temporary file gets the target's owner, mode, ACL, attributes
        SyncFile,        // the written file is synced
        NameTemporary,   // the unnamed temporary file gets a name
        Replace,         // the temporary file takes the target's place
        SyncFolder,      // the folder is synced, so that the new name lasts
        Close,           // the written file is closed
        RecordBackup,    // the record of a rewrite's backup is made (EOPNOTSUPP: as above)
        CreateBackup,    // the backup is made (EOPNOTSUPP: as above)
        CopyBackup,      // the earlier text is copied into the backup
        SyncBackup,      // the backup is synced
        NameBackup,      // the backup gets its name
        Truncate,        // the rewritten file gets its new length
        RestoreMode,     // the rewritten file gets its mode back (writing clears setuid)
        RestoreBackup,   // the earlier text is written back after a rewrite failed
    };
    // Asked before each call: an error code (errno, or GetLastError() on Windows) makes
    // the call fail with it as if the system had refused it; 0 lets it run. Tests make
    // each call of a save fail in turn through it.
    using CallFaults = std::function<int(Call call)>;

    // Writes text + CR LF to path, creating the file or replacing an existing one.
    // A read-only file, a folder or anything that is not a regular file is refused and
    // left alone.
    static SaveResult write(const QString &path, const QByteArray &text);

    // The same for a text given in pieces: size is the sum of the pieces' sizes (the
    // file gets size + 2 bytes). A source that gives another amount fails the save with
    // TextChanged.
    static SaveResult write(const QString &path, qint64 size, const PieceSource &forEachPiece,
                            const StepObserver &observer = {}, const CallFaults &faults = {});

    // Why path may not be written (read-only, a folder, not a regular file, no such
    // folder), or Saved when nothing stands in the way. Looks only; writes nothing.
    static SaveResult refusal(const QString &path);
};
