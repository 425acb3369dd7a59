#include "documents/DocumentReader.h"

#include "text/TextBuilder.h"

#include <QFile>

#include <limits>
#include <new>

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
    const qint64 expected = file.size();
    pieceBytes = qMax<qint64>(1, pieceBytes);

    ReadResult result;
    TextBuilder builder(kBlockBytes);
    try {
        // Read on to the real end: the size taken when it opened is only a guess.
        for (;;) {
            if (beforePiece && !beforePiece()) {
                result.cancelled = true;
                return result;
            }
            // A piece may end inside a block and the next one go on in it.
            qint64 got = 0;
            while (got < pieceBytes) {
                qint64 room = 0;
                char *to = builder.space(pieceBytes - got, &room);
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
