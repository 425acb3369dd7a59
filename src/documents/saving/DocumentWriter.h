// Writes a document file: the text's bytes, then one CR LF, nothing else, so that no
// crash, full disk or odd file can cost the earlier text.
//
// A file is normally replaced whole: the new text goes to a temporary file in the
// target's folder, which gets the target's owner, group, mode, ACL and extended
// attributes and is synced before it takes the target's place; the folder is synced
// after. A file that a replacement would change in kind (one with other hard links, one
// owned by another user, one in a folder we may not create files in, one mounted over
// another) is rewritten in place instead, and only after a synced backup of its earlier
// text exists (see RewriteBackup). Any failure leaves the target as it was, and says why.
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
    // Gives one piece of the text: false stops the writing (a write failed).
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
        BackupKept,       // the earlier text is safe in a synced backup; the file unchanged
        Rewritten,        // the new text is written over the file, not yet truncated
        Truncated,        // the file has its new length and is synced; the backup remains
        BackupRemoved,    // done
    };
    // Told of each step as the save passes it (tests and benchmarks watch a save).
    using StepObserver = std::function<void(Step step)>;

    // Writes text + CR LF to path, creating the file or replacing an existing one.
    // A read-only file, a folder or anything that is not a regular file is refused and
    // left alone.
    static SaveResult write(const QString &path, const QByteArray &text);

    // The same for a text given in pieces: size is the sum of the pieces' sizes (the
    // file gets size + 2 bytes). A source that gives another amount fails the save with
    // TextChanged.
    static SaveResult write(const QString &path, qint64 size, const PieceSource &forEachPiece,
                            const StepObserver &observer = {});

    // Why path may not be written (read-only, a folder, not a regular file, no such
    // folder), or Saved when nothing stands in the way. Looks only; writes nothing.
    static SaveResult refusal(const QString &path);
};
