// The x positions of a long line's columns, from the font's 256-entry advance table
// instead of a layout of the whole line: a checkpoint every few thousand columns keeps a
// lookup short. A line is measured only as far as it has been looked at (its width is an
// estimate until the whole of it has been), an edit inside it re-measures only the
// stretch it touched, and many lines can be measured side by side on threads.
// Columns are byte offsets within the line; x is in 1/64 pixel, as the text engine
// counts, so that sums are exact and a layout placed at the table's x lines up with it.
#pragma once

#include "controls/SideBySide.h"

#include <QFont>

#include <array>
#include <vector>

class AllocationFaults;
class TextDocument;
struct TextChange;

class LongLineMeasure
{
public:
    // The x of a column every at most checkpointStride columns.
    struct Checkpoint
    {
        qint64 column = 0;
        qint64 x = 0;     // in 1/64 pixel
        bool tab = false; // a tab stands between this column and the next checkpoint's
    };

    // One line's place in the document and what is measured of it: the checkpoints cover
    // the columns before scanned, whose x is scannedX. Until the whole line is measured,
    // width is an estimate.
    struct Span
    {
        qint64 start = 0;  // document offset of column 0
        qint64 length = 0; // bytes before the terminator
        qreal width = 0;   // the whole line, in pixels
        std::vector<Checkpoint> checkpoints;
        qint64 scanned = 0;
        qint64 scannedX = 0; // in 1/64 pixel
        bool measured() const { return scanned >= length; }
    };

    static constexpr qint64 checkpointStride = 2048;

    static qint64 toFixed(qreal x);
    static qreal fromFixed(qint64 x);

    explicit LongLineMeasure(const TextDocument *document);
    LongLineMeasure(const LongLineMeasure &) = delete;
    LongLineMeasure &operator=(const LongLineMeasure &) = delete;

    // The character a byte is drawn as.
    using DisplayChar = QChar (*)(char byte);
    // The font the line is drawn in, without kerning or shaping, so that advances add
    // up as in the table; the average width estimates what is not measured yet. The
    // table is made when a line is first measured.
    void setFont(const QFont &plainFont, qreal averageCharWidth, DisplayChar shown);
    qint64 tabWidth() const { return m_tabFixed; }
    // A byte's advance, in 1/64 pixel (a tab's is the layout's business).
    qint64 advance(char byte) const
    {
        if (!m_tablesReady)
            prepareTables();
        return m_advance[static_cast<unsigned char>(byte)];
    }
    // A layout moves a tab to the first stop strictly right of x.
    qint64 nextTabStop(qint64 x) const { return (x / m_tabFixed + 1) * m_tabFixed; }

    // Forgets what was measured of span: its width is the estimate again.
    void restart(Span &span) const;

    // x of a column (clamped to the line), and the column whose left or right edge is
    // nearest to x; each measures the line as far as it needs.
    qint64 xOf(Span &span, qint64 column) const;
    qint64 columnAt(Span &span, qint64 x) const;

    // Whether span must be measured further before x can be told.
    static bool needsMeasuring(const Span &span, qint64 x);
    // Measures every span as far as x, on threads side by side when there is much to
    // measure. Their bytes are only read, and this returns when they are
    // measured: the document must not change meanwhile. When memory runs out a span is
    // left measured as far as it got, whole.
    void measureAll(const std::vector<Span *> &spans, qint64 x);

    // Follows an edit inside a long line that stays longer than minimumLength: re-measures
    // the stretch it touched and moves the checkpoints after it. False when the line
    // must be measured from its start again.
    bool applyWithin(Span &span, const TextChange &change, qint64 minimumLength) const;

    // Every allocation for the measuring asks faults first (tests); null for none. Asked
    // from the measuring threads too.
    void setAllocationFaults(AllocationFaults *faults) { m_faults = faults; }

private:
    // Measures more of a long line until column lies before scanned (or x before
    // scannedX), or the whole line is measured.
    void measureTo(Span &span, qint64 column) const;
    void measureToX(Span &span, qint64 x) const;
    // One more chunk of the line; it touches only span, so lines can be measured on
    // threads side by side. When memory runs out (std::bad_alloc) it changes nothing.
    void measureMore(Span &span) const;
    // Measures the columns [from, to) of the line from x, appending a checkpoint at from
    // and after every stride; returns the x at to.
    qint64 scanCheckpoints(const Span &span, qint64 from, qint64 to, qint64 x,
                           std::vector<Checkpoint> &out) const;
    qint64 advanceRun(const char *bytes, qint64 count, qint64 x) const;
    // The advance table of the font, made on this thread when first needed: before
    // measuring threads read it. advance() and the pair table start with it.
    void prepareTables() const;
    // The pair table, made on the thread that edits before a line is first measured.
    // Throws std::bad_alloc.
    void makePairs() const;
    qreal estimatedWidth(const Span &span) const;

    const TextDocument *m_document;
    qreal m_averageCharWidth = 1;
    qint64 m_tabFixed = 8 * 64;
    QFont m_font;
    DisplayChar m_shown = nullptr;
    // Made by prepareTables(), for m_font.
    mutable bool m_tablesReady = false;
    mutable std::array<qint64, 256> m_advance{};
    // Of the bytes first | second << 8 together, a tab 0; empty until a long line is
    // measured.
    mutable std::vector<qint64> m_pairAdvance;
    mutable SideBySide m_threads; // measures long lines side by side
    AllocationFaults *m_faults = nullptr;
};
