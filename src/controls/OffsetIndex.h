// A sorted list of text offsets (line starts, CR LF positions) that follows edits of the
// text cheaply. The values sit in chunks of about a thousand, each with a delta that
// counts as added to all its values, so "shift every value from index i on" touches the
// rest of one chunk and one number per later chunk. Lookups are binary searches.
#pragma once

#include <QtGlobal>

#include <vector>

class OffsetIndex
{
public:
    // chunkSize: values per chunk when cut afresh; a chunk is split above twice that.
    explicit OffsetIndex(qint64 chunkSize = 1024);

    qint64 count() const { return m_count; }
    // Precondition: 0 <= index < count(). O(log n).
    qint64 value(qint64 index) const;
    // Number of values smaller than offset. O(log n).
    qint64 countBelow(qint64 offset) const;

    void clear();
    // When memory runs out (std::bad_alloc) insert() changes nothing.
    // Inserts count ascending values at index; they must keep the whole list sorted.
    void insert(qint64 index, const qint64 *values, qint64 count);
    // Removes the values [index, index + count).
    void remove(qint64 index, qint64 count);
    // Adds delta to every value from index on.
    void shiftFrom(qint64 index, qint64 delta);

    // The largest step between neighbours of the sequence first, value(0), ...,
    // value(count() - 1), last; in one pass over the values, without lookups.
    qint64 largestStep(qint64 first, qint64 last) const;

    // Bytes allocated by the index.
    qint64 memoryUsed() const;

private:
    struct Chunk
    {
        std::vector<qint64> values; // never empty
        qint64 delta = 0;           // added to every value
    };

    // The chunk holding index; for index == count() the last chunk.
    size_t chunkOf(qint64 index) const;
    // Folds a chunk's delta into its values.
    static void settle(Chunk &chunk);
    // Replaces chunk c (if any) by the given settled values, cut into chunks of about
    // chunkSize; added is how many of them are new.
    void recut(size_t c, std::vector<qint64> &&values, qint64 added);
    bool mergeWithNext(size_t c);
    void renumberFrom(size_t c);

    qint64 m_chunkSize;
    std::vector<Chunk> m_chunks;
    std::vector<qint64> m_firsts; // index of each chunk's first value
    qint64 m_count = 0;
};
