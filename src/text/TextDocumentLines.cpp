// TextDocument: the bytes and their line index. Assigning the whole text, the one function
// through which every edit, undo and redo changes bytes, and the display-line queries;
// TextDocument.cpp holds the selection, the edits, undo and search.
#include "text/TextDocument.h"

#include <QtAlgorithms>

#include <algorithm>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';

// Calls hit(pointer) for each CR and each LF in [begin, end), in order. Thirty-two bytes
// are compared at a time against both, so a run without breaks costs a few instructions
// a block and a text of nothing but breaks no call per byte.
template <typename Hit> void forEachBreakByte(const char *begin, const char *end, Hit hit)
{
    const char *p = begin;
#if defined(__SSE2__)
    const __m128i crs = _mm_set1_epi8(CR);
    const __m128i lfs = _mm_set1_epi8(LF);
    const auto breaksIn = [&](const char *at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        return quint32(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(block, crs), _mm_cmpeq_epi8(block, lfs))));
    };
    for (; end - p >= 32; p += 32) {
        for (quint32 mask = breaksIn(p) | breaksIn(p + 16) << 16; mask != 0; mask &= mask - 1)
            hit(p + qCountTrailingZeroBits(mask));
    }
#endif
    for (; p < end; ++p) {
        if (*p == CR || *p == LF)
            hit(p);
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

// The line starts of the bytes [from, to) of text: those after each terminator whose
// last byte lies there. Throws std::bad_alloc.
OffsetIndex scanStretch(const TextBuffer &text, qint64 from, qint64 to, qint64 chunkSize,
                        AllocationFaults *faults)
{
    OffsetIndex starts(chunkSize);
    starts.setAllocationFaults(faults);
    // Gathered in batches, so the index is cut into chunks without spare room.
    std::vector<qint64> batch;
    constexpr size_t kBatch = 16384;
    AllocationFaults::at(faults);
    batch.reserve(kBatch);
    auto flush = [&] {
        starts.insert(starts.count(), batch.data(), qint64(batch.size()));
        batch.clear();
    };
    auto lineStart = [&](qint64 start, bool afterCrlf) {
        batch.push_back(encodeStart(start, afterCrlf));
        if (batch.size() == kBatch)
            flush();
    };
    const qint64 length = text.length();
    text.forEachPiece(from, to, [&](const char *piece, qint64 at, qint64 count) {
        auto byteAt = [&](qint64 i) {
            return i >= at && i < at + count ? piece[i - at] : text.at(i);
        };
        scanPiece(piece, at, count, length, byteAt, lineStart);
        return true;
    });
    flush();
    return starts;
}

// The line index of the whole text. A long text is scanned in stretches side by side:
// a break belongs to the stretch its first byte lies in (a CR LF split between two is
// the first one's), so the stretches' starts follow each other and are simply joined.
// Throws std::bad_alloc, on whichever thread memory ran out.
OffsetIndex scanLineStarts(const TextBuffer &text, const TextDocument::Chunking &chunking,
                           AllocationFaults *faults)
{
    constexpr qint64 kMaxThreads = 4;
    const qint64 n = text.length();
    const qint64 cores = qint64(std::max(1u, std::thread::hardware_concurrency()));
    const qint64 threads = std::clamp<qint64>(n / std::max<qint64>(chunking.scanStretch, 1), 1,
                                              std::min(kMaxThreads, cores));
    if (threads == 1)
        return scanStretch(text, 0, n, chunking.offsets, faults);

    struct Part
    {
        OffsetIndex starts;
        std::exception_ptr failure;
    };
    std::vector<Part> parts(static_cast<size_t>(threads));
    const auto scan = [&](size_t t) noexcept {
        try {
            parts[t].starts = scanStretch(text, n * qint64(t) / threads,
                                          n * qint64(t + 1) / threads, chunking.offsets, faults);
        } catch (...) {
            parts[t].failure = std::current_exception();
        }
    };
    // The first stretch on this thread, the others beside it.
    std::vector<std::thread> scanners;
    AllocationFaults::at(faults);
    scanners.reserve(size_t(threads - 1));
    size_t started = 1;
    try {
        for (; started < size_t(threads); ++started)
            scanners.emplace_back(scan, started);
    } catch (const std::system_error &) {
        // No thread to be had: the rest here.
    }
    for (size_t t = started; t < size_t(threads); ++t)
        scan(t);
    scan(0);
    for (std::thread &scanner : scanners)
        scanner.join();
    for (const Part &part : parts) {
        if (part.failure)
            std::rethrow_exception(part.failure);
    }
    OffsetIndex starts = std::move(parts[0].starts);
    for (size_t t = 1; t < parts.size(); ++t)
        starts.append(std::move(parts[t].starts));
    return starts;
}

} // namespace

// --- the whole text ------------------------------------------------------------------------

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
        OffsetIndex starts = scanLineStarts(fresh, m_chunking, m_faults);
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
