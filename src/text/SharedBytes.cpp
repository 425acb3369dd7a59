/*
 * Keeps a block of bytes alive by counting its holders: a copy adds one, a move hands the pointer
 * on, and release() frees the block when the last holder goes. Heap bytes lie right behind the
 * Block header in one allocation, while lent bytes have a separate header and go back to their
 * Lender.
 */
#include "text/SharedBytes.h"

#include <cstdlib>
#include <new>
#include <utility>

SharedBytes::SharedBytes(qint64 capacity)
{
    Q_ASSERT(capacity > 0);
    void *memory = std::malloc(sizeof(Block) + size_t(capacity));
    if (!memory)
        throw std::bad_alloc();
    m_block = new (memory) Block{{1}, capacity, nullptr, nullptr};
    m_block->bytes = reinterpret_cast<char *>(m_block + 1);
}

SharedBytes::SharedBytes(qint64 capacity, Lender *lender)
{
    Q_ASSERT(capacity > 0);
    char *bytes = lender ? lender->lend(capacity) : nullptr;
    if (!bytes) {
        *this = SharedBytes(capacity);
        return;
    }
    void *memory = std::malloc(sizeof(Block));
    if (!memory) {
        // No destructor runs for a constructor that throws, so the lent bytes have to go back
        // here.
        lender->takeBack(bytes, capacity);
        throw std::bad_alloc();
    }
    m_block = new (memory) Block{{1}, capacity, bytes, lender};
}

SharedBytes::SharedBytes(const SharedBytes &other) noexcept : m_block(other.m_block)
{
    // Relaxed is enough: other holds a count of its own, so the block cannot go meanwhile.
    if (m_block)
        m_block->refs.fetch_add(1, std::memory_order_relaxed);
}

SharedBytes::SharedBytes(SharedBytes &&other) noexcept
    : m_block(std::exchange(other.m_block, nullptr))
{}

SharedBytes &SharedBytes::operator=(const SharedBytes &other) noexcept
{
    // The copy takes its count before the old block is let go, so self-assignment cannot free the
    // block.
    SharedBytes copy(other);
    std::swap(m_block, copy.m_block);
    return *this;
}

SharedBytes &SharedBytes::operator=(SharedBytes &&other) noexcept
{
    if (this != &other) {
        release();
        m_block = std::exchange(other.m_block, nullptr);
    }
    return *this;
}

SharedBytes::~SharedBytes()
{
    release();
}

char *SharedBytes::data()
{
    Q_ASSERT(!isShared());
    return m_block ? m_block->bytes : nullptr;
}

bool SharedBytes::isShared() const
{
    return m_block && m_block->refs.load(std::memory_order_acquire) > 1;
}

void SharedBytes::release() noexcept
{
    if (!m_block)
        return;
    // Releases this holder's reads; the last holder acquires them all before freeing.
    if (m_block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        if (m_block->lender)
            m_block->lender->takeBack(m_block->bytes, m_block->capacity);
        m_block->~Block();
        std::free(m_block);
    }
    m_block = nullptr;
}
