#include "controls/LineLayoutCache.h"

#include "platform/core/CodePage.h"
#include "text/TextDocument.h"

#include <QFontMetricsF>
#include <QtMath>

#include <algorithm>
#include <array>
#include <new>

namespace {

// More entries than any screen needs means nobody trims: start again rather than grow.
constexpr std::size_t kMaxEntries = 4096;
qint64 toFixed(qreal x)
{
    return LongLineMeasure::toFixed(x);
}

qreal fromFixed(qint64 x)
{
    return LongLineMeasure::fromFixed(x);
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

LineLayoutCache::LineLayoutCache(const TextDocument *document)
    : m_document(document), m_measure(document)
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
    m_averageCharWidth = qMax<qreal>(1, QFontMetricsF(m_font).averageCharWidth());
    m_measure.setFont(m_plainFont, m_averageCharWidth, &LineLayoutCache::displayChar);
    m_tabDistance = fromFixed(m_measure.tabWidth());

    // Where a layout in the plain font puts its baseline, and how high its line is.
    QTextLayout probe(QStringLiteral("x"), m_plainFont);
    probe.beginLayout();
    const QTextLine probeLine = probe.createLine();
    probe.endLayout();
    m_ascent = probeLine.ascent();
    m_lineHeight = probeLine.height();
    m_rawFont = QRawFont::fromFont(m_plainFont);
    m_glyph.fill(0);
    for (int b = 0; b < 256; ++b) {
        const QChar shown = displayChar(char(b));
        if (b == '\t' || !boxedName(char(b)).isEmpty() || !m_rawFont.isValid() ||
            !m_rawFont.supportsCharacter(shown))
            continue;
        const QList<quint32> glyph = m_rawFont.glyphIndexesForString(QString(shown));
        if (glyph.size() == 1)
            m_glyph[size_t(b)] = glyph.front();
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
    if (!m_measure.applyWithin(entry, change, longLineBytes))
        return false;
    // The window is laid out again when next needed.
    entry.layout.clearLayout();
    entry.windowStart = entry.windowEnd = 0;
    entry.controlColumns.clear();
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
        m_measure.restart(entry);
    } else if (!placePlain(entry)) {
        layoutWindow(entry, 0, entry.length);
        entry.width = entry.layout.lineAt(0).naturalTextWidth();
    }
    noteWidth(entry.width);
}

bool LineLayoutCache::placePlain(Line &entry)
{
    const QByteArray bytes = m_document->mid(entry.start, entry.length);
    // A tab or a byte without a glyph of the font's own needs a layout: told before the
    // glyph run's lists are made.
    const auto hasGlyph = [this](char byte) {
        return m_glyph[static_cast<unsigned char>(byte)] != 0;
    };
    if (!std::all_of(bytes.cbegin(), bytes.cend(), hasGlyph))
        return false;
    QList<quint32> glyphs(bytes.size());
    QList<QPointF> positions(bytes.size());
    std::vector<qreal> columnX(size_t(bytes.size()) + 1);
    qint64 x = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        glyphs[i] = m_glyph[static_cast<unsigned char>(bytes.at(i))];
        columnX[size_t(i)] = fromFixed(x);
        positions[i] = QPointF(columnX[size_t(i)], m_ascent);
        x += m_measure.advance(bytes.at(i));
    }
    columnX.back() = fromFixed(x);
    entry.glyphs.setRawFont(m_rawFont);
    entry.glyphs.setGlyphIndexes(glyphs);
    entry.glyphs.setPositions(positions);
    entry.columnX = std::move(columnX);
    entry.layout.clearLayout();
    entry.windowStart = 0;
    entry.windowEnd = entry.length;
    entry.x0 = 0;
    entry.controlColumns.clear();
    entry.width = entry.columnX.back();
    return true;
}

QGlyphRun LineLayoutCache::glyphsOf(const Line &line, qint64 from, qint64 to)
{
    QGlyphRun run = line.glyphs;
    from = qBound<qint64>(0, from, line.length);
    to = qBound<qint64>(from, to, line.length);
    run.setGlyphIndexes(line.glyphs.glyphIndexes().mid(from, to - from));
    run.setPositions(line.glyphs.positions().mid(from, to - from));
    return run;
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
    std::vector<LongLineMeasure::Span *> spans;
    for (auto it = m_lines.lower_bound(first); it != m_lines.end() && it->first <= last; ++it) {
        Line &line = *it->second;
        if (line.isLong() && LongLineMeasure::needsMeasuring(line, x))
            spans.push_back(&line);
    }
    m_measure.measureAll(spans, x);
    for (const LongLineMeasure::Span *span : spans)
        noteWidth(span->width);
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
        const qint64 right = tableX(entry, to) + m_measure.tabWidth();
        QList<QTextOption::Tab> tabs;
        for (qint64 stop = m_measure.nextTabStop(x0); stop <= right; stop += m_measure.tabWidth())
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
    if (e.isPlain())
        return e.columnX[size_t(column)];
    if (windowCovers(e, column))
        return e.x0 + e.layout.lineAt(0).cursorToX(int(column - e.windowStart));
    return fromFixed(tableX(e, column));
}

qint64 LineLayoutCache::columnAt(qint64 line, qreal x)
{
    Line &e = entry(line);
    if (e.isPlain()) {
        // The boundary nearest to x: past the middle of a column's cell, the one after it;
        // on the middle itself the one before, as QTextLine::xToCursor() has it (whole-pixel
        // advances meet the middle exactly).
        const auto after = std::upper_bound(e.columnX.begin(), e.columnX.end(), x);
        if (after == e.columnX.begin())
            return 0;
        if (after == e.columnX.end())
            return e.length;
        const qint64 column = qint64(after - e.columnX.begin()) - 1;
        return x - e.columnX[size_t(column)] <= *after - x ? column : column + 1;
    }
    if (e.layout.lineCount() > 0) {
        const QTextLine textLine = e.layout.lineAt(0);
        const bool leftIn = e.windowStart == 0 || x >= e.x0;
        const bool rightIn = e.windowEnd == e.length || x <= e.x0 + textLine.naturalTextWidth();
        if (leftIn && rightIn)
            return e.windowStart + textLine.xToCursor(x - e.x0, QTextLine::CursorBetweenCharacters);
    }
    return tableColumn(e, x);
}

qint64 LineLayoutCache::tableX(Line &entry, qint64 column)
{
    if (!entry.isLong())
        return 0;
    const qint64 x = m_measure.xOf(entry, column);
    noteWidth(entry.width);
    return x;
}

qint64 LineLayoutCache::tableColumn(Line &entry, qreal x)
{
    if (x <= 0 || !entry.isLong())
        return 0;
    const qint64 column = m_measure.columnAt(entry, toFixed(x));
    noteWidth(entry.width);
    return column;
}

void LineLayoutCache::recountWidest()
{
    m_widestSeen = 0;
    for (const auto &entry : m_lines)
        m_widestSeen = qMax(m_widestSeen, entry.second->width);
}

void LineLayoutCache::noteWidth(qreal width)
{
    m_widestSeen = qMax(m_widestSeen, width);
}
