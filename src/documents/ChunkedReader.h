// Reads a document file piece by piece, letting pending events run before each piece
// and reporting progress after it: the loader for a long read that keeps the window
// alive. The bytes come out exactly as they stand in the file. Like DocumentReader it
// opens without blocking and reads only a regular file.
#pragma once

#include "documents/DocumentReader.h"

#include <QObject>

class ChunkedReader : public QObject
{
    Q_OBJECT

public:
    explicit ChunkedReader(QObject *parent = nullptr);

    // Bytes per piece; at least 1.
    void setChunkSize(qint64 bytes);
    qint64 chunkSize() const { return m_chunkSize; }

    // Reads the whole file. Events are processed before every piece, so this may be
    // re-entered only through a different reader. Returns cancelled when cancel() was
    // called meanwhile (bytes then empty, error empty).
    ReadResult read(const QString &path);

public Q_SLOTS:
    // Stops the running read after the current piece.
    void cancel();

Q_SIGNALS:
    // Just before the file is opened (tests change what stands at path here; connect
    // directly).
    void aboutToOpen(const QString &path);

    // After each piece: bytes read so far and the file's size when it was opened
    // (the read goes on past it if the file has grown).
    void progress(qint64 bytesRead, qint64 expectedSize);

private:
    qint64 m_chunkSize = 256 * 1024;
    bool m_cancelled = false;
};
