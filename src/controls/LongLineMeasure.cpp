#include "controls/LongLineMeasure.h"

#include "text/AllocationFaults.h"
#include "text/TextDocument.h"

#include <QFontMetricsF>
#include <QtEndian>
#include <QtMath>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <thread>

namespace {

// Bytes read at a time while measuring a long line.
constexpr qint64 kScanChunk = 16 * 1024;

} // namespace

qint64 LongLineMeasure::toFixed(qreal x)
{
    return qRound64(x * 64);
}

qreal LongLineMeasure::fromFixed(qint64 x)
{
    return qreal(x) / 64;
}

LongLineMeasure::LongLineMeasure(const TextDocument *document)
    : m_document(document), m_threads(qMax(1u, std::thread::hardware_concurrency()) - 1)
{}

void LongLineMeasure::setFont(const QFont &plainFont, qreal averageCharWidth, DisplayChar shown)
{
    m_font = plainFont;
    m_shown = shown;
    m_averageCharWidth = averageCharWidth;
    m_tabFixed = qMax<qint64>(1, toFixed(8 * averageCharWidth));
    m_tablesReady = false;
    // Made again when a long line is first measured: a text without one never needs it.
    m_pairAdvance = std::vector<qint64>();
}

void LongLineMeasure::prepareTables() const
{
    // Made when a line is first measured, not with the font: the control pictures and
    // the replacement character are in few fonts, and finding each in a fallback font
    // would cost every start of the program, with nothing to show yet, most of its time.
    if (m_tablesReady)
        return;
    const QFontMetricsF metrics(m_font);
    for (int b = 0; b < 256; ++b)
        m_advance[size_t(b)] = toFixed(metrics.horizontalAdvance(m_shown(char(b))));
    m_tablesReady = true;
}

void LongLineMeasure::makePairs() const
{
    prepareTables();
    if (!m_pairAdvance.empty())
        return;
    // A long line is measured two bytes a lookup: half the loads of one a byte. A tab
    // counts as nothing here: the measuring steps over it by itself.
    const auto pairPart = [this](int b) { return b == '\t' ? 0 : m_advance[size_t(b)]; };
    m_pairAdvance.resize(256 * 256);
    for (int second = 0; second < 256; ++second) {
        for (int first = 0; first < 256; ++first)
            m_pairAdvance[size_t(first | second << 8)] = pairPart(first) + pairPart(second);
    }
}

qreal LongLineMeasure::estimatedWidth(const Span &span) const
{
    return fromFixed(span.scannedX) + qreal(span.length - span.scanned) * m_averageCharWidth;
}

void LongLineMeasure::restart(Span &span) const
{
    span.checkpoints.clear();
    span.scanned = 0;
    span.scannedX = 0;
    span.width = estimatedWidth(span);
}

void LongLineMeasure::measureMore(Span &span) const
{
    static_assert(kScanChunk % checkpointStride == 0, "chunks hold whole strides");
    const qint64 to = qMin(span.length, span.scanned + kScanChunk);
    // Room for the chunk's checkpoints first, so that a shortage leaves the span whole.
    const size_t needed = span.checkpoints.size() +
                          size_t((to - span.scanned + checkpointStride - 1) / checkpointStride);
    if (span.checkpoints.capacity() < needed) {
        AllocationFaults::at(m_faults);
        span.checkpoints.reserve(qMax(needed, 2 * span.checkpoints.capacity()));
    }
    span.scannedX = scanCheckpoints(span, span.scanned, to, span.scannedX, span.checkpoints);
    span.scanned = to;
    span.width = span.measured() ? fromFixed(span.scannedX) : estimatedWidth(span);
}

void LongLineMeasure::measureTo(Span &span, qint64 column) const
{
    while (!span.measured() && span.scanned <= column)
        measureMore(span);
}

void LongLineMeasure::measureToX(Span &span, qint64 x) const
{
    while (needsMeasuring(span, x))
        measureMore(span);
}

bool LongLineMeasure::needsMeasuring(const Span &span, qint64 x)
{
    return !span.measured() && span.scannedX <= x;
}

void LongLineMeasure::measureAll(const std::vector<Span *> &spans, qint64 x)
{
    makePairs();         // here, before any thread reads them
    qint64 estimate = 0; // bytes to measure, at the average width
    for (const Span *span : spans)
        estimate += qint64(fromFixed(x - span->scannedX) / m_averageCharWidth);
    // Below this, waking threads costs about what it saves.
    constexpr qint64 kParallelBytes = 512 * 1024;
    if (spans.size() < 2 || estimate < kParallelBytes || m_threads.limit() < 1) {
        for (Span *span : spans)
            measureToX(*span, x);
        return;
    }
    // Each line is measured by one thread, from its own bytes into its own span; this
    // thread takes lines too. A helper that comes late finds no line left.
    struct Work
    {
        std::vector<Span *> spans;
        std::atomic<std::size_t> next{0};
    };
    Work work;
    work.spans = spans;
    const std::function<void()> measureSome = [this, &work, x] {
        for (;;) {
            const std::size_t k = work.next.fetch_add(1, std::memory_order_relaxed);
            if (k >= work.spans.size())
                return;
            try {
                measureToX(*work.spans[k], x);
            } catch (const std::bad_alloc &) {
                // Left as far as it got, whole.
            }
        }
    };
    m_threads.run(measureSome, work.spans.size() - 1);
}

bool LongLineMeasure::applyWithin(Span &span, const TextChange &change, qint64 minimumLength) const
{
    makePairs();
    const qint64 from = change.position - span.start;
    const qint64 oldLength = span.length;
    const qint64 delta = change.inserted - change.removed;
    const qint64 newLength = oldLength + delta;
    if (from < 0 || from + change.removed > oldLength || newLength <= minimumLength ||
        m_document->lineStart(change.firstLine) != span.start ||
        m_document->lineEnd(change.firstLine) - span.start != newLength)
        return false;
    auto &points = span.checkpoints;
    const auto byColumn = [](qint64 column, const Checkpoint &point) {
        return column < point.column;
    };
    if (!span.measured()) {
        // Not measured that far yet: forget what the edit touched; it is measured when
        // looked at again.
        if (span.scanned > from) {
            const auto keep = std::upper_bound(points.begin(), points.end(), from, byColumn);
            const auto cut = keep - 1; // the first checkpoint, at column 0, is never after from
            span.scanned = cut->column;
            span.scannedX = cut->x;
            points.erase(cut, points.end());
        }
        span.length = newLength;
        span.width = estimatedWidth(span);
        return true;
    }
    // first: the checkpoint the edit's stretch starts at; last: the first one after it.
    const auto firstIt = std::upper_bound(points.begin(), points.end(), from, byColumn) - 1;
    const auto lastIt = std::upper_bound(firstIt, points.end(), from + change.removed, byColumn);
    const std::size_t first = std::size_t(firstIt - points.begin());
    const std::size_t last = std::size_t(lastIt - points.begin());
    const qint64 oldStretchEndX = last < points.size() ? points[last].x : span.scannedX;
    const qint64 newStretchEnd = (last < points.size() ? points[last].column : oldLength) + delta;

    span.length = newLength; // the scan below reads the line as it is now
    std::vector<Checkpoint> stretch;
    qint64 shift =
        scanCheckpoints(span, points[first].column, newStretchEnd, points[first].x, stretch) -
        oldStretchEndX;
    // Past the stretch the columns move by the bytes added and x by the width added, up
    // to the first tab: it stops where it stopped or whole tab widths away, and so
    // does everything after it.
    for (std::size_t k = last; k < points.size(); ++k) {
        Checkpoint &point = points[k];
        point.column += delta;
        point.x += shift;
        if (shift % m_tabFixed != 0 && point.tab) {
            const qint64 oldNextX = k + 1 < points.size() ? points[k + 1].x : span.scannedX;
            const qint64 segmentEnd =
                k + 1 < points.size() ? points[k + 1].column + delta : newLength;
            const QByteArray bytes =
                m_document->mid(span.start + point.column, segmentEnd - point.column);
            shift = advanceRun(bytes.constData(), bytes.size(), point.x) - oldNextX;
        }
    }
    span.scannedX += shift;
    span.scanned = newLength;
    points.erase(points.begin() + qsizetype(first), points.begin() + qsizetype(last));
    points.insert(points.begin() + qsizetype(first), stretch.begin(), stretch.end());
    span.width = fromFixed(span.scannedX);
    return true;
}

qint64 LongLineMeasure::scanCheckpoints(const Span &span, qint64 from, qint64 to, qint64 x,
                                        std::vector<Checkpoint> &out) const
{
    // Read where the bytes lie, a stride at a time: a copy would cost about as much as
    // the measuring.
    for (qint64 column = from; column < to; column += checkpointStride) {
        const qint64 strideEnd = qMin(to, column + checkpointStride);
        out.push_back({column, x, false});
        bool tab = false;
        m_document->forEachPiece(span.start + column, span.start + strideEnd,
                                 [this, &x, &tab](const char *bytes, qint64, qint64 count) {
                                     tab = tab ||
                                           std::memchr(bytes, '\t', std::size_t(count)) != nullptr;
                                     x = advanceRun(bytes, count, x);
                                     return true;
                                 });
        out.back().tab = tab;
    }
    return x;
}

qint64 LongLineMeasure::advanceRun(const char *bytes, qint64 count, qint64 x) const
{
    Q_ASSERT(m_tablesReady);
    // x is kept as stop + run: stop a tab stop, run the width since it. A tab moves stop
    // on by the whole tab widths in run, plus one, and starts run again, so that from
    // one tab to the next the chain is an addition, with no branch on where tabs fall.
    // Eight bytes at a time, two a lookup, a tab counting as nothing: the sums of the
    // first one to four pairs give the width up to any tab among the eight, so a word
    // with tabs costs no more lookups and the scan always moves on by eight.
    constexpr quint64 kLows = 0x7F7F7F7F7F7F7F7FULL;
    constexpr quint64 kTabs = 0x0101010101010101ULL * '\t';
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const auto *const end = p + count;
    const qint64 *pair = m_pairAdvance.data();
    const qint64 tabWidth = m_tabFixed;
    qint64 stop = x / tabWidth * tabWidth;
    qint64 run = x - stop;
    const auto tab = [&stop, &run, tabWidth] {
        stop += (run / tabWidth + 1) * tabWidth;
        run = 0;
    };
    while (end - p >= 8) {
        const quint64 word = qFromLittleEndian<quint64>(p); // p[0] is the lowest byte
        p += 8;
        // The high bit of each byte that is a tab, and of no other byte.
        const quint64 tabs = word ^ kTabs;
        quint64 found = ~(((tabs & kLows) + kLows) | tabs | kLows);
        const qint64 upTo2 = pair[word & 0xFFFF];
        const qint64 upTo4 = upTo2 + pair[(word >> 16) & 0xFFFF];
        const qint64 upTo6 = upTo4 + pair[(word >> 32) & 0xFFFF];
        const qint64 upTo8 = upTo6 + pair[word >> 48];
        if (found == 0) {
            run += upTo8;
            continue;
        }
        // A tab at byte k ends its run after the first (k + 1) / 2 pairs: in a pair with
        // the tab first, the other byte belongs to the next run.
        const qint64 upTo[5] = {0, upTo2, upTo4, upTo6, upTo8};
        qint64 done = 0;
        do {
            const qint64 before = upTo[(qCountTrailingZeroBits(found) / 8 + 1) / 2];
            run += before - done;
            done = before;
            tab();
            found &= found - 1;
        } while (found != 0);
        run += upTo8 - done;
    }
    for (; p < end; ++p) {
        if (*p == '\t')
            tab();
        else
            run += m_advance[*p];
    }
    return stop + run;
}

qint64 LongLineMeasure::xOf(Span &span, qint64 column) const
{
    makePairs();
    column = qBound<qint64>(0, column, span.length);
    measureTo(span, column);
    if (column == span.length)
        return span.scannedX;
    const auto after =
        std::upper_bound(span.checkpoints.begin(), span.checkpoints.end(), column,
                         [](qint64 c, const Checkpoint &point) { return c < point.column; });
    const Checkpoint &point = *(after - 1);
    const QByteArray bytes = m_document->mid(span.start + point.column, column - point.column);
    return advanceRun(bytes.constData(), bytes.size(), point.x);
}

qint64 LongLineMeasure::columnAt(Span &span, qint64 x) const
{
    makePairs();
    if (x <= 0)
        return 0;
    measureToX(span, x);
    if (x >= span.scannedX && span.measured())
        return span.length;
    const auto after =
        std::upper_bound(span.checkpoints.begin(), span.checkpoints.end(), x,
                         [](qint64 value, const Checkpoint &point) { return value < point.x; });
    const auto k = std::size_t(after - span.checkpoints.begin()) - 1;
    qint64 column = span.checkpoints[k].column;
    qint64 left = span.checkpoints[k].x;
    const qint64 segmentEnd =
        k + 1 < span.checkpoints.size() ? span.checkpoints[k + 1].column : span.scanned;
    const QByteArray bytes = m_document->mid(span.start + column, segmentEnd - column);
    for (char b : bytes) {
        const qint64 right =
            b == '\t' ? nextTabStop(left) : left + m_advance[static_cast<unsigned char>(b)];
        if (2 * x < left + right)
            return column;
        left = right;
        ++column;
    }
    return column;
}
