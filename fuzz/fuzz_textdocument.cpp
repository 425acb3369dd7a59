// Fuzzer for the text box's model: decodes the input into a sequence of edits, applies
// each to a TextDocument and to a plain byte-string model of it, and aborts at the first
// step after which the two disagree (text, selection, line index, CR LF count, undo
// state or the change notice) or find() disagrees with a naive search.
//
// Input format: one byte that picks the document's chunk sizes, then one operation after
// another until the input runs out, each an opcode byte and its arguments (see Operation
// and InputReader). fuzz/make_corpus.py writes seeds in this format.

#include "platform/core/CodePage.h"
#include "text/AllocationFaults.h"
#include "text/TextBuilder.h"
#include "text/TextDocument.h"

#include <QByteArray>
#include <QObject>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// --- decoding the input ---------------------------------------------------------------

class InputReader
{
public:
    InputReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    bool atEnd() const { return m_pos >= m_size; }
    uint8_t byte() { return atEnd() ? 0 : m_data[m_pos++]; }
    uint16_t word()
    {
        const uint16_t high = byte();
        return uint16_t(high << 8 | byte());
    }

    // A text of up to maxLength bytes, rich in what the line index cares about: CR and
    // LF, letters in both cases (for case-blind search), bytes above 0x7F, and any byte.
    QByteArray text(int maxLength)
    {
        const int length = byte() % (maxLength + 1);
        QByteArray result;
        result.reserve(length);
        for (int i = 0; i < length && !atEnd(); ++i)
            result.append(character(byte()));
        return result;
    }

    // An offset or count argument: mostly within or just past [0, length], sometimes far
    // outside it, so that every clamping rule is exercised.
    qint64 position(qint64 length)
    {
        const uint16_t value = word();
        switch (value) {
        case 0xFFFF:
            return std::numeric_limits<qint64>::max();
        case 0xFFFE:
            return std::numeric_limits<qint64>::min();
        case 0xFFFD:
            return -1;
        case 0xFFFC:
            return -length - 1;
        default:
            return qint64(value % uint16_t(std::min<qint64>(length + 2, 0xF000)));
        }
    }

private:
    char character(uint8_t code)
    {
        static const char letters[] = {'a', 'A', 'b', 'B', '\xE0', '\xC0', '\x9A', '\x8A'};
        switch (code >> 5) {
        case 0:
            return '\r';
        case 1:
            return '\n';
        case 2:
        case 3:
            return letters[code & 7];
        case 7:
            return char(byte()); // any byte at all, NUL included
        default:
            return char(code);
        }
    }

    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

enum class Operation
{
    SetText,
    SetSelStart,
    SetSelLength,
    SetSelection,
    SetSelText,
    TypeText,
    DeleteForward,
    DeleteBackward,
    Undo,
    Redo,
    Erase,
    Find,
    FailAllocation, // the next operation's allocation number n (a byte) fails
    Count
};

const char *operationName(Operation op)
{
    static const char *const names[] = {
        "setText",  "setSelStart",   "setSelLength",   "setSelection", "setSelText",
        "typeText", "deleteForward", "deleteBackward", "undo",         "redo",
        "erase",    "find",          "failAllocation"};
    return names[int(op)];
}

// --- failing ---------------------------------------------------------------------------

[[noreturn]] void fail(const char *what, qint64 expected, qint64 actual, int step, Operation op)
{
    std::fprintf(
        stderr, "fuzz_textdocument: step %d (%s): %s: expected %lld, the document has %lld\n", step,
        operationName(op), what, static_cast<long long>(expected), static_cast<long long>(actual));
    std::abort();
}

[[noreturn]] void failCondition(const char *what, int step, Operation op)
{
    std::fprintf(stderr, "fuzz_textdocument: step %d (%s): not so: %s\n", step, operationName(op),
                 what);
    std::abort();
}

// --- the reference model ---------------------------------------------------------------

qint64 clampTo(qint64 value, qint64 low, qint64 high)
{
    return std::max(low, std::min(value, high));
}

// The part of [offset, offset + count) inside [0, length), as start and count; worked
// out in 128 bits so that no argument can overflow it.
struct Range
{
    qint64 start = 0;
    qint64 count = 0;
};

Range insideText(qint64 offset, qint64 count, qint64 length)
{
    const __int128 low = std::max<__int128>(offset, 0);
    const __int128 high = std::min<__int128>(__int128(offset) + count, length);
    if (count <= 0 || high <= low)
        return Range{clampTo(offset, 0, length), 0};
    return Range{qint64(low), qint64(high - low)};
}

struct ModelState
{
    QByteArray text;
    qint64 anchor = 0;
    qint64 caret = 0;

    qint64 selStart() const { return std::min(anchor, caret); }
    qint64 selLength() const { return std::abs(caret - anchor); }
};

// The display lines of a text the slow way: every CR LF, lone CR and lone LF ends one.
std::vector<qint64> naiveLineStarts(const QByteArray &text)
{
    std::vector<qint64> starts{0};
    for (qint64 i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            starts.push_back(++i + 1);
        else if (text[i] == '\r' || text[i] == '\n')
            starts.push_back(i + 1);
    }
    return starts;
}

// The kinds of undo step, as the document's history tells them apart for merging.
enum class EditKind
{
    Edit,
    Typing,
    DeleteForward,
    DeleteBackward
};

bool hasLineBreak(const QByteArray &bytes)
{
    return bytes.contains('\r') || bytes.contains('\n');
}

// A plain byte string with a selection and an undo history of whole snapshots. Steps
// merge as the editor's users expect, and as the document is meant to merge them:
// - typing at the caret joins the open typing run; a typed line break ends the run
//   after itself;
// - Delete at the same offset, or Backspace right before the previous Backspace, joins
//   the open run of that key;
// - a move of the selection, any other edit, undo, redo and setText end the run.
class ReferenceModel
{
public:
    const ModelState &state() const { return m_state; }
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }

    void setText(const QByteArray &bytes)
    {
        m_state = ModelState{bytes, 0, 0};
        m_undo.clear();
        m_redo.clear();
        m_runOpen = false;
    }

    void setSelection(qint64 anchor, qint64 caret)
    {
        const qint64 length = m_state.text.size();
        anchor = clampTo(anchor, 0, length);
        caret = clampTo(caret, 0, length);
        if (anchor == m_state.anchor && caret == m_state.caret)
            return; // not a move: a typing run goes on
        m_state.anchor = anchor;
        m_state.caret = caret;
        m_runOpen = false;
    }

    void setSelStart(qint64 offset)
    {
        const qint64 caret = clampTo(offset, 0, m_state.text.size());
        setSelection(caret, caret);
    }

    void setSelLength(qint64 count)
    {
        const qint64 start = m_state.selStart();
        setSelection(start, start + clampTo(count, 0, m_state.text.size() - start));
    }

    void replaceSelection(const QByteArray &bytes, EditKind kind)
    {
        const qint64 start = m_state.selStart();
        const qint64 removed = m_state.selLength();
        const qint64 end = start + bytes.size();
        if (m_state.text.mid(start, removed) == bytes) {
            // Nothing to change: the selection collapses after the bytes, as after an edit.
            setSelection(end, end);
            return;
        }
        ModelState after = m_state;
        after.text.replace(start, removed, bytes);
        after.anchor = after.caret = end;

        const bool typing = kind == EditKind::Typing;
        const bool endsRun = typing && hasLineBreak(bytes);
        if (typing && removed == 0 && runOpen(EditKind::Typing) &&
            m_undo.back().typedEnd == start) {
            m_undo.back().typedEnd = end;
            extendRun(after, !endsRun);
            return;
        }
        Step step{m_state, after, kind};
        step.typedEnd = bytes.isEmpty() ? -1 : end;
        push(step, typing && !endsRun);
    }

    void deleteForward()
    {
        if (m_state.selLength() > 0)
            return eraseSelection();
        const QByteArray &t = m_state.text;
        const qint64 at = m_state.caret;
        if (at >= t.size())
            return;
        // CR LF goes as one unit.
        const qint64 count = (t[at] == '\r' && at + 1 < t.size() && t[at + 1] == '\n') ? 2 : 1;
        const ModelState after = erased(at, count);
        if (runOpen(EditKind::DeleteForward) && m_undo.back().erasedAt == at)
            return extendRun(after, true);
        Step step{m_state, after, EditKind::DeleteForward};
        step.erasedAt = at;
        push(step, true);
    }

    void deleteBackward()
    {
        if (m_state.selLength() > 0)
            return eraseSelection();
        const QByteArray &t = m_state.text;
        const qint64 at = m_state.caret;
        if (at == 0)
            return;
        const qint64 count = (at >= 2 && t[at - 2] == '\r' && t[at - 1] == '\n') ? 2 : 1;
        const ModelState after = erased(at - count, count);
        if (runOpen(EditKind::DeleteBackward) && m_undo.back().erasedAt == at) {
            m_undo.back().erasedAt = at - count;
            return extendRun(after, true);
        }
        Step step{m_state, after, EditKind::DeleteBackward};
        step.erasedAt = at - count;
        push(step, true);
    }

    void erase(qint64 offset, qint64 count)
    {
        const Range range = insideText(offset, count, m_state.text.size());
        if (range.count > 0)
            push(Step{m_state, erased(range.start, range.count), EditKind::Edit}, false);
    }

    void undo()
    {
        if (m_undo.empty())
            return;
        m_state = m_undo.back().before;
        m_redo.push_back(m_undo.back());
        m_undo.pop_back();
        m_runOpen = false;
    }

    void redo()
    {
        if (m_redo.empty())
            return;
        m_state = m_redo.back().after;
        m_undo.push_back(m_redo.back());
        m_redo.pop_back();
        m_runOpen = false;
    }

private:
    struct Step
    {
        ModelState before;
        ModelState after;
        EditKind kind;
        qint64 typedEnd = -1; // Typing: where the bytes typed last end, if it typed any
        qint64 erasedAt = -1; // Delete and Backspace runs: where their erased bytes stood
    };

    // The text with [start, start + count) erased; the selection's ends move with it.
    ModelState erased(qint64 start, qint64 count) const
    {
        ModelState after = m_state;
        after.text.remove(start, count);
        const auto moved = [&](qint64 p) {
            return p <= start ? p : (p >= start + count ? p - count : start);
        };
        after.anchor = moved(m_state.anchor);
        after.caret = moved(m_state.caret);
        return after;
    }

    void eraseSelection()
    {
        push(Step{m_state, erased(m_state.selStart(), m_state.selLength()), EditKind::Edit}, false);
    }

    bool runOpen(EditKind kind) const
    {
        return m_runOpen && !m_undo.empty() && m_undo.back().kind == kind;
    }

    void push(const Step &step, bool opensRun)
    {
        m_redo.clear();
        m_undo.push_back(step);
        m_state = step.after;
        m_runOpen = opensRun;
    }

    void extendRun(const ModelState &after, bool staysOpen)
    {
        m_undo.back().after = after;
        m_state = after;
        m_runOpen = staysOpen;
    }

    ModelState m_state;
    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    bool m_runOpen = false; // the last step may take the next typing or delete
};

// --- comparing -------------------------------------------------------------------------

qint64 naiveFind(const QByteArray &text, const QByteArray &needle, qint64 from, bool ignoreCase)
{
    const unsigned char *lower = CodePage::lowerTable();
    const auto same = [&](char a, char b) {
        return ignoreCase ? lower[uchar(a)] == lower[uchar(b)] : a == b;
    };
    if (from > text.size())
        return -1;
    for (qint64 at = std::max<qint64>(from, 0); at + needle.size() <= text.size(); ++at) {
        if (needle.isEmpty())
            return at < text.size() ? at : -1;
        qint64 i = 0;
        while (i < needle.size() && same(text[at + i], needle[i]))
            ++i;
        if (i == needle.size())
            return at;
    }
    return -1;
}

// The first input byte picks how finely the document cuts its bytes and line indexes
// into chunks: tiny chunks bring their edges within reach of short texts.
TextDocument::Chunking chunkingFor(uint8_t choice)
{
    switch (choice % 4) {
    case 0:
        return TextDocument::Chunking();
    case 1:
        return TextDocument::Chunking{4, 2};
    case 2:
        return TextDocument::Chunking{7, 3};
    default:
        return TextDocument::Chunking{32, 8};
    }
}

// The bytes as a built text of blocks of three: odd-length texts take the path of a
// large paste or load, whose blocks the document takes over.
TextSnapshot built(const QByteArray &bytes)
{
    TextBuilder builder(3);
    builder.append(bytes.constData(), bytes.size());
    return builder.take();
}

class Harness
{
public:
    explicit Harness(const TextDocument::Chunking &chunking) : m_document(chunking)
    {
        m_document.setAllocationFaults(&m_faults);
        QObject::connect(&m_document, &TextDocument::changed,
                         [this](const TextChange &change) { m_changes.push_back(change); });
        QObject::connect(&m_document, &TextDocument::selectionChanged,
                         [this] { ++m_selectionSignals; });
    }

    void run(InputReader &input)
    {
        // Bounded, so that one input cannot run for long.
        for (m_step = 0; m_step < 2000 && !input.atEnd(); ++m_step) {
            m_op = Operation(input.byte() % int(Operation::Count));
            m_changes.clear();
            m_selectionSignals = 0;
            const ModelState before = m_model.state();
            if (m_op == Operation::FailAllocation) {
                m_faults.failAfter(input.byte());
                continue;
            }
            // An operation that runs out of memory throws before the model's turn, and
            // must leave the document as the model still is: unchanged, and silent.
            const bool armed = m_faults.armed();
            bool failed = false;
            try {
                apply(input);
            } catch (const std::bad_alloc &) {
                failed = true;
            }
            m_faults.disarm();
            expectTrue("only an armed fault fails an allocation", armed || !failed);
            if (failed)
                expect("changed() signals for a failed edit", 0, qint64(m_changes.size()));
            checkChangeNotice(before);
            checkSelectionNotice(before);
            checkState();
        }
    }

private:
    void apply(InputReader &input)
    {
        const qint64 length = m_model.state().text.size();
        switch (m_op) {
        case Operation::SetText: {
            const QByteArray bytes = input.text(255);
            if (bytes.size() % 2)
                m_document.setText(built(bytes));
            else
                m_document.setText(bytes);
            m_model.setText(bytes);
            break;
        }
        case Operation::SetSelStart: {
            const qint64 offset = input.position(length);
            m_document.setSelStart(offset);
            m_model.setSelStart(offset);
            break;
        }
        case Operation::SetSelLength: {
            const qint64 count = input.position(length);
            m_document.setSelLength(count);
            m_model.setSelLength(count);
            break;
        }
        case Operation::SetSelection: {
            const qint64 anchor = input.position(length);
            const qint64 caret = input.position(length);
            m_document.setSelection(anchor, caret);
            m_model.setSelection(anchor, caret);
            break;
        }
        case Operation::SetSelText: {
            const QByteArray bytes = input.text(16);
            if (bytes.size() % 2)
                m_document.setSelText(built(bytes));
            else
                m_document.setSelText(bytes);
            m_model.replaceSelection(bytes, EditKind::Edit);
            break;
        }
        case Operation::TypeText: {
            const QByteArray bytes = input.text(4);
            m_document.typeText(bytes);
            m_model.replaceSelection(bytes, EditKind::Typing);
            break;
        }
        case Operation::DeleteForward:
            m_document.deleteForward();
            m_model.deleteForward();
            break;
        case Operation::DeleteBackward:
            m_document.deleteBackward();
            m_model.deleteBackward();
            break;
        case Operation::Undo:
            m_document.undo();
            m_model.undo();
            break;
        case Operation::Redo:
            m_document.redo();
            m_model.redo();
            break;
        case Operation::Erase: {
            const qint64 offset = input.position(length);
            const qint64 count = input.position(length);
            m_document.erase(offset, count);
            m_model.erase(offset, count);
            break;
        }
        case Operation::Find: {
            const QByteArray needle = input.text(4);
            const qint64 from = input.position(length);
            const bool ignoreCase = input.byte() & 1;
            expect("find()", naiveFind(m_model.state().text, needle, from, ignoreCase),
                   m_document.find(needle, from, ignoreCase));
            break;
        }
        case Operation::FailAllocation:
        case Operation::Count:
            break;
        }
    }

    void expect(const char *what, qint64 expected, qint64 actual) const
    {
        if (expected != actual)
            fail(what, expected, actual, m_step, m_op);
    }

    void expectTrue(const char *what, bool holds) const
    {
        if (!holds)
            failCondition(what, m_step, m_op);
    }

    // One notice for an operation that changed the text, at most one otherwise, and
    // what it says must be true: outside [position, position + removed) of the old text
    // nothing changed, and the lines before firstLine are the same as before.
    void checkChangeNotice(const ModelState &before) const
    {
        const QByteArray &oldText = before.text;
        const QByteArray &newText = m_model.state().text;
        if (oldText != newText)
            expect("changed() signals for an edit", 1, qint64(m_changes.size()));
        else
            expectTrue("at most one changed() signal for an operation", m_changes.size() <= 1);
        if (m_changes.empty() || m_changes.front().wholeText)
            return;

        const TextChange &change = m_changes.front();
        expect("change: old length - removed + inserted", newText.size(),
               oldText.size() - change.removed + change.inserted);
        expectTrue("change: range within the old text",
                   change.position >= 0 && change.removed >= 0 && change.inserted >= 0 &&
                       change.removed <= oldText.size() - change.position);
        expectTrue("change: text before position unchanged",
                   oldText.left(change.position) == newText.left(change.position));
        expectTrue("change: text after the range unchanged",
                   oldText.mid(change.position + change.removed) ==
                       newText.mid(change.position + change.inserted));

        const std::vector<qint64> oldStarts = naiveLineStarts(oldText);
        const std::vector<qint64> newStarts = naiveLineStarts(newText);
        expect("change: linesAdded - linesRemoved",
               qint64(newStarts.size()) - qint64(oldStarts.size()),
               change.linesAdded - change.linesRemoved);
        expectTrue("change: firstLine within the old lines",
                   change.firstLine >= 0 && change.firstLine < qint64(oldStarts.size()));
        // The lines before firstLine, terminators included, are untouched.
        for (qint64 line = 0; line <= change.firstLine && line < qint64(oldStarts.size()); ++line) {
            expect("change: a line before firstLine moved", oldStarts[line],
                   line < qint64(newStarts.size()) ? newStarts[line] : -1);
        }
        expectTrue("change: firstLine starts at or before position",
                   oldStarts[change.firstLine] <= change.position);
    }

    // selectionChanged() after the selection moved, and only then.
    void checkSelectionNotice(const ModelState &before) const
    {
        const ModelState &after = m_model.state();
        if (after.anchor != before.anchor || after.caret != before.caret)
            expectTrue("selectionChanged() after a move", m_selectionSignals >= 1);
        else
            expect("selectionChanged() signals without a move", 0, m_selectionSignals);
    }

    void checkState() const
    {
        const ModelState &model = m_model.state();
        const QByteArray &text = model.text;
        const qint64 length = text.size();

        expect("length()", length, m_document.length());
        if (m_document.text() != text) {
            const QByteArray actual = m_document.text();
            qint64 at = 0;
            while (at < length && at < actual.size() && text[at] == actual[at])
                ++at;
            fail("first differing offset of text() (expected: none)", -1, at, m_step, m_op);
        }
        expect("anchor()", model.anchor, m_document.anchor());
        expect("caret()", model.caret, m_document.caret());
        expect("selStart()", model.selStart(), m_document.selStart());
        expect("selLength()", model.selLength(), m_document.selLength());
        expectTrue("selText() is the selected bytes",
                   m_document.selText() == text.mid(model.selStart(), model.selLength()));
        // mid() gives the part of the range inside the text.
        for (const qint64 offset : {model.caret - 3, model.anchor, length - 1}) {
            const Range range = insideText(offset, model.selLength() + 4, length);
            expectTrue("mid() is the part of the range inside the text",
                       m_document.mid(offset, model.selLength() + 4) ==
                           text.mid(range.start, range.count));
        }
        expect("canUndo()", m_model.canUndo(), m_document.canUndo());
        expect("canRedo()", m_model.canRedo(), m_document.canRedo());

        const std::vector<qint64> starts = naiveLineStarts(text);
        const qint64 lines = qint64(starts.size());
        expect("lineCount()", lines, m_document.lineCount());
        for (qint64 line = 0; line < lines; ++line) {
            expect("lineStart()", starts[line], m_document.lineStart(line));
            const qint64 next = line + 1 < lines ? starts[line + 1] : length + 1;
            // The terminator is one byte, or two for CR LF, before the next line's start.
            const qint64 end =
                line + 1 < lines
                    ? next - 1 - (next >= 2 && text[next - 2] == '\r' && text[next - 1] == '\n')
                    : length;
            expect("lineEnd()", end, m_document.lineEnd(line));
        }

        // Every offset, with the pair count and the line made the slow way alongside.
        qint64 pairs = 0;
        qint64 line = 0;
        for (qint64 offset = 0; offset <= length; ++offset) {
            if (offset > 0 && text[offset - 1] == '\r' && offset < length && text[offset] == '\n')
                ++pairs; // the CR at offset - 1 is now before offset
            while (line + 1 < lines && starts[line + 1] <= offset)
                ++line;
            expect("crlfCountBefore()", pairs, m_document.crlfCountBefore(offset));
            expect("lineOfOffset()", line, m_document.lineOfOffset(offset));
            if (offset < length)
                expect("at()", uchar(text[offset]), uchar(m_document.at(offset)));
        }
    }

    AllocationFaults m_faults; // before the document, which holds a pointer to it
    TextDocument m_document;
    ReferenceModel m_model;
    std::vector<TextChange> m_changes;
    int m_selectionSignals = 0;
    int m_step = 0;
    Operation m_op = Operation::SetText;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    InputReader input(data, size);
    Harness harness(chunkingFor(input.byte()));
    harness.run(input);
    return 0;
}
