// A test hook on the text model's allocations. The model calls allocating() at each place
// where it is about to ask for memory; armed, the hook throws std::bad_alloc there, as a
// real shortage would, so that tests and the fuzzer can fail every allocation of an edit
// in turn and check that the edit then changes nothing. Unarmed (as in the program) it
// only counts. It may be asked from several threads at once.
#pragma once

#include <QtGlobal>

#include <atomic>
#include <new>

class AllocationFaults
{
public:
    // The allocation after count more succeed fails; the ones after it succeed again.
    void failAfter(qint64 count) { m_left = count; }
    void disarm() { m_left = -1; }
    bool armed() const { return m_left >= 0; }
    // Allocation places passed since the object was made (failed ones included).
    qint64 passed() const { return m_passed; }

    // Called by the model before it allocates.
    void allocating()
    {
        ++m_passed;
        qint64 left = m_left.load();
        // Counted down only while armed, so that a disarmed hook stays disarmed.
        while (left >= 0 && !m_left.compare_exchange_weak(left, left - 1)) {
        }
        if (left == 0)
            throw std::bad_alloc();
    }

    // The same through a pointer that may be null (no hook installed).
    static void at(AllocationFaults *faults)
    {
        if (faults)
            faults->allocating();
    }

private:
    std::atomic<qint64> m_left{-1};
    std::atomic<qint64> m_passed{0};
};
