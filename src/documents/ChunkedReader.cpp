#include "documents/ChunkedReader.h"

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
    qint64 filled = 0;
    try {
        result.bytes.reserve(expected + 1);
        for (;;) {
            QCoreApplication::processEvents();
            if (m_cancelled) {
                result.bytes = QByteArray();
                result.cancelled = true;
                return result;
            }
            result.bytes.resize(filled + m_chunkSize);
            const qint64 got = file.read(result.bytes.data() + filled, m_chunkSize);
            if (got < 0) {
                result.bytes = QByteArray();
                result.error =
                    QCoreApplication::translate("DocumentReader", "It could not be read: %1")
                        .arg(file.errorString());
                return result;
            }
            filled += got;
            result.bytes.resize(filled);
            if (got == 0)
                break;
            Q_EMIT progress(filled, expected);
        }
        result.bytes.squeeze();
    } catch (const std::bad_alloc &) {
        result.bytes = QByteArray();
        result.error = DocumentReader::tooLarge(qMax(expected, filled));
    }
    return result;
}
