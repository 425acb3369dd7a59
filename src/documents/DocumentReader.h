// Reads a document file whole, as bytes, without trusting a length taken beforehand.
// Only regular files are read: the open never blocks, and a folder, device, pipe or
// socket found behind the opened name is refused, so a read can never hang on a FIFO or
// run forever on /dev/zero, even when one is swapped in while the file is opened.
#pragma once

#include "text/TextSnapshot.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QFile;

// The outcome of a read: the bytes, or why there are none. The bytes were read straight
// into blocks that a document takes over as they are (TextDocument::setText), so a
// loaded file is held once.
struct ReadResult
{
    TextSnapshot text;
    QString error;          // empty when the read succeeded; a sentence for the user
    bool cancelled = false; // the reader was asked to stop (ChunkedReader only)

    bool ok() const { return error.isEmpty() && !cancelled; }
    QByteArray bytes() const { return text.toByteArray(); } // in one block (tests)
};

class DocumentReader
{
public:
    // Why path cannot be read as a document (missing, a folder, not a regular file),
    // or the empty text when it may be opened. Looks at the file's type only; never
    // opens it.
    static QString refusal(const QString &path);

    // Reads the whole file, to its end. Never throws; running out of memory is
    // reported as an error. beforeOpen, when given, runs just before the file is opened
    // (tests use it to change what stands at path at that moment).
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
    // file; the empty text on success, else why not, as a sentence for the user.
    static QString openForReading(const QString &path, QFile &file);

    // The error text for a file that QFile could not open.
    static QString openFailure(const QFile &file);

    // The error text for a file too large for memory.
    static QString tooLarge(qint64 size);
    // The error text for a file that is not a regular file.
    static QString notRegular();

    // Bytes per block of a read: the document's chunk size, so that its blocks become
    // the document's chunks as they are.
    static constexpr qint64 kBlockBytes = 64 * 1024;
};
