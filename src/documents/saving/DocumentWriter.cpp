#include "documents/saving/DocumentWriter.h"

// The part of the interface that every platform shares; write(path, size, ...) and
// refusal() are each platform's own (DocumentWriterPosix.cpp, DocumentWriterWindows.cpp).

SaveResult DocumentWriter::write(const QString &path, const QByteArray &text)
{
    return write(path, text.size(),
                 [&text](const PieceSink &sink) { return sink(text.constData(), text.size()); });
}
