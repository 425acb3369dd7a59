#include "text/OffsetIndex.h"

#include "text/AllocationFaults.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Grown geometrically: a load appends batch after batch, and an exact reserve would
// move every chunk again for each one.
template <typename List> void reserveFor(List &list, size_t needed)
{
    if (list.capacity() < needed)
        list.reserve(std::max(needed, 2 * list.capacity()));
}

} // namespace

OffsetIndex::OffsetIndex(qint64 chunkSize)
    : m_chunkSize(std::clamp<qint64>(chunkSize, 2, kMaxChunkSize))
{}

void OffsetIndex::allocating() const
{
    AllocationFaults::at(m_faults);
}

size_t OffsetIndex::chunkOf(qint64 index) const
{
    const auto it = std::upper_bound(m_firsts.begin(), m_firsts.end(), index);
    return size_t(std::max<qint64>(qint64(it - m_firsts.begin()) - 1, 0));
}

qint64 OffsetIndex::value(qint64 index) const
{
    Q_ASSERT(index >= 0 && index < m_count);
    const size_t c = chunkOf(index);
    return baseOf(c) + qint64(m_chunks[c].values[size_t(index - m_firsts[c])]);
}

qint64 OffsetIndex::largestStepWithin(const Stored *values, size_t count)
{
    // The values of a chunk ascend, so each step is a difference of 16-bit values that
    // fits in 16 bits: eight are taken at a time, and a whole-text pass stays short.
    size_t k = 1;
    quint32 largest = 0;
#if defined(__SSE2__)
    __m128i widest = _mm_setzero_si128();
    for (; k + 8 <= count; k += 8) {
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i *>(values + k));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(values + k - 1));
        const __m128i step = _mm_sub_epi16(now, before);
        // Unsigned 16-bit maximum in SSE2: max(a, b) = (a - b, saturated at 0) + b.
        widest = _mm_adds_epu16(_mm_subs_epu16(step, widest), widest);
    }
    alignas(16) quint16 lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), widest);
    for (const quint16 lane : lanes)
        largest = std::max<quint32>(largest, lane);
#endif
    for (; k < count; ++k)
        largest = std::max<quint32>(largest, quint32(values[k] - values[k - 1]));
    return qint64(largest);
}

qint64 OffsetIndex::largestStep(qint64 first, qint64 last) const
{
    qint64 largest = 0;
    qint64 previous = first;
    for (size_t c = 0; c < m_chunks.size(); ++c) {
        const std::vector<Stored> &values = m_chunks[c].values;
        const qint64 base = baseOf(c);
        largest = std::max(largest, base - previous); // values.front() is 0
        largest = std::max(largest, largestStepWithin(values.data(), values.size()));
        previous = base + qint64(values.back());
    }
    return std::max(largest, last - previous);
}

qint64 OffsetIndex::largestStep(qint64 index, qint64 count, qint64 first, qint64 last) const
{
    Q_ASSERT(index >= 0 && count >= 0 && index + count <= m_count);
    qint64 largest = 0;
    qint64 previous = first;
    qint64 left = count;
    for (size_t c = chunkOf(index); left > 0 && c < m_chunks.size(); ++c) {
        const Chunk &chunk = m_chunks[c];
        const qint64 base = baseOf(c);
        const size_t from = size_t(std::max<qint64>(0, index - m_firsts[c]));
        const size_t to = std::min(chunk.values.size(), from + size_t(left));
        for (size_t k = from; k < to; ++k) {
            const qint64 value = base + qint64(chunk.values[k]);
            largest = std::max(largest, value - previous);
            previous = value;
        }
        left -= qint64(to - from);
    }
    return std::max(largest, last - previous);
}

qint64 OffsetIndex::countBelow(qint64 offset) const
{
    const Below below = findBelow(offset);
    return below.chunk < 0 ? 0 : m_firsts[size_t(below.chunk)] + below.local;
}

qint64 OffsetIndex::countOddBelow(qint64 offset) const
{
    const Below below = findBelow(offset);
    if (below.chunk < 0)
        return 0;
    const size_t c = size_t(below.chunk);
    return m_oddBefore[c] + oddBefore(c, size_t(below.local));
}

qint64 OffsetIndex::oddBefore(size_t c, size_t local) const
{
    // Counted from the nearer end of the chunk.
    const Chunk &chunk = m_chunks[c];
    if (local <= chunk.values.size() / 2)
        return oddIn(chunk, baseOf(c), 0, local);
    return chunk.odd - oddIn(chunk, baseOf(c), local, chunk.values.size());
}

OffsetIndex::Below OffsetIndex::findBelow(qint64 offset) const
{
    // The last chunk whose first value is below offset holds the answer's boundary.
    const auto firstNotBelow =
        std::partition_point(m_chunks.begin(), m_chunks.end(), [this, offset](const Chunk &chunk) {
            // A chunk's base is its first value: no step into its values.
            return baseOf(size_t(&chunk - m_chunks.data())) < offset;
        });
    const qint64 c = qint64(firstNotBelow - m_chunks.begin()) - 1;
    if (c < 0)
        return Below{-1, 0};
    const Chunk &chunk = m_chunks[size_t(c)];
    const qint64 wanted = offset - baseOf(size_t(c)); // above the first value, so positive
    const auto inChunk =
        std::lower_bound(chunk.values.begin(), chunk.values.end(), wanted,
                         [](Stored stored, qint64 target) { return qint64(stored) < target; });
    return Below{c, qint64(inChunk - chunk.values.begin())};
}

qint64 OffsetIndex::oddIn(const Chunk &chunk, qint64 base, size_t from, size_t to)
{
    // A value is odd when its stored part and the base differ in their lowest bit; four
    // stored parts at a time.
    const Stored flip = Stored(base & 1);
    constexpr quint64 kLowBits = 0x0001000100010001ULL;
    const quint64 flips = flip ? kLowBits : 0;
    const Stored *values = chunk.values.data();
    // Each 16-bit lane of lanes counts the odd ones of its column; a chunk holds at most
    // 2 * kMaxChunkSize values, so no lane overflows.
    quint64 lanes = 0;
    size_t k = from;
    for (; k + 4 <= to; k += 4) {
        quint64 four;
        std::memcpy(&four, values + k, sizeof four);
        lanes += (four ^ flips) & kLowBits;
    }
    qint64 odd = qint64((lanes & 0xffff) + ((lanes >> 16) & 0xffff) + ((lanes >> 32) & 0xffff) +
                        (lanes >> 48));
    for (; k < to; ++k)
        odd += (values[k] ^ flip) & 1;
    return odd;
}

qint64 OffsetIndex::countOdd(qint64 index) const
{
    if (index <= 0 || m_chunks.empty())
        return 0;
    if (index >= m_count)
        return m_oddBefore.back() + m_chunks.back().odd;
    const size_t c = chunkOf(index);
    return m_oddBefore[c] + oddBefore(c, size_t(index - m_firsts[c]));
}

void OffsetIndex::clear()
{
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_firsts.clear();
    m_firsts.shrink_to_fit();
    m_oddBefore.clear();
    m_oddBefore.shrink_to_fit();
    m_count = 0;
    m_stepChunk = 0;
    m_stepDelta = 0;
}

void OffsetIndex::insert(qint64 index, const qint64 *values, qint64 count)
{
    Q_ASSERT(index >= 0 && index <= m_count && count >= 0);
    if (count > 0)
        commit(prepare(index, 0, values, count, 0));
}

void OffsetIndex::append(OffsetIndex &&other)
{
    if (other.m_count == 0)
        return;
    settleStep();
    other.settleStep();
    Q_ASSERT(m_count == 0 || other.value(0) > value(m_count - 1));
    // Room first: past this point nothing allocates.
    const size_t chunks = m_chunks.size() + other.m_chunks.size();
    allocating();
    reserveFor(m_chunks, chunks);
    allocating();
    reserveFor(m_firsts, chunks);
    allocating();
    reserveFor(m_oddBefore, chunks);
    const size_t from = m_chunks.size();
    for (Chunk &chunk : other.m_chunks)
        m_chunks.push_back(std::move(chunk));
    m_firsts.resize(chunks);
    m_oddBefore.resize(chunks);
    m_count += other.m_count;
    renumberFrom(from);
    other.clear();
}

void OffsetIndex::remove(qint64 index, qint64 count)
{
    Q_ASSERT(index >= 0 && count >= 0 && index + count <= m_count);
    if (count > 0)
        commit(prepare(index, count, nullptr, 0, 0));
}

void OffsetIndex::shiftFrom(qint64 index, qint64 delta)
{
    Q_ASSERT(index >= 0 && index <= m_count);
    if (delta != 0 && index < m_count)
        commit(prepare(index, 0, nullptr, 0, delta));
}

std::vector<OffsetIndex::Chunk> OffsetIndex::cut(const std::vector<qint64> &values) const
{
    const size_t total = values.size();
    std::vector<Chunk> chunks;
    if (total == 0)
        return chunks;
    // Even pieces as full as a chunk may be (twice chunkSize: fewer chunks cost less
    // memory, and the first insert into one splits it), cut short where a value lies too
    // far above its piece's first one for 16 bits.
    const size_t full = size_t(2 * m_chunkSize);
    const size_t pieces = (total + full - 1) / full;
    const size_t target = (total + pieces - 1) / pieces;
    allocating();
    chunks.reserve(pieces);
    for (size_t i = 0; i < total;) {
        Chunk chunk;
        chunk.base = values[i];
        const size_t limit = std::min(total, i + target);
        size_t j = i + 1;
        while (j < limit && values[j] - chunk.base <= kSpan)
            ++j;
        allocating();
        chunk.values.resize(j - i);
        for (size_t k = i; k < j; ++k) {
            chunk.values[k - i] = Stored(values[k] - chunk.base);
            chunk.odd += values[k] & 1;
        }
        allocating();
        chunks.push_back(std::move(chunk));
        i = j;
    }
    return chunks;
}

OffsetIndex::Edit OffsetIndex::prepare(qint64 index, qint64 removed, const qint64 *values,
                                       qint64 count, qint64 delta)
{
    Q_ASSERT(index >= 0 && removed >= 0 && count >= 0 && index + removed <= m_count);
    Edit edit;
    edit.index = index;
    edit.removed = removed;
    edit.values = values;
    edit.count = count;
    edit.delta = delta;
    if (m_chunks.empty()) {
        std::vector<qint64> all;
        allocating();
        all.assign(values, values + count);
        edit.pieces = cut(all);
        allocating();
        reserveFor(m_chunks, edit.pieces.size());
        allocating();
        reserveFor(m_firsts, edit.pieces.size());
        allocating();
        reserveFor(m_oddBefore, edit.pieces.size());
        edit.first = 0;
        edit.last = 0; // one past the last edited chunk: none is
        edit.ready = true;
        return edit;
    }
    const size_t first = chunkOf(index);
    const size_t last = removed > 0 ? chunkOf(index + removed - 1) : first;
    const Chunk &head = m_chunks[first];
    const Chunk &tail = m_chunks[last];
    const qint64 headBase = baseOf(first);
    const qint64 tailBase = baseOf(last);
    const qint64 local = index - m_firsts[first];
    const qint64 tailFrom = index + removed - m_firsts[last]; // first kept value of tail
    const qint64 tailSize = qint64(tail.values.size());
    edit.first = first;
    edit.last = last + 1;

    if (first == last) {
        const qint64 size = qint64(head.values.size()) - removed + count;
        if (size > 0 && size <= 2 * m_chunkSize) {
            // The chunk's range afterwards decides whether it can stay as it is.
            const auto old = [&head, headBase](qint64 i) {
                return headBase + qint64(head.values[size_t(i)]);
            };
            const qint64 lowest = local > 0   ? old(0)
                                  : count > 0 ? values[0]
                                              : old(tailFrom) + delta;
            const qint64 highest = tailFrom < tailSize ? old(tailSize - 1) + delta
                                   : count > 0         ? values[count - 1]
                                                       : old(local - 1);
            edit.newBase = lowest; // the base stays the first value
            if (highest - edit.newBase <= kSpan) {
                allocating();
                m_chunks[first].values.reserve(size_t(size));
                edit.inPlace = true;
                edit.ready = true;
                return edit;
            }
        }
    }
    // Recut: the kept head of the first chunk, the new values, the kept tail of the last.
    std::vector<qint64> all;
    allocating();
    all.reserve(size_t(local + count + (tailSize - tailFrom)));
    for (qint64 i = 0; i < local; ++i)
        all.push_back(headBase + qint64(head.values[size_t(i)]));
    all.insert(all.end(), values, values + count);
    for (qint64 i = tailFrom; i < tailSize; ++i)
        all.push_back(tailBase + qint64(tail.values[size_t(i)]) + delta);
    edit.pieces = cut(all);
    const size_t after = m_chunks.size() - (last + 1 - first) + edit.pieces.size();
    allocating();
    reserveFor(m_chunks, after);
    allocating();
    reserveFor(m_firsts, after);
    allocating();
    reserveFor(m_oddBefore, after);
    edit.ready = true;
    return edit;
}

void OffsetIndex::commit(Edit &&edit) noexcept
{
    Q_ASSERT(edit.ready);
    if (!edit.ready)
        return;
    const size_t first = edit.first;
    // An even shift after an edit within one chunk only moves the pending step, so that
    // a keystroke does not touch every later chunk; any other edit settles it first.
    const bool lazy = edit.inPlace && (edit.delta & 1) == 0;
    if (lazy)
        moveStepTo(first + 1);
    else
        settleStep();
    size_t next; // the first chunk after the edited ones
    qint64 oddBefore = 0;
    if (edit.inPlace) {
        Chunk &chunk = m_chunks[first];
        oddBefore = chunk.odd;
        std::vector<Stored> &stored = chunk.values;
        const qint64 local = edit.index - m_firsts[first];
        // The odd values afterwards: those removed go, those inserted come, and an odd
        // shift turns the parity of those after them.
        qint64 odd =
            chunk.odd - oddIn(chunk, chunk.base, size_t(local), size_t(local + edit.removed));
        for (qint64 k = 0; k < edit.count; ++k)
            odd += edit.values[k] & 1;
        const size_t after = size_t(local + edit.removed);
        const qint64 oddAfter =
            (edit.delta & 1) ? oddIn(chunk, chunk.base, after, stored.size()) : 0;
        const qint64 countAfter = qint64(stored.size() - after);
        const auto at = stored.erase(stored.begin() + local, stored.begin() + local + edit.removed);
        const auto inserted = stored.insert(at, size_t(edit.count), 0); // within capacity
        // Worked out in 64 bits: only the results are known to fit into 16 bits.
        const qint64 raise = chunk.base - edit.newBase;
        for (auto it = stored.begin(); raise != 0 && it != inserted; ++it)
            *it = Stored(qint64(*it) + raise);
        for (qint64 k = 0; k < edit.count; ++k)
            inserted[k] = Stored(edit.values[k] - edit.newBase);
        for (auto it = inserted + edit.count; raise + edit.delta != 0 && it != stored.end(); ++it)
            *it = Stored(qint64(*it) + raise + edit.delta);
        chunk.base = edit.newBase;
        chunk.odd = odd + ((edit.delta & 1) ? countAfter - 2 * oddAfter : 0);
        Q_ASSERT(stored.front() == 0);
        next = first + 1;
    } else {
        // Capacity for all of this was reserved, and chunks move without throwing.
        const size_t pieces = edit.pieces.size();
        m_chunks.erase(m_chunks.begin() + qint64(first), m_chunks.begin() + qint64(edit.last));
        m_firsts.erase(m_firsts.begin() + qint64(first), m_firsts.begin() + qint64(edit.last));
        m_chunks.insert(m_chunks.begin() + qint64(first),
                        std::make_move_iterator(edit.pieces.begin()),
                        std::make_move_iterator(edit.pieces.end()));
        m_firsts.insert(m_firsts.begin() + qint64(first), pieces, 0);
        m_oddBefore.erase(m_oddBefore.begin() + qint64(first),
                          m_oddBefore.begin() + qint64(edit.last));
        m_oddBefore.insert(m_oddBefore.begin() + qint64(first), pieces, 0);
        next = first + pieces;
    }
    if (lazy) {
        m_stepDelta += edit.delta;
    } else {
        // An odd shift turns every later value's parity.
        const bool flips = (edit.delta & 1) != 0;
        for (size_t c = next; c < m_chunks.size(); ++c) {
            Chunk &chunk = m_chunks[c];
            chunk.base += edit.delta;
            if (flips)
                chunk.odd = qint64(chunk.values.size()) - chunk.odd;
        }
    }
    m_count += edit.count - edit.removed;
    edit.ready = false;
    size_t at = std::min(first, m_chunks.empty() ? 0 : m_chunks.size() - 1);
    // The counts before each chunk change only with the number of values or odd ones.
    if (!lazy || edit.count != edit.removed || m_chunks[first].odd != oddBefore)
        renumberFrom(at);
    // Keep chunks from crumbling: join the edited place with its neighbours if they fit.
    if (edit.removed > 0 && !m_chunks.empty()) {
        settleStep();
        if (at > 0 && mergeWithNext(at - 1))
            --at;
        mergeWithNext(at);
        renumberFrom(at > 0 ? at - 1 : 0);
    }
}

void OffsetIndex::moveStepTo(size_t c) noexcept
{
    Q_ASSERT(c <= m_chunks.size());
    if (m_stepDelta != 0) {
        // The chunks between the old place and the new one take or give back the step.
        for (size_t i = m_stepChunk; i < c; ++i)
            m_chunks[i].base += m_stepDelta;
        for (size_t i = c; i < m_stepChunk; ++i)
            m_chunks[i].base -= m_stepDelta;
    }
    m_stepChunk = c;
}

void OffsetIndex::settleStep() noexcept
{
    moveStepTo(m_chunks.size());
    m_stepChunk = 0;
    m_stepDelta = 0;
}

bool OffsetIndex::mergeWithNext(size_t c) noexcept
{
    if (c + 1 >= m_chunks.size())
        return false;
    Chunk &chunk = m_chunks[c];
    Chunk &next = m_chunks[c + 1];
    if (qint64(chunk.values.size() + next.values.size()) > m_chunkSize ||
        next.base + qint64(next.values.back()) - chunk.base > kSpan)
        return false;
    try {
        allocating();
        chunk.values.reserve(chunk.values.size() + next.values.size());
    } catch (const std::bad_alloc &) {
        return false; // joining is only tidiness; the chunks stay as they are
    }
    const qint64 raise = next.base - chunk.base;
    for (const Stored v : next.values)
        chunk.values.push_back(Stored(qint64(v) + raise));
    chunk.odd += next.odd;
    m_chunks.erase(m_chunks.begin() + qint64(c + 1));
    m_firsts.erase(m_firsts.begin() + qint64(c + 1));
    m_oddBefore.erase(m_oddBefore.begin() + qint64(c + 1));
    return true;
}

void OffsetIndex::renumberFrom(size_t c) noexcept
{
    qint64 first = c == 0 ? 0 : m_firsts[c - 1] + qint64(m_chunks[c - 1].values.size());
    qint64 odd = c == 0 ? 0 : m_oddBefore[c - 1] + m_chunks[c - 1].odd;
    for (size_t i = c; i < m_chunks.size(); ++i) {
        m_firsts[i] = first;
        m_oddBefore[i] = odd;
        first += qint64(m_chunks[i].values.size());
        odd += m_chunks[i].odd;
    }
    Q_ASSERT(first == m_count);
}

qint64 OffsetIndex::memoryUsed() const
{
    qint64 used = qint64(m_chunks.capacity() * sizeof(Chunk) +
                         (m_firsts.capacity() + m_oddBefore.capacity()) * sizeof(qint64));
    for (const Chunk &chunk : m_chunks)
        used += qint64(chunk.values.capacity() * sizeof(Stored));
    return used;
}
