/*
 * Works on a text held as runs, each a block and the number of bytes used from its start, and
 * turns it into one array, a part of itself or a longer text. Cutting and joining pass blocks on
 * instead of copying bytes wherever a run can begin at its block's first byte. Each result keeps
 * m_length equal to the sum of its run sizes, which toByteArray() relies on to size its buffer.
 */
#include "text/TextSnapshot.h"

#include <algorithm>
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

TextSnapshot TextSnapshot::mid(qint64 from, qint64 count) const
{
    // A negative count is taken as zero, and both ends are held inside the text: of 10 bytes,
    // mid(8, 5) gives 8 to 10.
    const qint64 to = std::clamp<qint64>(from + std::max<qint64>(count, 0), 0, m_length);
    from = std::clamp<qint64>(from, 0, to);
    TextSnapshot result;
    qint64 at = 0; // offset of the run in the text
    for (const Run &run : m_runs) {
        if (at >= to)
            break;
        const qint64 begin = std::max(from, at);
        const qint64 end = std::min(to, at + run.size);
        if (begin < end) {
            // A run is its block's first bytes: one that starts later needs its own.
            if (begin == at) {
                // The tail is cut by the smaller size alone; the block stays whole.
                result.m_runs.push_back(Run{run.bytes, end - at});
            } else {
                SharedBytes bytes(end - begin);
                std::memcpy(bytes.data(), run.bytes.data() + (begin - at), size_t(end - begin));
                result.m_runs.push_back(Run{std::move(bytes), end - begin});
            }
            result.m_length += end - begin;
        }
        at += run.size;
    }
    return result;
}

TextSnapshot TextSnapshot::joined(std::vector<TextSnapshot> &&parts)
{
    TextSnapshot result;
    size_t runs = 0;
    for (const TextSnapshot &part : parts)
        runs += part.m_runs.size();
    result.m_runs.reserve(runs);
    for (TextSnapshot &part : parts) {
        for (Run &run : part.m_runs)
            result.m_runs.push_back(std::move(run));
        result.m_length += part.m_length;
        // Moving the runs out leaves the part's m_length as it was, so it is reset to match.
        part = TextSnapshot();
    }
    return result;
}
