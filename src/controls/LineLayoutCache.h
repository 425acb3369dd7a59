// The text box's per-line layouts: one QTextLayout per shown line, built on demand from
// the line's bytes and dropped only for the lines an edit touched. Columns are byte
// offsets within a line (0 .. its length, terminator excluded); x is in pixels from the
// line's left edge.
//
// A short line whose every byte has a glyph of the font's own (no tab, no boxed byte) is
// not laid out at all: it is drawn as one glyph run straight from the font's 256-entry
// table of glyphs and advances, the x of each column from the same advances, as a
// layout in the plain font would place them.
//
// A line longer than longLineBytes is never laid out whole: LongLineMeasure gives its x
// positions from the font's advance table, as far as it has been looked at, and only
// the window of columns being shown gets a QTextLayout, so that a key costs the same at
// any line length.
#pragma once

#include "controls/LongLineMeasure.h"

#include <QByteArrayView>
#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QString>
#include <QTextLayout>

#include <array>
#include <map>
#include <memory>
#include <vector>

class AllocationFaults;
class TextDocument;
struct TextChange;

class LineLayoutCache
{
public:
    // Shaping a whole line again after an edit costs about its length; past this many
    // bytes the table and a window of the line cost less per key.
    static constexpr qint64 longLineBytes = 512;

    struct Line : LongLineMeasure::Span
    {
        qint64 windowStart = 0; // first column in layout
        qint64 windowEnd = 0;   // column after the last one in layout
        qreal x0 = 0;           // x of windowStart
        QTextLayout layout;     // windowStart .. windowEnd, one QTextLine, drawn at x0
        // Columns (from windowStart) of the bytes drawn as boxes holding their names.
        std::vector<int> controlColumns;
        // A plain line instead of a layout: its glyphs placed on the baseline from the
        // line's top left, and the x of each column, length + 1 of them.
        QGlyphRun glyphs;
        std::vector<qreal> columnX;

        bool isLong() const { return length > longLineBytes; }
        bool isPlain() const { return !columnX.empty(); }
    };

    explicit LineLayoutCache(const TextDocument *document);
    LineLayoutCache(const LineLayoutCache &) = delete;
    LineLayoutCache &operator=(const LineLayoutCache &) = delete;

    // Drops every layout.
    void setFont(const QFont &font);
    const QFont &font() const { return m_font; }
    qreal averageCharWidth() const { return m_averageCharWidth; }

    // The line laid out at least over the pixels [left, right] (for a short line, all of
    // it). The reference stays valid until the next call of a non-const function.
    const Line &line(qint64 line, qreal left, qreal right);

    // Measures the long lines among [first, last] (clamped) as far as line() over the
    // pixels [left, right] will need, several lines at a time on other threads when
    // there is much to measure. Their bytes are only read, and this returns when they
    // are measured: the document must not change meanwhile, as on the thread that edits.
    // Measuring ahead only saves time later: when memory runs out it stops, and a line
    // not measured as far is measured when it is looked at.
    void prepare(qint64 first, qint64 last, qreal left, qreal right) noexcept;

    // The glyphs of the columns [from, to) of a plain line, placed as in line.glyphs.
    static QGlyphRun glyphsOf(const Line &line, qint64 from, qint64 to);
    // The height of a line, as a layout's QTextLine has it.
    qreal lineHeight() const { return m_lineHeight; }

    // x of a column (clamped to the line), and the column boundary nearest to x.
    qreal xOf(qint64 line, qint64 column);
    qint64 columnAt(qint64 line, qreal x);

    // The widest line measured since the last clear or font change, in pixels.
    qreal widestSeen() const { return m_widestSeen; }
    // Lets widestSeen() forget lines no longer laid out: it becomes the widest of those
    // the cache holds now.
    void recountWidest();

    // Drops the layouts of the lines the change touched and renumbers those after them.
    void apply(const TextChange &change);
    void clear();
    // Drops the layouts outside [first, last], so the cache holds about a screenful.
    void keepOnly(qint64 first, qint64 last);

    // Every allocation for a long line's measuring asks faults first (tests); null for
    // none. Asked from the measuring threads too.
    void setAllocationFaults(AllocationFaults *faults) { m_measure.setAllocationFaults(faults); }

    // The character shown for a byte: the code page's, or a visible stand-in for a
    // control character (TAB stays a tab).
    static QChar displayChar(char byte);
    static bool isControl(char byte); // C0 controls but TAB, and DEL
    static QString displayText(QByteArrayView bytes);
    // The name drawn in the box of a control byte or of a byte the code page leaves
    // undefined ("NUL", "ESC", "DEL", "x81"); empty for every other byte, TAB included.
    static const QString &boxedName(char byte);

private:
    Line &entry(qint64 line);
    void build(Line &entry);
    void measureAhead(qint64 first, qint64 last, qreal left, qreal right);
    // How far past [left, right] a long line's window reaches on either side.
    static qreal windowMargin(qreal left, qreal right);
    // Follows an edit inside a long line that stays long. False when the line must be
    // rebuilt.
    bool applyWithin(Line &entry, const TextChange &change);
    void layoutWindow(Line &entry, qint64 from, qint64 to);
    // Places a short line's glyphs from the table; false when a byte needs a layout.
    bool placePlain(Line &entry);
    QTextOption textOption() const;
    // A long line's x of a column (in 1/64 pixel) and column at x (in pixels); 0 for a
    // short line.
    qint64 tableX(Line &entry, qint64 column);
    qint64 tableColumn(Line &entry, qreal x);
    static bool windowCovers(const Line &entry, qint64 column);
    void noteWidth(qreal width);

    const TextDocument *m_document;
    QFont m_font;
    QFont m_plainFont; // no kerning, no shaping: advances add up exactly as in the table
    qreal m_averageCharWidth = 1;
    qreal m_tabDistance = 8;
    LongLineMeasure m_measure;
    // The plain font's own glyph for each byte, 0 where a layout must draw it (a tab, a
    // boxed byte, a character the font lacks); the baseline and height of a line.
    QRawFont m_rawFont;
    std::array<quint32, 256> m_glyph{};
    qreal m_ascent = 0;
    qreal m_lineHeight = 0;
    std::map<qint64, std::unique_ptr<Line>> m_lines;
    qreal m_widestSeen = 0;
};
