/*
 * Carries out edits on the bytes together with the selection and the undo history, and searches
 * the text. An edit runs between beginOperation() and finishOperation(): the bytes change first,
 * then the selection, then the history commits its step, and finishOperation() emits the signals.
 * While changed() is being emitted m_notifying is set, and an edit asked for by a slot is queued
 * through defer() and run once the signals are out. Typing and single deletes first try to extend
 * the newest undo step; other edits go through replaceAsStep().
 */
#include "text/TextDocument.h"

#include "text/ByteNeedle.h"
#include "text/TextNavigation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

bool hasLineBreak(const QByteArray &bytes)
{
    return bytes.contains('\r') || bytes.contains('\n');
}

} // namespace

TextDocument::TextDocument(QObject *parent) : TextDocument(Chunking(), parent)
{}

TextDocument::TextDocument(const Chunking &chunking, QObject *parent)
    : QObject(parent), m_chunking(chunking), m_bytes(chunking.bytes), m_lineStarts(chunking.offsets)
{}

TextDocument::~TextDocument() = default;

// --- content ---------------------------------------------------------------------------

qint64 TextDocument::length() const
{
    return m_bytes.length();
}

char TextDocument::at(qint64 offset) const
{
    return m_bytes.at(offset);
}

QByteArray TextDocument::text() const
{
    return mid(0, length());
}

QByteArray TextDocument::mid(qint64 offset, qint64 count) const
{
    qint64 start = offset;
    qint64 n = count;
    // Works on copies, so any range may be asked for: offset -2 and count 5 in a text of 10 bytes
    // give the first 3 bytes.
    clampRange(start, n);
    QByteArray result(n, Qt::Uninitialized);
    m_bytes.copyTo(result.data(), start, n);
    return result;
}

TextSnapshot TextDocument::snapshot() const
{
    return m_bytes.snapshot();
}

void TextDocument::setText(const QByteArray &bytes)
{
    // The lambda holds its own copy of the bytes, since the caller's may be gone by the time the
    // call runs.
    if (m_notifying)
        return defer([this, bytes] { setText(bytes); });
    replaceWholeText(bytes.constData(), bytes.size(), nullptr);
}

void TextDocument::setText(const TextSnapshot &text)
{
    if (m_notifying)
        return defer([this, text] { setText(text); });
    replaceWholeText(nullptr, text.length(), &text);
}

// --- selection -------------------------------------------------------------------------

qint64 TextDocument::anchor() const
{
    return m_anchor;
}

qint64 TextDocument::caret() const
{
    return m_caret;
}

qint64 TextDocument::selStart() const
{
    return std::min(m_anchor, m_caret);
}

qint64 TextDocument::selLength() const
{
    return std::abs(m_caret - m_anchor);
}

QByteArray TextDocument::selText() const
{
    return mid(selStart(), selLength());
}

void TextDocument::setSelStart(qint64 offset)
{
    const qint64 o = clamp(offset);
    setSelection(o, o);
}

void TextDocument::setSelLength(qint64 count)
{
    // Measured from the lower end, so a backward selection turns forward: anchor 8, caret 3 and a
    // count of 2 give anchor 3, caret 5.
    const qint64 start = selStart();
    setSelection(start, start + std::clamp<qint64>(count, 0, length() - start));
}

void TextDocument::setSelection(qint64 anchor, qint64 caret)
{
    const qint64 a = clamp(anchor);
    const qint64 c = clamp(caret);
    // Setting the same selection again emits nothing and lets a run of typing go on.
    if (a == m_anchor && c == m_caret)
        return;
    m_anchor = a;
    m_caret = c;
    // Typing somewhere else starts a new undo step.
    m_history.closeMerge();
    Q_EMIT selectionChanged();
}

// --- editing ---------------------------------------------------------------------------

void TextDocument::setSelText(const QByteArray &bytes)
{
    replaceSelection(bytes, UndoHistory::Kind::Edit);
}

void TextDocument::setSelText(const TextSnapshot &text)
{
    // A text that fits a chunk or two goes in as bytes: its blocks would only crumble
    // the chunks around it.
    if (text.length() <= 2 * m_chunking.bytes)
        return setSelText(text.toByteArray());
    // The short path above needs no such check, because replaceSelection() defers by itself.
    if (m_notifying)
        return defer([this, text] { setSelText(text); });
    beginOperation();
    const qint64 start = selStart();
    const qint64 removed = selLength();
    const qint64 n = text.length();
    const UndoHistory::Selection after{start + n, start + n};
    // Putting in the bytes that are already there makes no undo step and emits no changed().
    // Lengths are compared first, which also keeps holdsAt() within the text.
    if (removed == n && holdsAt(start, text)) {
        if (m_anchor != after.anchor || m_caret != after.caret)
            m_history.closeMerge();
        m_anchor = after.anchor;
        m_caret = after.caret;
        finishOperation();
        return;
    }
    replaceAsStep(UndoHistory::Kind::Edit, start, removed, nullptr, n, false, &after, &text);
    finishOperation();
}

// Compares without copying, although the pieces of the two texts end at different places: for each
// piece of text it walks the buffer's pieces under it. With a piece at 100 and a buffer piece
// starting at 120, the comparison begins 20 bytes into the former. The first difference stops both
// walks. The range from start over the length of text must lie inside the document.
bool TextDocument::holdsAt(qint64 start, const TextSnapshot &text) const
{
    qint64 at = start;
    return text.forEachPiece([&](const char *piece, qint64 count) {
        const bool same =
            m_bytes.forEachPiece(at, at + count, [&](const char *bytes, qint64 offset, qint64 n) {
                return std::memcmp(bytes, piece + (offset - at), size_t(n)) == 0;
            });
        at += count;
        return same;
    });
}

void TextDocument::typeText(const QByteArray &bytes)
{
    replaceSelection(bytes, UndoHistory::Kind::Typing);
}

void TextDocument::deleteForward()
{
    deleteOne(true);
}

void TextDocument::deleteBackward()
{
    deleteOne(false);
}

void TextDocument::erase(qint64 offset, qint64 count)
{
    if (m_notifying)
        return defer([this, offset, count] { erase(offset, count); });
    qint64 start = offset;
    qint64 n = count;
    clampRange(start, n);
    if (n == 0)
        return;
    // Reached only when there is something to erase, so an empty or outside range emits no signal
    // and leaves the history alone.
    beginOperation();
    replaceAsStep(UndoHistory::Kind::Edit, start, n, nullptr, 0, false, nullptr);
    finishOperation();
}

// Makes one change with an undo step of its own, inside an operation the caller has begun. The new
// bytes come either from data or, when text is given, from its blocks. If replaceBytes() throws,
// the step is dropped without being committed. A null after leaves the selection as replaceBytes()
// left it.
void TextDocument::replaceAsStep(UndoHistory::Kind kind, qint64 position, qint64 removed,
                                 const char *data, qint64 count, bool mayMerge,
                                 const UndoHistory::Selection *after, const TextSnapshot *text)
{
    // The step's bytes are put aside first; the history takes it once the text changed.
    UndoHistory::Pending step =
        m_history.prepareStep(kind, selection(), position, removed, count, text);
    // Must come before replaceBytes(), after which these bytes are no longer in the buffer.
    m_bytes.copyTo(step.erasedBytes(), position, removed);
    // With text given, prepareStep() has already been handed the snapshot, so there is nothing to
    // copy here.
    if (count > 0 && !text)
        std::memcpy(step.insertedBytes(), data, size_t(count));
    replaceBytes(position, removed, data, count, text);
    if (after) {
        m_anchor = after->anchor;
        m_caret = after->caret;
    }
    // selection() is read here as the state a redo returns to, so the anchor and caret must be set
    // by now.
    m_history.commitStep(std::move(step), selection(), mayMerge);
    trimHistory();
}

void TextDocument::replaceSelection(const QByteArray &bytes, UndoHistory::Kind kind)
{
    if (m_notifying)
        return defer([this, bytes, kind] { replaceSelection(bytes, kind); });
    beginOperation();
    const qint64 start = selStart();
    const qint64 removed = selLength();
    const qint64 n = bytes.size();
    const UndoHistory::Selection after{start + n, start + n};
    // The length test comes first, so mid() copies only when the sizes match, and an empty insert
    // without a selection copies nothing.
    if (removed == n && (n == 0 || mid(start, n) == bytes)) {
        // The text stays as it was; only the selection collapses after it.
        if (m_anchor != after.anchor || m_caret != after.caret)
            m_history.closeMerge();
        m_anchor = after.anchor;
        m_caret = after.caret;
        finishOperation();
        return;
    }
    const bool typing = kind == UndoHistory::Kind::Typing;
    // A typed line break ends the run, so each typed line undoes on its own.
    const bool endsRun = typing && hasLineBreak(bytes);
    // Null means that the bytes cannot join the newest step, or that this is no plain typing; they
    // then get a step of their own below.
    char *room = typing && removed == 0 ? m_history.prepareExtend(kind, start, n) : nullptr;
    if (room) {
        // The text changes before the history commits, so if this throws, the extension is not
        // committed.
        replaceBytes(start, 0, bytes.constData(), n);
        std::memcpy(room, bytes.constData(), size_t(n));
        m_anchor = after.anchor;
        m_caret = after.caret;
        m_history.commitExtend(kind, n, after, endsRun);
        trimHistory();
    } else {
        // Typing that only erased a selection is no start of a run.
        replaceAsStep(kind, start, removed, bytes.constData(), n, typing && !endsRun && n > 0,
                      &after);
    }
    finishOperation();
}

void TextDocument::deleteOne(bool forward)
{
    if (m_notifying)
        return defer([this, forward] { deleteOne(forward); });
    // A selection goes as one Edit step that later deletes do not join, whichever key was pressed.
    if (selLength() > 0) {
        beginOperation();
        const qint64 start = selStart();
        const UndoHistory::Selection after{start, start};
        replaceAsStep(UndoHistory::Kind::Edit, start, selLength(), nullptr, 0, false, &after);
        finishOperation();
        return;
    }
    const qint64 c = m_caret;
    const qint64 len = length();
    // At the edge of the text nothing begins, so no signal is emitted.
    if (forward ? c >= len : c <= 0)
        return;
    // One character, so CR LF goes as one unit from either side.
    const qint64 start = forward ? c : TextNavigation::previousChar(*this, c);
    // Going back from caret 3 with the previous character at 1, start is 1 and count is 2. Going
    // forward, start is the caret itself.
    const qint64 count = (forward ? TextNavigation::nextChar(*this, c) : c) - start;
    beginOperation();
    const UndoHistory::Kind kind =
        forward ? UndoHistory::Kind::DeleteForward : UndoHistory::Kind::DeleteBackward;
    const UndoHistory::Selection after{start, start};
    // The history gets the caret, not start: a forward delete erases the bytes after it, a
    // backward delete those before it.
    if (char *room = m_history.prepareExtend(kind, c, count)) {
        // Saved before replaceBytes() takes them out; the history counts them only at
        // commitExtend().
        m_bytes.copyTo(room, start, count);
        replaceBytes(start, count, nullptr, 0);
        m_anchor = m_caret = start;
        m_history.commitExtend(kind, count, after, false);
        trimHistory();
    } else {
        replaceAsStep(kind, start, count, nullptr, 0, true, &after);
    }
    finishOperation();
}

void TextDocument::trimHistory()
{
    // The budget grows with the text but not below the floor: with a floor of 1000, a text of 300
    // bytes allows 1000 and one of 800 allows 1600.
    m_history.trim(std::max(m_undoFloor, 2 * length()));
}

void TextDocument::setUndoBudget(qint64 floor)
{
    // A negative floor counts as 0, which leaves twice the text's length as the budget. A lower
    // floor takes effect at once.
    m_undoFloor = std::max<qint64>(floor, 0);
    trimHistory();
}

qint64 TextDocument::undoMemoryUsed() const
{
    return m_history.memoryUsed();
}

qint64 TextDocument::undoCount() const
{
    return m_history.undoCount();
}

qint64 TextDocument::undoBytesCopied() const
{
    return m_history.bytesCopied();
}

void TextDocument::setAllocationFaults(AllocationFaults *faults)
{
    // Handed on to the bytes, the line starts and the history, so that one object decides for all
    // of them.
    m_faults = faults;
    m_bytes.setAllocationFaults(faults);
    m_lineStarts.setAllocationFaults(faults);
    m_history.setAllocationFaults(faults);
}

void TextDocument::allocating() const
{
    AllocationFaults::at(m_faults);
}

// --- undo ------------------------------------------------------------------------------

bool TextDocument::canUndo() const
{
    return m_history.canUndo();
}

bool TextDocument::canRedo() const
{
    return m_history.canRedo();
}

void TextDocument::undo()
{
    applyStep(StepDirection::Back);
}

void TextDocument::redo()
{
    applyStep(StepDirection::Forward);
}

void TextDocument::applyStep(StepDirection direction)
{
    // Whether there is a step to apply is asked when the deferred call runs, since calls queued
    // before it may change the history.
    if (m_notifying)
        return defer([this, direction] { applyStep(direction); });
    const bool back = direction == StepDirection::Back;
    if (back ? !canUndo() : !canRedo())
        return;
    beginOperation();
    const UndoHistory::Step &step = back ? m_history.nextUndo() : m_history.nextRedo();
    // Both actions stand at one position: going back puts the erased bytes in place of
    // the inserted ones, going forward the other way round.
    const UndoHistory::Action &removed = back ? step.inserted : step.erased;
    const UndoHistory::Action &put = back ? step.erased : step.inserted;
    // A pure insertion has no erased bytes, so its position is taken from the inserted side.
    const qint64 position = step.erased.length > 0 ? step.erased.position : step.inserted.position;
    // Bytes kept as a snapshot go back in as a snapshot, so the buffer can share their blocks
    // instead of copying them.
    replaceBytes(position, removed.length, put.shared() ? nullptr : put.bytes(), put.length,
                 put.shared() ? &put.text() : nullptr);
    // The recorded selection is put back exactly, anchor and caret apart, so its direction
    // survives. It is read from step before the commit moves the history on.
    const UndoHistory::Selection &selection = back ? step.before : step.after;
    m_anchor = selection.anchor;
    m_caret = selection.caret;
    if (back)
        m_history.commitUndo();
    else
        m_history.commitRedo();
    finishOperation();
}

// --- search ----------------------------------------------------------------------------

qint64 TextDocument::find(const QByteArray &needle, qint64 from, bool ignoreCase) const
{
    const qint64 len = length();
    const qint64 start = std::max<qint64>(from, 0);
    // An empty needle is found at start itself, but not at or past the end of the text.
    if (needle.isEmpty())
        return start < len ? start : -1;
    const qint64 size = needle.size();
    // Written as a subtraction so that a huge from cannot overflow; a needle longer than the text
    // ends here too.
    if (start > len - size)
        return -1;
    const ByteNeedle prepared(needle, ignoreCase);

    // Each contiguous piece of the buffer in turn, then the few bytes either side of
    // its end, copied, for a match that runs on into the next piece.
    qint64 found = -1;
    m_bytes.forEachPiece(start, len, [&](const char *piece, qint64 at, qint64 count) {
        // The piece goes first because a match inside it starts before any that crosses its end,
        // which keeps the matches in order.
        const qint64 r = prepared.findIn(piece, count);
        if (r >= 0) {
            found = at + r;
            return false;
        }
        const qint64 junction = at + count;
        // Takes size - 1 bytes from either side, so a match in this range has to cross the
        // junction. For 3 bytes and a junction at 100 that is [98, 102), with room for matches at
        // 98 and 99. The lower bound keeps matches before start out.
        const qint64 acrossBegin = std::max(start, junction - size + 1);
        const qint64 acrossEnd = std::min(len, junction + size - 1);
        // One byte cannot straddle a junction, and at the end of the text too few bytes remain for
        // a match. mid() gathers the range even when the next pieces are shorter than the needle.
        if (size > 1 && acrossEnd - acrossBegin >= size) {
            const QByteArray across = mid(acrossBegin, acrossEnd - acrossBegin);
            const qint64 a = prepared.findIn(across.constData(), across.size());
            if (a >= 0) {
                found = acrossBegin + a;
                return false;
            }
        }
        return true;
    });
    return found;
}

// --- operations --------------------------------------------------------------------------

void TextDocument::defer(std::function<void()> call)
{
    Q_ASSERT(m_notifying);
    m_deferred.push_back(std::move(call));
}

void TextDocument::beginOperation()
{
    // Clears what the last operation left and notes the selection, against which finishOperation()
    // decides whether it moved.
    m_changed = false;
    m_change = TextChange{};
    m_selectionBefore = selection();
}

void TextDocument::finishOperation()
{
    // Copied first: a selectionChanged() slot may start another operation.
    const bool changedContent = m_changed;
    const TextChange change = m_change;
    // Compares only start and end of the operation, so several moves within it give one signal,
    // and a move that was undone gives none.
    const bool moved = m_anchor != m_selectionBefore.anchor || m_caret != m_selectionBefore.caret;
    m_changed = false;
    if (changedContent) {
        // Reset also when a slot throws: the edit itself is done by now.
        struct Notifying
        {
            bool &flag;
            explicit Notifying(bool &f) : flag(f) { flag = true; }
            ~Notifying() { flag = false; }
        } notifying(m_notifying);
        Q_EMIT changed(change);
    }
    // Emitted with m_notifying reset, so unlike in a changed() slot, an edit made here runs at
    // once, nested in this call.
    if (moved)
        Q_EMIT selectionChanged();
    if (m_notifying)
        return;
    while (!m_deferred.empty()) {
        // Taken off the queue before it runs, because the call may end in finishOperation()
        // itself, which drains the same queue and would run it a second time. If it throws, the
        // later calls stay queued.
        std::function<void()> call = std::move(m_deferred.front());
        m_deferred.erase(m_deferred.begin());
        call();
    }
}

qint64 TextDocument::clamp(qint64 offset) const
{
    return std::clamp<qint64>(offset, 0, length());
}

void TextDocument::clampRange(qint64 &offset, qint64 &count) const
{
    // The part of [offset, offset + count) inside the text, without overflow.
    if (count <= 0 || offset >= length()) {
        // The offset is brought into the text even when nothing is left of the range, so callers
        // can use it as a position.
        offset = clamp(offset);
        count = 0;
        return;
    }
    if (offset < 0) {
        // Drops the part before the text: offset -2 and count 5 become 0 and 3. Offset -10 and
        // count 5 give a count of -5, which the clamp below turns into 0.
        count += offset;
        offset = 0;
    }
    count = std::clamp<qint64>(count, 0, length() - offset);
}
