/*
 * Flattens the snapshot into one contiguous array, sized from m_length up front and filled piece
 * by piece through a moving pointer.
 */
#include "controls/TextSnapshot.h"

#include <cstring>

TextSnapshot::TextSnapshot() = default;

QByteArray TextSnapshot::toByteArray() const
{
    QByteArray result(m_length, Qt::Uninitialized);
    char *out = result.data();
    forEachPiece([&out](const char *data, qint64 count) {
        std::memcpy(out, data, size_t(count));
        out += count;
        return true;
    });
    return result;
}
