#include "controls/TextBox.h"

#include "controls/TextBoxAccessible.h"
#include "platform/CodePage.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QTextLayout>
#include <QtMath>
#include <QUrl>

#include <array>
#include <climits>
#include <cmath>
#include <new>

namespace {

constexpr int kDragScrollInterval = 50;         // ms between auto-scroll steps of a drag
constexpr int kRangeRecountDelay = 300;         // ms after the last edit that removed text
constexpr qint64 kSurroundingBytes = 512;       // input methods see this much either side
constexpr qint64 kMaxScrollUnits = INT_MAX / 2; // the horizontal bar's largest range
constexpr qreal kFarPixels = INT_MAX / 4;       // off screen, as far as any int needs

// How word motion, word deletion and double-click see a byte.
enum class CharClass
{
    Space,
    Break,
    Word,
    Other
};

CharClass classOfByte(unsigned char byte)
{
    if (byte == ' ' || byte == '\t')
        return CharClass::Space;
    if (byte == '\r' || byte == '\n')
        return CharClass::Break;
    const QChar c = CodePage::toUnicode(char(byte));
    return c.isLetterOrNumber() || c == u'_' ? CharClass::Word : CharClass::Other;
}

CharClass classOf(char byte)
{
    static const auto classes = [] {
        std::array<CharClass, 256> table{};
        for (int b = 0; b < 256; ++b)
            table[size_t(b)] = classOfByte((unsigned char)b);
        return table;
    }();
    return classes[(unsigned char)byte];
}

// Runs are scanned a block at a time rather than byte by byte through the document's
// lookups: a run may be a word of many megabytes.
constexpr qint64 kFirstScanBlock = 256;
constexpr qint64 kLargestScanBlock = 1 << 20;

// The first offset at or after pos whose byte is not of class run.
qint64 endOfRun(const TextDocument &doc, qint64 pos, CharClass run)
{
    const qint64 end = doc.length();
    for (qint64 block = kFirstScanBlock; pos < end; block = qMin(2 * block, kLargestScanBlock)) {
        const QByteArray bytes = doc.mid(pos, qMin(block, end - pos));
        for (const char byte : bytes) {
            if (classOf(byte) != run)
                return pos;
            ++pos;
        }
    }
    return end;
}

// The first offset of the run of class run that ends at pos.
qint64 startOfRun(const TextDocument &doc, qint64 pos, CharClass run)
{
    for (qint64 block = kFirstScanBlock; pos > 0; block = qMin(2 * block, kLargestScanBlock)) {
        const qint64 from = qMax<qint64>(0, pos - block);
        const QByteArray bytes = doc.mid(from, pos - from);
        for (qsizetype i = bytes.size(); i > 0; --i) {
            if (classOf(bytes.at(i - 1)) != run)
                return pos;
            --pos;
        }
    }
    return 0;
}

bool isCrLfAt(const TextDocument &doc, qint64 offset)
{
    return offset >= 0 && offset + 1 < doc.length() && doc.at(offset) == '\r' &&
           doc.at(offset + 1) == '\n';
}

// One character left or right, never stopping between the CR and LF of a pair.
qint64 previousChar(const TextDocument &doc, qint64 pos)
{
    if (pos <= 0)
        return 0;
    return isCrLfAt(doc, pos - 2) ? pos - 2 : pos - 1;
}

qint64 nextChar(const TextDocument &doc, qint64 pos)
{
    if (pos >= doc.length())
        return doc.length();
    return isCrLfAt(doc, pos) ? pos + 2 : pos + 1;
}

// The start of the next word: over the rest of this run, then over blanks. A line
// break is a stop of its own.
qint64 nextWord(const TextDocument &doc, qint64 pos)
{
    const qint64 end = doc.length();
    if (pos >= end)
        return end;
    const CharClass first = classOf(doc.at(pos));
    if (first == CharClass::Break)
        return nextChar(doc, pos);
    if (first != CharClass::Space)
        pos = endOfRun(doc, pos, first);
    return endOfRun(doc, pos, CharClass::Space);
}

qint64 previousWord(const TextDocument &doc, qint64 pos)
{
    const qint64 from = pos;
    pos = startOfRun(doc, pos, CharClass::Space);
    if (pos == 0)
        return 0;
    const CharClass run = classOf(doc.at(pos - 1));
    if (run == CharClass::Break)
        return pos < from ? pos : previousChar(doc, pos);
    return startOfRun(doc, pos, run);
}

// The run of same-class characters around pos (a word, blanks or punctuation).
std::pair<qint64, qint64> wordAround(const TextDocument &doc, qint64 pos)
{
    const qint64 end = doc.length();
    if ((pos >= end || classOf(doc.at(pos)) == CharClass::Break) && pos > 0 &&
        classOf(doc.at(pos - 1)) != CharClass::Break)
        --pos;
    if (pos >= end || classOf(doc.at(pos)) == CharClass::Break)
        return {pos, pos};
    const CharClass run = classOf(doc.at(pos));
    return {startOfRun(doc, pos, run), endOfRun(doc, pos, run)};
}

// The part of the caret's line an input method is shown: never the whole document.
std::pair<qint64, qint64> surroundingRange(const TextDocument &doc)
{
    const qint64 caret = doc.caret();
    const qint64 line = doc.lineOfOffset(caret);
    const qint64 from = qMax(doc.lineStart(line), caret - kSurroundingBytes);
    const qint64 to = qMin(qMax(doc.lineEnd(line), caret), caret + kSurroundingBytes);
    return {qMin(from, caret), to};
}

// Typed text as Qt's own controls take it: no Ctrl or Alt combinations (Ctrl+Alt is
// AltGr on Windows), no Meta, only printable characters.
bool isTypedText(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    if (ctrl != alt || (mods & Qt::MetaModifier))
        return false;
    const QList<uint> codePoints = text.toUcs4();
    for (uint c : codePoints) {
        if (!QChar::isPrint(char32_t(c)))
            return false;
    }
    return true;
}

// The primary selection as X11 and Wayland keep it: the bytes selected when the
// selection settled, turned into text only when a program asks for them, so that
// selecting a large text costs one copy and no conversion.
class SelectedBytes : public QMimeData
{
public:
    explicit SelectedBytes(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    QStringList formats() const override { return {QStringLiteral("text/plain")}; }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (!mimeType.startsWith(QLatin1String("text/plain")))
            return QVariant();
        const QString text = CodePage::decode(m_bytes);
        if (type.id() == QMetaType::QByteArray)
            return text.toUtf8();
        return text;
    }

private:
    QByteArray m_bytes;
};

} // namespace

enum class TextBox::Command
{
    CharLeft,
    CharRight,
    WordLeft,
    WordRight,
    LineUp,
    LineDown,
    PageUp,
    PageDown,
    LineHome,
    LineEnd,
    DocumentHome,
    DocumentEnd,
    Backspace,
    DeleteForward,
    WordBackspace,
    WordDelete,
    Newline,
    Tab,
    SelectAll,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
};

// A key of the control: the platform's standard binding where one exists, and the
// Windows key that works everywhere. owned: the control takes the key even when a
// window shortcut has it; the others reach the window's menu first.
struct TextBox::KeyBinding
{
    QKeySequence::StandardKey standard;
    int key;
    Qt::KeyboardModifiers modifiers;
    Command command;
    bool extend;
    bool owned;
};

class TextBox::Batch
{
public:
    explicit Batch(TextBox *box) : m_box(box) { ++m_box->m_batchDepth; }
    ~Batch()
    {
        if (--m_box->m_batchDepth == 0)
            m_box->flushPending();
    }
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

private:
    TextBox *m_box;
};

const TextBox::KeyBinding *TextBox::bindingFor(const QKeyEvent *event)
{
    using K = QKeySequence;
    using C = Command;
    constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
    constexpr Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    constexpr Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    static const KeyBinding table[] = {
        {K::MoveToPreviousChar, Qt::Key_Left, none, C::CharLeft, false, true},
        {K::SelectPreviousChar, Qt::Key_Left, shift, C::CharLeft, true, true},
        {K::MoveToNextChar, Qt::Key_Right, none, C::CharRight, false, true},
        {K::SelectNextChar, Qt::Key_Right, shift, C::CharRight, true, true},
        {K::MoveToPreviousWord, Qt::Key_Left, ctrl, C::WordLeft, false, true},
        {K::SelectPreviousWord, Qt::Key_Left, ctrlShift, C::WordLeft, true, true},
        {K::MoveToNextWord, Qt::Key_Right, ctrl, C::WordRight, false, true},
        {K::SelectNextWord, Qt::Key_Right, ctrlShift, C::WordRight, true, true},
        {K::MoveToPreviousLine, Qt::Key_Up, none, C::LineUp, false, true},
        {K::SelectPreviousLine, Qt::Key_Up, shift, C::LineUp, true, true},
        {K::MoveToNextLine, Qt::Key_Down, none, C::LineDown, false, true},
        {K::SelectNextLine, Qt::Key_Down, shift, C::LineDown, true, true},
        {K::MoveToPreviousPage, Qt::Key_PageUp, none, C::PageUp, false, true},
        {K::SelectPreviousPage, Qt::Key_PageUp, shift, C::PageUp, true, true},
        {K::MoveToNextPage, Qt::Key_PageDown, none, C::PageDown, false, true},
        {K::SelectNextPage, Qt::Key_PageDown, shift, C::PageDown, true, true},
        {K::MoveToStartOfLine, Qt::Key_Home, none, C::LineHome, false, true},
        {K::SelectStartOfLine, Qt::Key_Home, shift, C::LineHome, true, true},
        {K::MoveToEndOfLine, Qt::Key_End, none, C::LineEnd, false, true},
        {K::SelectEndOfLine, Qt::Key_End, shift, C::LineEnd, true, true},
        {K::MoveToStartOfDocument, Qt::Key_Home, ctrl, C::DocumentHome, false, true},
        {K::SelectStartOfDocument, Qt::Key_Home, ctrlShift, C::DocumentHome, true, true},
        {K::MoveToEndOfDocument, Qt::Key_End, ctrl, C::DocumentEnd, false, true},
        {K::SelectEndOfDocument, Qt::Key_End, ctrlShift, C::DocumentEnd, true, true},
        {K::DeleteStartOfWord, Qt::Key_Backspace, ctrl, C::WordBackspace, false, true},
        {K::DeleteEndOfWord, Qt::Key_Delete, ctrl, C::WordDelete, false, true},
        {K::Backspace, Qt::Key_Backspace, none, C::Backspace, false, true},
        {K::UnknownKey, Qt::Key_Backspace, shift, C::Backspace, false, true},
        {K::InsertParagraphSeparator, Qt::Key_Return, none, C::Newline, false, true},
        {K::UnknownKey, Qt::Key_Enter, none, C::Newline, false, true},
        {K::InsertLineSeparator, Qt::Key_Return, shift, C::Newline, false, true},
        {K::UnknownKey, Qt::Key_Tab, none, C::Tab, false, true},
        {K::SelectAll, Qt::Key_A, ctrl, C::SelectAll, false, true},
        {K::Redo, Qt::Key_Y, ctrl, C::Redo, false, true},
        {K::UnknownKey, Qt::Key_Z, ctrlShift, C::Redo, false, true},
        // The menu's commands: Edit > Undo, Cut, Copy, Paste and Delete win over these.
        {K::Undo, Qt::Key_Z, ctrl, C::Undo, false, false},
        {K::Cut, Qt::Key_X, ctrl, C::Cut, false, false},
        {K::Copy, Qt::Key_C, ctrl, C::Copy, false, false},
        {K::Paste, Qt::Key_V, ctrl, C::Paste, false, false},
        {K::Delete, Qt::Key_Delete, none, C::DeleteForward, false, false},
    };
    // Built once: the fixed keys first, then the platform's standard keys where they
    // differ, so that a key costs one lookup instead of a pass over the table.
    static const QHash<int, const KeyBinding *> byKey = [] {
        QHash<int, const KeyBinding *> keys;
        for (const KeyBinding &binding : table)
            keys.insert(QKeyCombination(binding.modifiers, Qt::Key(binding.key)).toCombined(),
                        &binding);
        for (const KeyBinding &binding : table) {
            if (binding.standard == K::UnknownKey)
                continue;
            const QList<QKeySequence> sequences = QKeySequence::keyBindings(binding.standard);
            for (const QKeySequence &sequence : sequences) {
                if (sequence.count() == 1 && !keys.contains(sequence[0].toCombined()))
                    keys.insert(sequence[0].toCombined(), &binding);
            }
        }
        return keys;
    }();
    const Qt::KeyboardModifiers mods =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    return byKey.value(QKeyCombination(mods, Qt::Key(event->key())).toCombined(), nullptr);
}

// --- construction and the document ------------------------------------------------------

TextBox::TextBox(QWidget *parent)
    : QAbstractScrollArea(parent), m_document(new TextDocument(this)), m_layouts(m_document)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Both bars always stand, as in a classic multi-line box: the text area keeps its
    // size whether or not the text fits.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);
    // Drag events arrive at the viewport, which hands them to this widget.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    m_foreColor = palette().color(QPalette::Text);
    m_backColor = palette().color(QPalette::Base);
    connect(m_document, &TextDocument::changed, this, &TextBox::onDocumentChanged);
    connect(m_document, &TextDocument::selectionChanged, this, &TextBox::onSelectionChanged);
    applyFont();
    TextBoxAccessible::installFactory();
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
    if (!m_paintedCaret.isNull())
        viewport()->update(m_paintedCaret);
    const QRect caret = caretRect();
    if (!caret.isNull())
        viewport()->update(caret.adjusted(-1, 0, 1, 0));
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
    // Like the classic control: everything selected, the view left where it stands.
    m_scrollToCaret = false;
    m_document->setSelStart(0);
    m_document->setSelLength(m_document->length());
    m_scrollToCaret = true;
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

// --- geometry -----------------------------------------------------------------------------

int TextBox::visibleRows() const
{
    return qMax(1, viewport()->height() / m_lineHeight);
}

qreal TextBox::scrollX() const
{
    return qreal(horizontalScrollBar()->value()) * qreal(m_scrollScale);
}

qreal TextBox::contentX(int x) const
{
    return x - textMargin + scrollX();
}

int TextBox::viewportX(qreal x) const
{
    return qFloor(qBound<qreal>(-kFarPixels, x + textMargin - scrollX(), kFarPixels));
}

void TextBox::updateScrollBars()
{
    const int rows = visibleRows();
    QScrollBar *vertical = verticalScrollBar();
    const qint64 lastTop = qMax<qint64>(0, m_document->lineCount() - rows);
    vertical->setRange(0, int(qMin<qint64>(lastTop, INT_MAX)));
    vertical->setPageStep(rows);
    vertical->setSingleStep(1);

    // The widest line laid out so far, or the longest line's bytes at the average
    // width, whichever is more: no need to measure every line to scroll to any of them.
    const qreal estimate = qreal(m_longestLine) * m_layouts.averageCharWidth();
    const qreal widest = qMax(m_layouts.widestSeen(), estimate);
    const qint64 viewWidth = viewport()->width();
    qint64 content = qint64(std::ceil(qMin<qreal>(widest, 1e17))) + 2 * textMargin + 2;
    // Room past the widest line's end, so that typing there scrolls a quarter screen at
    // a time rather than a character at every key; and the range grows in steps, so
    // that the scroll bar is not redrawn at every key either.
    if (content > viewWidth) {
        const qint64 step = qMax<qint64>(16, viewWidth / 8);
        content = (content + viewWidth / 4 + step - 1) / step * step;
    }
    // Past the scroll bar's int range, one step of it stands for several pixels.
    const qint64 range = qMax<qint64>(0, content - viewWidth);
    const qint64 scale = qMax<qint64>(1, (range + kMaxScrollUnits - 1) / kMaxScrollUnits);
    QScrollBar *horizontal = horizontalScrollBar();
    if (scale != m_scrollScale) {
        const qreal left = scrollX();
        m_scrollScale = scale;
        horizontal->setRange(0, int(range / scale));
        horizontal->setValue(int(qMin<qreal>(left / qreal(scale), INT_MAX)));
        viewport()->update();
    } else {
        horizontal->setRange(0, int(range / scale));
    }
    horizontal->setPageStep(int(qMax<qint64>(1, viewWidth / scale)));
    horizontal->setSingleStep(
        int(qMax<qint64>(1, qRound64(2 * m_layouts.averageCharWidth()) / scale)));
}

void TextBox::ensureCaretVisible()
{
    if (!m_scrollToCaret)
        return;
    if (m_batchDepth > 0)
        m_pendingCaretVisible = true;
    else
        scrollToOffset(m_document->caret());
}

qint64 TextBox::offsetAt(const QPoint &pos) const
{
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
    if (row < 0 || row > visibleRows())
        return QRect();
    const qreal x = m_layouts.xOf(line, caret - m_document->lineStart(line));
    const int width = qMax(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
    return QRect(viewportX(x), int(row) * m_lineHeight, width, m_lineHeight);
}

void TextBox::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TextBox::scrollContentsBy(int units, int dy)
{
    const qint64 dx = qint64(units) * m_scrollScale;
    // Move the pixels already drawn and paint only what comes into view; the caret
    // moved with them and is put right where it now stands.
    const qint64 pixelsDown = qint64(dy) * m_lineHeight;
    if (!m_preedit.isEmpty() || qAbs(pixelsDown) >= viewport()->height() ||
        qAbs(dx) >= viewport()->width()) {
        viewport()->update();
    } else {
        viewport()->scroll(int(dx), int(pixelsDown));
        if (!m_paintedCaret.isNull())
            m_paintedCaret.translate(int(dx), int(pixelsDown));
        updateCaret();
    }
    updateMicroFocus();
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
    const qreal right = contentX(area.right() + 1);
    const qreal widestBefore = m_layouts.widestSeen();
    for (int row = area.top() / m_lineHeight;
         row <= area.bottom() / m_lineHeight && top + row < lines; ++row)
        paintLine(painter, top + row, row * m_lineHeight, left, right);

    const QRect caret = caretRect();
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
    if (m_layouts.widestSeen() > widestBefore)
        QMetaObject::invokeMethod(this, &TextBox::updateScrollBars, Qt::QueuedConnection);
}

void TextBox::paintLine(QPainter &painter, qint64 line, int y, qreal left, qreal right)
{
    const LineLayoutCache::Line &laid = m_layouts.line(line, left, right);
    const QTextLine textLine = laid.layout.lineAt(0);
    const qreal originX = textMargin - scrollX() + laid.x0;
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QBrush highlight = palette().brush(group, QPalette::Highlight);
    const QColor highlightedText = palette().color(group, QPalette::HighlightedText);
    const qint64 selFrom = m_document->selStart();
    const qint64 selTo = selFrom + m_document->selLength();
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
    painter.fillRect(box, m_backColor);
    layout.draw(&painter, box.topLeft());
    if (hasFocus() && m_caretOn)
        painter.fillRect(QRectF(box.left() + line.cursorToX(m_preeditCursor), box.top(),
                                caret.width(), m_lineHeight),
                         m_foreColor);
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
        const QRect inside = viewport()->rect();
        QScrollBar *vertical = verticalScrollBar();
        QScrollBar *horizontal = horizontalScrollBar();
        // Faster the further the pointer is outside.
        if (m_dragPos.y() < inside.top())
            vertical->setValue(vertical->value() - 1 -
                               (inside.top() - m_dragPos.y()) / m_lineHeight);
        else if (m_dragPos.y() > inside.bottom())
            vertical->setValue(vertical->value() + 1 +
                               (m_dragPos.y() - inside.bottom()) / m_lineHeight);
        if (m_dragPos.x() < inside.left())
            horizontal->setValue(horizontal->value() - horizontal->singleStep());
        else if (m_dragPos.x() > inside.right())
            horizontal->setValue(horizontal->value() + horizontal->singleStep());
        dragTo(m_dragPos);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

// --- keys ---------------------------------------------------------------------------------

bool TextBox::ownsShortcut(const QKeyEvent *event) const
{
    if (const KeyBinding *binding = bindingFor(event))
        return binding->owned;
    return isTypedText(event);
}

bool TextBox::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Accepting keeps the key from the window's shortcuts; the rest go to the menu.
        key->setAccepted(ownsShortcut(key));
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers chords =
            Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;
        // A plain Tab types a tab here instead of moving to the next control.
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & chords)) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TextBox::keyPressEvent(QKeyEvent *event)
{
    if (isContextMenuKey(event)) {
        // At the caret; where the caret is out of sight, at the text's corner.
        showContextMenu(viewport()->mapToGlobal(QPoint(0, 0)));
        event->accept();
        return;
    }
    const Batch batch(this);
    try {
        if (const KeyBinding *binding = bindingFor(event)) {
            run(binding->command, binding->extend);
        } else if (isTypedText(event)) {
            typeBytes(CodePage::encode(event->text()));
            ensureCaretVisible();
        } else {
            event->ignore();
            return;
        }
    } catch (const std::bad_alloc &) {
        Q_EMIT outOfMemory(); // the document's edits are all or nothing
    }
    event->accept();
}

void TextBox::keyReleaseEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat())
        Q_EMIT KeyUp(event->key(), event->modifiers());
    event->accept();
}

void TextBox::typeBytes(const QByteArray &bytes)
{
    for (char b : bytes)
        Q_EMIT KeyPress(static_cast<unsigned char>(b));
    m_document->typeText(bytes);
}

void TextBox::moveCaret(qint64 offset, bool extend)
{
    m_document->setSelection(extend ? m_document->anchor() : offset, offset);
}

qint64 TextBox::verticalTarget(qint64 lines)
{
    const qint64 caret = m_document->caret();
    const qint64 line = m_document->lineOfOffset(caret);
    if (m_preferredX < 0)
        m_preferredX = m_layouts.xOf(line, caret - m_document->lineStart(line));
    const qint64 target = qBound<qint64>(0, line + lines, m_document->lineCount() - 1);
    if (target == line)
        return caret;
    return m_document->lineStart(target) + m_layouts.columnAt(target, m_preferredX);
}

void TextBox::run(Command command, bool extend)
{
    TextDocument &doc = *m_document;
    const qint64 caret = doc.caret();
    const bool selected = doc.selLength() > 0;
    switch (command) {
    case Command::CharLeft:
        moveCaret(selected && !extend ? doc.selStart() : previousChar(doc, caret), extend);
        break;
    case Command::CharRight:
        moveCaret(selected && !extend ? doc.selStart() + doc.selLength() : nextChar(doc, caret),
                  extend);
        break;
    case Command::WordLeft:
        moveCaret(previousWord(doc, caret), extend);
        break;
    case Command::WordRight:
        moveCaret(nextWord(doc, caret), extend);
        break;
    case Command::LineUp:
    case Command::LineDown:
    case Command::PageUp:
    case Command::PageDown: {
        const bool page = command == Command::PageUp || command == Command::PageDown;
        const bool up = command == Command::LineUp || command == Command::PageUp;
        const qint64 step = (page ? visibleRows() : 1) * (up ? -1 : 1);
        if (page)
            verticalScrollBar()->setValue(int(verticalScrollBar()->value() + step));
        m_keepPreferredX = true;
        moveCaret(verticalTarget(step), extend);
        m_keepPreferredX = false;
        break;
    }
    case Command::LineHome:
        moveCaret(doc.lineStart(doc.lineOfOffset(caret)), extend);
        break;
    case Command::LineEnd:
        moveCaret(qMax(caret, doc.lineEnd(doc.lineOfOffset(caret))), extend);
        break;
    case Command::DocumentHome:
        moveCaret(0, extend);
        break;
    case Command::DocumentEnd:
        moveCaret(doc.length(), extend);
        break;
    case Command::Backspace:
        Q_EMIT KeyPress(8);
        doc.deleteBackward();
        break;
    case Command::DeleteForward:
        doc.deleteForward();
        break;
    case Command::WordBackspace:
        if (selected)
            doc.setSelText(QByteArray());
        else if (const qint64 start = previousWord(doc, caret); start < caret)
            doc.erase(start, caret - start);
        break;
    case Command::WordDelete:
        if (selected)
            doc.setSelText(QByteArray());
        else
            doc.erase(caret, nextWord(doc, caret) - caret);
        break;
    case Command::Newline:
        Q_EMIT KeyPress(13);
        doc.typeText(QByteArrayLiteral("\r\n"));
        break;
    case Command::Tab:
        Q_EMIT KeyPress(9);
        doc.typeText(QByteArrayLiteral("\t"));
        break;
    case Command::SelectAll:
        selectAll();
        break;
    case Command::Undo:
        doc.undo();
        break;
    case Command::Redo:
        doc.redo();
        break;
    case Command::Cut:
        cutToClipboard();
        break;
    case Command::Copy:
        copyToClipboard();
        break;
    case Command::Paste:
        pasteFromClipboard();
        break;
    }
    // Also when nothing moved: a key brings a caret scrolled out of sight back into view.
    if (command != Command::SelectAll)
        ensureCaretVisible();
}

void TextBox::cutToClipboard()
{
    if (m_document->selLength() == 0)
        return;
    copyToClipboard();
    m_document->setSelText(QByteArray());
}

void TextBox::copyToClipboard()
{
    if (m_document->selLength() > 0)
        QGuiApplication::clipboard()->setText(CodePage::decode(m_document->selText()));
}

void TextBox::pasteFromClipboard()
{
    const QByteArray bytes = CodePage::encode(QGuiApplication::clipboard()->text());
    if (!bytes.isEmpty() || m_document->selLength() > 0)
        m_document->setSelText(bytes);
}

// --- mouse --------------------------------------------------------------------------------

void TextBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton && pastePrimarySelection(event->position().toPoint())) {
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    if (selectLineOnTripleClick(event)) {
        event->accept();
        return;
    }
    const qint64 offset = offsetAt(event->position().toPoint());
    if (event->modifiers() & Qt::ShiftModifier)
        moveCaret(offset, true);
    else
        moveCaret(offset, false);
    m_dragging = true;
    event->accept();
}

void TextBox::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    m_dragPos = event->position().toPoint();
    dragTo(m_dragPos);
    if (viewport()->rect().contains(m_dragPos))
        m_dragTimer.stop();
    else if (!m_dragTimer.isActive())
        m_dragTimer.start(kDragScrollInterval, this);
    event->accept();
}

void TextBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
        m_dragTimer.stop();
        schedulePrimarySelection();
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TextBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const auto [from, to] = wordAround(*m_document, offsetAt(event->position().toPoint()));
    m_document->setSelection(from, to);
    m_dragging = false;
    noteDoubleClick(event);
    event->accept();
}

void TextBox::dragTo(const QPoint &pos)
{
    // Clamped to the viewport, so the caret never leaves the view: the timer scrolls.
    const QRect inside = viewport()->rect();
    const QPoint clamped(qBound(inside.left(), pos.x(), inside.right()),
                         qBound(inside.top(), pos.y(), inside.bottom()));
    moveCaret(offsetAt(clamped), true);
}

void TextBox::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    if ((event->modifiers() & Qt::ShiftModifier) && delta.x() == 0 && delta.y() != 0) {
        QScrollBar *horizontal = horizontalScrollBar();
        const int lines = QGuiApplication::styleHints()->wheelScrollLines();
        horizontal->setValue(horizontal->value() -
                             qRound(delta.y() / 120.0 * lines * horizontal->singleStep()));
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void TextBox::contextMenuEvent(QContextMenuEvent *event)
{
    const bool selected = m_document->selLength() > 0;
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    QMenu menu(this);
    // Its edits run inside the menu's own event loop: a shortage must end there.
    const auto guarded = [this](void (TextBox::*edit)()) {
        return [this, edit] {
            try {
                (this->*edit)();
            } catch (const std::bad_alloc &) {
                Q_EMIT outOfMemory();
            }
        };
    };
    menu.addAction(tr("&Undo"), this, guarded(&TextBox::undo))->setEnabled(m_document->canUndo());
    menu.addSeparator();
    menu.addAction(tr("Cu&t"), this, guarded(&TextBox::cutToClipboard))->setEnabled(selected);
    menu.addAction(tr("&Copy"), this, guarded(&TextBox::copyToClipboard))->setEnabled(selected);
    menu.addAction(tr("&Paste"), this, guarded(&TextBox::pasteFromClipboard))
        ->setEnabled(clip && clip->hasText());
    menu.addAction(tr("&Delete"), this, guarded(&TextBox::deleteForward))->setEnabled(selected);
    menu.addSeparator();
    menu.addAction(tr("Select &All"), this, &TextBox::selectAll)
        ->setEnabled(m_document->selLength() < m_document->length());
    const QRect caret = caretRect();
    const QPoint at = event->reason() == QContextMenuEvent::Mouse || caret.isNull()
                          ? event->globalPos()
                          : viewport()->mapToGlobal(caret.bottomLeft());
    menu.exec(at);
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

// --- input methods ------------------------------------------------------------------------

void TextBox::inputMethodEvent(QInputMethodEvent *event)
{
    const Batch batch(this);
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        if (event->replacementLength() > 0) {
            const qint64 from = m_document->caret() + event->replacementStart();
            m_document->setSelection(from, from + event->replacementLength());
        }
        try {
            typeBytes(CodePage::encode(event->commitString()));
        } catch (const std::bad_alloc &) {
            Q_EMIT outOfMemory();
        }
    }
    m_preedit = event->preeditString();
    m_preeditCursor = int(m_preedit.size());
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            m_preeditCursor = qBound(0, attribute.start, int(m_preedit.size()));
    }
    ensureCaretVisible();
    viewport()->update();
    updateMicroFocus();
    event->accept();
}

QVariant TextBox::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const TextDocument &doc = *m_document;
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImFont:
        return font();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImCursorRectangle:
        return QRectF(caretRect().translated(viewport()->pos()));
    case Qt::ImAbsolutePosition:
        return doc.caret();
    default:
        break;
    }
    const auto [from, to] = surroundingRange(doc);
    switch (query) {
    case Qt::ImCursorPosition:
        return doc.caret() - from;
    case Qt::ImAnchorPosition:
        return qBound(from, doc.anchor(), to) - from;
    case Qt::ImSurroundingText:
        return CodePage::decode(doc.mid(from, to - from));
    case Qt::ImTextBeforeCursor:
        return CodePage::decode(doc.mid(from, doc.caret() - from));
    case Qt::ImTextAfterCursor:
        return CodePage::decode(doc.mid(doc.caret(), to - doc.caret()));
    case Qt::ImCurrentSelection:
        return CodePage::decode(
            doc.mid(doc.selStart(), qMin(doc.selLength(), 2 * kSurroundingBytes)));
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// --- geometry for assistive technology -----------------------------------------------------

QRect TextBox::characterRect(qint64 offset) const
{
    const qint64 at = qBound<qint64>(0, offset, m_document->length());
    const qint64 line = m_document->lineOfOffset(at);
    const qint64 column = at - m_document->lineStart(line);
    const qint64 lineLength = m_document->lineEnd(line) - m_document->lineStart(line);
    const qreal left = m_layouts.xOf(line, column);
    const qreal right = column < lineLength ? m_layouts.xOf(line, column + 1)
                                            : left + QFontMetricsF(font()).horizontalAdvance(u' ');
    // The pixels whose centres lie in [left, right), as offsetAtPoint() sees them.
    // Far-away lines and columns stay far away without overflowing.
    constexpr qint64 kFar = INT_MAX / 4;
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
    if (x < left)
        horizontal->setValue(unitsFor(std::floor(x) - width / 4));
    else if (x > left + width)
        horizontal->setValue(unitsFor(std::ceil(x) - width + width / 4 + qreal(m_scrollScale)));
}

// --- desktop habits -----------------------------------------------------------------------

void TextBox::schedulePrimarySelection()
{
    if (m_primaryPending)
        return;
    m_primaryPending = true;
    // Once the selection has settled: a key or a drag moves it many times on the way.
    QMetaObject::invokeMethod(this, &TextBox::publishPrimarySelection, Qt::QueuedConnection);
}

void TextBox::publishPrimarySelection()
{
    m_primaryPending = false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // An empty selection leaves the primary selection as it was, as other programs do.
    if (m_dragging || m_document->selLength() == 0 || !clipboard->supportsSelection())
        return;
    clipboard->setMimeData(new SelectedBytes(m_document->selText()), QClipboard::Selection);
}

bool TextBox::pastePrimarySelection(const QPoint &viewportPos)
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return false;
    const Batch batch(this);
    moveCaret(offsetAt(viewportPos), false);
    try {
        // The same conversion as Paste: characters the code page lacks become '?'.
        const QByteArray bytes = CodePage::encode(clipboard->text(QClipboard::Selection));
        if (!bytes.isEmpty())
            m_document->setSelText(bytes);
    } catch (const std::bad_alloc &) {
        Q_EMIT outOfMemory();
    }
    ensureCaretVisible();
    return true;
}

void TextBox::noteDoubleClick(const QMouseEvent *event)
{
    m_tripleClickArmed = true;
    m_doubleClickTime = event->timestamp();
    m_doubleClickPos = event->position().toPoint();
}

bool TextBox::selectLineOnTripleClick(const QMouseEvent *event)
{
    if (!m_tripleClickArmed)
        return false;
    m_tripleClickArmed = false;
    const QStyleHints *hints = QGuiApplication::styleHints();
    const QPoint pos = event->position().toPoint();
    if (event->timestamp() - m_doubleClickTime >= ulong(hints->mouseDoubleClickInterval()) ||
        (pos - m_doubleClickPos).manhattanLength() >= hints->startDragDistance() ||
        (event->modifiers() & Qt::ShiftModifier))
        return false;
    const qint64 line = m_document->lineOfOffset(offsetAt(pos));
    m_document->setSelection(m_document->lineStart(line), m_document->lineEnd(line));
    m_dragging = false;
    return true;
}

bool TextBox::isContextMenuKey(const QKeyEvent *event)
{
    // The Menu key reaches contextMenuEvent() from the platform; Shift+F10, the other
    // key for it, does not everywhere.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    return event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier;
}

void TextBox::showContextMenu(const QPoint &globalPos)
{
    QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, mapFromGlobal(globalPos), globalPos);
    contextMenuEvent(&menuEvent);
}

QString TextBox::droppedFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return QString();
    const QList<QUrl> urls = mime->urls();
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return QString();
}

bool TextBox::acceptsDrop(const QMimeData *mime)
{
    return mime && (!droppedFile(mime).isEmpty() || mime->hasText());
}

void TextBox::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TextBox::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptsDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TextBox::dropEvent(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (!acceptsDrop(mime)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QString file = droppedFile(mime);
    if (!file.isEmpty()) {
        Q_EMIT FileDropped(file);
        return;
    }
    const Batch batch(this);
    moveCaret(offsetAt(event->position().toPoint()), false);
    try {
        const QByteArray bytes = CodePage::encode(mime->text());
        if (!bytes.isEmpty())
            m_document->setSelText(bytes);
    } catch (const std::bad_alloc &) {
        Q_EMIT outOfMemory();
    }
    ensureCaretVisible();
    setFocus(Qt::MouseFocusReason);
}
