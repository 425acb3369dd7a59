/*
 * Stores sorted numbers in chunks, a value being the stored number plus its chunk's delta. Lookups
 * pick a chunk by binary search and then look inside it. Edits change the chunks they touch, and
 * those that alter the count end in renumberFrom(), which rebuilds the start indexes and needs
 * m_count to be current. insert() has recut() split a chunk that would grow past twice
 * m_chunkSize, and remove() joins small neighbours through mergeWithNext(). m_chunks and m_firsts
 * must stay equally long.
 */
#include "controls/OffsetIndex.h"

#include <algorithm>
#include <new>

// recut() divides by the chunk size, so zero must not get through.
OffsetIndex::OffsetIndex(qint64 chunkSize) : m_chunkSize(std::max<qint64>(chunkSize, 2))
{}

size_t OffsetIndex::chunkOf(qint64 index) const
{
    // Finds the first chunk that starts after index; the one before it holds index. With starts 0,
    // 3, 6, index 5 gives chunk 1. The clamp turns the -1 of an empty list into 0.
    const auto it = std::upper_bound(m_firsts.begin(), m_firsts.end(), index);
    return size_t(std::max<qint64>(qint64(it - m_firsts.begin()) - 1, 0));
}

qint64 OffsetIndex::value(qint64 index) const
{
    Q_ASSERT(index >= 0 && index < m_count);
    const size_t c = chunkOf(index);
    const Chunk &chunk = m_chunks[c];
    return chunk.values[size_t(index - m_firsts[c])] + chunk.delta;
}

qint64 OffsetIndex::largestStep(qint64 first, qint64 last) const
{
    qint64 largest = 0;
    qint64 previous = first;
    for (const Chunk &chunk : m_chunks) {
        for (const qint64 stored : chunk.values) {
            const qint64 value = stored + chunk.delta;
            largest = std::max(largest, value - previous);
            previous = value;
        }
    }
    return std::max(largest, last - previous);
}

qint64 OffsetIndex::countBelow(qint64 offset) const
{
    // The last chunk whose first value is below offset holds the answer's boundary.
    const auto firstNotBelow =
        std::partition_point(m_chunks.begin(), m_chunks.end(), [offset](const Chunk &chunk) {
            return chunk.values.front() + chunk.delta < offset;
        });
    const qint64 c = qint64(firstNotBelow - m_chunks.begin()) - 1;
    if (c < 0)
        return 0;
    const Chunk &chunk = m_chunks[size_t(c)];
    // With 0, 10, 20 in one chunk and 30, 40 under delta 5 in the next, offset 40 picks the second
    // chunk, searches it for 35 and gives 3 + 1 = 4.
    const auto inChunk =
        std::lower_bound(chunk.values.begin(), chunk.values.end(), offset - chunk.delta);
    return m_firsts[size_t(c)] + qint64(inChunk - chunk.values.begin());
}

void OffsetIndex::clear()
{
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_firsts.clear();
    m_firsts.shrink_to_fit();
    m_count = 0;
}

void OffsetIndex::settle(Chunk &chunk)
{
    if (chunk.delta == 0)
        return;
    for (qint64 &v : chunk.values)
        v += chunk.delta;
    chunk.delta = 0;
}

void OffsetIndex::insert(qint64 index, const qint64 *values, qint64 count)
{
    Q_ASSERT(index >= 0 && index <= m_count && count >= 0);
    if (count == 0)
        return;
    if (m_chunks.empty()) {
        recut(0, std::vector<qint64>(values, values + count), count);
        return;
    }
    const size_t c = chunkOf(index);
    Chunk &chunk = m_chunks[c];
    const auto at = chunk.values.begin() + (index - m_firsts[c]);
    if (qint64(chunk.values.size()) + count <= 2 * m_chunkSize) {
        // The only step on this path that can allocate, so it comes before any other change. The
        // new values then lose the delta that reading adds back: 50 under delta 5 is stored as 45.
        const auto first = chunk.values.insert(at, values, values + count);
        for (auto it = first; it != first + count; ++it)
            *it -= chunk.delta;
        m_count += count;
        renumberFrom(c + 1);
        return;
    }
    settle(chunk);
    std::vector<qint64> all;
    all.reserve(chunk.values.size() + size_t(count));
    const auto split = chunk.values.begin() + (index - m_firsts[c]);
    all.insert(all.end(), chunk.values.begin(), split);
    all.insert(all.end(), values, values + count);
    all.insert(all.end(), split, chunk.values.end());
    recut(c, std::move(all), count);
}

void OffsetIndex::recut(size_t c, std::vector<qint64> &&values, qint64 added)
{
    // Everything is allocated before the list changes, so running out of memory
    // leaves it as it was.
    const qint64 total = qint64(values.size());
    const qint64 pieces = std::max<qint64>((total + m_chunkSize - 1) / m_chunkSize, 1);
    std::vector<Chunk> cut(static_cast<size_t>(pieces));
    qint64 done = 0;
    for (qint64 p = 0; p < pieces; ++p) {
        // Spreads the values evenly: 10 with a chunk size of 4 make 3 pieces, ending at 3, 6 and
        // 10. There are never more pieces than values, so no chunk is empty, which front() in
        // countBelow() relies on.
        const qint64 end = total * (p + 1) / pieces;
        cut[size_t(p)].values.assign(values.begin() + done, values.begin() + end);
        done = end;
    }
    values = std::vector<qint64>();
    // Grown geometrically: a load appends batch after batch, and an exact reserve would
    // move every chunk again for each one.
    const auto reserveFor = [](auto &list, size_t needed) {
        if (list.capacity() < needed)
            list.reserve(std::max(needed, 2 * list.capacity()));
    };
    // With room reserved in both lists, the erase and inserts below cannot reallocate and so
    // cannot fail halfway.
    reserveFor(m_chunks, m_chunks.size() + cut.size());
    reserveFor(m_firsts, m_firsts.size() + cut.size());
    if (c < m_chunks.size()) {
        m_chunks.erase(m_chunks.begin() + qint64(c));
        m_firsts.erase(m_firsts.begin() + qint64(c));
    }
    m_chunks.insert(m_chunks.begin() + qint64(c), std::make_move_iterator(cut.begin()),
                    std::make_move_iterator(cut.end()));
    m_firsts.insert(m_firsts.begin() + qint64(c), cut.size(), 0);
    m_count += added;
    renumberFrom(c);
}

void OffsetIndex::remove(qint64 index, qint64 count)
{
    Q_ASSERT(index >= 0 && count >= 0 && index + count <= m_count);
    if (count == 0)
        return;
    const size_t first = chunkOf(index);
    size_t c = first;
    qint64 local = index - m_firsts[c];
    qint64 remaining = count;
    size_t wholeBegin = m_chunks.size();
    size_t wholeEnd = m_chunks.size();
    while (remaining > 0) {
        std::vector<qint64> &values = m_chunks[c].values;
        const qint64 take = std::min(remaining, qint64(values.size()) - local);
        // Chunks lost whole are only marked, then erased together after the loop, so that c stays
        // valid meanwhile. With sizes 3, 3, 4, removing 5 values from index 2 takes 1, 3 and 1,
        // and marks just the middle chunk.
        if (take == qint64(values.size())) {
            if (wholeBegin == m_chunks.size())
                wholeBegin = c;
            wholeEnd = c + 1;
        } else {
            values.erase(values.begin() + local, values.begin() + local + take);
        }
        remaining -= take;
        local = 0;
        ++c;
    }
    if (wholeBegin < wholeEnd) {
        m_chunks.erase(m_chunks.begin() + qint64(wholeBegin), m_chunks.begin() + qint64(wholeEnd));
        m_firsts.erase(m_firsts.begin() + qint64(wholeBegin), m_firsts.begin() + qint64(wholeEnd));
    }
    m_count -= count;
    // The chunk at first may be gone, hence the clamp. Joining is tried on both sides of the cut;
    // it goes by sizes, as m_firsts is out of date until renumberFrom().
    size_t at = std::min(first, m_chunks.empty() ? 0 : m_chunks.size() - 1);
    if (at > 0 && mergeWithNext(at - 1))
        --at;
    mergeWithNext(at);
    renumberFrom(at > 0 ? at - 1 : 0);
}

bool OffsetIndex::mergeWithNext(size_t c)
{
    if (c + 1 >= m_chunks.size())
        return false;
    Chunk &chunk = m_chunks[c];
    Chunk &next = m_chunks[c + 1];
    if (qint64(chunk.values.size() + next.values.size()) > m_chunkSize)
        return false;
    try {
        chunk.values.reserve(chunk.values.size() + next.values.size());
    } catch (const std::bad_alloc &) {
        return false; // joining is only tidiness; the chunks stay as they are
    }
    // The two deltas may differ, so both are folded in before the values share one chunk. The
    // reserve above keeps the insert from allocating.
    settle(chunk);
    settle(next);
    chunk.values.insert(chunk.values.end(), next.values.begin(), next.values.end());
    m_chunks.erase(m_chunks.begin() + qint64(c + 1));
    m_firsts.erase(m_firsts.begin() + qint64(c + 1));
    return true;
}

void OffsetIndex::shiftFrom(qint64 index, qint64 delta)
{
    Q_ASSERT(index >= 0 && index <= m_count);
    // Leaving at index == m_count also covers the empty list, which has no chunk to shift.
    if (delta == 0 || index == m_count)
        return;
    size_t c = chunkOf(index);
    const qint64 local = index - m_firsts[c];
    // With sizes 3, 3, 4, a shift from index 4 rewrites two values of the middle chunk and only
    // the delta of the last.
    if (local > 0) {
        std::vector<qint64> &values = m_chunks[c].values;
        for (auto it = values.begin() + local; it != values.end(); ++it)
            *it += delta;
        ++c;
    }
    for (; c < m_chunks.size(); ++c)
        m_chunks[c].delta += delta;
}

void OffsetIndex::renumberFrom(size_t c)
{
    // Counting goes on from the chunk before c, whose start must already be right.
    qint64 first = c == 0 ? 0 : m_firsts[c - 1] + qint64(m_chunks[c - 1].values.size());
    for (size_t i = c; i < m_chunks.size(); ++i) {
        m_firsts[i] = first;
        first += qint64(m_chunks[i].values.size());
    }
    Q_ASSERT(first == m_count);
}

qint64 OffsetIndex::memoryUsed() const
{
    qint64 used =
        qint64(m_chunks.capacity() * sizeof(Chunk) + m_firsts.capacity() * sizeof(qint64));
    for (const Chunk &chunk : m_chunks)
        used += qint64(chunk.values.capacity() * sizeof(qint64));
    return used;
}
