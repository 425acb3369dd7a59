#include "documents/BlockRegionPosix.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Transparent huge pages come in 2 MiB on the systems that have them.
constexpr size_t kLargePage = size_t(2) * 1024 * 1024;

} // namespace

BlockRegion *BlockRegion::create(qint64 blockBytes, qint64 count) noexcept
{
    // Whole pages a block, so that a block's pages go back without its neighbours'.
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    if (blockBytes <= 0 || count <= 0 || page == 0 || size_t(blockBytes) % page != 0)
        return nullptr;
    const size_t wanted = size_t(blockBytes) * size_t(count);
    // Mapped a large page longer, so that its start can be put on a large page's edge.
    const size_t mapped = wanted + kLargePage;
    void *memory =
        ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    char *raw = static_cast<char *>(memory);
    const auto address = reinterpret_cast<std::uintptr_t>(raw);
    char *base = raw + (kLargePage - address % kLargePage) % kLargePage;
    const size_t length = wanted;
    // The ends outside [base, base + length) go back at once.
    if (base > raw)
        ::munmap(raw, size_t(base - raw));
    if (raw + mapped > base + length)
        ::munmap(base + length, size_t(raw + mapped - (base + length)));
#ifdef MADV_HUGEPAGE
    // Only advice: without large pages the region works the same, page by page.
    ::madvise(base, length, MADV_HUGEPAGE);
#endif
    BlockRegion *region = new (std::nothrow) BlockRegion(base, length, blockBytes, count);
    if (!region)
        ::munmap(base, length);
    return region;
}

BlockRegion::BlockRegion(char *base, size_t length, qint64 blockBytes, qint64 count) noexcept
    : m_base(base), m_length(length), m_blockBytes(blockBytes), m_count(count)
{}

char *BlockRegion::lend(qint64 capacity)
{
    if (capacity != m_blockBytes || m_lent == m_count)
        return nullptr;
    m_holds.fetch_add(1, std::memory_order_relaxed);
    return m_base + size_t(m_blockBytes) * size_t(m_lent++);
}

void BlockRegion::takeBack(char *bytes, qint64 capacity) noexcept
{
    // The last block back unmaps them all; another gives its pages up alone.
    if (m_holds.load(std::memory_order_acquire) > 1)
        ::madvise(bytes, size_t(capacity), MADV_DONTNEED);
    drop();
}

void BlockRegion::release() noexcept
{
    m_lent = m_count;
    drop();
}

void BlockRegion::drop() noexcept
{
    if (m_holds.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        ::munmap(m_base, m_length);
        delete this;
    }
}
