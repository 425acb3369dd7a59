/*
 * Edits the bytes as a list of chunks, with m_starts kept in step as the table that offsets are
 * looked up in. A replace() that stays in one chunk shifts bytes in place; otherwise cut() builds
 * new chunks aside and replaceChunks() puts them in. What can run out of memory comes before the
 * first change to the list, and after it the order is fixed: m_length, then renumberFrom(), then
 * tidyAfterErase() if the text shrank. Snapshots share the blocks, so reserve() copies a shared
 * one before it is written.
 */
#include "text/TextBuffer.h"

#include "text/AllocationFaults.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Room for a few more, so that a run of edits does not move the table every time.
template <typename List> void reserveFor(List &list, size_t needed)
{
    // At capacity 100 a need of 101 reserves 150, while a need of 400 reserves just 400.
    if (list.capacity() < needed)
        list.reserve(std::max(needed, list.capacity() + list.capacity() / 2));
}

} // namespace

// The lower bound also keeps the division by m_chunkSize in cut() away from zero.
TextBuffer::TextBuffer(qint64 chunkSize) : m_chunkSize(std::max<qint64>(chunkSize, 4))
{}

void TextBuffer::allocating() const
{
    AllocationFaults::at(m_faults);
}

char TextBuffer::at(qint64 offset) const
{
    Q_ASSERT(offset >= 0 && offset < m_length);
    const qint64 c = chunkOf(offset);
    return std::as_const(m_chunks[size_t(c)].bytes).data()[offset - m_starts[size_t(c)]];
}

void TextBuffer::clear()
{
    // Blocks that a snapshot holds too live on with it; the others are freed here.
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
    allocating();
    std::vector<qint64> starts(chunks.size());
    m_chunks.swap(chunks);
    m_starts.swap(starts);
    m_length = std::max<qint64>(count, 0);
    renumberFrom(0);
}

TextBuffer::Chunk TextBuffer::makeChunk(qint64 size) const
{
    // A little room for typing, so the first keystrokes in a chunk copy nothing.
    Chunk chunk;
    allocating();
    // With chunks of 65536, a full piece gets 65536 + 4096 + 64 = 69696 bytes. The cap is the size
    // above which replace() splits a chunk anyway.
    chunk.bytes = SharedBytes(std::min(size + size / 16 + 64, 2 * m_chunkSize));
    chunk.size = size;
    return chunk;
}

void TextBuffer::reserve(Chunk &chunk, qint64 size) const
{
    const qint64 old = chunk.bytes.capacity();
    const bool shared = chunk.bytes.isShared();
    // Room alone is not enough: a shared block is replaced even when size fits, since the caller
    // is about to write into it.
    if (size <= old && !shared)
        return;
    // A block of 1000 bytes asked for 1001 grows to 1000 + 250 + 64 = 1314. Callers ask for at
    // most twice the chunk size, so the cap does not fall below size.
    const qint64 capacity =
        size <= old ? old : std::min(std::max(size, old + old / 4 + 64), 2 * m_chunkSize);
    allocating();
    SharedBytes bytes(capacity);
    std::memcpy(bytes.data(), std::as_const(chunk.bytes).data(), size_t(chunk.size));
    chunk.bytes = std::move(bytes);
}

qint64 TextBuffer::chunkOf(qint64 offset) const
{
    // Finds the first start beyond offset and steps back one. With starts 0, 100, 200, offset 100
    // gives chunk 1 and offset 250 gives chunk 2.
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
    return std::max<qint64>(qint64(it - m_starts.begin()) - 1, 0);
}

void TextBuffer::replace(qint64 offset, qint64 removed, const char *data, qint64 count)
{
    Q_ASSERT(offset >= 0 && removed >= 0 && count >= 0 && offset + removed <= m_length);
    if (removed == 0 && count == 0)
        return;
    if (m_chunks.empty()) {
        assign(data, count);
        return;
    }
    size_t first = size_t(chunkOf(offset));
    // An insert at a chunk boundary appends to the chunk before: nothing to move.
    if (removed == 0 && first > 0 && offset == m_starts[first])
        --first;
    // Looked up by the last byte removed, not the one after it, so an erase that ends on a chunk
    // boundary leaves the next chunk alone.
    const size_t last = removed > 0 ? size_t(chunkOf(offset + removed - 1)) : first;
    const qint64 local = offset - m_starts[first];
    // Counted within the last chunk, as local is within the first. With starts 0 and 100, removing
    // 30 at offset 90 gives local 90 and tailFrom 20.
    const qint64 tailFrom = offset + removed - m_starts[last];
    // Meaningful only when first == last; across several chunks it can even be negative.
    const qint64 size = m_chunks[first].size - removed + count;
    // A chunk that would become empty takes the other branch, where cut() returns no pieces and
    // the chunk is dropped.
    if (first == last && size > 0 && size <= 2 * m_chunkSize) {
        Chunk &chunk = m_chunks[first];
        reserve(chunk, size); // the only step that can fail
        char *bytes = chunk.bytes.data();
        // The tail moves before the new bytes go in, or they would overwrite it. Old and new place
        // can overlap, hence memmove.
        std::memmove(bytes + local + count, bytes + tailFrom, size_t(chunk.size - tailFrom));
        if (count > 0)
            std::memcpy(bytes + local, data, size_t(count));
        chunk.size = size;
    } else {
        // New chunks for the kept head, the new bytes and the kept tail, made aside.
        const Chunk &tail = m_chunks[last];
        std::vector<Chunk> pieces =
            cut(std::as_const(m_chunks[first].bytes).data(), local, data, count,
                std::as_const(tail.bytes).data() + tailFrom, tail.size - tailFrom);
        replaceChunks(first, last + 1, std::move(pieces));
    }
    // Must come before renumberFrom(), which checks the sum of the chunk sizes against m_length.
    m_length += count - removed;
    renumberFrom(first);
    if (removed > count)
        tidyAfterErase(first);
}

void TextBuffer::replace(qint64 offset, qint64 removed, const TextSnapshot &text)
{
    Q_ASSERT(offset >= 0 && removed >= 0 && offset + removed <= m_length);
    if (text.length() == 0) {
        replace(offset, removed, nullptr, 0);
        return;
    }
    size_t first = 0;
    size_t end = 0; // no chunk is replaced in an empty buffer
    std::vector<Chunk> pieces;
    allocating();
    pieces.reserve(text.m_runs.size() + 2);
    const Chunk *tail = nullptr;
    qint64 tailFrom = 0;
    if (!m_chunks.empty()) {
        first = size_t(chunkOf(offset));
        if (removed == 0 && first > 0 && offset == m_starts[first])
            --first;
        const size_t last = removed > 0 ? size_t(chunkOf(offset + removed - 1)) : first;
        end = last + 1;
        const qint64 local = offset - m_starts[first];
        // Bytes before offset in the first chunk are copied into pieces of their own; at local 0
        // there are none to keep.
        if (local > 0) {
            for (Chunk &piece :
                 cut(std::as_const(m_chunks[first].bytes).data(), local, nullptr, 0, nullptr, 0))
                pieces.push_back(std::move(piece));
        }
        tail = &m_chunks[last];
        tailFrom = offset + removed - m_starts[last];
    }
    for (const TextSnapshot::Run &run : text.m_runs) {
        // A run within the bounds is taken over by adding a holder to its block. A longer one is
        // copied into fresh pieces, so no chunk exceeds twice the chunk size.
        if (run.size <= 2 * m_chunkSize) {
            allocating();
            pieces.push_back(Chunk{run.bytes, run.size});
            continue;
        }
        for (Chunk &piece : cut(run.bytes.data(), run.size, nullptr, 0, nullptr, 0)) {
            allocating();
            pieces.push_back(std::move(piece));
        }
    }
    // tail still points into m_chunks, so its bytes must be copied before replaceChunks() erases
    // that chunk.
    if (tail && tailFrom < tail->size) {
        for (Chunk &piece : cut(std::as_const(tail->bytes).data() + tailFrom, tail->size - tailFrom,
                                nullptr, 0, nullptr, 0)) {
            allocating();
            pieces.push_back(std::move(piece));
        }
    }
    replaceChunks(first, end, std::move(pieces));
    m_length += text.length() - removed;
    renumberFrom(first);
    if (removed > text.length())
        tidyAfterErase(first);
}

void TextBuffer::replaceChunks(size_t first, size_t end, std::vector<Chunk> &&pieces)
{
    const size_t after = m_chunks.size() - (end - first) + pieces.size();
    allocating();
    reserveFor(m_chunks, after);
    allocating();
    reserveFor(m_starts, after);
    // Within capacity, and chunks move without throwing: nothing below can fail.
    m_chunks.erase(m_chunks.begin() + qint64(first), m_chunks.begin() + qint64(end));
    m_starts.erase(m_starts.begin() + qint64(first), m_starts.begin() + qint64(end));
    m_chunks.insert(m_chunks.begin() + qint64(first), std::make_move_iterator(pieces.begin()),
                    std::make_move_iterator(pieces.end()));
    // The zeros only hold the places: until the caller runs renumberFrom(first), chunkOf() cannot
    // be used.
    m_starts.insert(m_starts.begin() + qint64(first), pieces.size(), 0);
}

void TextBuffer::tidyAfterErase(size_t first) noexcept
{
    if (m_chunks.empty())
        return;
    // Keep chunks from crumbling: join the edited place with its neighbours if they fit.
    size_t at = std::min(first, m_chunks.size() - 1);
    // After a join with the chunk before, the edited bytes live in that chunk, and the second join
    // is tried from there.
    if (at > 0 && mergeWithNext(at - 1))
        --at;
    mergeWithNext(at);
    renumberFrom(at > 0 ? at - 1 : 0);
}

std::vector<TextBuffer::Chunk> TextBuffer::cut(const char *a, qint64 na, const char *b, qint64 nb,
                                               const char *tail, qint64 ntail) const
{
    // Even pieces of about chunkSize each.
    const qint64 total = na + nb + ntail;
    // Rounded up, so zero bytes give zero pieces and a single byte gives one.
    const qint64 pieces = (total + m_chunkSize - 1) / m_chunkSize;
    std::vector<Chunk> chunks;
    allocating();
    chunks.reserve(size_t(pieces));
    const char *sources[3] = {a, b, tail};
    qint64 left[3] = {na, nb, ntail};
    int source = 0;
    qint64 done = 0;
    for (qint64 p = 0; p < pieces; ++p) {
        // Taking the difference of running totals spreads the remainder. For 10 bytes in chunks of
        // 4 there are 3 pieces, of 3, 3 and 4 bytes.
        const qint64 size = total * (p + 1) / pieces - done;
        Chunk chunk = makeChunk(size);
        qint64 filled = 0;
        while (filled < size) {
            // Cannot run past the third source: the piece sizes add up to total, so while a piece
            // is unfilled some source has bytes left.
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

bool TextBuffer::mergeWithNext(size_t c) noexcept
{
    if (c + 1 >= m_chunks.size())
        return false;
    Chunk &chunk = m_chunks[c];
    Chunk &next = m_chunks[c + 1];
    // Joined only up to one chunk size, half of what splits a chunk, so a joined chunk has room to
    // grow before it is cut again.
    if (chunk.size + next.size > m_chunkSize)
        return false;
    try {
        reserve(chunk, chunk.size + next.size);
    } catch (const std::bad_alloc &) {
        return false; // the chunks stay as they are
    }
    std::memcpy(chunk.bytes.data() + chunk.size, std::as_const(next.bytes).data(),
                size_t(next.size));
    chunk.size += next.size;
    m_chunks.erase(m_chunks.begin() + qint64(c + 1));
    m_starts.erase(m_starts.begin() + qint64(c + 1));
    return true;
}

void TextBuffer::renumberFrom(size_t c) noexcept
{
    // Relies on the entry before c being right, so c must be no later than the first chunk that
    // changed.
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
    qint64 used =
        qint64(m_chunks.capacity() * sizeof(Chunk) + m_starts.capacity() * sizeof(qint64));
    // A block shared with a snapshot counts in full here, and the Block headers are left out.
    for (const Chunk &chunk : m_chunks)
        used += chunk.bytes.capacity();
    return used;
}

TextSnapshot TextBuffer::snapshot() const
{
    TextSnapshot result;
    result.m_runs.reserve(m_chunks.size());
    // Each copied handle adds a holder, which is what makes reserve() copy the chunk before its
    // next change.
    for (const Chunk &chunk : m_chunks)
        result.m_runs.push_back(TextSnapshot::Run{chunk.bytes, chunk.size});
    result.m_length = m_length;
    return result;
}
