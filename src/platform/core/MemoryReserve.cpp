#include "platform/core/MemoryReserve.h"

#include <cstdlib>
#include <new>

namespace {

// The reserve the new handler draws on: the process has one new handler, so it has one
// reserve.
std::atomic<MemoryReserve *> g_reserve{nullptr};

} // namespace

MemoryReserve::MemoryReserve(std::size_t bytes) : m_bytes(bytes)
{
    m_block.store(std::malloc(m_bytes));
    g_reserve.store(this);
    std::set_new_handler(&MemoryReserve::onNewFailure);
}

MemoryReserve::~MemoryReserve()
{
    std::set_new_handler(nullptr);
    g_reserve.store(nullptr);
    std::free(m_block.exchange(nullptr));
}

void MemoryReserve::release()
{
    if (MemoryReserve *reserve = g_reserve.load())
        std::free(reserve->m_block.exchange(nullptr));
}

void MemoryReserve::replenish()
{
    MemoryReserve *reserve = g_reserve.load();
    if (!reserve || reserve->m_block.load())
        return;
    void *block = std::malloc(reserve->m_bytes);
    void *none = nullptr;
    if (block && !reserve->m_block.compare_exchange_strong(none, block))
        std::free(block); // another thread took it again first
}

bool MemoryReserve::isHeld()
{
    const MemoryReserve *reserve = g_reserve.load();
    return reserve && reserve->m_block.load();
}

void MemoryReserve::onNewFailure()
{
    // The reserve goes, and the allocation is tried again; without one, it fails.
    MemoryReserve *reserve = g_reserve.load();
    void *block = reserve ? reserve->m_block.exchange(nullptr) : nullptr;
    if (!block)
        throw std::bad_alloc();
    std::free(block);
}
