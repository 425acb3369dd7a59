// A sorted list of text offsets (the line starts) that follows edits of the text cheaply.
// The values sit in chunks of up to about two thousand, each stored as 16 bits above its
// chunk's base (its first value), so a value costs two bytes (a chunk ends early where its
// values spread wider than 16 bits reach). "Shift every value from index i on" touches
// the rest of one chunk; after an edit within one chunk the shift of the later ones
// waits as a pending step, so that typing costs no pass over them. Lookups are binary
// searches. Each chunk also counts its odd values, so that a caller may keep one flag
// per value in its lowest bit and count the flags below an index or an offset in O(log n).
#pragma once

#include <QtGlobal>

#include <cstdint>
#include <limits>
#include <vector>

class AllocationFaults;

class OffsetIndex
{
private:
    using Stored = quint16; // a value less its chunk's base
    static constexpr qint64 kSpan = std::numeric_limits<Stored>::max(); // a chunk's widest range

    struct Chunk
    {
        std::vector<Stored> values; // never empty; each value less base
        qint64 base = 0;            // the first value, so values.front() is 0
        qint64 odd = 0;             // how many of the values are odd
    };

public:
    // chunkSize (2 .. kMaxChunkSize): a chunk is split above twice that many values, and
    // joined with its neighbour when both fit into that many.
    static constexpr qint64 kMaxChunkSize = 65536;
    explicit OffsetIndex(qint64 chunkSize = 1024);

    qint64 count() const { return m_count; }
    // Precondition: 0 <= index < count(). O(log n).
    qint64 value(qint64 index) const;
    // Number of values smaller than offset. O(log n).
    qint64 countBelow(qint64 offset) const;
    // Number of odd values among value(0) .. value(index - 1); index is clamped to
    // [0, count()]. O(log n) plus a pass over part of one chunk.
    qint64 countOdd(qint64 index) const;
    // Number of odd values among those smaller than offset: countOdd(countBelow(offset))
    // in one search.
    qint64 countOddBelow(qint64 offset) const;

    void clear();
    // Inserts count ascending values at index; they must keep the whole list sorted.
    // When memory runs out (std::bad_alloc) it changes nothing.
    void insert(qint64 index, const qint64 *values, qint64 count);
    // Moves other's values to the end, after this index's last; other is left empty. When
    // memory runs out (std::bad_alloc) it changes neither.
    void append(OffsetIndex &&other);
    // Removes the values [index, index + count).
    void remove(qint64 index, qint64 count);
    // Adds delta to every value from index on; the list must stay sorted.
    void shiftFrom(qint64 index, qint64 delta);
    // All three may need memory to recut chunks; when it runs out they change nothing.

    // An edit in two halves, for callers that change several structures at once and must
    // leave all of them as they were when memory runs out: prepare() allocates all that
    // the edit needs and may throw std::bad_alloc, changing nothing; commit() applies it
    // and cannot fail. Between the two the index must not change.
    class Edit
    {
    public:
        Edit() = default;

    private:
        friend class OffsetIndex;
        qint64 index = 0;
        qint64 removed = 0;
        const qint64 *values = nullptr;
        qint64 count = 0;
        qint64 delta = 0;
        size_t first = 0; // the chunks [first, last] are edited
        size_t last = 0;
        bool inPlace = false;
        qint64 newBase = 0;        // in place: the chunk's base afterwards
        std::vector<Chunk> pieces; // else they become these
        bool ready = false;
    };
    // Replaces the values [index, index + removed) by count ascending values (which stay
    // readable until commit()) and adds delta to every value after them.
    Edit prepare(qint64 index, qint64 removed, const qint64 *values, qint64 count, qint64 delta);
    void commit(Edit &&edit) noexcept;

    // The largest step between neighbours of the sequence first, value(0), ...,
    // value(count() - 1), last; in one pass over the values, without lookups.
    qint64 largestStep(qint64 first, qint64 last) const;
    // The same for first, value(index), ..., value(index + count - 1), last: a pass over
    // those values alone. Precondition: 0 <= index, count >= 0, index + count <= count().
    qint64 largestStep(qint64 index, qint64 count, qint64 first, qint64 last) const;

    // Bytes allocated by the index.
    qint64 memoryUsed() const;

    // Every allocation asks faults first (tests); null for none.
    void setAllocationFaults(AllocationFaults *faults) { m_faults = faults; }

private:
    // The chunk holding index; for index == count() the last chunk.
    size_t chunkOf(qint64 index) const;
    // The values, ascending, cut into chunks of about chunkSize whose values all lie
    // within 16 bits of their base.
    std::vector<Chunk> cut(const std::vector<qint64> &values) const;
    bool mergeWithNext(size_t c) noexcept;
    void renumberFrom(size_t c) noexcept;
    // The largest step between neighbours among count stored values.
    static qint64 largestStepWithin(const Stored *values, size_t count);
    static qint64 oddIn(const Chunk &chunk, qint64 base, size_t from, size_t to);
    // Odd values among the first local ones of chunk c.
    qint64 oddBefore(size_t c, size_t local) const;
    // Where the values below offset end: a chunk and the number of them in it, or chunk
    // -1 when there are none.
    struct Below
    {
        qint64 chunk;
        qint64 local;
    };
    Below findBelow(qint64 offset) const;
    // Chunk c's base, the pending step included.
    qint64 baseOf(size_t c) const
    {
        return m_chunks[c].base + (c >= m_stepChunk ? m_stepDelta : 0);
    }
    // Moves the pending step to start at chunk c (<= the number of chunks), adding it
    // to or taking it from the chunks between; O(chunks moved over).
    void moveStepTo(size_t c) noexcept;
    // Adds the pending step to its chunks, so that every base is its own again.
    void settleStep() noexcept;
    void allocating() const;

    qint64 m_chunkSize;
    std::vector<Chunk> m_chunks;
    std::vector<qint64> m_firsts;    // index of each chunk's first value
    std::vector<qint64> m_oddBefore; // odd values in the chunks before each chunk
    // A shift not yet added to the bases of the chunks from m_stepChunk on: typing in
    // one place moves no later chunk (Scintilla's pending step, for chunk bases).
    size_t m_stepChunk = 0;
    qint64 m_stepDelta = 0;
    qint64 m_count = 0;
    AllocationFaults *m_faults = nullptr;
};
