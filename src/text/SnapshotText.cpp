#include "text/SnapshotText.h"

#include "platform/core/CodePage.h"
#include "text/TextBuilder.h"

#include <algorithm>

namespace SnapshotText {

QString decode(const TextSnapshot &bytes)
{
    // One character per byte: each piece fills its own part of the string.
    QString text(bytes.length(), Qt::Uninitialized);
    QChar *out = text.data();
    bytes.forEachPiece([&out](const char *data, qint64 count) {
        const QString piece = CodePage::decode(QByteArrayView(data, count));
        out = std::copy(piece.cbegin(), piece.cend(), out);
        return true;
    });
    return text;
}

TextSnapshot encode(QStringView text)
{
    TextBuilder builder;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype n = std::min(sliceLength, text.size() - at);
        if (text.at(at + n - 1).isHighSurrogate() && at + n < text.size())
            ++n; // a surrogate pair stays whole: one '?'
        const QByteArray bytes = CodePage::encode(text.mid(at, n));
        builder.append(bytes.constData(), bytes.size());
        at += n;
    }
    return builder.take();
}

} // namespace SnapshotText
