// The document's bytes, held in chunks of a few dozen KiB with a table of where each
// chunk starts. An insert or erase anywhere moves at most one chunk's bytes plus one
// number per chunk, so a keystroke costs microseconds wherever the caret jumped to.
// Chunks are shared with snapshots and copied before one that a snapshot holds changes.
//
// Every change either completes or, when memory runs out (std::bad_alloc), leaves the
// bytes as they were.
#pragma once

#include "text/SharedBytes.h"
#include "text/TextSnapshot.h"

#include <QtGlobal>

#include <algorithm>
#include <vector>

class AllocationFaults;

class TextBuffer
{
public:
    // chunkSize: bytes per chunk when cut afresh; a chunk is split above twice that.
    explicit TextBuffer(qint64 chunkSize = 64 * 1024);

    qint64 length() const { return m_length; }
    char at(qint64 offset) const; // precondition: 0 <= offset < length()

    void clear();
    void assign(const char *data, qint64 count);
    // Replaces [offset, offset + removed) (within the bytes) by count bytes from data.
    void replace(qint64 offset, qint64 removed, const char *data, qint64 count);
    // The same with the bytes of text, whose blocks become chunks as they are (shared, not
    // copied) where they fit a chunk's bounds.
    void replace(qint64 offset, qint64 removed, const TextSnapshot &text);
    void insert(qint64 offset, const char *data, qint64 count) { replace(offset, 0, data, count); }
    void erase(qint64 offset, qint64 count) { replace(offset, count, nullptr, 0); }
    // Copies [offset, offset + count) (within the bytes) to out.
    void copyTo(char *out, qint64 offset, qint64 count) const;

    // Calls piece(bytes, offset, count) for the contiguous runs that make up
    // [begin, end), in order, until it returns false. Returns false if it stopped early.
    template <typename Piece> bool forEachPiece(qint64 begin, qint64 end, Piece piece) const
    {
        if (begin >= end)
            return true;
        for (size_t c = size_t(chunkOf(begin)); c < m_chunks.size() && m_starts[c] < end; ++c) {
            const qint64 from = std::max(begin, m_starts[c]);
            const qint64 to = std::min(end, m_starts[c] + m_chunks[c].size);
            if (from < to &&
                !piece(m_chunks[c].bytes.data() + (from - m_starts[c]), from, to - from))
                return false;
        }
        return true;
    }

    // The bytes as they are now, sharing the chunks: O(number of chunks), no byte copied.
    TextSnapshot snapshot() const;

    // Bytes allocated, spare room included.
    qint64 memoryUsed() const;

    // Every allocation asks faults first (tests); null for none.
    void setAllocationFaults(AllocationFaults *faults) { m_faults = faults; }

private:
    struct Chunk
    {
        SharedBytes bytes;
        qint64 size = 0;
    };

    // The chunk holding offset; for offset == length() the last chunk.
    qint64 chunkOf(qint64 offset) const;
    Chunk makeChunk(qint64 size) const;
    // Makes chunk's block its own (copied when a snapshot shares it) with room for size
    // bytes. When memory runs out the chunk is as it was.
    void reserve(Chunk &chunk, qint64 size) const;
    // The bytes a, then b, then tail, cut into new chunks of about chunkSize.
    std::vector<Chunk> cut(const char *a, qint64 na, const char *b, qint64 nb, const char *tail,
                           qint64 ntail) const;
    // Joins chunk c with the next one when both fit into one; only tidiness, so it gives
    // up when memory runs out.
    bool mergeWithNext(size_t c) noexcept;
    void renumberFrom(size_t c) noexcept;
    // Puts pieces where chunks [first, end) stood; room for them is made first.
    void replaceChunks(size_t first, size_t end, std::vector<Chunk> &&pieces);
    void tidyAfterErase(size_t first) noexcept;
    void allocating() const;

    qint64 m_chunkSize;
    std::vector<Chunk> m_chunks;  // never an empty chunk
    std::vector<qint64> m_starts; // offset of each chunk's first byte
    qint64 m_length = 0;
    AllocationFaults *m_faults = nullptr;
};
