/*
 * Keeps the steps in one vector that two indexes divide: dropped ones before m_first, undoable
 * ones up to m_current, redoable ones after it. An edit either extends the open run through
 * prepareExtend() and commitExtend(), or becomes a step through prepareStep() and commitStep().
 * Allocation happens in the prepare half, so the commit half can be noexcept. m_held follows every
 * change of a block's capacity, because trim() decides by it.
 */
#include "text/UndoHistory.h"

#include "text/AllocationFaults.h"

#include <algorithm>
#include <cstring>

namespace {

// How much a run's block grows beyond what it needs: as much as it holds (so a run of n
// keystrokes copies O(n) bytes in all), within limits that keep the spare room small.
qint64 spareFor(qint64 length)
{
    // 10 bytes get 64 spare, 1000 get 1000, and no block gets more than 16 MiB.
    return std::clamp<qint64>(length, 64, 16 << 20);
}

} // namespace

void UndoHistory::allocating() const
{
    AllocationFaults::at(m_faults);
}

void UndoHistory::clear()
{
    m_steps.clear();
    // clear() on a vector keeps its capacity, which memoryUsed() counts, so the slots are asked
    // back too.
    m_steps.shrink_to_fit();
    m_first = 0;
    m_current = 0;
    m_mergeOpen = false;
    m_held = 0;
}

qint64 UndoHistory::held(const Step &step)
{
    // Capacity is counted, not length, so the spare room of a run weighs on the budget as well.
    return step.erased.m_capacity + step.inserted.m_capacity;
}

void UndoHistory::allocate(Action &action, qint64 length, qint64 begin)
{
    // The length stays 0 until the caller sets it, and a zero-length action has no block at all.
    action.length = 0;
    action.m_begin = begin;
    action.m_capacity = 0;
    if (length == 0)
        return;
    allocating();
    action.m_block.reset(new char[size_t(length)]);
    action.m_capacity = length;
}

UndoHistory::Pending UndoHistory::prepareStep(Kind kind, Selection before, qint64 position,
                                              qint64 erased, qint64 inserted,
                                              const TextSnapshot *insertedText)
{
    Pending pending;
    Step &step = pending.step;
    step.kind = kind;
    step.before = before;
    step.after = before;
    allocate(step.erased, erased, 0);
    step.erased.position = position;
    step.erased.length = erased;
    if (insertedText) {
        Q_ASSERT(insertedText->length() == inserted);
        allocating();
        step.inserted.m_text = *insertedText;
        step.inserted.m_capacity = inserted; // held, if shared
    } else {
        allocate(step.inserted, inserted, 0);
    }
    step.inserted.position = position;
    step.inserted.insert = true;
    step.inserted.length = inserted;
    // Room for one more step where it will stand once what could be redone is gone.
    const size_t needed = size_t(m_current) + 1;
    // Reserving here lets commitStep() push without allocating. With 10 steps of which 4 are
    // undone, m_current is 6 and 7 places are enough. Doubling keeps the moves rare.
    if (m_steps.capacity() < needed) {
        allocating();
        m_steps.reserve(std::max(needed, 2 * m_steps.capacity()));
    }
    return pending;
}

void UndoHistory::commitStep(Pending &&pending, Selection after, bool mayMerge) noexcept
{
    // A new edit forgets what could be redone, bytes included.
    for (size_t i = size_t(m_current); i < m_steps.size(); ++i)
        m_held -= held(m_steps[i]);
    // Their bytes had to leave m_held first, since the erase destroys the sizes.
    m_steps.erase(m_steps.begin() + m_current, m_steps.end());
    Step &step = pending.step;
    step.after = after;
    m_held += held(step);
    m_bytesCopied += step.erased.length + (step.inserted.shared() ? 0 : step.inserted.length);
    m_steps.push_back(std::move(step)); // within the capacity reserved
    ++m_current;
    m_mergeOpen = mayMerge;
}

UndoHistory::Step *UndoHistory::openRun(Kind kind)
{
    // After an undo the last step in the vector is not the last one done, so it must not grow.
    if (!m_mergeOpen || !canUndo() || canRedo())
        return nullptr;
    Step &last = m_steps.back();
    return last.kind == kind ? &last : nullptr;
}

char *UndoHistory::prepareExtend(Kind kind, qint64 position, qint64 length)
{
    Step *step = openRun(kind);
    if (!step || length <= 0)
        return nullptr;
    const bool atFront = kind == Kind::DeleteBackward;
    Action &action = kind == Kind::Typing ? step->inserted : step->erased;
    if (action.shared())
        return nullptr;
    switch (kind) {
    case Kind::Typing:
        // Typed bytes must follow the run directly: 3 bytes inserted at 10 are continued only at
        // 13.
        if (action.length == 0 || action.position + action.length != position)
            return nullptr;
        break;
    case Kind::DeleteForward:
    case Kind::DeleteBackward:
        // Delete keeps erasing at one position, while Backspace must end where the run starts:
        // after erasing byte 7, the next one ends at 7. It cannot take more bytes than lie before
        // it.
        if (step->inserted.length != 0 || action.position != position ||
            (atFront && length > position))
            return nullptr;
        break;
    case Kind::Edit:
        return nullptr;
    }
    const bool fits = atFront ? action.m_begin >= length
                              : action.m_begin + action.length + length <= action.m_capacity;
    if (!fits) {
        // A bigger block with room on the side the run grows to; the bytes move once.
        const qint64 capacity = action.length + length + spareFor(action.length);
        allocating();
        std::unique_ptr<char[]> block(new char[size_t(capacity)]);
        // A Backspace run sits at the block's end: 100 bytes plus 1 give a capacity of 201 and a
        // start at 101, leaving the front free. If no commit follows, the run still reads the
        // same, only from a larger block.
        const qint64 begin = atFront ? capacity - action.length : 0;
        std::memcpy(block.get() + begin, action.bytes(), size_t(action.length));
        m_bytesCopied += action.length;
        m_held += capacity - action.m_capacity;
        action.m_block = std::move(block);
        action.m_capacity = capacity;
        action.m_begin = begin;
    }
    char *base = action.m_block.get() + action.m_begin;
    return atFront ? base - length : base + action.length;
}

void UndoHistory::commitExtend(Kind kind, qint64 length, Selection after, bool endsRun) noexcept
{
    Step &step = m_steps.back();
    Action &action = kind == Kind::Typing ? step.inserted : step.erased;
    if (kind == Kind::DeleteBackward) {
        // The new bytes were written just before the old start, so the start in the block and the
        // position in the document both move back.
        action.m_begin -= length;
        action.position -= length;
    }
    action.length += length;
    step.after = after;
    m_bytesCopied += length;
    m_mergeOpen = !endsRun;
}

void UndoHistory::commitUndo() noexcept
{
    Q_ASSERT(canUndo());
    // A keystroke after an undo must not join the step that now happens to be the newest done.
    m_mergeOpen = false;
    --m_current;
}

void UndoHistory::commitRedo() noexcept
{
    Q_ASSERT(canRedo());
    m_mergeOpen = false;
    ++m_current;
}

void UndoHistory::trim(qint64 budget) noexcept
{
    // Stops one short of m_current, so the newest undoable step stays even when it alone exceeds
    // the budget.
    while (m_held > budget && m_first < m_current - 1) {
        Step &oldest = m_steps[size_t(m_first)];
        m_held -= held(oldest);
        // Assigning an empty step frees the bytes but keeps the slot, so the indexes of the later
        // steps hold.
        oldest = Step();
        ++m_first;
    }
    // The dropped steps' places go once they are half of all, so dropping costs O(1) each.
    if (m_first > 0 && 2 * m_first >= qint64(m_steps.size())) {
        m_steps.erase(m_steps.begin(), m_steps.begin() + m_first);
        // Indexes shift with the erased places: with 10 steps, 5 dropped and m_current at 8, it
        // becomes 3.
        m_current -= m_first;
        m_first = 0;
    }
}

qint64 UndoHistory::memoryUsed() const
{
    // Adds the step slots, unused ones included, to the block bytes; trim() weighs the block bytes
    // alone.
    return m_held + qint64(m_steps.capacity() * sizeof(Step));
}
