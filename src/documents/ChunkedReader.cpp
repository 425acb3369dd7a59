/*
 * Runs the shared piecewise read with a hook that processes events before each piece, which is
 * when a slot can call cancel() and stop it.
 */
#include "documents/ChunkedReader.h"

#include <QCoreApplication>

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
    // Cleared so that an earlier cancel does not stop this read.
    m_cancelled = false;
    return DocumentReader::readPieces(
        path, m_chunkSize, [&] { Q_EMIT aboutToOpen(path); },
        [this] {
            QCoreApplication::processEvents();
            return !m_cancelled;
        },
        [this](qint64 bytesRead, qint64 expected) { Q_EMIT progress(bytesRead, expected); });
}
