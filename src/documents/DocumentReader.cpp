#include "documents/DocumentReader.h"

#include "platform/core/AvailableMemory.h"
#include "text/TextBuilder.h"

#include <QFile>

#include <limits>
#include <new>

qint64 DocumentReader::memoryNeeded(qint64 size)
{
    return size + size / 10 * 3;
}

ReadResult DocumentReader::readWhole(const QString &path, const std::function<void()> &beforeOpen)
{
    // One piece that runs to the end.
    return readPieces(path, std::numeric_limits<qint64>::max(), beforeOpen, {}, {});
}

ReadResult DocumentReader::readPieces(const QString &path, qint64 pieceBytes,
                                      const std::function<void()> &beforeOpen,
                                      const std::function<bool()> &beforePiece,
                                      const std::function<void(qint64, qint64)> &afterPiece)
{
    if (beforeOpen)
        beforeOpen();
    QFile file;
    if (ReadResult refused = openForReading(path, file); refused.failed())
        return refused;
    pieceBytes = qMax<qint64>(1, pieceBytes);
    const bool whole =
        pieceBytes == std::numeric_limits<qint64>::max() && !beforePiece && !afterPiece;

    for (int read = 0;; ++read) {
        FileState before;
        const bool known = stateOf(file, &before);
        if (!known)
            before.size = file.size();
        // Refused before it is read: on a system that overcommits, a read past what
        // memory and swap hold ends in the out-of-memory killer, not in a failure.
        if (const qint64 available = AvailableMemory::bytes();
            available >= 0 && memoryNeeded(before.size) > available)
            return ReadResult::tooLarge(before.size, available);
        const bool last = read == kRereads;
        // The last read stops where the file stood when it began: a file that grows on
        // and on (a log) is taken as far as that.
        const qint64 limit = last && known && before.size > 0 ? before.size : -1;
        ReadResult result =
            whole ? readOnceWhole(file, limit, before.size)
                  : readOnce(file, pieceBytes, limit, before.size, beforePiece, afterPiece);
        if (result.failed() || result.cancelled)
            return result;
        FileState after;
        const qint64 got = result.text.length();
        // A size of 0 that gives bytes is no change: some files (/proc's) tell no size.
        const bool changed =
            known && (!stateOf(file, &after) || after != before || got < before.size);
        if (!changed)
            return result;
        if (last) {
            // Cut shorter than it was: what was read is no whole file.
            if (got < before.size)
                return ReadResult::failure(ReadResult::Kind::Shrank);
            result.changedWhileRead = true;
            return result;
        }
        if (!file.seek(0))
            return ReadResult::failure(ReadResult::Kind::ReadFailed, lastSystemError());
    }
}

ReadResult DocumentReader::readOnce(QFile &file, qint64 pieceBytes, qint64 limit, qint64 expected,
                                    const std::function<bool()> &beforePiece,
                                    const std::function<void(qint64, qint64)> &afterPiece)
{
    ReadResult result;
    TextBuilder builder(kBlockBytes);
    try {
        // Read on to the real end: the size taken before is only a guess.
        for (;;) {
            if (beforePiece && !beforePiece()) {
                result.cancelled = true;
                return result;
            }
            // A piece may end inside a block and the next one go on in it.
            qint64 got = 0;
            qint64 wanted = pieceBytes;
            if (limit >= 0)
                wanted = qMin(wanted, limit - builder.length());
            while (got < wanted) {
                qint64 room = 0;
                char *to = builder.space(wanted - got, &room);
                const qint64 n = file.read(to, room);
                if (n < 0)
                    return ReadResult::failure(ReadResult::Kind::ReadFailed, lastSystemError());
                if (n == 0)
                    break;
                builder.appended(n);
                got += n;
            }
            if (got == 0)
                break;
            if (afterPiece)
                afterPiece(builder.length(), expected);
        }
        result.text = builder.take();
    } catch (const std::bad_alloc &) {
        const qint64 filled = builder.length();
        builder = TextBuilder();
        return ReadResult::tooLarge(qMax(qMax(expected, file.size()), filled));
    }
    return result;
}
