// The text model's undo history: steps of at most a few compact actions (insert or erase
// at a position, with the bytes kept in one scrap buffer), the selection before and
// after each step, and the rules by which typing and single deletes merge into one step.
#pragma once

#include <QtGlobal>

#include <vector>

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

    struct Action
    {
        qint64 position = 0; // offset of the inserted or erased bytes
        qint64 length = 0;   // bytes
        qint64 scrap = 0;    // where the bytes start in the scrap buffer
        bool insert = false; // else an erase
    };

    // One step as undo() and redo() apply it: actions [firstAction, firstAction + count).
    struct Step
    {
        qint64 firstAction = 0;
        qint32 actionCount = 0;
        Kind kind = Kind::Edit;
        Selection before;
        Selection after;
    };

    void clear();
    bool canUndo() const { return m_current > 0; }
    bool canRedo() const { return m_current < qint64(m_steps.size()); }

    // Starts a step, dropping whatever could have been redone.
    void beginStep(Kind kind, Selection before);
    // Records an insert of data at position into the open step.
    void addInsert(qint64 position, const char *data, qint64 length);
    // Records an erase at position; the caller copies the erased bytes to the pointer.
    char *addErase(qint64 position, qint64 length);
    // Ends the step. A step that may merge stays open until closeMerge().
    void endStep(Selection after, bool mayMerge);

    // Ends merging: the next edit starts a step of its own (a caret move, say).
    void closeMerge() { m_mergeOpen = false; }

    // Appends typed bytes to the last step when it is an open typing run whose text ends
    // at position. endsRun closes the run after these bytes (a typed line break).
    bool extendTyping(qint64 position, const char *data, qint64 length, Selection after,
                      bool endsRun);
    // Appends bytes removed by Delete at position to an open Delete run that erased there.
    char *extendDeleteForward(qint64 position, qint64 length, Selection after);
    // Prepends bytes removed by Backspace just before position to an open Backspace run
    // whose erase starts at position.
    char *extendDeleteBackward(qint64 position, qint64 length, Selection after);

    // Moves back (undo) or forward (redo) by one step and returns it. Preconditions:
    // canUndo() / canRedo().
    const Step &takeUndo();
    const Step &takeRedo();
    const Action &action(qint64 index) const { return m_actions[size_t(index)]; }
    const char *bytes(const Action &action) const { return m_scrap.data() + action.scrap; }

    // Bytes held by the history.
    qint64 memoryUsed() const;

private:
    Step *openStep(Kind kind);
    char *appendScrap(qint64 length);

    std::vector<Step> m_steps;
    std::vector<Action> m_actions;
    std::vector<char> m_scrap;
    qint64 m_current = 0; // steps done; the ones after it can be redone
    bool m_mergeOpen = false;
};
