// TextBox: geometry, scrolling and painting.
#include "controls/TextBox.h"

#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QtMath>

#include <climits>
#include <cmath>

namespace {

// Half of int's range, so that sums such as value() + singleStep() in autoScrollDrag() still fit
// an int at the far right end.
constexpr qint64 kMaxScrollUnits = INT_MAX / 2; // the horizontal bar's largest range
constexpr qreal kFarPixels = INT_MAX / 4;       // off screen, as far as any int needs

} // namespace

// --- geometry -----------------------------------------------------------------------------

int TextBox::visibleRows() const
{
    // Counts whole rows only: 205 pixels at 20 a line give 10, and the cut-off eleventh has row
    // index 10. That is why caretRect() and updateLines() also let through a row equal to
    // visibleRows().
    return qMax(1, viewport()->height() / m_lineHeight);
}

qreal TextBox::scrollX() const
{
    // In pixels, while the bar counts units of m_scrollScale pixels. The product is taken in qreal
    // because it can pass int's range.
    return qreal(horizontalScrollBar()->value()) * qreal(m_scrollScale);
}

qreal TextBox::contentX(int x) const
{
    // The inverse of viewportX() but for its rounding: a viewport x becomes a distance from the
    // start of the line's text.
    return x - textMargin + scrollX();
}

int TextBox::viewportX(qreal x) const
{
    // Bounded before the rounding, since a qreal beyond int's range can't be converted to one. A
    // caret far off to the side thus gets a far but valid x.
    return qFloor(qBound<qreal>(-kFarPixels, x + textMargin - scrollX(), kFarPixels));
}

void TextBox::updateScrollBars()
{
    const int rows = visibleRows();
    QScrollBar *vertical = verticalScrollBar();
    // The last line comes to rest on the bottom row, not the top one: 100 lines with 10 rows
    // showing give 90. A text shorter than the view gives 0, so nothing scrolls.
    const qint64 lastTop = qMax<qint64>(0, m_document->lineCount() - rows);
    vertical->setRange(0, int(qMin<qint64>(lastTop, INT_MAX)));
    vertical->setPageStep(rows);
    vertical->setSingleStep(1);

    // The widest line laid out so far, or the longest line's bytes at the average
    // width, whichever is more: no need to measure every line to scroll to any of them.
    const qreal estimate = qreal(m_longestLine) * m_layouts.averageCharWidth();
    const qreal widest = qMax(m_layouts.widestSeen(), estimate);
    const qint64 viewWidth = viewport()->width();
    // The cap keeps the cast within qint64. The margins and the 2 pixels added here are the same
    // ones scrollToOffset() takes off the view's width, so the two must change together.
    qint64 content = qint64(std::ceil(qMin<qreal>(widest, 1e17))) + 2 * textMargin + 2;
    // Room past the widest line's end, so that typing there scrolls a quarter screen at
    // a time rather than a character at every key; and the range grows in steps, so
    // that the scroll bar is not redrawn at every key either.
    if (content > viewWidth) {
        // With a view of 800 and content of 1000 the step is 100, and (1000 + 200 + 99) / 100 *
        // 100 makes 1200, a range of 400. The floor of 16 also keeps the divisor above zero in a
        // very narrow view.
        const qint64 step = qMax<qint64>(16, viewWidth / 8);
        content = (content + viewWidth / 4 + step - 1) / step * step;
    }
    // Past the scroll bar's int range, one step of it stands for several pixels.
    const qint64 range = qMax<qint64>(0, content - viewWidth);
    // Rounded up, so that range / scale never exceeds kMaxScrollUnits: a range of 3,000,000,000
    // pixels gives a scale of 3 and a bar of 1,000,000,000 units.
    const qint64 scale = qMax<qint64>(1, (range + kMaxScrollUnits - 1) / kMaxScrollUnits);
    QScrollBar *horizontal = horizontalScrollBar();
    if (scale != m_scrollScale) {
        // Taken before m_scrollScale changes, as scrollX() multiplies by it. Going from scale 1 to
        // 3, a left edge at 3000 pixels becomes value 1000 and the view stays in place.
        const qreal left = scrollX();
        m_scrollScale = scale;
        horizontal->setRange(0, int(range / scale));
        horizontal->setValue(int(qMin<qreal>(left / qreal(scale), INT_MAX)));
        // The same bar value now means another pixel position, so pixels already on screen can't
        // be reused by scrolling them.
        viewport()->update();
    } else {
        horizontal->setRange(0, int(range / scale));
    }
    // Division by a large scale can give 0, which would leave the page and arrow steps dead; both
    // are held to at least 1.
    horizontal->setPageStep(int(qMax<qint64>(1, viewWidth / scale)));
    horizontal->setSingleStep(
        int(qMax<qint64>(1, qRound64(2 * m_layouts.averageCharWidth()) / scale)));
}

void TextBox::ensureCaretVisible()
{
    if (!m_scrollToCaret)
        return;
    // Inside a batch the caret may move again, so only the wish is noted; however many calls come,
    // one flag stands for them.
    if (m_batchDepth > 0)
        m_pendingCaretVisible = true;
    else
        scrollToOffset(m_document->caret());
}

qint64 TextBox::offsetAt(const QPoint &pos) const
{
    // Rounded down rather than truncated: y = -5 with lines of 20 pixels is row -1, where an
    // integer division would say 0. The line is then clamped, so a point above or below the text
    // still yields an offset in it; offsetAtPoint() returns -1 instead.
    const qint64 row = qFloor(qreal(pos.y()) / m_lineHeight);
    const qint64 line =
        qBound<qint64>(0, verticalScrollBar()->value() + row, m_document->lineCount() - 1);
    return m_document->lineStart(line) + m_layouts.columnAt(line, contentX(pos.x()));
}

QRect TextBox::caretRect() const
{
    const qint64 caret = m_document->caret();
    const qint64 line = m_document->lineOfOffset(caret);
    const qint64 row = line - verticalScrollBar()->value();
    // A null rectangle means the caret's row is out of view, and callers test for it. A caret out
    // of view only sideways still gets a rectangle, with an x outside the viewport.
    if (row < 0 || row > visibleRows())
        return QRect();
    const qreal x = m_layouts.xOf(line, caret - m_document->lineStart(line));
    const int width = qMax(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
    return QRect(viewportX(x), int(row) * m_lineHeight, width, m_lineHeight);
}

void TextBox::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Page steps and the last top line both follow from the viewport's size.
    updateScrollBars();
}

void TextBox::scrollContentsBy(int units, int dy)
{
    // The two arguments differ in unit: 3 horizontal units at scale 2 are 6 pixels, while dy
    // counts lines, so -2 at 20 pixels a line moves the picture up by 40.
    const qint64 dx = qint64(units) * m_scrollScale;
    // Move the pixels already drawn and paint only what comes into view; the caret
    // moved with them and is put right where it now stands.
    const qint64 pixelsDown = qint64(dy) * m_lineHeight;
    // A preedit is painted over the text without being recorded in m_paintedCaret, so it is
    // repainted whole. A move of a full view or more leaves no pixels to keep, and ruling it out
    // also guarantees that the int casts below fit.
    if (!m_preedit.isEmpty() || qAbs(pixelsDown) >= viewport()->height() ||
        qAbs(dx) >= viewport()->width()) {
        viewport()->update();
    } else {
        viewport()->scroll(int(dx), int(pixelsDown));
        // The old caret's pixels moved with the rest. Its rectangle must follow before
        // updateCaret() runs, or the wrong place would be erased.
        if (!m_paintedCaret.isNull())
            m_paintedCaret.translate(int(dx), int(pixelsDown));
        updateCaret();
    }
    updateMicroFocus();
}

void TextBox::updateLines(qint64 firstLine, qint64 lastLine)
{
    const qint64 top = verticalScrollBar()->value();
    const qint64 first = qMax<qint64>(firstLine - top, 0);
    const qint64 last = qMin<qint64>(lastLine - top, visibleRows());
    if (last < first)
        return;
    viewport()->update(QRect(0, int(first) * m_lineHeight, viewport()->width(),
                             int(last - first + 1) * m_lineHeight));
}

void TextBox::updateCaret()
{
    // Both places are repainted, the one where a caret was last drawn and the one where it belongs
    // now. m_paintedCaret is left alone here; paintEvent() resets it once the old pixels are
    // really gone.
    if (!m_paintedCaret.isNull())
        viewport()->update(m_paintedCaret);
    const QRect caret = caretRect();
    if (!caret.isNull())
        viewport()->update(caret.adjusted(-1, 0, 1, 0));
}

// --- geometry for assistive technology -----------------------------------------------------

QRect TextBox::characterRect(qint64 offset) const
{
    const qint64 at = qBound<qint64>(0, offset, m_document->length());
    const qint64 line = m_document->lineOfOffset(at);
    const qint64 column = at - m_document->lineStart(line);
    const qint64 lineLength = m_document->lineEnd(line) - m_document->lineStart(line);
    const qreal left = m_layouts.xOf(line, column);
    // The end of a line has no next column to measure to, so it is given the width of a blank.
    const qreal right = column < lineLength ? m_layouts.xOf(line, column + 1)
                                            : left + QFontMetricsF(font()).horizontalAdvance(u' ');
    // The pixels whose centres lie in [left, right), as offsetAtPoint() sees them.
    // Far-away lines and columns stay far away without overflowing.
    constexpr qint64 kFar = INT_MAX / 4;
    // Edges at 10.3 and 17.3 give pixels 10 to 16: ceil(9.8) is 10 and ceil(16.8) is 17, the first
    // pixel not included. Neighbouring characters share an edge and so neither overlap nor leave a
    // gap, save that one too thin to hold a centre still gets a width of 1.
    const auto pixel = [this](qreal x) {
        return qCeil(qBound<qreal>(-kFar, x + textMargin - scrollX() - 0.5, kFar));
    };
    const qint64 top =
        qBound<qint64>(-kFar, (line - verticalScrollBar()->value()) * m_lineHeight, kFar);
    const int x = pixel(left);
    return QRect(x, int(top), qMax(1, pixel(right) - x), m_lineHeight);
}

qint64 TextBox::offsetAtPoint(const QPoint &viewportPos) const
{
    const qint64 row = qFloor(qreal(viewportPos.y()) / m_lineHeight);
    const qint64 line = verticalScrollBar()->value() + row;
    if (row < 0 || line >= m_document->lineCount())
        return -1;
    // columnAt() gives the nearest boundary; the character under the pixel's centre is
    // the one left of it when that boundary lies right of the centre.
    const qreal x = contentX(viewportPos.x()) + 0.5;
    // With boundaries at 0, 8 and 16, a centre at 6.5 is nearest to 8, column 1, but lies left of
    // it, so the answer is column 0. A centre at 9.5 keeps column 1.
    qint64 column = m_layouts.columnAt(line, x);
    if (column > 0 && m_layouts.xOf(line, column) > x)
        --column;
    return m_document->lineStart(line) + column;
}

void TextBox::scrollToOffset(qint64 offset)
{
    const qint64 at = qBound<qint64>(0, offset, m_document->length());
    const qint64 line = m_document->lineOfOffset(at);
    const qreal x = m_layouts.xOf(line, at - m_document->lineStart(line));
    // It comes after xOf(), which may find a new widest line, and before the setValue() calls,
    // which the bars clamp to their ranges. x is in pixels, so a change of scale here doesn't
    // spoil it.
    updateScrollBars(); // new lines, or measuring the line, may have widened the ranges

    QScrollBar *vertical = verticalScrollBar();
    const int rows = visibleRows();
    if (line < vertical->value())
        vertical->setValue(int(qMin<qint64>(line, INT_MAX)));
    else if (line >= qint64(vertical->value()) + rows)
        vertical->setValue(int(qMin<qint64>(line - rows + 1, INT_MAX)));

    QScrollBar *horizontal = horizontalScrollBar();
    const int width = viewport()->width() - 2 * textMargin - 2;
    if (width <= 0)
        return;
    const auto unitsFor = [this](qreal pixels) {
        return int(qBound<qreal>(0, std::floor(pixels / qreal(m_scrollScale)), INT_MAX));
    };
    const qreal left = scrollX();
    // Leaves a quarter of the width beyond the caret, so the next few moves don't scroll again.
    // With a width of 400, x = 900 scrolls to 800; going right, x = 1500 at scale 1 scrolls to
    // 1201. The extra m_scrollScale makes up for what unitsFor() loses by rounding down.
    if (x < left)
        horizontal->setValue(unitsFor(std::floor(x) - width / 4));
    else if (x > left + width)
        horizontal->setValue(unitsFor(std::ceil(x) - width + width / 4 + qreal(m_scrollScale)));
}

// --- painting -----------------------------------------------------------------------------

void TextBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, m_backColor);
    painter.setPen(m_foreColor);
    const qint64 top = verticalScrollBar()->value();
    const qint64 lines = m_document->lineCount();
    const qreal left = contentX(area.left());
    // QRect::right() is the last pixel inside, so one is added to reach the far edge of the area.
    const qreal right = contentX(area.right() + 1);
    const qreal widestBefore = m_layouts.widestSeen();
    m_layouts.prepare(top + area.top() / m_lineHeight, top + area.bottom() / m_lineHeight, left,
                      right);
    for (int row = area.top() / m_lineHeight;
         row <= area.bottom() / m_lineHeight && top + row < lines; ++row)
        paintLine(painter, top + row, row * m_lineHeight, left, right);

    const QRect caret = caretRect();
    // The background fill has wiped the old caret only if the area holds all of it. Otherwise the
    // record stays, so that updateCaret() can still have the rest erased.
    if (area.contains(m_paintedCaret))
        m_paintedCaret = QRect();
    if (!m_preedit.isEmpty()) {
        paintPreedit(painter);
    } else if (hasFocus() && m_caretOn && !caret.isNull() && area.intersects(caret)) {
        painter.fillRect(caret, m_foreColor);
        m_paintedCaret = caret;
    }

    // Hold about a screenful; the caret's line stays for the blink and the input method.
    m_layouts.keepOnly(top - 1, top + visibleRows() + 1);
    // Laying out these lines may have found a wider one. The new range waits for the event loop,
    // since setting it can move the bar and scroll the viewport in the middle of this paint.
    if (m_layouts.widestSeen() > widestBefore)
        QMetaObject::invokeMethod(this, &TextBox::updateScrollBars, Qt::QueuedConnection);
}

void TextBox::paintLine(QPainter &painter, qint64 line, int y, qreal left, qreal right)
{
    const LineLayoutCache::Line &laid = m_layouts.line(line, left, right);
    if (laid.isPlain()) {
        paintPlainLine(painter, laid, y);
        return;
    }
    const QTextLine textLine = laid.layout.lineAt(0);
    // x0 is where the laid-out window begins within the line; only that part of a long line is in
    // the layout.
    const qreal originX = textMargin - scrollX() + laid.x0;
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QBrush highlight = palette().brush(group, QPalette::Highlight);
    const QColor highlightedText = palette().color(group, QPalette::HighlightedText);
    const qint64 selFrom = m_document->selStart();
    const qint64 selTo = selFrom + m_document->selLength();
    // Layout columns count from the window, not the line. With a line at 1000 and a window from
    // 200 this is 1200, so a selection from 1150 to 1210 becomes a range starting at 0 with length
    // 10.
    const qint64 windowFrom = laid.start + laid.windowStart;
    QVector<QTextLayout::FormatRange> selections;
    if (selTo > selFrom) {
        const qint64 from = qMax(selFrom, windowFrom);
        const qint64 to = qMin(selTo, laid.start + laid.windowEnd);
        if (to > from) {
            QTextLayout::FormatRange range;
            range.start = int(from - windowFrom);
            range.length = int(to - from);
            range.format.setBackground(highlight);
            range.format.setForeground(highlightedText);
            selections.append(range);
        }
        // A selected line break shows as a blank's width of highlight at the line's end.
        const qint64 lineEnd = laid.start + laid.length;
        // A selection that stops exactly at lineEnd doesn't include the break, hence the strict
        // comparison. The blank is drawn only when the window reaches the line's end, as
        // naturalTextWidth() measures the window alone.
        if (selFrom <= lineEnd && selTo > lineEnd && laid.windowEnd == laid.length) {
            const qreal blank = QFontMetricsF(font()).horizontalAdvance(u' ');
            painter.fillRect(QRectF(originX + textLine.naturalTextWidth(), y, blank, m_lineHeight),
                             highlight);
        }
    }
    // The boxed bytes' own glyphs stay unseen: the boxes take their cells.
    for (int column : laid.controlColumns) {
        QTextLayout::FormatRange hidden;
        hidden.start = column;
        hidden.length = 1;
        hidden.format.setForeground(Qt::transparent);
        selections.append(hidden);
    }
    laid.layout.draw(&painter, QPointF(originX, y), selections);

    // Control and undefined bytes: a rounded box in the text's colour holding the byte's
    // name in the background's colour, within the byte's own cell.
    if (!laid.controlColumns.empty()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(m_nameFont);
        const QFontMetricsF nameMetrics(m_nameFont);
        const qreal lineHeight = textLine.height();
        for (int column : laid.controlColumns) {
            // Tested for each byte, because a selection may begin or end between two boxes; a
            // selected box swaps in the highlight's two colours.
            const bool selected = windowFrom + column >= selFrom && windowFrom + column < selTo;
            const qreal cellLeft = originX + textLine.cursorToX(column);
            const qreal cellRight = originX + textLine.cursorToX(column + 1);
            const QRectF box = QRectF(cellLeft, y, cellRight - cellLeft, lineHeight)
                                   .adjusted(0.5, lineHeight * 0.12, -0.5, -lineHeight * 0.12);
            const QColor ink = selected ? highlightedText : m_foreColor;
            const QColor paper = selected ? highlight.color() : m_backColor;
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            const qreal radius = qMin<qreal>(2, box.width() / 4);
            painter.drawRoundedRect(box, radius, radius);
            const QString &name =
                LineLayoutCache::boxedName(m_document->at(laid.start + laid.windowStart + column));
            const qreal nameWidth = nameMetrics.horizontalAdvance(name);
            const qreal room = qMax<qreal>(1, box.width() - 2);
            painter.setPen(paper);
            painter.save();
            painter.translate(box.center());
            // A name 12 wide with room for 6 is drawn at half width and full height. The
            // translation puts the origin at the box's centre, so it shrinks evenly from both
            // sides, and the inner save() confines the scale to this box.
            if (nameWidth > room)
                painter.scale(room / nameWidth, 1); // narrower letters, never out of the box
            painter.drawText(QRectF(-nameWidth / 2, -box.height() / 2, nameWidth, box.height()),
                             Qt::AlignCenter, name);
            painter.restore();
        }
        painter.restore();
    }
    painter.setPen(m_foreColor);
}

void TextBox::paintPlainLine(QPainter &painter, const LineLayoutCache::Line &laid, int y)
{
    const QPointF origin(textMargin - scrollX(), y);
    // Clamping to the line lets one test cover all cases: for a line at 100 of length 20, a
    // selection from 110 to 150 gives 10 and 20 with the break selected, and one wholly elsewhere
    // gives two equal ends.
    const qint64 selFrom = qBound<qint64>(0, m_document->selStart() - laid.start, laid.length);
    const qint64 selTo = qBound<qint64>(
        0, m_document->selStart() + m_document->selLength() - laid.start, laid.length);
    const qint64 lineEnd = laid.start + laid.length;
    const bool breakSelected = m_document->selStart() <= lineEnd &&
                               m_document->selStart() + m_document->selLength() > lineEnd;
    if (selTo <= selFrom && !breakSelected) {
        painter.drawGlyphRun(origin, laid.glyphs);
        return;
    }
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QBrush highlight = palette().brush(group, QPalette::Highlight);
    const qreal height = m_layouts.lineHeight();
    // Both ends can equal laid.length, so columnX needs an entry for the line's end as well as one
    // for each column.
    const qreal fromX = laid.columnX[size_t(selFrom)];
    const qreal toX = laid.columnX[size_t(selTo)];
    if (selTo > selFrom)
        painter.fillRect(QRectF(origin.x() + fromX, y, toX - fromX, height), highlight);
    // A selected line break shows as a blank's width of highlight at the line's end.
    if (breakSelected) {
        const qreal blank = QFontMetricsF(font()).horizontalAdvance(u' ');
        painter.fillRect(QRectF(origin.x() + laid.width, y, blank, m_lineHeight), highlight);
    }
    // The highlight is already down, so the glyphs go on top in three runs: before, after and
    // inside the selection. Only the last needs another pen, and the text colour is put back for
    // the lines that follow.
    painter.drawGlyphRun(origin, LineLayoutCache::glyphsOf(laid, 0, selFrom));
    painter.drawGlyphRun(origin, LineLayoutCache::glyphsOf(laid, selTo, laid.length));
    painter.setPen(palette().color(group, QPalette::HighlightedText));
    painter.drawGlyphRun(origin, LineLayoutCache::glyphsOf(laid, selFrom, selTo));
    painter.setPen(m_foreColor);
}

void TextBox::paintPreedit(QPainter &painter)
{
    const QRect caret = caretRect();
    if (caret.isNull())
        return;
    QTextLayout layout(m_preedit, font());
    QTextLayout::FormatRange underline;
    underline.start = 0;
    underline.length = int(m_preedit.size());
    underline.format.setFontUnderline(true);
    layout.setFormats({underline});
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const QRectF box(caret.left(), caret.top(), line.naturalTextWidth() + 1, m_lineHeight);
    // Covers the document's text under the preedit instead of pushing it aside; the document
    // itself isn't changed.
    painter.fillRect(box, m_backColor);
    layout.draw(&painter, box.topLeft());
    // This caret stands within the preedit, at m_preeditCursor. paintEvent() draws either this one
    // or the ordinary caret, never both.
    if (hasFocus() && m_caretOn)
        painter.fillRect(QRectF(box.left() + line.cursorToX(m_preeditCursor), box.top(),
                                caret.width(), m_lineHeight),
                         m_foreColor);
}
