// The progress of a long file read over its window: shown once the read has taken half
// a second, its bar following the reader's progress. Cancel, Escape and the close box
// stop the reader (after its current piece). It never closes or resets by itself.
#pragma once

#include <QProgressDialog>

class ChunkedReader;

class LoadProgress : public QProgressDialog
{
    Q_OBJECT

public:
    // reader must outlive this dialog; path names the file in the label.
    LoadProgress(ChunkedReader &reader, const QString &path, QWidget *parent);

private:
    void follow(qint64 bytesRead, qint64 expectedSize);

    ChunkedReader &m_reader;
};
