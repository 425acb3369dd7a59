// The text model's undo history: steps of one or two compact actions (an erase and an
// insert at one position, each with its own bytes), the selection before and after each
// step, and the rules by which typing and single deletes merge into one step.
//
// Every change comes in two halves, so that the document can leave the history exactly
// as it was when memory runs out while it edits: prepare...() allocates what is needed
// and may throw std::bad_alloc without changing the history; commit...() cannot fail.
//
// The history keeps at most a budget of bytes (trim()), dropping its oldest steps; the
// newest step it can undo is never dropped.
#pragma once

#include "text/TextSnapshot.h"

#include <QtGlobal>

#include <memory>
#include <vector>

class AllocationFaults;

class UndoHistory
{
public:
    enum class Kind : quint8
    {
        Edit,
        Typing,
        DeleteForward,
        DeleteBackward
    };

    struct Selection
    {
        qint64 anchor = 0;
        qint64 caret = 0;
    };

    // Inserted or erased bytes at a position, held in a block of their own that has room
    // to grow at either end (typing appends, Backspace prepends).
    class Action
    {
    public:
        qint64 position = 0; // offset of the inserted or erased bytes
        qint64 length = 0;   // bytes
        bool insert = false; // else an erase
        // The bytes in one block, or (when shared() is true) the runs of text().
        const char *bytes() const { return m_block.get() + m_begin; }
        bool shared() const { return m_text.length() > 0; }
        const TextSnapshot &text() const { return m_text; }

    private:
        friend class UndoHistory;
        TextSnapshot m_text; // the blocks of a large insert, shared with the document
        std::unique_ptr<char[]> m_block;
        qint64 m_capacity = 0;
        qint64 m_begin = 0; // where the bytes start in the block
    };

    // One step as undo() and redo() apply it: redo replaces the erased bytes by the
    // inserted ones at their position (both stand at the same one), undo the other way.
    struct Step
    {
        Kind kind = Kind::Edit;
        Selection before;
        Selection after;
        Action erased;   // length 0: none
        Action inserted; // length 0: none
    };

    void clear();
    bool canUndo() const { return m_current > m_first; }
    bool canRedo() const { return m_current < qint64(m_steps.size()); }

    // --- a new step ---------------------------------------------------------------------
    // Room for a step that erases `erased` bytes at position and inserts `inserted` there.
    // Fill erasedBytes() and insertedBytes() before commitStep().
    class Pending
    {
    public:
        char *erasedBytes() { return step.erased.m_block.get(); }
        char *insertedBytes() { return step.inserted.m_block.get(); }

    private:
        friend class UndoHistory;
        Step step;
        bool mayMerge = false;
    };
    // With insertedText the inserted bytes are that text's blocks, shared rather than
    // copied (insertedBytes() is then null and inserted its length).
    Pending prepareStep(Kind kind, Selection before, qint64 position, qint64 erased,
                        qint64 inserted, const TextSnapshot *insertedText = nullptr);
    // Adds the step, dropping whatever could have been redone. mayMerge leaves it open for
    // the next keystroke of the same kind.
    void commitStep(Pending &&pending, Selection after, bool mayMerge) noexcept;

    // --- growing the open run -------------------------------------------------------------
    // When the last step is an open run of this kind that an edit of length bytes at
    // position continues, makes room for them and returns where they go: typed bytes
    // after the run's, bytes erased by Delete after the run's, bytes erased by Backspace
    // (which end at position) before them. Null when the edit starts a step of its own.
    char *prepareExtend(Kind kind, qint64 position, qint64 length);
    // Takes in the length bytes written there. endsRun closes the run after them.
    void commitExtend(Kind kind, qint64 length, Selection after, bool endsRun) noexcept;

    // Ends merging: the next edit starts a step of its own (a caret move, say).
    void closeMerge() { m_mergeOpen = false; }

    // --- undo and redo --------------------------------------------------------------------
    // The step that undo() / redo() would apply; preconditions canUndo() / canRedo().
    const Step &nextUndo() const { return m_steps[size_t(m_current - 1)]; }
    const Step &nextRedo() const { return m_steps[size_t(m_current)]; }
    // Moves back or forward by that step, once the document has applied it.
    void commitUndo() noexcept;
    void commitRedo() noexcept;

    // --- memory ---------------------------------------------------------------------------
    // Drops the oldest steps while the history holds more than budget bytes; never the
    // newest step that can be undone, nor one that can be redone.
    void trim(qint64 budget) noexcept;
    // Bytes held by the history.
    qint64 memoryUsed() const;
    // Steps that can be undone.
    qint64 undoCount() const { return m_current - m_first; }
    // Bytes copied into the history so far, growth of run blocks included: what a run
    // of keystrokes costs it, for tests.
    qint64 bytesCopied() const { return m_bytesCopied; }

    // Every allocation asks faults first (tests); null for none.
    void setAllocationFaults(AllocationFaults *faults) { m_faults = faults; }

private:
    Step *openRun(Kind kind);
    void allocate(Action &action, qint64 length, qint64 begin);
    static qint64 held(const Step &step);
    void allocating() const;

    // Steps before m_first were dropped and wait to be compacted away.
    std::vector<Step> m_steps;
    qint64 m_first = 0;
    qint64 m_current = 0; // steps done; the ones after it can be redone
    bool m_mergeOpen = false;
    qint64 m_held = 0; // block bytes of the steps from m_first on
    qint64 m_bytesCopied = 0;
    AllocationFaults *m_faults = nullptr;
};
