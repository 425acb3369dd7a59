/*
 * Holds an editable text as a row of byte chunks, so that an edit moves bytes within a few chunks
 * instead of the whole text. m_chunks and m_starts run in parallel: a chunk's start is the sum of
 * the sizes before it. Edits change the chunks first, then m_length, and finish with
 * renumberFrom(), which brings the starts back in line. Snapshots share the chunks' bytes, so
 * reserve() has to run before a chunk's bytes are changed.
 */
#include "controls/TextBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

// At least 4, as cut() divides by the chunk size.
TextBuffer::TextBuffer(qint64 chunkSize) : m_chunkSize(std::max<qint64>(chunkSize, 4))
{}

char TextBuffer::at(qint64 offset) const
{
    Q_ASSERT(offset >= 0 && offset < m_length);
    const qint64 c = chunkOf(offset);
    return std::as_const(m_chunks[size_t(c)].bytes).data()[offset - m_starts[size_t(c)]];
}

void TextBuffer::clear()
{
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_starts.clear();
    m_starts.shrink_to_fit();
    m_length = 0;
}

void TextBuffer::assign(const char *data, qint64 count)
{
    // Cut first, then swap: if memory runs out the old bytes are still there.
    std::vector<Chunk> chunks = cut(data, std::max<qint64>(count, 0), nullptr, 0, nullptr, 0);
    std::vector<qint64> starts(chunks.size());
    m_chunks.swap(chunks);
    m_starts.swap(starts);
    // Set before renumberFrom(), which checks the sum of the chunk sizes against it.
    m_length = std::max<qint64>(count, 0);
    renumberFrom(0);
}

TextBuffer::Chunk TextBuffer::makeChunk(qint64 size) const
{
    // A little room for typing, so the first keystrokes in a chunk copy nothing.
    Chunk chunk;
    // With a chunk size of 4096, 1600 bytes get 1600 + 100 + 64 = 1764 bytes of room.
    chunk.bytes = SharedBytes(std::min(size + size / 16 + 64, 2 * m_chunkSize));
    chunk.size = size;
    return chunk;
}

// Makes the bytes writable with room for size, moving them to a fresh block if they are shared or
// too tight. size must not exceed 2 * m_chunkSize, where the capacity is capped. The chunk changes
// only once the allocation has succeeded.
void TextBuffer::reserve(Chunk &chunk, qint64 size) const
{
    const qint64 old = chunk.bytes.capacity();
    const bool shared = chunk.bytes.isShared();
    if (size <= old && !shared)
        return;
    // A shared block that is large enough keeps its capacity. A full one grows by a quarter plus
    // 64, so 1000 becomes 1314 when 1001 is asked for.
    const qint64 capacity =
        size <= old ? old : std::min(std::max(size, old + old / 4 + 64), 2 * m_chunkSize);
    SharedBytes bytes(capacity);
    std::memcpy(bytes.data(), std::as_const(chunk.bytes).data(), size_t(chunk.size));
    chunk.bytes = std::move(bytes);
}

qint64 TextBuffer::chunkOf(qint64 offset) const
{
    // With starts 0, 3 and 6, offset 5 gives chunk 1 and offset 6 chunk 2. The end of the text
    // gives the last chunk; an empty buffer gives 0, which is no valid index then.
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
    return std::max<qint64>(qint64(it - m_starts.begin()) - 1, 0);
}

void TextBuffer::insert(qint64 offset, const char *data, qint64 count)
{
    Q_ASSERT(offset >= 0 && offset <= m_length && count >= 0);
    if (count == 0)
        return;
    if (m_chunks.empty()) {
        assign(data, count);
        return;
    }
    size_t c = size_t(chunkOf(offset));
    // At a chunk boundary, append to the chunk before: nothing to move.
    if (c > 0 && offset == m_starts[c])
        --c;
    Chunk &chunk = m_chunks[c];
    const qint64 local = offset - m_starts[c];
    if (chunk.size + count <= 2 * m_chunkSize) {
        // May throw, so it comes before any byte or size changes.
        reserve(chunk, chunk.size + count);
        char *bytes = chunk.bytes.data();
        std::memmove(bytes + local + count, bytes + local, size_t(chunk.size - local));
        std::memcpy(bytes + local, data, size_t(count));
        chunk.size += count;
    } else {
        const char *old = std::as_const(chunk.bytes).data();
        std::vector<Chunk> pieces = cut(old, local, data, count, old + local, chunk.size - local);
        replace(c, std::move(pieces));
    }
    m_length += count;
    renumberFrom(c);
}

std::vector<TextBuffer::Chunk> TextBuffer::cut(const char *a, qint64 na, const char *b, qint64 nb,
                                               const char *tail, qint64 ntail) const
{
    // Even pieces of about chunkSize each.
    const qint64 total = na + nb + ntail;
    // Rounded up: 10 bytes at a chunk size of 4 make 3 pieces, and no bytes make none.
    const qint64 pieces = (total + m_chunkSize - 1) / m_chunkSize;
    std::vector<Chunk> chunks;
    chunks.reserve(size_t(pieces));
    const char *sources[3] = {a, b, tail};
    qint64 left[3] = {na, nb, ntail};
    int source = 0;
    qint64 done = 0;
    for (qint64 p = 0; p < pieces; ++p) {
        // Taken from running totals, so rounding loses no byte: 10 bytes in 3 pieces end at 3, 6
        // and 10, giving sizes 3, 3 and 4.
        const qint64 size = total * (p + 1) / pieces - done;
        Chunk chunk = makeChunk(size);
        qint64 filled = 0;
        while (filled < size) {
            while (left[source] == 0)
                ++source;
            const qint64 n = std::min(left[source], size - filled);
            std::memcpy(chunk.bytes.data() + filled, sources[source], size_t(n));
            sources[source] += n;
            left[source] -= n;
            filled += n;
        }
        done += size;
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

void TextBuffer::replace(size_t c, std::vector<Chunk> &&pieces)
{
    // Room first; the moves after it cannot fail.
    m_chunks.reserve(m_chunks.size() + pieces.size());
    m_starts.reserve(m_starts.size() + pieces.size());
    m_chunks.erase(m_chunks.begin() + qint64(c));
    m_starts.erase(m_starts.begin() + qint64(c));
    m_chunks.insert(m_chunks.begin() + qint64(c), std::make_move_iterator(pieces.begin()),
                    std::make_move_iterator(pieces.end()));
    // Placeholders only: the caller must update m_length and renumber from c.
    m_starts.insert(m_starts.begin() + qint64(c), pieces.size(), 0);
}

void TextBuffer::erase(qint64 offset, qint64 count)
{
    Q_ASSERT(offset >= 0 && count >= 0 && offset + count <= m_length);
    if (count == 0)
        return;
    const size_t first = size_t(chunkOf(offset));
    // The chunks that keep part of their bytes are made writable first, so that running
    // out of memory while copying one from a snapshot changes nothing.
    const size_t last = size_t(chunkOf(offset + count - 1));
    if (offset > m_starts[first] || offset + count < m_starts[first] + m_chunks[first].size)
        reserve(m_chunks[first], m_chunks[first].size);
    if (last != first && offset + count < m_starts[last] + m_chunks[last].size)
        reserve(m_chunks[last], m_chunks[last].size);
    size_t c = first;
    qint64 local = offset - m_starts[c];
    qint64 remaining = count;
    // The first chunk loses its part, whole chunks go, the last loses its head.
    size_t wholeBegin = m_chunks.size();
    size_t wholeEnd = m_chunks.size();
    while (remaining > 0) {
        Chunk &chunk = m_chunks[c];
        const qint64 take = std::min(remaining, chunk.size - local);
        // Only the first and the last chunk can be cut in part, so the whole ones are adjacent and
        // one range covers them. Erasing 5 bytes at offset 2 from chunks of 3, 3 and 4 takes 1, 3
        // and 1, leaving 2 and 3.
        if (take == chunk.size) {
            if (wholeBegin == m_chunks.size())
                wholeBegin = c;
            wholeEnd = c + 1;
        } else {
            char *bytes = chunk.bytes.data();
            std::memmove(bytes + local, bytes + local + take, size_t(chunk.size - local - take));
            chunk.size -= take;
        }
        remaining -= take;
        local = 0;
        ++c;
    }
    if (wholeBegin < wholeEnd) {
        m_chunks.erase(m_chunks.begin() + qint64(wholeBegin), m_chunks.begin() + qint64(wholeEnd));
        m_starts.erase(m_starts.begin() + qint64(wholeBegin), m_starts.begin() + qint64(wholeEnd));
    }
    m_length -= count;
    // Keep chunks from crumbling: join the edited place with its neighbours if they fit.
    size_t at = std::min(first, m_chunks.empty() ? 0 : m_chunks.size() - 1);
    if (at > 0 && mergeWithNext(at - 1))
        --at;
    mergeWithNext(at);
    // at is never above first, so this covers the starts made stale by the erasing and the
    // joining.
    renumberFrom(at > 0 ? at - 1 : 0);
}

bool TextBuffer::mergeWithNext(size_t c)
{
    if (c + 1 >= m_chunks.size())
        return false;
    Chunk &chunk = m_chunks[c];
    Chunk &next = m_chunks[c + 1];
    // Joins only up to m_chunkSize, half of what insert() lets a chunk hold, so a joined chunk can
    // still grow before it is cut again.
    if (chunk.size + next.size > m_chunkSize)
        return false;
    try {
        reserve(chunk, chunk.size + next.size);
    } catch (const std::bad_alloc &) {
        return false; // joining is only tidiness; the chunks stay as they are
    }
    std::memcpy(chunk.bytes.data() + chunk.size, std::as_const(next.bytes).data(),
                size_t(next.size));
    chunk.size += next.size;
    m_chunks.erase(m_chunks.begin() + qint64(c + 1));
    m_starts.erase(m_starts.begin() + qint64(c + 1));
    return true;
}

void TextBuffer::renumberFrom(size_t c)
{
    // The chunk before c must already have its right start.
    qint64 start = c == 0 ? 0 : m_starts[c - 1] + m_chunks[c - 1].size;
    for (size_t i = c; i < m_chunks.size(); ++i) {
        m_starts[i] = start;
        start += m_chunks[i].size;
    }
    Q_ASSERT(start == m_length);
}

void TextBuffer::copyTo(char *out, qint64 offset, qint64 count) const
{
    Q_ASSERT(offset >= 0 && count >= 0 && offset + count <= m_length);
    forEachPiece(offset, offset + count, [out, offset](const char *bytes, qint64 at, qint64 n) {
        std::memcpy(out + (at - offset), bytes, size_t(n));
        return true;
    });
}

qint64 TextBuffer::memoryUsed() const
{
    // Counts capacities, not sizes, and counts a block shared with a snapshot in full.
    qint64 used =
        qint64(m_chunks.capacity() * sizeof(Chunk) + m_starts.capacity() * sizeof(qint64));
    for (const Chunk &chunk : m_chunks)
        used += chunk.bytes.capacity();
    return used;
}

// The runs share the chunks' blocks, so the cost goes by the number of chunks. A later edit copies
// a shared chunk in reserve() before changing it, which keeps the snapshot as it was.
TextSnapshot TextBuffer::snapshot() const
{
    TextSnapshot result;
    result.m_runs.reserve(m_chunks.size());
    for (const Chunk &chunk : m_chunks)
        result.m_runs.push_back(TextSnapshot::Run{chunk.bytes, chunk.size});
    result.m_length = m_length;
    return result;
}
