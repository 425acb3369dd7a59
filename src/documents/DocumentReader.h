// Reads a document file whole, as bytes, without trusting a length taken beforehand.
// Only regular files are read: the open never blocks, and a folder, device, pipe or
// socket found behind the opened name is refused, so a read can never hang on a FIFO or
// run forever on /dev/zero, even when one is swapped in while the file is opened.
//
// A file that changes while it is read is noticed: its size and modification time are
// taken before and after each read, and a read that came out shorter than the file's
// size is a change too. A changed file is read again from its start, up to three times;
// a file that still changes (a growing log) is then taken as far as it had grown when
// that last read began, with a note of it in the result. A file cut shorter than it was
// is never taken as whole. A file too large for the memory and swap available is
// refused before a byte of it is read.
#pragma once

#include "documents/saving/WindowsFileChecks.h"
#include "text/TextSnapshot.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QFile;

// The outcome of a read: the bytes, or why there are none, as a kind with the system's
// own error code (the words for the user are made in DocumentMessages). The bytes were
// read straight into blocks that a document takes over as they are
// (TextDocument::setText), so a loaded file is held once.
struct [[nodiscard]] ReadResult
{
    enum class Kind
    {
        Read,
        NoName,         // no path was given
        NameNotAllowed, // a name Windows refuses: see name
        Missing,        // the file does not exist
        IsFolder,
        NotRegularFile, // a device, a pipe or a socket
        NoReadAccess,
        HeldOpen,   // another program holds the file open without sharing it
        CannotOpen, // error: why it could not be opened
        ReadFailed, // error: why the reading failed
        TooLarge,   // size: the file's bytes, more than memory holds; available: see below
        Shrank,     // it kept changing while it was read, and came out shorter than it was
    };

    TextSnapshot text;
    Kind kind = Kind::Read;
    int error = 0;                     // errno, or GetLastError() on Windows; 0 when none applies
    qint64 size = 0;                   // for TooLarge
    qint64 available = -1;             // for TooLarge: memory and swap free (-1: not known)
    WindowsFileChecks::NameCheck name; // the rule, for NameNotAllowed
    bool cancelled = false;            // the reader was asked to stop (ChunkedReader only)
    // Read, but the file kept changing: text is the file as far as it had grown when the
    // last read began.
    bool changedWhileRead = false;

    bool failed() const { return kind != Kind::Read; }
    bool ok() const { return !failed() && !cancelled; }
    QByteArray bytes() const { return text.toByteArray(); } // in one block (tests)

    static ReadResult failure(Kind kind, int error = 0)
    {
        ReadResult result;
        result.kind = kind;
        result.error = error;
        return result;
    }
    static ReadResult tooLarge(qint64 size, qint64 available = -1)
    {
        ReadResult result = failure(Kind::TooLarge);
        result.size = size;
        result.available = available;
        return result;
    }
};

class DocumentReader
{
public:
    // Reads the whole file, to its end (on POSIX systems in stretches side by side, see
    // StretchedReadPosix.h). Never throws; running out of memory is reported as TooLarge.
    // beforeOpen, when given, runs just before the file is opened (tests use it to change what
    // stands at path at that moment).
    static ReadResult readWhole(const QString &path, const std::function<void()> &beforeOpen = {});

    // The one piecewise read both loaders share: opens path (after beforeOpen, when
    // given) and reads it to its real end in pieces of at most pieceBytes. Before every
    // piece beforePiece runs, when given; if it returns false the read stops, cancelled.
    // After every piece that read bytes, afterPiece gets the bytes read so far and the
    // file's size when it was opened. Never throws.
    static ReadResult readPieces(const QString &path, qint64 pieceBytes,
                                 const std::function<void()> &beforeOpen,
                                 const std::function<bool()> &beforePiece,
                                 const std::function<void(qint64, qint64)> &afterPiece);

    // Opens path for reading into file, without blocking and only if it is a regular
    // file; Read on success, else why not. Each platform's own (DocumentReaderPosix.cpp,
    // DocumentReaderWindows.cpp).
    static ReadResult openForReading(const QString &path, QFile &file);

    // Bytes per block of a read: the document's chunk size, so that its blocks become
    // the document's chunks as they are.
    static constexpr qint64 kBlockBytes = 64 * 1024;

    // How many times a file that changed while it was read is read again.
    static constexpr int kRereads = 3;

    // The memory that holding a file of size bytes takes: the bytes, the line index and
    // the window's own, about 1.3 times the file for text of ordinary lines.
    static qint64 memoryNeeded(qint64 size);

private:
    // What tells that an open file changed: its size and its modification time.
    struct FileState
    {
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds, or the system's own ticks
        bool operator==(const FileState &other) const
        {
            return size == other.size && modified == other.modified;
        }
        bool operator!=(const FileState &other) const { return !(*this == other); }
    };

    // One read of the open file from its start: to its end, or when limit is not
    // negative, to at most limit bytes. The pieces and callbacks as for readPieces().
    static ReadResult readOnce(QFile &file, qint64 pieceBytes, qint64 limit, qint64 expected,
                               const std::function<bool()> &beforePiece,
                               const std::function<void(qint64, qint64)> &afterPiece);

    // Each platform's own (DocumentReaderPosix.cpp, DocumentReaderWindows.cpp).
    // readOnce() of the whole file in one piece, without callbacks: on POSIX systems in
    // stretches side by side (StretchedReadPosix.h).
    static ReadResult readOnceWhole(QFile &file, qint64 limit, qint64 expected);
    // The system's code for the failure just met (errno, or GetLastError() on Windows).
    static int lastSystemError();
    // The state of the open file, from its handle; false when the system would not say.
    static bool stateOf(QFile &file, FileState *state);
};
