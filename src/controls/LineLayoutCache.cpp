#include "controls/LineLayoutCache.h"

#include "platform/core/CodePage.h"
#include "text/AllocationFaults.h"
#include "text/TextDocument.h"

#include <QFontMetricsF>
#include <QtEndian>
#include <QtMath>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// More entries than any screen needs means nobody trims: start again rather than grow.
constexpr std::size_t kMaxEntries = 4096;
// Bytes read at a time while measuring a long line.
constexpr qint64 kScanChunk = 16 * 1024;

qint64 toFixed(qreal x)
{
    return qRound64(x * 64);
}

qreal fromFixed(qint64 x)
{
    return qreal(x) / 64;
}

std::array<QChar, 256> makeDisplayTable()
{
    std::array<QChar, 256> table{};
    for (int b = 0; b < 256; ++b) {
        QChar c = CodePage::toUnicode(char(b));
        if (LineLayoutCache::isControl(char(b)))
            c = QChar(b == 0x7F ? 0x2421 : 0x2400 + b); // the control pictures
        else if (c.category() == QChar::Other_Control && b != '\t')
            c = QChar(0xFFFD); // the bytes the code page leaves undefined
        table[b] = c;
    }
    return table;
}

std::array<QString, 256> makeNameTable()
{
    static const char *const c0[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                       "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                       "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                       "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    std::array<QString, 256> names{};
    for (int b = 0; b < 256; ++b) {
        if (b == '\t')
            continue;
        if (b < 0x20)
            names[b] = QString::fromLatin1(c0[b]);
        else if (b == 0x7F)
            names[b] = QStringLiteral("DEL");
        else if (CodePage::toUnicode(char(b)).category() == QChar::Other_Control)
            names[b] = QLatin1Char('x') + QString::number(b, 16).toUpper();
    }
    return names;
}

} // namespace

LineLayoutCache::LineLayoutCache(const TextDocument *document) : m_document(document)
{
    setFont(QFont());
}

void LineLayoutCache::setFont(const QFont &font)
{
    m_font = font;
    m_plainFont = font;
    m_plainFont.setKerning(false);
    m_plainFont.setStyleStrategy(
        QFont::StyleStrategy(m_plainFont.styleStrategy() | QFont::PreferNoShaping));
    const QFontMetricsF metrics(m_plainFont);
    m_averageCharWidth = qMax<qreal>(1, QFontMetricsF(m_font).averageCharWidth());
    m_tabFixed = qMax<qint64>(1, toFixed(8 * m_averageCharWidth));
    m_tabDistance = fromFixed(m_tabFixed);
    for (int b = 0; b < 256; ++b)
        m_advance[b] = toFixed(metrics.horizontalAdvance(displayChar(char(b))));
    // A long line is measured two bytes a lookup: half the loads of one a byte. A tab
    // counts as nothing here: the measuring steps over it by itself.
    const auto pairPart = [this](int b) { return b == '\t' ? 0 : m_advance[size_t(b)]; };
    m_pairAdvance.resize(256 * 256);
    for (int second = 0; second < 256; ++second) {
        for (int first = 0; first < 256; ++first)
            m_pairAdvance[size_t(first | second << 8)] = pairPart(first) + pairPart(second);
    }
    clear();
}

QChar LineLayoutCache::displayChar(char byte)
{
    static const std::array<QChar, 256> table = makeDisplayTable();
    return table[static_cast<unsigned char>(byte)];
}

const QString &LineLayoutCache::boxedName(char byte)
{
    static const std::array<QString, 256> names = makeNameTable();
    return names[static_cast<unsigned char>(byte)];
}

bool LineLayoutCache::isControl(char byte)
{
    const auto b = static_cast<unsigned char>(byte);
    return (b < 0x20 && b != '\t') || b == 0x7F;
}

QString LineLayoutCache::displayText(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (char b : bytes)
        *out++ = displayChar(b);
    return text;
}

void LineLayoutCache::clear()
{
    m_lines.clear();
    m_widestSeen = 0;
}

void LineLayoutCache::keepOnly(qint64 first, qint64 last)
{
    m_lines.erase(m_lines.begin(), m_lines.lower_bound(first));
    m_lines.erase(m_lines.upper_bound(last), m_lines.end());
}

void LineLayoutCache::apply(const TextChange &change)
{
    if (change.wholeText) {
        clear();
        return;
    }
    const qint64 lastTouched = change.firstLine + change.linesRemoved;
    const qint64 shift = change.linesAdded - change.linesRemoved;
    const qint64 bytesShift = change.inserted - change.removed;
    // An edit inside one long line keeps its measurements and moves only what follows.
    std::unique_ptr<Line> kept;
    if (shift == 0 && change.linesRemoved == 0) {
        const auto found = m_lines.find(change.firstLine);
        if (found != m_lines.end() && found->second->isLong() &&
            applyWithin(*found->second, change))
            kept = std::move(found->second);
    }
    auto it = m_lines.lower_bound(change.firstLine);
    it = m_lines.erase(it, m_lines.upper_bound(lastTouched));
    // The lines after the edit keep their layouts: only their numbers and offsets move.
    for (auto after = it; after != m_lines.end(); ++after)
        after->second->start += bytesShift;
    if (kept)
        m_lines.emplace(change.firstLine, std::move(kept));
    if (shift == 0)
        return;
    std::map<qint64, std::unique_ptr<Line>> moved;
    while (it != m_lines.end()) {
        moved.emplace(it->first + shift, std::move(it->second));
        it = m_lines.erase(it);
    }
    m_lines.merge(moved);
}

bool LineLayoutCache::applyWithin(Line &entry, const TextChange &change)
{
    const qint64 from = change.position - entry.start;
    const qint64 oldLength = entry.length;
    const qint64 delta = change.inserted - change.removed;
    const qint64 newLength = oldLength + delta;
    if (from < 0 || from + change.removed > oldLength || newLength <= longLineBytes ||
        m_document->lineStart(change.firstLine) != entry.start ||
        m_document->lineEnd(change.firstLine) - entry.start != newLength)
        return false;
    auto &points = entry.checkpoints;
    using Checkpoint = Line::Checkpoint;
    const auto byColumn = [](qint64 column, const Checkpoint &point) {
        return column < point.column;
    };
    // entry.layout is laid out again when next needed.
    entry.layout.clearLayout();
    entry.windowStart = entry.windowEnd = 0;
    entry.controlColumns.clear();
    if (!entry.measured()) {
        // Not measured that far yet: forget what the edit touched; it is measured when
        // looked at again.
        if (entry.scanned > from) {
            const auto keep = std::upper_bound(points.begin(), points.end(), from, byColumn);
            const auto cut = keep - 1; // the first checkpoint, at column 0, is never after from
            entry.scanned = cut->column;
            entry.scannedX = cut->x;
            points.erase(cut, points.end());
        }
        entry.length = newLength;
        entry.width =
            fromFixed(entry.scannedX) + qreal(entry.length - entry.scanned) * m_averageCharWidth;
        noteWidth(entry.width);
        return true;
    }
    // first: the checkpoint the edit's stretch starts at; last: the first one after it.
    const auto firstIt = std::upper_bound(points.begin(), points.end(), from, byColumn) - 1;
    const auto lastIt = std::upper_bound(firstIt, points.end(), from + change.removed, byColumn);
    const std::size_t first = std::size_t(firstIt - points.begin());
    const std::size_t last = std::size_t(lastIt - points.begin());
    const qint64 oldStretchEndX = last < points.size() ? points[last].x : entry.scannedX;
    const qint64 newStretchEnd = (last < points.size() ? points[last].column : oldLength) + delta;

    entry.length = newLength; // the scan below reads the line as it is now
    std::vector<Checkpoint> stretch;
    qint64 shift =
        scanCheckpoints(entry, points[first].column, newStretchEnd, points[first].x, stretch) -
        oldStretchEndX;
    // Past the stretch the columns move by the bytes added and x by the width added, up
    // to the first tab: it stops where it stopped or whole tab widths away, and so
    // does everything after it.
    for (std::size_t k = last; k < points.size(); ++k) {
        Checkpoint &point = points[k];
        point.column += delta;
        point.x += shift;
        if (shift % m_tabFixed != 0 && point.tab) {
            const qint64 oldNextX = k + 1 < points.size() ? points[k + 1].x : entry.scannedX;
            const qint64 segmentEnd =
                k + 1 < points.size() ? points[k + 1].column + delta : newLength;
            const QByteArray bytes =
                m_document->mid(entry.start + point.column, segmentEnd - point.column);
            shift = advanceRun(bytes.constData(), bytes.size(), point.x) - oldNextX;
        }
    }
    entry.scannedX += shift;
    entry.scanned = newLength;
    points.erase(points.begin() + qsizetype(first), points.begin() + qsizetype(last));
    points.insert(points.begin() + qsizetype(first), stretch.begin(), stretch.end());
    entry.width = fromFixed(entry.scannedX);
    noteWidth(entry.width);
    return true;
}

LineLayoutCache::Line &LineLayoutCache::entry(qint64 line)
{
    const qint64 start = m_document->lineStart(line);
    const qint64 length = m_document->lineEnd(line) - start;
    auto it = m_lines.find(line);
    // The start and length guard against a layout kept across an edit the cache has not
    // been told about yet (a selection signal can arrive before the change signal).
    if (it != m_lines.end() && it->second->start == start && it->second->length == length)
        return *it->second;
    if (m_lines.size() >= kMaxEntries)
        m_lines.clear();
    auto fresh = std::make_unique<Line>();
    fresh->start = start;
    fresh->length = length;
    build(*fresh);
    Line &built = *fresh;
    m_lines[line] = std::move(fresh);
    return built;
}

void LineLayoutCache::build(Line &entry)
{
    if (entry.isLong()) {
        // Measured as far as it is looked at; an estimate of the rest until then.
        entry.checkpoints.clear();
        entry.scanned = 0;
        entry.scannedX = 0;
        entry.width = qreal(entry.length) * m_averageCharWidth;
    } else {
        layoutWindow(entry, 0, entry.length);
        entry.width = entry.layout.lineAt(0).naturalTextWidth();
    }
    noteWidth(entry.width);
}

void LineLayoutCache::measureMore(Line &entry) const
{
    static_assert(kScanChunk % checkpointStride == 0, "chunks hold whole strides");
    const qint64 to = qMin(entry.length, entry.scanned + kScanChunk);
    // Room for the chunk's checkpoints first, so that a shortage leaves the entry whole.
    const size_t needed = entry.checkpoints.size() +
                          size_t((to - entry.scanned + checkpointStride - 1) / checkpointStride);
    if (entry.checkpoints.capacity() < needed) {
        AllocationFaults::at(m_faults);
        entry.checkpoints.reserve(qMax(needed, 2 * entry.checkpoints.capacity()));
    }
    entry.scannedX = scanCheckpoints(entry, entry.scanned, to, entry.scannedX, entry.checkpoints);
    entry.scanned = to;
    entry.width = entry.measured() ? fromFixed(entry.scannedX)
                                   : fromFixed(entry.scannedX) +
                                         qreal(entry.length - entry.scanned) * m_averageCharWidth;
}

void LineLayoutCache::measureTo(Line &entry, qint64 column) const
{
    if (entry.measured() || entry.scanned > column)
        return;
    while (!entry.measured() && entry.scanned <= column)
        measureMore(entry);
    noteWidth(entry.width);
}

void LineLayoutCache::measureToX(Line &entry, qint64 x) const
{
    if (!needsMeasuring(entry, x))
        return;
    while (needsMeasuring(entry, x))
        measureMore(entry);
    noteWidth(entry.width);
}

bool LineLayoutCache::needsMeasuring(const Line &entry, qint64 x)
{
    return entry.isLong() && !entry.measured() && entry.scannedX <= x;
}

qreal LineLayoutCache::windowMargin(qreal left, qreal right)
{
    // A screen's width to either side, so that small scrolls reuse the window.
    return qMax<qreal>(right - left, 256);
}

void LineLayoutCache::prepare(qint64 first, qint64 last, qreal left, qreal right) noexcept
{
    try {
        measureAhead(first, last, left, right);
    } catch (const std::bad_alloc &) {
        // What was measured stays; the rest is measured when it is looked at.
    }
}

void LineLayoutCache::measureAhead(qint64 first, qint64 last, qreal left, qreal right)
{
    first = qMax<qint64>(first, 0);
    last = qMin(last, m_document->lineCount() - 1);
    if (last < first)
        return;
    for (qint64 number = first; number <= last; ++number)
        entry(number); // may start the cache again: the pointers are taken after all
    // The window of a line over [left, right] reaches the margin past right.
    const qint64 x = toFixed(right + windowMargin(left, right));
    std::vector<Line *> lines;
    qint64 estimate = 0; // bytes to measure, at the average width
    for (auto it = m_lines.lower_bound(first); it != m_lines.end() && it->first <= last; ++it) {
        Line &line = *it->second;
        if (!needsMeasuring(line, x))
            continue;
        lines.push_back(&line);
        estimate += qint64(fromFixed(x - line.scannedX) / m_averageCharWidth);
    }
    // Below this, waking threads costs about what it saves.
    constexpr qint64 kParallelBytes = 512 * 1024;
    if (lines.size() < 2 || estimate < kParallelBytes || m_measurers.maxThreadCount() < 2) {
        for (Line *line : lines)
            measureToX(*line, x);
        return;
    }
    // Each line is measured by one thread, from its own bytes into its own entry; this
    // thread takes lines too and waits for the rest. A helper that starts late finds no
    // line left and touches nothing. The hand-over is by standard atomics and locks, so
    // that a thread checker sees it.
    struct Work
    {
        std::vector<Line *> lines;
        std::atomic<std::size_t> next{0};
        std::mutex mutex;
        std::condition_variable finished;
        std::size_t done = 0; // under mutex
    };
    const auto work = std::make_shared<Work>();
    work->lines = std::move(lines);
    work->next.store(0, std::memory_order_release); // the lines and their entries are ready
    const auto measureSome = [this, work, x] {
        for (;;) {
            const std::size_t k = work->next.fetch_add(1, std::memory_order_acquire);
            if (k >= work->lines.size())
                return;
            Line &line = *work->lines[k];
            try {
                while (needsMeasuring(line, x))
                    measureMore(line);
            } catch (const std::bad_alloc &) {
                // Left as far as it got, whole; the caller must still hear it is done.
            }
            const std::lock_guard<std::mutex> lock(work->mutex);
            if (++work->done == work->lines.size())
                work->finished.notify_one();
        }
    };
    const int helpers =
        int(qMin<std::size_t>(work->lines.size() - 1, std::size_t(m_measurers.maxThreadCount())));
    for (int k = 0; k < helpers; ++k) {
        try {
            m_measurers.start(measureSome);
        } catch (const std::bad_alloc &) {
            break; // the lines left are measured here; the helpers started must be waited for
        }
    }
    measureSome();
    {
        std::unique_lock<std::mutex> lock(work->mutex);
        work->finished.wait(lock, [&work] { return work->done == work->lines.size(); });
    }
    for (const Line *line : work->lines)
        noteWidth(line->width);
}

qint64 LineLayoutCache::scanCheckpoints(const Line &entry, qint64 from, qint64 to, qint64 x,
                                        std::vector<Line::Checkpoint> &out) const
{
    // Read where the bytes lie, a stride at a time: a copy would cost about as much as
    // the measuring.
    for (qint64 column = from; column < to; column += checkpointStride) {
        const qint64 strideEnd = qMin(to, column + checkpointStride);
        out.push_back({column, x, false});
        bool tab = false;
        m_document->forEachPiece(entry.start + column, entry.start + strideEnd,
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

qint64 LineLayoutCache::advanceRun(const char *bytes, qint64 count, qint64 x) const
{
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

QTextOption LineLayoutCache::textOption() const
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    option.setTabStopDistance(m_tabDistance);
    return option;
}

void LineLayoutCache::layoutWindow(Line &entry, qint64 from, qint64 to)
{
    entry.windowStart = from;
    entry.windowEnd = to;
    const qint64 x0 = entry.isLong() ? tableX(entry, from) : 0;
    entry.x0 = fromFixed(x0);
    const QByteArray bytes = m_document->mid(entry.start + from, to - from);
    QTextOption option = textOption();
    if (entry.isLong() && bytes.contains('\t')) {
        // The window's layout starts at x0, but its tabs must stop where the whole line's
        // would: give it the line's stops, shifted by x0.
        const qint64 right = tableX(entry, to) + m_tabFixed;
        QList<QTextOption::Tab> tabs;
        for (qint64 stop = nextTabStop(x0); stop <= right; stop += m_tabFixed)
            tabs.append(QTextOption::Tab(fromFixed(stop - x0), QTextOption::LeftTab));
        option.setTabs(tabs);
    }
    entry.controlColumns.clear();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (!boxedName(bytes.at(i)).isEmpty())
            entry.controlColumns.push_back(int(i));
    }
    entry.layout.clearLayout();
    entry.layout.setText(displayText(bytes));
    // Every line in the plain font, short or long: a line that grows past longLineBytes
    // keeps its look, and a page of new lines is laid out without shaping.
    entry.layout.setFont(m_plainFont);
    entry.layout.setTextOption(option);
    entry.layout.setCacheEnabled(true);
    entry.layout.beginLayout();
    QTextLine textLine = entry.layout.createLine();
    textLine.setPosition(QPointF(0, 0));
    entry.layout.endLayout();
}

const LineLayoutCache::Line &LineLayoutCache::line(qint64 line, qreal left, qreal right)
{
    Line &e = entry(line);
    if (!e.isLong())
        return e;
    if (e.layout.lineCount() > 0) {
        const qreal windowRight = e.x0 + e.layout.lineAt(0).naturalTextWidth();
        if ((e.windowStart == 0 || e.x0 <= left) &&
            (e.windowEnd == e.length || windowRight >= right))
            return e;
    }
    const qreal margin = windowMargin(left, right);
    const qint64 from = tableColumn(e, left - margin);
    const qint64 to = qMin(e.length, tableColumn(e, right + margin) + 1);
    layoutWindow(e, from, to);
    return e;
}

bool LineLayoutCache::windowCovers(const Line &entry, qint64 column)
{
    return entry.layout.lineCount() > 0 && column >= entry.windowStart && column <= entry.windowEnd;
}

qreal LineLayoutCache::xOf(qint64 line, qint64 column)
{
    Line &e = entry(line);
    column = qBound<qint64>(0, column, e.length);
    if (windowCovers(e, column))
        return e.x0 + e.layout.lineAt(0).cursorToX(int(column - e.windowStart));
    return fromFixed(tableX(e, column));
}

qint64 LineLayoutCache::columnAt(qint64 line, qreal x)
{
    Line &e = entry(line);
    if (e.layout.lineCount() > 0) {
        const QTextLine textLine = e.layout.lineAt(0);
        const bool leftIn = e.windowStart == 0 || x >= e.x0;
        const bool rightIn = e.windowEnd == e.length || x <= e.x0 + textLine.naturalTextWidth();
        if (leftIn && rightIn)
            return e.windowStart + textLine.xToCursor(x - e.x0, QTextLine::CursorBetweenCharacters);
    }
    return tableColumn(e, x);
}

qint64 LineLayoutCache::tableX(Line &entry, qint64 column) const
{
    if (!entry.isLong())
        return 0;
    column = qBound<qint64>(0, column, entry.length);
    measureTo(entry, column);
    if (column == entry.length)
        return entry.scannedX;
    const auto after =
        std::upper_bound(entry.checkpoints.begin(), entry.checkpoints.end(), column,
                         [](qint64 c, const Line::Checkpoint &point) { return c < point.column; });
    const Line::Checkpoint &point = *(after - 1);
    const QByteArray bytes = m_document->mid(entry.start + point.column, column - point.column);
    return advanceRun(bytes.constData(), bytes.size(), point.x);
}

qint64 LineLayoutCache::tableColumn(Line &entry, qreal x) const
{
    if (x <= 0 || !entry.isLong())
        return 0;
    const qint64 fx = toFixed(x);
    measureToX(entry, fx);
    if (fx >= entry.scannedX && entry.measured())
        return entry.length;
    const auto after = std::upper_bound(
        entry.checkpoints.begin(), entry.checkpoints.end(), fx,
        [](qint64 value, const Line::Checkpoint &point) { return value < point.x; });
    const auto k = std::size_t(after - entry.checkpoints.begin()) - 1;
    qint64 column = entry.checkpoints[k].column;
    qint64 left = entry.checkpoints[k].x;
    const qint64 segmentEnd =
        k + 1 < entry.checkpoints.size() ? entry.checkpoints[k + 1].column : entry.scanned;
    const QByteArray bytes = m_document->mid(entry.start + column, segmentEnd - column);
    for (char b : bytes) {
        const qint64 right =
            b == '\t' ? nextTabStop(left) : left + m_advance[static_cast<unsigned char>(b)];
        if (2 * fx < left + right)
            return column;
        left = right;
        ++column;
    }
    return column;
}

void LineLayoutCache::recountWidest()
{
    m_widestSeen = 0;
    for (const auto &entry : m_lines)
        m_widestSeen = qMax(m_widestSeen, entry.second->width);
}

void LineLayoutCache::noteWidth(qreal width) const
{
    m_widestSeen = qMax(m_widestSeen, width);
}
