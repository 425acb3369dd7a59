// The text box's model: the document's bytes (one byte per character), its line index,
// the selection and the undo history. No widgets: the view and the fuzzer both drive it.
//
// Offsets are 0-based byte offsets; a range is [start, start + length). A line break in
// the text is CR LF (two characters); a lone CR or a lone LF is kept as it stands.
// Display lines end at CR LF, at a lone CR and at a lone LF.
#pragma once

#include "text/AllocationFaults.h"
#include "text/OffsetIndex.h"
#include "text/TextBuffer.h"
#include "text/TextSnapshot.h"
#include "text/UndoHistory.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <vector>

// What one operation changed, sent once per operation that really changed the content.
// Display lines firstLine .. firstLine + linesRemoved of the text before are now lines
// firstLine .. firstLine + linesAdded; the lines after them only moved.
struct TextChange
{
    qint64 position = 0;     // first changed offset
    qint64 removed = 0;      // bytes removed at position
    qint64 inserted = 0;     // bytes inserted at position
    qint64 firstLine = 0;    // first display line whose content changed
    qint64 linesRemoved = 0; // display-line breaks removed
    qint64 linesAdded = 0;   // display-line breaks added
    bool wholeText = false;  // setText(): everything changed
};

class TextDocument : public QObject
{
    Q_OBJECT

public:
    explicit TextDocument(QObject *parent = nullptr);

    // How finely the bytes and the line indexes are cut into chunks. The defaults suit
    // editing; tests pass tiny sizes to reach the chunks' edges with short texts.
    struct Chunking
    {
        qint64 bytes = 64 * 1024; // bytes per chunk of the text
        qint64 offsets = 1024;    // the line index splits a chunk above twice this many
        // setText() looks for line breaks on several threads at once, each in a stretch
        // of at least this many bytes.
        qint64 scanStretch = 32 * 1024 * 1024;
    };
    explicit TextDocument(const Chunking &chunking, QObject *parent = nullptr);
    ~TextDocument() override;

    // --- content -------------------------------------------------------------------
    qint64 length() const;
    char at(qint64 offset) const; // precondition: 0 <= offset < length()
    QByteArray text() const;
    // The bytes of [offset, offset + count) that lie inside the text.
    QByteArray mid(qint64 offset, qint64 count) const;
    // Calls piece(bytes, offset, count) for the contiguous runs of the text that make up
    // [begin, end) (within the text), in order, until it returns false; returns false if
    // it stopped early. Reads in place: nothing is copied.
    template <typename Piece> bool forEachPiece(qint64 begin, qint64 end, Piece piece) const
    {
        return m_bytes.forEachPiece(begin, end, piece);
    }
    // The bytes as they are now, for reading on any thread while editing goes on:
    // O(number of chunks), no byte copied. Take it on the thread that edits.
    TextSnapshot snapshot() const;

    // Replaces the whole text: caret at 0, nothing selected, a fresh undo history. The
    // same bytes again are no change (no changed()), though caret and history reset.
    // Needs room for the new text beside the old; when memory runs out it throws
    // std::bad_alloc and the document is unchanged.
    void setText(const QByteArray &bytes);
    // The same with the bytes of text, whose blocks become the document's chunks as they
    // are: a load read into a TextBuilder is held once.
    void setText(const TextSnapshot &text);

    // --- display lines -------------------------------------------------------------
    // Lines are numbered from 0; a line number out of range is clamped. O(log n) each.
    qint64 lineCount() const;            // at least 1
    qint64 lineStart(qint64 line) const; // first offset of the line
    qint64 lineEnd(qint64 line) const;   // offset of its terminator (or length())
    // At least the length of the longest line, at most one more: what a view needs to
    // size its horizontal range, in one pass over the line index.
    qint64 longestLineBound() const;
    // The same over the lines firstLine .. lastLine (clamped), in one pass over their
    // part of the index.
    qint64 longestLineBound(qint64 firstLine, qint64 lastLine) const;
    qint64 lineOfOffset(qint64 offset) const; // the line holding offset (clamped)

    // CR LF pairs whose CR stands at an offset smaller than offset. O(log n).
    qint64 crlfCountBefore(qint64 offset) const;

    // --- selection -----------------------------------------------------------------
    // The selection runs from anchor to caret, in either direction.
    qint64 anchor() const;
    qint64 caret() const;
    qint64 selStart() const;  // min(anchor, caret)
    qint64 selLength() const; // |caret - anchor|
    QByteArray selText() const;

    // Moves the caret, clearing the selection. Clamped to [0, length()].
    void setSelStart(qint64 offset);
    // Extends the selection from selStart() by count bytes. Clamped to the text.
    void setSelLength(qint64 count);
    // Sets anchor and caret (clamped). Used by the view for motion and mouse selection.
    void setSelection(qint64 anchor, qint64 caret);

    // --- editing (each call is one operation: at most one changed()) ---------------
    // Every edit, undo and redo is all or nothing: when memory runs out it throws
    // std::bad_alloc and leaves text, selection, line indexes and history as they were.
    // Replaces the selection (or inserts at the caret); the caret ends after the new
    // text with nothing selected. One undo step. Replacing a selection by the same
    // bytes, or nothing by nothing, only moves the caret: no change, no step.
    void setSelText(const QByteArray &bytes);
    // The same with the bytes of text, whose blocks the document and its undo step take
    // over as they are: a large paste costs no copy of it (TextBuilder makes such texts).
    void setSelText(const TextSnapshot &text);
    // Like setSelText, but consecutive typing merges into one undo step. A run ends
    // when the selection is moved, at any other edit or undo, and after typed text
    // that holds a line break.
    void typeText(const QByteArray &bytes);
    // The Delete key: the selection, else the next character (CR LF as one unit).
    // Deletes of one character in a row, without moving the caret, are one undo step;
    // so are Backspaces.
    void deleteForward();
    // Backspace: the selection, else the previous character (CR LF as one unit).
    void deleteBackward();
    // Erases the part of [offset, offset + count) inside the text as one undo step (word
    // deletes use it); a caret or anchor inside the range ends up at its start.
    void erase(qint64 offset, qint64 count);

    // --- undo ----------------------------------------------------------------------
    bool canUndo() const;
    bool canRedo() const;
    void undo(); // reverses one step and restores the selection from before it
    void redo(); // re-applies it and restores the selection from after it

    // The history keeps at most the larger of floor bytes and twice the text's length,
    // dropping its oldest steps beyond that (never the newest). Default floor: 256 MiB.
    void setUndoBudget(qint64 floor);
    qint64 undoMemoryUsed() const;
    qint64 undoCount() const; // steps that undo() can still reverse
    // Bytes the history copied so far (what a run of keystrokes costs it); for tests.
    qint64 undoBytesCopied() const;

    // Every allocation of the model asks faults first; tests and the fuzzer arm it to
    // fail one. Null (the default) for none.
    void setAllocationFaults(AllocationFaults *faults);

    // --- search --------------------------------------------------------------------
    // Offset of the first occurrence of needle that begins at from or later, or -1.
    // ignoreCase lowers one character for one within the code page. An empty needle
    // matches at from when from < length(). Works on the buffer, without copying it.
    qint64 find(const QByteArray &needle, qint64 from, bool ignoreCase) const;

Q_SIGNALS:
    // Once per operation that changed the content, after the change. An edit asked for
    // by a slot of this signal is not applied at once: it runs, in order, as soon as the
    // current notification has finished, so every slot sees the same consistent change.
    void changed(const TextChange &change);
    // After anchor or caret moved (also after an edit moved them).
    void selectionChanged();

private:
    // Only these two change the bytes and touch the line index. When memory runs out
    // either throws std::bad_alloc and changes nothing: what it needs is allocated before
    // the first structure changes.
    // setText's, a whole operation: builds the new bytes and the line index aside and swaps
    // them in (the same bytes stay as they are), then clears the undo history and puts
    // the caret at 0.
    void replaceWholeText(const char *data, qint64 n, const TextSnapshot *text);
    // Every edit, undo and redo: keeps CR LF joining and splitting at the edges of the
    // edit, and moves the selection. The new bytes are count bytes at data, or (data
    // null) the runs of text.
    void replaceBytes(qint64 position, qint64 removed, const char *data, qint64 count,
                      const TextSnapshot *text = nullptr);
    void noteChange(qint64 position, qint64 removed, qint64 inserted, qint64 firstLine,
                    qint64 linesRemoved, qint64 linesAdded);
    // The one place that moves the selection for an edit.
    void moveSelectionForInsert(qint64 position, qint64 count);
    void moveSelectionForErase(qint64 position, qint64 count);

    // An operation asked for from a changed() slot waits here until that signal is done;
    // otherwise it edits between beginOperation() and finishOperation(), which notifies.
    void defer(std::function<void()> call);
    void beginOperation();
    void finishOperation();

    // Replaces [position, position + removed) by bytes as a new undo step.
    void replaceAsStep(UndoHistory::Kind kind, qint64 position, qint64 removed, const char *data,
                       qint64 count, bool mayMerge, const UndoHistory::Selection *after,
                       const TextSnapshot *text = nullptr);
    // undo() and redo(): applies the next step back or forward.
    enum class StepDirection
    {
        Back,
        Forward
    };
    void applyStep(StepDirection direction);
    // Whether the bytes from start on are those of text.
    bool holdsAt(qint64 start, const TextSnapshot &text) const;
    void replaceSelection(const QByteArray &bytes, UndoHistory::Kind kind);
    void deleteOne(bool forward);
    void trimHistory();
    // Display lines 1, 2, ... that start below offset.
    qint64 startsBelow(qint64 offset) const;
    qint64 clamp(qint64 offset) const;
    // Narrows [offset, offset + count) to its part inside the text.
    void clampRange(qint64 &offset, qint64 &count) const;
    UndoHistory::Selection selection() const { return {m_anchor, m_caret}; }
    void allocating() const;

    Chunking m_chunking;
    TextBuffer m_bytes;
    // Where display lines 1, 2, ... start (just after each terminator), each with a flag
    // for a CR LF terminator, encoded as 2 * start - flag (see TextDocumentLines.cpp).
    OffsetIndex m_lineStarts;
    UndoHistory m_history;
    qint64 m_anchor = 0;
    qint64 m_caret = 0;

    // The operation under way: what it changed so far, the selection it started with.
    bool m_changed = false;
    TextChange m_change;
    UndoHistory::Selection m_selectionBefore;
    // changed() is being sent: edits asked for meanwhile wait in m_deferred.
    bool m_notifying = false;
    std::vector<std::function<void()>> m_deferred;
    qint64 m_undoFloor = qint64(256) << 20;
    AllocationFaults *m_faults = nullptr;
};
