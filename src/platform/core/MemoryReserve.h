// A little memory kept aside for the moment an allocation fails: released then, so that
// what must still happen (the message that refuses the edit or the load, the record of
// the unsaved text) finds room, and taken again once that is done. The program keeps one
// while it runs; an allocation through new that fails releases it too, before it fails.
#pragma once

#include <atomic>
#include <cstddef>

class MemoryReserve
{
public:
    static constexpr std::size_t kDefaultBytes = 16u << 20;

    // Takes bytes aside (as address space, which a limit on it counts) and answers a
    // failing new with them. One at a time.
    explicit MemoryReserve(std::size_t bytes = kDefaultBytes);
    ~MemoryReserve();
    MemoryReserve(const MemoryReserve &) = delete;
    MemoryReserve &operator=(const MemoryReserve &) = delete;

    // Lets go of the reserve (memory ran out): what follows has that much room.
    static void release();
    // Takes it again when memory allows; stays without it otherwise.
    static void replenish();
    static bool isHeld();

    // Released while it lives, taken again after: around the telling of a refusal.
    class Spent
    {
    public:
        Spent() { release(); }
        ~Spent() { replenish(); }
        Spent(const Spent &) = delete;
        Spent &operator=(const Spent &) = delete;
    };

private:
    static void onNewFailure();

    std::size_t m_bytes;
    std::atomic<void *> m_block{nullptr};
};
