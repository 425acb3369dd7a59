#include "controls/TextBox.h"

#include "controls/TextBoxScrollBar.h"
#include "platform/DesignFont.h"

#include <QGuiApplication>
#include <QScrollBar>
#include <QStyleHints>
#include <QtMath>

// The text box's definitions are in four files by job: this one (construction, the
// document's signals, properties, appearance, focus and timers), TextBoxKeys.cpp (keys,
// commands and input methods), TextBoxView.cpp (geometry, scrolling and painting) and
// TextBoxMouse.cpp (mouse, drag and drop, the context menu, the primary selection).

namespace {

constexpr int kRangeRecountDelay = 300; // ms after the last edit that removed text

} // namespace

// --- construction and the document ------------------------------------------------------

TextBox::TextBox(QWidget *parent)
    : QAbstractScrollArea(parent), m_document(new TextDocument(this)), m_layouts(m_document)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Both bars always stand, as in a classic multi-line box: the text area keeps its
    // size whether or not the text fits.
    setHorizontalScrollBar(new TextBoxScrollBar(Qt::Horizontal, this));
    setVerticalScrollBar(new TextBoxScrollBar(Qt::Vertical, this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);
    // paintEvent() fills all it repaints in the back colour: no fill by Qt before it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Drag events arrive at the viewport, which hands them to this widget.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    m_foreColor = palette().color(QPalette::Text);
    m_backColor = palette().color(QPalette::Base);
    connect(m_document, &TextDocument::changed, this, &TextBox::onDocumentChanged);
    connect(m_document, &TextDocument::selectionChanged, this, &TextBox::onSelectionChanged);
    applyFont();
}

TextBox::~TextBox() = default;

TextDocument *TextBox::document() const
{
    return m_document;
}

void TextBox::onDocumentChanged(const TextChange &change)
{
    m_layouts.apply(change);
    if (change.wholeText) {
        m_longestLine = m_document->longestLineBound();
        m_rangeTimer.stop();
        viewport()->update();
    } else {
        noteLineLengths(change.firstLine, change.firstLine + change.linesAdded);
        // The longest line may have gone or shrunk: the range follows once typing pauses,
        // since a recount passes over every line.
        if (change.removed > 0)
            m_rangeTimer.start(kRangeRecountDelay, this);
        // Lines below move only when the count of lines changed.
        const qint64 last = change.linesAdded == change.linesRemoved
                                ? change.firstLine + change.linesAdded
                                : m_document->lineCount() + change.linesRemoved;
        updateLines(change.firstLine, last);
    }
    m_pendingScrollBars = true;
    m_pendingCaretVisible = m_pendingCaretVisible || m_scrollToCaret;
    if (m_batchDepth == 0)
        flushPending();
    Q_EMIT Change();
}

void TextBox::onSelectionChanged()
{
    if (!m_keepPreferredX)
        m_preferredX = -1;
    restartBlink();
    const qint64 from = m_document->selStart();
    const qint64 to = from + m_document->selLength();
    const qint64 fromLine = m_document->lineOfOffset(from);
    const qint64 toLine = to == from ? fromLine : m_document->lineOfOffset(to);
    // Only the lines between the old and the new ends of the selection change colour.
    if (to > from || m_shownSelTo > m_shownSelFrom) {
        if (from != m_shownSelFrom)
            updateLines(qMin(fromLine, m_shownSelFromLine), qMax(fromLine, m_shownSelFromLine));
        if (to != m_shownSelTo)
            updateLines(qMin(toLine, m_shownSelToLine), qMax(toLine, m_shownSelToLine));
    }
    m_shownSelFrom = from;
    m_shownSelTo = to;
    m_shownSelFromLine = fromLine;
    m_shownSelToLine = toLine;
    m_pendingCaretVisible = m_pendingCaretVisible || m_scrollToCaret;
    if (m_batchDepth == 0)
        flushPending();
    updateCaret();
    updateMicroFocus();
    schedulePrimarySelection();
}

void TextBox::flushPending()
{
    const bool caret = m_pendingCaretVisible;
    const bool bars = m_pendingScrollBars;
    m_pendingCaretVisible = false;
    m_pendingScrollBars = false;
    if (caret)
        scrollToOffset(m_document->caret()); // brings the range up to date on its way
    else if (bars)
        updateScrollBars();
}

void TextBox::noteLineLengths(qint64 firstLine, qint64 lastLine)
{
    // A bound, as the recount gives: a pass over the index, no lookup per line.
    if (firstLine <= lastLine)
        m_longestLine = qMax(m_longestLine, m_document->longestLineBound(firstLine, lastLine));
}

// --- properties ---------------------------------------------------------------------------

QByteArray TextBox::text() const
{
    return m_document->text();
}

TextSnapshot TextBox::snapshot() const
{
    return m_document->snapshot();
}

void TextBox::setText(const QByteArray &bytes)
{
    const Batch batch(this);
    m_document->setText(bytes);
    ensureCaretVisible();
}

void TextBox::setText(const TextSnapshot &text)
{
    const Batch batch(this);
    m_document->setText(text);
    ensureCaretVisible();
}

qint64 TextBox::length() const
{
    return m_document->length();
}

qint64 TextBox::selStart() const
{
    return m_document->selStart();
}

void TextBox::setSelStart(qint64 offset)
{
    const Batch batch(this);
    m_document->setSelStart(offset);
    ensureCaretVisible();
}

qint64 TextBox::selLength() const
{
    return m_document->selLength();
}

void TextBox::setSelLength(qint64 count)
{
    const Batch batch(this);
    m_document->setSelLength(count);
    ensureCaretVisible();
}

QByteArray TextBox::selText() const
{
    return m_document->selText();
}

void TextBox::setSelText(const QByteArray &bytes)
{
    const Batch batch(this);
    m_document->setSelText(bytes);
    ensureCaretVisible();
}

void TextBox::setSelText(const TextSnapshot &text)
{
    const Batch batch(this);
    m_document->setSelText(text);
    ensureCaretVisible();
}

qint64 TextBox::crlfCountBefore(qint64 offset) const
{
    return m_document->crlfCountBefore(offset);
}

void TextBox::undo()
{
    const Batch batch(this);
    m_document->undo();
}

void TextBox::redo()
{
    const Batch batch(this);
    m_document->redo();
}

void TextBox::deleteForward()
{
    const Batch batch(this);
    m_document->deleteForward();
}

void TextBox::selectAll()
{
    // Each step shown at once, also inside a key's batch: the view comes to the text's
    // end from its start, wherever it stood before.
    m_document->setSelStart(0);
    scrollToOffset(0);
    m_document->setSelLength(m_document->length());
    scrollToOffset(m_document->caret());
}

// --- appearance ---------------------------------------------------------------------------

QString TextBox::fontName() const
{
    return m_fontName;
}

void TextBox::setFontName(const QString &name)
{
    m_fontName = name;
    applyFont();
}

double TextBox::fontSize() const
{
    return m_fontSize;
}

void TextBox::setFontSize(double points)
{
    m_fontSize = points;
    applyFont();
}

bool TextBox::fontBold() const
{
    return m_fontBold;
}

void TextBox::setFontBold(bool bold)
{
    m_fontBold = bold;
    applyFont();
}

QColor TextBox::foreColor() const
{
    return m_foreColor;
}

void TextBox::setForeColor(const QColor &color)
{
    m_foreColor = color;
    QPalette colors = viewport()->palette();
    colors.setColor(QPalette::Text, color);
    viewport()->setPalette(colors);
    viewport()->update();
}

QColor TextBox::backColor() const
{
    return m_backColor;
}

void TextBox::setBackColor(const QColor &color)
{
    m_backColor = color;
    QPalette colors = viewport()->palette();
    colors.setColor(QPalette::Base, color);
    viewport()->setPalette(colors);
    viewport()->update();
}

void TextBox::applyFont()
{
    QFont font(m_fontName);
    if (m_fontSize > 0)
        font.setPointSizeF(m_fontSize);
    font.setBold(m_fontBold);
    // The name stays as chosen; a bitmap font that cannot be drawn to scale here is
    // drawn from its outline twin.
    font = DesignFont::drawable(font, devicePixelRatioF());
    setFont(font);
    m_layouts.setFont(font);
    m_lineHeight = qMax(1, qCeil(QFontMetricsF(font).lineSpacing()));
    m_nameFont = font;
    m_nameFont.setBold(false);
    m_nameFont.setPixelSize(qMax(1, qRound(QFontMetricsF(font).height() * 0.5)));
    m_preferredX = -1;
    updateScrollBars();
    viewport()->update();
    ensureCaretVisible();
    updateMicroFocus();
}

void TextBox::restartBlink()
{
    m_caretOn = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash >= 2)
        m_blinkTimer.start(flash / 2, this);
    else
        m_blinkTimer.stop();
}

void TextBox::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_caretOn = !m_caretOn;
        updateCaret();
    } else if (event->timerId() == m_rangeTimer.timerId()) {
        m_rangeTimer.stop();
        m_longestLine = m_document->longestLineBound();
        m_layouts.recountWidest();
        updateScrollBars();
    } else if (event->timerId() == m_dragTimer.timerId()) {
        autoScrollDrag();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TextBox::focusInEvent(QFocusEvent *event)
{
    restartBlink();
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void TextBox::focusOutEvent(QFocusEvent *event)
{
    m_blinkTimer.stop();
    m_caretOn = false;
    m_dragTimer.stop();
    m_dragging = false;
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}
