// One anonymous mapping cut into blocks of a fixed size that a text's blocks borrow: a
// large read's fresh memory comes from it rather than from the heap. Threads that each
// fill a region of their own fault their pages in side by side, where blocks from the
// heap would have them all wait on the process's one lock of its mappings, and where the
// system offers large pages (transparent huge pages) a fault brings in 2 MiB, not 4 KiB.
// A block given back returns its pages to the system at once; the mapping goes with the
// last of them. For POSIX systems (mmap).
#pragma once

#include "text/SharedBytes.h"

#include <atomic>
#include <cstddef>

class BlockRegion final : public SharedBytes::Lender
{
public:
    // Room for count blocks of blockBytes each; null when the system maps none (the
    // heap serves then).
    static BlockRegion *create(qint64 blockBytes, qint64 count) noexcept;

    BlockRegion(const BlockRegion &) = delete;
    BlockRegion &operator=(const BlockRegion &) = delete;

    // The next block, for capacity == the block size while any is left; else null.
    // For the one thread that fills the region.
    char *lend(qint64 capacity) override;
    void takeBack(char *bytes, qint64 capacity) noexcept override;
    // Ends the creator's hold: no more blocks are lent, and the region goes once every
    // block lent is back. Any thread.
    void release() noexcept;

private:
    BlockRegion(char *base, size_t length, qint64 blockBytes, qint64 count) noexcept;
    ~BlockRegion() = default;
    void drop() noexcept;

    char *m_base;
    size_t m_length;
    qint64 m_blockBytes;
    qint64 m_count;
    qint64 m_lent = 0;
    std::atomic<qint64> m_holds{1}; // blocks out, and the creator's
};
