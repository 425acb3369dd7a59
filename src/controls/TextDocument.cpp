#include "controls/TextDocument.h"

#include "controls/TextNavigation.h"
#include "platform/CodePage.h"

#include <QtAlgorithms>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';

bool hasLineBreak(const QByteArray &bytes)
{
    return bytes.contains(CR) || bytes.contains(LF);
}

// Calls hit(pointer) for each CR and each LF in [begin, end), in order. Two memchr
// cursors, so a long run without breaks costs no per-byte work here.
template <typename Hit> void forEachBreakByte(const char *begin, const char *end, Hit hit)
{
    if (begin >= end)
        return;
    auto next = [end](const char *from, char byte) {
        return from < end ? static_cast<const char *>(std::memchr(from, byte, size_t(end - from)))
                          : nullptr;
    };
    const char *cr = next(begin, CR);
    const char *lf = next(begin, LF);
    while (cr || lf) {
        if (cr && (!lf || cr < lf)) {
            hit(cr);
            cr = next(cr + 1, CR);
        } else {
            hit(lf);
            lf = next(lf + 1, LF);
        }
    }
}

// Calls lineStart(offset, afterCrlf) for each display line that starts after a
// terminator found in the bytes [piece, piece + count), which stand at offset at of a
// text of length bytes; afterCrlf tells that the terminator is a CR LF pair whose CR is
// there. byteAt(i) gives the text's byte at i; it is asked only for a neighbour of a CR
// or an LF.
template <typename ByteAt, typename LineStart>
void scanPiece(const char *piece, qint64 at, qint64 count, qint64 length, ByteAt byteAt,
               LineStart lineStart)
{
    forEachBreakByte(piece, piece + count, [&](const char *p) {
        const qint64 i = at + (p - piece);
        if (*p == CR) {
            if (i + 1 < length && byteAt(i + 1) == LF)
                lineStart(i + 2, true);
            else
                lineStart(i + 1, false);
        } else if (i == 0 || byteAt(i - 1) != CR) {
            lineStart(i + 1, false); // a lone LF; one after a CR went with the CR
        }
    });
}

// The line index keeps each line start together with one flag, whether the terminator
// before it is a CR LF pair, as the one value 2 * start - flag: a separate index of the
// pairs would cost as much again. The values stay ascending, the flags are the odd ones,
// and the step between two values halved is the line's length plus one or two.
qint64 encodeStart(qint64 start, bool afterCrlf)
{
    return 2 * start - (afterCrlf ? 1 : 0);
}

qint64 decodeStart(qint64 value)
{
    return (value + (value & 1)) / 2;
}

// A line start's value is below this exactly when the start is below offset.
qint64 encodedBelow(qint64 offset)
{
    return 2 * offset - 1;
}

// A needle prepared for search: lowered when case is ignored, with the bytes of the text
// that match its first and its last byte.
struct Needle
{
    QByteArray bytes;
    const unsigned char *lower = nullptr; // null when case matters
    unsigned char first[2] = {0, 0};
    unsigned char last[2] = {0, 0};
    bool twoEach = true; // at most two bytes match each end (so the vector filter applies)
};

// The bytes that stand for wanted: itself, or those that lower to it.
bool variantsOf(const Needle &needle, unsigned char wanted, unsigned char out[2])
{
    int count = 0;
    for (int v = 0; v < 256; ++v) {
        if (needle.lower ? needle.lower[v] == wanted : v == wanted) {
            if (count == 2)
                return false;
            out[count++] = static_cast<unsigned char>(v);
        }
    }
    if (count == 1)
        out[1] = out[0];
    return count > 0;
}

void prepare(Needle &needle, const QByteArray &text, bool ignoreCase)
{
    needle.bytes = text;
    if (ignoreCase) {
        needle.lower = CodePage::lowerTable();
        for (char &c : needle.bytes)
            c = char(needle.lower[static_cast<unsigned char>(c)]);
    }
    const auto front = static_cast<unsigned char>(needle.bytes.front());
    const auto back = static_cast<unsigned char>(needle.bytes.back());
    needle.twoEach =
        variantsOf(needle, front, needle.first) && variantsOf(needle, back, needle.last);
}

bool matchesAt(const Needle &needle, const char *at)
{
    const qint64 size = needle.bytes.size();
    if (!needle.lower)
        return std::memcmp(at, needle.bytes.constData(), size_t(size)) == 0;
    const auto *hay = reinterpret_cast<const unsigned char *>(at);
    const auto *want = reinterpret_cast<const unsigned char *>(needle.bytes.constData());
    for (qint64 i = 0; i < size; ++i) {
        if (needle.lower[hay[i]] != want[i])
            return false;
    }
    return true;
}

bool endMatches(const Needle &needle, const unsigned char variants[2], char wanted, char byte)
{
    const auto b = static_cast<unsigned char>(byte);
    if (needle.twoEach)
        return b == variants[0] || b == variants[1];
    return needle.lower[b] == static_cast<unsigned char>(wanted);
}

// The first match lying wholly within [block, block + length), as an index into it, or
// -1. Candidates are the places where the first and the last byte both fit, sixteen
// places at a time, so the cost hardly depends on which bytes the needle holds.
qint64 findInBlock(const Needle &needle, const char *block, qint64 length)
{
    const qint64 size = needle.bytes.size();
    const qint64 lastStart = length - size;
    qint64 at = 0;
#if defined(__SSE2__)
    if (needle.twoEach) {
        const __m128i first0 = _mm_set1_epi8(char(needle.first[0]));
        const __m128i first1 = _mm_set1_epi8(char(needle.first[1]));
        const __m128i last0 = _mm_set1_epi8(char(needle.last[0]));
        const __m128i last1 = _mm_set1_epi8(char(needle.last[1]));
        for (; at + 15 <= lastStart; at += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + at));
            const __m128i b =
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + at + size - 1));
            const __m128i fits =
                _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(a, first0), _mm_cmpeq_epi8(a, first1)),
                              _mm_or_si128(_mm_cmpeq_epi8(b, last0), _mm_cmpeq_epi8(b, last1)));
            for (quint32 mask = quint32(_mm_movemask_epi8(fits)); mask != 0; mask &= mask - 1) {
                const qint64 candidate = at + qCountTrailingZeroBits(mask);
                if (matchesAt(needle, block + candidate))
                    return candidate;
            }
        }
    }
#endif
    const char front = needle.bytes.front();
    const char back = needle.bytes.back();
    for (; at <= lastStart; ++at) {
        if (endMatches(needle, needle.first, front, block[at]) &&
            endMatches(needle, needle.last, back, block[at + size - 1]) &&
            matchesAt(needle, block + at))
            return at;
    }
    return -1;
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
    // Clamping first keeps copyTo() within the bytes; a range wholly outside the text gives an
    // empty array.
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
    // The queued call holds its own copy of the argument, because the caller's reference may be
    // gone by the time it runs.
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

void TextDocument::replaceWholeText(const char *data, qint64 n, const TextSnapshot *text)
{
    beginOperation();
    const qint64 oldLength = length();
    const qint64 oldBreaks = m_lineStarts.count();
    bool same = oldLength == n;
    if (same && text) {
        same = holdsAt(0, *text);
    } else if (same) {
        same = m_bytes.forEachPiece(0, n, [data](const char *piece, qint64 at, qint64 count) {
            return std::memcmp(piece, data + at, size_t(count)) == 0;
        });
    }
    if (!same) {
        // Built aside and then swapped in, so that when memory runs out (bad_alloc)
        // the document is still the one before.
        TextBuffer fresh(m_chunking.bytes);
        fresh.setAllocationFaults(m_faults);
        if (text)
            fresh.replace(0, 0, *text); // its blocks become the chunks
        else
            fresh.assign(data, n);
        OffsetIndex starts(m_chunking.offsets);
        starts.setAllocationFaults(m_faults);
        // Gathered in batches, so the index is cut into chunks without spare room.
        std::vector<qint64> startBatch;
        constexpr size_t kBatch = 4096;
        allocating();
        startBatch.reserve(kBatch);
        auto flush = [&] {
            starts.insert(starts.count(), startBatch.data(), qint64(startBatch.size()));
            startBatch.clear();
        };
        auto lineStart = [&](qint64 start, bool afterCrlf) {
            startBatch.push_back(encodeStart(start, afterCrlf));
            if (startBatch.size() == kBatch)
                flush();
        };
        fresh.forEachPiece(0, n, [&](const char *piece, qint64 at, qint64 count) {
            auto byteAt = [&](qint64 i) {
                return i >= at && i < at + count ? piece[i - at] : fresh.at(i);
            };
            scanPiece(piece, at, count, n, byteAt, lineStart);
            return true;
        });
        flush();
        m_bytes = std::move(fresh);
        m_lineStarts = std::move(starts);
        m_changed = true;
        m_change = TextChange{};
        m_change.removed = oldLength;
        m_change.inserted = n;
        m_change.linesRemoved = oldBreaks;
        m_change.linesAdded = m_lineStarts.count();
        m_change.wholeText = true;
    }
    m_history.clear();
    m_anchor = 0;
    m_caret = 0;
    finishOperation();
}

// --- display lines -----------------------------------------------------------------------

qint64 TextDocument::lineCount() const
{
    return m_lineStarts.count() + 1;
}

qint64 TextDocument::lineStart(qint64 line) const
{
    const qint64 l = std::clamp<qint64>(line, 0, lineCount() - 1);
    return l == 0 ? 0 : decodeStart(m_lineStarts.value(l - 1));
}

qint64 TextDocument::lineEnd(qint64 line) const
{
    const qint64 l = std::clamp<qint64>(line, 0, lineCount() - 1);
    if (l == lineCount() - 1)
        return length();
    // The next line's value tells whether the terminator is a CR LF pair (odd) or one byte.
    const qint64 next = m_lineStarts.value(l);
    return decodeStart(next) - 1 - (next & 1);
}

qint64 TextDocument::longestLineBound() const
{
    // A step between line starts is the line and its terminator of one or two bytes;
    // the last line has none, so the end counts one past the text. Halved, a step
    // between the values is that much, or one more when both ends carry the CR LF flag.
    return m_lineStarts.largestStep(0, encodeStart(length() + 1, false)) / 2 - 1;
}

qint64 TextDocument::longestLineBound(qint64 firstLine, qint64 lastLine) const
{
    const qint64 first = std::clamp<qint64>(firstLine, 0, lineCount() - 1);
    const qint64 last = std::clamp<qint64>(lastLine, first, lineCount() - 1);
    // Line l starts at value(l - 1); the last line ends one past the text, as above.
    const qint64 begin = first == 0 ? 0 : m_lineStarts.value(first - 1);
    const qint64 end =
        last + 1 < lineCount() ? m_lineStarts.value(last) : encodeStart(length() + 1, false);
    return m_lineStarts.largestStep(first, last - first, begin, end) / 2 - 1;
}

qint64 TextDocument::lineOfOffset(qint64 offset) const
{
    return startsBelow(clamp(offset) + 1);
}

qint64 TextDocument::startsBelow(qint64 offset) const
{
    // Clamped first, so that the encoding cannot overflow.
    return m_lineStarts.countBelow(encodedBelow(std::clamp<qint64>(offset, 0, length() + 2)));
}

qint64 TextDocument::crlfCountBefore(qint64 offset) const
{
    // A pair's CR stands two bytes before the line start that carries its flag.
    return m_lineStarts.countOddBelow(encodedBelow(std::clamp<qint64>(offset, 0, length()) + 2));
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

// The result runs forward even if the old selection ran backward: with anchor 8 and caret 3, a
// count of 2 gives anchor 3 and caret 5. A negative count selects nothing.
void TextDocument::setSelLength(qint64 count)
{
    const qint64 start = selStart();
    setSelection(start, start + std::clamp<qint64>(count, 0, length() - start));
}

void TextDocument::setSelection(qint64 anchor, qint64 caret)
{
    const qint64 a = clamp(anchor);
    const qint64 c = clamp(caret);
    // Compared after clamping, so a request beyond the end with the caret already there sends no
    // signal and leaves a typing run open. Unlike the edits, this takes effect at once even inside
    // a changed() slot.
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
    if (m_notifying)
        return defer([this, text] { setSelText(text); });
    beginOperation();
    const qint64 start = selStart();
    const qint64 removed = selLength();
    const qint64 n = text.length();
    const UndoHistory::Selection after{start + n, start + n};
    // Equal lengths are tested first: holdsAt() needs the whole of text to fit between start and
    // the end of the document.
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

// The pieces of text and the document's chunks end at different places, so each piece is compared
// chunk by chunk. For a 10-byte piece at offset 100 and a chunk ending at 104, the inner call
// compares 4 bytes, then 6 bytes from piece + 4. The first difference stops both loops.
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
    // Clipped only when the call really runs, so a deferred erase is fitted to the text as it is
    // then.
    clampRange(start, n);
    if (n == 0)
        return;
    beginOperation();
    replaceAsStep(UndoHistory::Kind::Edit, start, n, nullptr, 0, false, nullptr);
    finishOperation();
}

// With text given, data is null and the inserted bytes are not copied here, as the step takes them
// from text. A null after keeps the selection where replaceBytes() moved it, which is what erase()
// wants.
void TextDocument::replaceAsStep(UndoHistory::Kind kind, qint64 position, qint64 removed,
                                 const char *data, qint64 count, bool mayMerge,
                                 const UndoHistory::Selection *after, const TextSnapshot *text)
{
    // The step's bytes are put aside first; the history takes it once the text changed.
    UndoHistory::Pending step =
        m_history.prepareStep(kind, selection(), position, removed, count, text);
    // The erased bytes must be saved before replaceBytes() removes them from the buffer.
    m_bytes.copyTo(step.erasedBytes(), position, removed);
    if (count > 0 && !text)
        std::memcpy(step.insertedBytes(), data, size_t(count));
    replaceBytes(position, removed, data, count, text);
    if (after) {
        m_anchor = after->anchor;
        m_caret = after->caret;
    }
    m_history.commitStep(std::move(step), selection(), mayMerge);
    trimHistory();
}

void TextDocument::replaceSelection(const QByteArray &bytes, UndoHistory::Kind kind)
{
    // A deferred call replaces whatever is selected when it runs, not what was selected when it
    // was asked for.
    if (m_notifying)
        return defer([this, bytes, kind] { replaceSelection(bytes, kind); });
    beginOperation();
    const qint64 start = selStart();
    const qint64 removed = selLength();
    const qint64 n = bytes.size();
    const UndoHistory::Selection after{start + n, start + n};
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
    // Only typing at a bare caret can extend a run, since replacing a selection also has erased
    // bytes to record. A null room means the newest step cannot take these bytes, so a new step is
    // made below.
    char *room = typing && removed == 0 ? m_history.prepareExtend(kind, start, n) : nullptr;
    if (room) {
        replaceBytes(start, 0, bytes.constData(), n);
        std::memcpy(room, bytes.constData(), size_t(n));
        m_anchor = after.anchor;
        m_caret = after.caret;
        // The line break itself still joins the run: typing a, b, CR LF, c can give one step for
        // the first line with its break and another for c.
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
    // Deleting a selection is a plain edit that may not merge, so it stands apart from the single
    // deletes around it.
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
    // At the edge of the text there is nothing to delete, so it returns before an operation starts
    // and the undo run stays open.
    if (forward ? c >= len : c <= 0)
        return;
    // One character, so CR LF goes as one unit from either side.
    const qint64 start = forward ? c : TextNavigation::previousChar(*this, c);
    // In a, CR, LF, b, Backspace at 3 gives start 1 and count 2; Delete at 1 gives the same range.
    const qint64 count = (forward ? TextNavigation::nextChar(*this, c) : c) - start;
    beginOperation();
    const UndoHistory::Kind kind =
        forward ? UndoHistory::Kind::DeleteForward : UndoHistory::Kind::DeleteBackward;
    const UndoHistory::Selection after{start, start};
    // The history is asked with the caret c, not start: for a Backspace these differ by count.
    if (char *room = m_history.prepareExtend(kind, c, count)) {
        // Copied before replaceBytes(), since afterwards these bytes are gone from the buffer.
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

// Run after an edit, so the limit follows the new length: a text of 200 MiB allows 400 MiB of
// history, one of 100 MiB the default floor of 256 MiB.
void TextDocument::trimHistory()
{
    m_history.trim(std::max(m_undoFloor, 2 * length()));
}

void TextDocument::setUndoBudget(qint64 floor)
{
    // A negative floor counts as 0, which leaves twice the text's length as the limit. Lowering
    // the floor drops old steps at once.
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
    // All three parts share one object, so an armed failure can strike in the bytes, the line
    // index or the history.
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
    if (m_notifying)
        return defer([this] { undo(); });
    if (!canUndo())
        return;
    beginOperation();
    const UndoHistory::Step &step = m_history.nextUndo();
    const UndoHistory::Action &erased = step.erased;
    const UndoHistory::Action &inserted = step.inserted;
    // Swaps the inserted bytes for the erased ones: if "abc" at 5 became "xy", this removes 2
    // bytes at 5 and puts 3 back. The position comes from the side that has bytes, the erased one
    // first.
    replaceBytes(erased.length > 0 ? erased.position : inserted.position, inserted.length,
                 erased.bytes(), erased.length);
    // Set after replaceBytes(), which moves the selection itself and would disturb the restored
    // one.
    m_anchor = step.before.anchor;
    m_caret = step.before.caret;
    // The step is handed over to redo last: if replaceBytes() throws, it can still be undone, and
    // the references into it stay in use until here.
    m_history.commitUndo();
    finishOperation();
}

void TextDocument::redo()
{
    if (m_notifying)
        return defer([this] { redo(); });
    if (!canRedo())
        return;
    beginOperation();
    const UndoHistory::Step &step = m_history.nextRedo();
    const UndoHistory::Action &erased = step.erased;
    const UndoHistory::Action &inserted = step.inserted;
    // The mirror image of undo(). Inserted bytes may be shared blocks from a large paste, which go
    // back as a snapshot; erased bytes were copied into the step, so undo() needs no such case.
    replaceBytes(erased.length > 0 ? erased.position : inserted.position, erased.length,
                 inserted.shared() ? nullptr : inserted.bytes(), inserted.length,
                 inserted.shared() ? &inserted.text() : nullptr);
    m_anchor = step.after.anchor;
    m_caret = step.after.caret;
    m_history.commitRedo();
    finishOperation();
}

// --- search ----------------------------------------------------------------------------

qint64 TextDocument::find(const QByteArray &needle, qint64 from, bool ignoreCase) const
{
    const qint64 len = length();
    const qint64 start = std::max<qint64>(from, 0);
    if (needle.isEmpty())
        return start < len ? start : -1;
    const qint64 size = needle.size();
    if (start > len - size)
        return -1;
    Needle prepared;
    prepare(prepared, needle, ignoreCase);

    // Each contiguous piece of the buffer in turn, then the few bytes either side of
    // its end, copied, for a match that runs on into the next piece.
    qint64 found = -1;
    m_bytes.forEachPiece(start, len, [&](const char *piece, qint64 at, qint64 count) {
        const qint64 r = findInBlock(prepared, piece, count);
        if (r >= 0) {
            found = at + r;
            return false;
        }
        const qint64 junction = at + count;
        const qint64 acrossBegin = std::max(start, junction - size + 1);
        const qint64 acrossEnd = std::min(len, junction + size - 1);
        if (size > 1 && acrossEnd - acrossBegin >= size) {
            const QByteArray across = mid(acrossBegin, acrossEnd - acrossBegin);
            const qint64 a = findInBlock(prepared, across.constData(), across.size());
            if (a >= 0) {
                found = acrossBegin + a;
                return false;
            }
        }
        return true;
    });
    return found;
}

// --- the one primitive of edits, undo and redo ----------------------------------------------

void TextDocument::replaceBytes(qint64 position, qint64 removed, const char *data, qint64 count,
                                const TextSnapshot *text)
{
    const qint64 len = length();
    Q_ASSERT(position >= 0 && removed >= 0 && count >= 0 && position + removed <= len);
    if (removed == 0 && count == 0)
        return;
    const qint64 delta = count - removed;
    const qint64 oldAfter = position + removed;
    const qint64 newLength = len + delta;
    const qint64 newAfter = position + count;

    // The display-line breaks (with their CR LF flags) the edit can change. One byte either side
    // of it is looked at again, which is how a CR and an LF join into a pair or split: a
    // line start at position moves only if a CR before it may pair up anew; one just
    // after the edit only if the byte there is an LF that may lose or find a CR.
    const qint64 lineLow = position > 0 && m_bytes.at(position - 1) == CR ? position : position + 1;
    const qint64 oldLineHigh =
        oldAfter < len && m_bytes.at(oldAfter) == LF ? oldAfter + 1 : oldAfter;
    const qint64 lineIndex = startsBelow(lineLow);
    const qint64 linesRemoved =
        oldLineHigh >= lineLow ? startsBelow(oldLineHigh + 1) - lineIndex : 0;

    // The text after the edit, read without making it: the old bytes before position,
    // the new ones, then the old bytes from oldAfter on.
    // The new bytes as pieces: the one block at data, or the runs of text.
    std::vector<std::pair<const char *, qint64>> pieces;
    if (text) {
        allocating();
        pieces.reserve(size_t(text->length() / std::max<qint64>(m_chunking.bytes, 1) + 4));
        text->forEachPiece([&](const char *bytes, qint64 n) {
            if (pieces.size() == pieces.capacity())
                allocating();
            pieces.emplace_back(bytes, n);
            return true;
        });
    } else if (count > 0) {
        pieces.emplace_back(data, count);
    }
    // The piece being scanned, so that its neighbours are found in a step or two.
    size_t piece = 0;
    qint64 pieceStart = 0; // within the new bytes
    auto insertedByte = [&](qint64 k) {
        size_t p = piece;
        qint64 at = pieceStart;
        while (k < at)
            at -= pieces[--p].second;
        while (k >= at + pieces[p].second)
            at += pieces[p++].second;
        return pieces[p].first[k - at];
    };
    auto newByte = [&](qint64 i) {
        if (i < position)
            return m_bytes.at(i);
        if (i < newAfter)
            return insertedByte(i - position);
        return m_bytes.at(i - delta);
    };
    const qint64 newLineHigh =
        newAfter < newLength && newByte(newAfter) == LF ? newAfter + 1 : newAfter;
    // A flag changes only with a line start in this window: a pair's CR at
    // [position - 1, newAfter - 1] puts its line start at [position + 1, newAfter + 1].
    std::vector<qint64> starts;
    auto lineStart = [&](qint64 start, bool afterCrlf) {
        if (start < lineLow || start > newLineHigh)
            return;
        if (starts.size() == starts.capacity())
            allocating();
        starts.push_back(encodeStart(start, afterCrlf));
    };
    const qint64 scanBegin = std::max<qint64>(position - 2, 0);
    const qint64 scanEnd = std::min(newAfter + 1, newLength);
    m_bytes.forEachPiece(scanBegin, position, [&](const char *run, qint64 at, qint64 n) {
        scanPiece(run, at, n, newLength, newByte, lineStart);
        return true;
    });
    for (piece = 0, pieceStart = 0; piece < pieces.size(); pieceStart += pieces[piece++].second)
        scanPiece(pieces[piece].first, position + pieceStart, pieces[piece].second, newLength,
                  newByte, lineStart);
    piece = 0;
    pieceStart = 0;
    m_bytes.forEachPiece(oldAfter, scanEnd - delta, [&](const char *run, qint64 at, qint64 n) {
        scanPiece(run, at + delta, n, newLength, newByte, lineStart);
        return true;
    });

    // Everything that can fail comes before the first change that stays.
    OffsetIndex::Edit lineEdit = m_lineStarts.prepare(lineIndex, linesRemoved, starts.data(),
                                                      qint64(starts.size()), 2 * delta);
    if (text)
        m_bytes.replace(position, removed, *text);
    else
        m_bytes.replace(position, removed, data, count);
    m_lineStarts.commit(std::move(lineEdit));
    moveSelectionForErase(position, removed);
    moveSelectionForInsert(position, count);
    noteChange(position, removed, count, lineIndex, linesRemoved, qint64(starts.size()));
}

void TextDocument::noteChange(qint64 position, qint64 removed, qint64 inserted, qint64 firstLine,
                              qint64 linesRemoved, qint64 linesAdded)
{
    if (!m_changed) {
        m_changed = true;
        m_change = TextChange{position, removed, inserted, firstLine, linesRemoved, linesAdded};
        return;
    }
    // A second replaceBytes of the same operation works at the same place (a replace).
    m_change.position = std::min(m_change.position, position);
    m_change.removed += removed;
    m_change.inserted += inserted;
    m_change.firstLine = std::min(m_change.firstLine, firstLine);
    m_change.linesRemoved += linesRemoved;
    m_change.linesAdded += linesAdded;
}

void TextDocument::moveSelectionForInsert(qint64 position, qint64 count)
{
    for (qint64 *p : {&m_anchor, &m_caret}) {
        if (*p > position)
            *p += count;
    }
}

void TextDocument::moveSelectionForErase(qint64 position, qint64 count)
{
    for (qint64 *p : {&m_anchor, &m_caret}) {
        if (*p > position + count)
            *p -= count;
        else if (*p > position)
            *p = position;
    }
}

// --- operations --------------------------------------------------------------------------

void TextDocument::defer(std::function<void()> call)
{
    Q_ASSERT(m_notifying);
    m_deferred.push_back(std::move(call));
}

void TextDocument::beginOperation()
{
    // Reset here as well as in finishOperation(), which an operation that threw did not reach.
    m_changed = false;
    m_change = TextChange{};
    m_selectionBefore = selection();
}

void TextDocument::finishOperation()
{
    // Copied first: a selectionChanged() slot may start another operation.
    const bool changedContent = m_changed;
    const TextChange change = m_change;
    // Judged against the selection at the start, so moves within the operation that cancel out
    // send no selectionChanged().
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
    if (moved)
        Q_EMIT selectionChanged();
    if (m_notifying)
        return;
    while (!m_deferred.empty()) {
        // Taken off the queue before it runs, because the call may end in its own
        // finishOperation(), which then runs the rest in order.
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
        offset = clamp(offset);
        count = 0;
        return;
    }
    if (offset < 0) {
        // Cuts off the part before the text: offset -3 with count 5 becomes 0 and 2. With offset
        // -9 the count falls to -4, which the clamp below turns into 0.
        count += offset;
        offset = 0;
    }
    count = std::clamp<qint64>(count, 0, length() - offset);
}
