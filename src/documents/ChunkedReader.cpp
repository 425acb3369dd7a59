#include "documents/ChunkedReader.h"

#include "controls/TextBuilder.h"

#include <QCoreApplication>
#include <QFile>

#include <new>

ChunkedReader::ChunkedReader(QObject *parent) : QObject(parent)
{}

void ChunkedReader::setChunkSize(qint64 bytes)
{
    m_chunkSize = qMax<qint64>(1, bytes);
}

void ChunkedReader::cancel()
{
    m_cancelled = true;
}

ReadResult ChunkedReader::read(const QString &path)
{
    m_cancelled = false;
    ReadResult result;
    Q_EMIT aboutToOpen(path);
    QFile file;
    result.error = DocumentReader::openForReading(path, file);
    if (!result.error.isEmpty())
        return result;
    const qint64 expected = file.size();
    TextBuilder builder(DocumentReader::kBlockBytes);
    try {
        for (;;) {
            QCoreApplication::processEvents();
            if (m_cancelled) {
                result.cancelled = true;
                return result;
            }
            // A piece may end inside a block and the next one go on in it.
            qint64 got = 0;
            while (got < m_chunkSize) {
                qint64 room = 0;
                char *to = builder.space(m_chunkSize - got, &room);
                const qint64 n = file.read(to, room);
                if (n < 0) {
                    result.error =
                        QCoreApplication::translate("DocumentReader", "It could not be read: %1")
                            .arg(file.errorString());
                    return result;
                }
                if (n == 0)
                    break;
                builder.appended(n);
                got += n;
            }
            if (got == 0)
                break;
            Q_EMIT progress(builder.length(), expected);
        }
        result.text = builder.take();
    } catch (const std::bad_alloc &) {
        const qint64 filled = builder.length();
        builder = TextBuilder();
        result.error = DocumentReader::tooLarge(qMax(expected, filled));
    }
    return result;
}
