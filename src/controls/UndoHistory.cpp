/*
 * Keeps edits as steps that index a run of actions, which in turn index their bytes in one shared
 * scrap buffer. A new edit goes through beginStep, addInsert or addErase, then endStep; the extend
 * methods instead grow the last step, and return false or null when it can't take the bytes. Undo
 * and redo only move m_current and hand back a step, which the caller applies.
 */
#include "controls/UndoHistory.h"

#include <cstring>

void UndoHistory::clear()
{
    m_steps.clear();
    // clear() alone keeps the capacity, which memoryUsed() would go on counting.
    m_steps.shrink_to_fit();
    m_actions.clear();
    m_actions.shrink_to_fit();
    m_scrap.clear();
    m_scrap.shrink_to_fit();
    m_current = 0;
    m_mergeOpen = false;
}

void UndoHistory::beginStep(Kind kind, Selection before)
{
    // A new edit forgets what could be redone, bytes included.
    if (canRedo()) {
        const Step &firstDropped = m_steps[size_t(m_current)];
        const qint64 keptActions = firstDropped.firstAction;
        // Actions lie in scrap order, so the first dropped action's offset is where the kept bytes
        // end: with scrap offsets 0, 5 and 9 and keptActions 1, the buffer shrinks to 5. This has
        // to be read before m_actions is cut.
        m_scrap.resize(keptActions < qint64(m_actions.size())
                           ? size_t(m_actions[size_t(keptActions)].scrap)
                           : m_scrap.size());
        m_actions.resize(size_t(keptActions));
        m_steps.resize(size_t(m_current));
    }
    Step step;
    step.firstAction = qint64(m_actions.size());
    step.kind = kind;
    step.before = before;
    step.after = before;
    m_steps.push_back(step);
    ++m_current;
    m_mergeOpen = false;
}

// The pointer holds only until the scrap next grows, as a resize may move the buffer.
char *UndoHistory::appendScrap(qint64 length)
{
    const size_t at = m_scrap.size();
    m_scrap.resize(at + size_t(length));
    return m_scrap.data() + at;
}

void UndoHistory::addInsert(qint64 position, const char *data, qint64 length)
{
    Q_ASSERT(!m_steps.empty() && m_current == qint64(m_steps.size()));
    // Takes the scrap size before appendScrap grows it, so the offset marks the start of the new
    // bytes.
    Action action{position, length, qint64(m_scrap.size()), true};
    std::memcpy(appendScrap(length), data, size_t(length));
    m_actions.push_back(action);
    ++m_steps.back().actionCount;
}

char *UndoHistory::addErase(qint64 position, qint64 length)
{
    Q_ASSERT(!m_steps.empty() && m_current == qint64(m_steps.size()));
    m_actions.push_back(Action{position, length, qint64(m_scrap.size()), false});
    ++m_steps.back().actionCount;
    return appendScrap(length);
}

void UndoHistory::endStep(Selection after, bool mayMerge)
{
    Q_ASSERT(!m_steps.empty());
    m_steps.back().after = after;
    m_mergeOpen = mayMerge;
}

UndoHistory::Step *UndoHistory::openStep(Kind kind)
{
    if (!m_mergeOpen || m_steps.empty() || m_current != qint64(m_steps.size()))
        return nullptr;
    Step &last = m_steps.back();
    return last.kind == kind ? &last : nullptr;
}

bool UndoHistory::extendTyping(qint64 position, const char *data, qint64 length, Selection after,
                               bool endsRun)
{
    Step *step = openStep(Kind::Typing);
    if (!step)
        return false;
    Action &last = m_actions.back();
    // A run at 10 with length 3 takes only bytes typed at 13.
    if (!last.insert || last.position + last.length != position)
        return false;
    // The run's bytes are the last in the scrap, so they grow in place.
    std::memcpy(appendScrap(length), data, size_t(length));
    last.length += length;
    step->after = after;
    m_mergeOpen = !endsRun;
    return true;
}

char *UndoHistory::extendDeleteForward(qint64 position, qint64 length, Selection after)
{
    Step *step = openStep(Kind::DeleteForward);
    if (!step || step->actionCount != 1)
        return nullptr;
    Action &last = m_actions.back();
    // Text closes up after a Delete, so the next one erases at the same position and only the
    // length grows.
    if (last.insert || last.position != position)
        return nullptr;
    last.length += length;
    step->after = after;
    return appendScrap(length);
}

char *UndoHistory::extendDeleteBackward(qint64 position, qint64 length, Selection after)
{
    Step *step = openStep(Kind::DeleteBackward);
    if (!step || step->actionCount != 1)
        return nullptr;
    Action &last = m_actions.back();
    if (last.insert || last.position != position || length > position)
        return nullptr;
    // The new bytes stand before the ones already erased: open a hole at the front.
    const auto front = m_scrap.begin() + last.scrap;
    // Erasing "c" at 7 and then "b" before it turns position 7, length 1 into position 6, length
    // 2, with "bc" in the scrap. No other action's offset shifts, because this action's bytes are
    // the last ones.
    m_scrap.insert(front, size_t(length), '\0');
    last.position -= length;
    last.length += length;
    step->after = after;
    return m_scrap.data() + last.scrap;
}

const UndoHistory::Step &UndoHistory::takeUndo()
{
    Q_ASSERT(canUndo());
    m_mergeOpen = false;
    // The step returned is then the one at m_current, which takeRedo() would return next.
    return m_steps[size_t(--m_current)];
}

const UndoHistory::Step &UndoHistory::takeRedo()
{
    Q_ASSERT(canRedo());
    m_mergeOpen = false;
    return m_steps[size_t(m_current++)];
}

qint64 UndoHistory::memoryUsed() const
{
    return qint64(m_steps.capacity() * sizeof(Step) + m_actions.capacity() * sizeof(Action) +
                  m_scrap.capacity());
}
