/*
 * Answers an accessibility client's questions about a TextBox and turns the document's change
 * signals into accessibility events. A query arrives with int offsets, which are checked or
 * clamped against length(), widened to a byte range by segmentAt() and its helpers, and decoded to
 * text. Edits go through the box or the document and come back as signals like any typing. Between
 * signals the object holds the last caret, the last selection and a copy of the bytes near the
 * caret. That copy must be taken before a change and renewed after it, since removed bytes can no
 * longer be read from the document.
 */
#include "controls/TextBoxAccessible.h"

#include "controls/TextBox.h"
#include "platform/core/CodePage.h"
#include "text/TextDocument.h"
#include "text/TextNavigation.h"

#include <QFontInfo>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>

namespace {

// A change bigger than this is announced without its text: nobody wants megabytes read
// out, and decoding them would double the memory a large file takes.
constexpr qint64 kEventTextLimit = qint64(1) << 20;
// The bytes kept around the caret and the selection, so that a deletion can be announced
// with the text it took away.
constexpr qint64 kNearCaretMargin = 1024;
// Applies to the selection plus both margins. Above it only the caret's own surroundings are kept.
constexpr qint64 kNearCaretLimit = qint64(64) << 10;
// Sentences are looked for this far either side of the offset, within its line.
constexpr qint64 kSentenceWindow = 4096;
// A word or a line longer than this is handed out in pieces of this many characters, so
// that a query reads a bounded stretch of the text however long the run or the line.
constexpr qint64 kWordPiece = 4096;
constexpr qint64 kLinePiece = 64 * 1024;

// std::clamp needs low <= high. The callers pass 0 and a text length, which may be 0 but not less.
qint64 bounded(qint64 low, qint64 value, qint64 high)
{
    return std::clamp(value, low, high);
}

// Saturates instead of wrapping: an offset of 3000000000 is reported as 2147483647, not as a
// negative number.
int toInt(qint64 value)
{
    return int(bounded(INT_MIN, value, INT_MAX));
}

// Attribute values escape the characters that separate them.
QString escapedValue(const QString &value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (QChar c : value) {
        // A value "A:B" comes out as "A\:B", so a client splitting the list at colons and
        // semicolons still finds the right pairs. The backslash is escaped too, otherwise one
        // already in the value would read as an escape.
        if (c == u'\\' || c == u':' || c == u';' || c == u'=' || c == u',')
            escaped.append(u'\\');
        escaped.append(c);
    }
    return escaped;
}

QString rgb(const QColor &color)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(color.red()).arg(color.green()).arg(color.blue());
}

QAccessibleInterface *createTextBoxAccessible(const QString &key, QObject *object)
{
    // Qt asks with the object's class name and then with those of its base classes, so a class
    // derived from TextBox also ends up here. A null answer lets Qt try the next factory.
    if (key == QLatin1String("TextBox")) {
        if (auto *box = qobject_cast<TextBox *>(object))
            return new TextBoxAccessible(box);
    }
    return nullptr;
}

} // namespace

void TextBoxAccessible::installFactory()
{
    // Qt keeps one entry per factory, however often it is installed.
    QAccessible::installFactory(&createTextBoxAccessible);
}

TextBoxAccessible::TextBoxAccessible(TextBox *textBox)
    : QAccessibleWidget(textBox, QAccessible::EditableText)
{
    // The starting caret and selection are recorded below, so that the first signal is compared
    // with the real state and not with zeros.
    TextDocument *doc = textBox->document();
    // The box is the context: the connections die with it, and the destructor cuts them
    // when the interface goes first.
    m_changedConnection = QObject::connect(doc, &TextDocument::changed, textBox,
                                           [this](const TextChange &c) { onDocumentChanged(c); });
    m_selectionConnection = QObject::connect(doc, &TextDocument::selectionChanged, textBox,
                                             [this] { onSelectionChanged(); });
    m_lastCaret = doc->caret();
    m_lastSelection = {doc->selStart(), doc->selStart() + doc->selLength()};
    if (isListening())
        rememberNearCaret();
}

TextBoxAccessible::~TextBoxAccessible()
{
    // Both lambdas hold this, while their context is the box, which can outlive the interface.
    // Without the cut a later edit would call into a destroyed object.
    QObject::disconnect(m_changedConnection);
    QObject::disconnect(m_selectionConnection);
}

bool TextBoxAccessible::isListening() const
{
    return QAccessible::isActive();
}

void TextBoxAccessible::announce(QAccessibleEvent *event)
{
    QAccessible::updateAccessibility(event);
}

TextBox *TextBoxAccessible::textBox() const
{
    // The cast holds because the constructor takes nothing but a TextBox.
    return static_cast<TextBox *>(widget());
}

TextDocument &TextBoxAccessible::document() const
{
    return *textBox()->document();
}

qint64 TextBoxAccessible::length() const
{
    // With this cap every offset up to length() fits the interface's int. Checks against length()
    // therefore also shut out the part of a larger document that clients cannot address.
    return qMin<qint64>(document().length(), INT_MAX);
}

bool TextBoxAccessible::editable() const
{
    // The window disables the box while a file is being read into it.
    return textBox()->isEnabled();
}

// --- QAccessibleInterface -------------------------------------------------------------------

void *TextBoxAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Each interface is a separate base with its own address inside the object. The static_cast
    // moves the pointer to the right base before it becomes a void *, from which no later cast
    // could correct it.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TextBoxAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // Stays set while the box is disabled. Edits are then turned away by editable(), and the base
    // class reports the disabled state.
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    state.focusable = true;
    return state;
}

int TextBoxAccessible::childCount() const
{
    return 0;
}

QAccessibleInterface *TextBoxAccessible::child(int) const
{
    return nullptr;
}

int TextBoxAccessible::indexOfChild(const QAccessibleInterface *) const
{
    return -1;
}

QAccessibleInterface *TextBoxAccessible::childAt(int, int) const
{
    return nullptr;
}

// --- selection and caret ----------------------------------------------------------------------

void TextBoxAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    const TextDocument &doc = document();
    // Any other index, or an empty selection, is answered with 0, 0, so the out parameters are set
    // on every path.
    if (selectionIndex == 0 && doc.selLength() > 0) {
        *startOffset = toInt(doc.selStart());
        *endOffset = toInt(doc.selStart() + doc.selLength());
    } else {
        *startOffset = 0;
        *endOffset = 0;
    }
}

int TextBoxAccessible::selectionCount() const
{
    return document().selLength() > 0 ? 1 : 0;
}

void TextBoxAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void TextBoxAccessible::removeSelection(int selectionIndex)
{
    TextDocument &doc = document();
    // Putting both ends on the caret drops the selection without moving the caret, whichever end
    // of the selection it was on.
    if (selectionIndex == 0 && doc.selLength() > 0)
        doc.setSelection(doc.caret(), doc.caret());
}

void TextBoxAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    // The ends are clamped but not swapped. The first becomes the anchor and the second the caret,
    // so 10, 4 selects the same text as 4, 10 but leaves the caret at 4.
    const qint64 end = length();
    document().setSelection(bounded(0, startOffset, end), bounded(0, endOffset, end));
}

int TextBoxAccessible::cursorPosition() const
{
    return toInt(document().caret());
}

void TextBoxAccessible::setCursorPosition(int position)
{
    textBox()->setSelStart(bounded(0, position, length()));
}

// --- text and boundaries ------------------------------------------------------------------------

QString TextBoxAccessible::text(int startOffset, int endOffset) const
{
    // In a text of 10 characters, -5, 4 gives the first four and 8, -1 the last two. Reversed ends
    // such as 8, 3 give the empty text; they are not swapped as in deleteText().
    const qint64 end = length();
    const qint64 from = bounded(0, startOffset, end);
    const qint64 to = endOffset == -1 ? end : bounded(0, endOffset, end);
    if (from >= to)
        return QString();
    return CodePage::decode(read(from, to - from));
}

QByteArray TextBoxAccessible::read(qint64 from, qint64 count) const
{
    // Counts what is asked for, before the read. The counter is mutable because the queries that
    // come through here are const.
    m_bytesRead += qMax<qint64>(0, count);
    return document().mid(from, count);
}

int TextBoxAccessible::characterCount() const
{
    return toInt(length());
}

std::pair<qint64, qint64> TextBoxAccessible::characterAt(qint64 offset) const
{
    const TextDocument &doc = document();
    if (offset >= length())
        return {length(), length()};
    // In "a\r\nb" offset 1 matches this test and offset 2 the next one, and both give {1, 3}. At
    // offset 0 the second test asks about -1, so isCrLfAt() has to accept that.
    if (TextNavigation::isCrLfAt(doc, offset))
        return {offset, offset + 2};
    if (TextNavigation::isCrLfAt(doc, offset - 1))
        return {offset - 1, offset + 1};
    return {offset, offset + 1};
}

std::pair<qint64, qint64> TextBoxAccessible::wordAt(qint64 offset) const
{
    using TextNavigation::CharClass;
    const qint64 end = length();
    if (offset >= end)
        return {end, end};
    // Needs the check above: at the end of the text there is no byte to classify.
    const CharClass run = TextNavigation::classOf(read(offset, 1).at(0));
    // Breaks do not form runs: two empty lines in a row stay two segments, each handled as a
    // character so that CR LF is not split.
    if (run == CharClass::Break)
        return characterAt(offset);
    // Scanning up to a piece's length either side tells whether the run is longer than a
    // piece; a longer one is cut at the multiples of the piece's length.
    const qint64 lowest = qMax<qint64>(0, offset - kWordPiece);
    // The forward scan begins at offset + 1, so the extra 1 gives it a full piece's length to look
    // through.
    const qint64 highest = qMin(end, offset + kWordPiece + 1);
    const TextDocument &doc = document();
    const qint64 from = TextNavigation::startOfRun(doc, offset, run, lowest, &m_bytesRead);
    const qint64 to = TextNavigation::endOfRun(doc, offset + 1, run, highest, &m_bytesRead);
    // A scan that stopped at its limit has not seen the run's edge, unless that limit is the start
    // or the end of the text.
    const bool startFound = from > lowest || from == 0;
    const bool endFound = to < highest || to == end;
    // A run with both ends in sight but longer than a piece must still be cut, or offsets in the
    // same run would get different segments. A run from 3000 to 8000 gives {4096, 8000} for offset
    // 5000.
    if (startFound && endFound && to - from <= kWordPiece)
        return {from, to};
    // For a run from 1000 to 20000, offset 1500 gives {1000, 4096} and offset 5000 gives {4096,
    // 8192}. The piece begins less than 4096 before the offset and ends at most 4096 after it,
    // inside the scanned stretch, so a scan that hit its limit cannot shorten it.
    const qint64 pieceFrom = offset / kWordPiece * kWordPiece;
    return {qMax(from, pieceFrom), qMin(to, pieceFrom + kWordPiece)};
}

std::pair<qint64, qint64> TextBoxAccessible::sentenceAt(qint64 offset) const
{
    if (offset >= length())
        return {length(), length()};
    // In a very long line this is only the piece holding the offset, so a sentence also ends at a
    // piece's edge.
    const auto [lineFrom, lineTo] = lineAt(offset);
    const qint64 from = qMax(lineFrom, offset - kSentenceWindow);
    const qint64 to = qMin(lineTo, offset + kSentenceWindow);
    const QString window = CodePage::decode(read(from, to - from));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, window);
    // Each byte decodes to one character, so an index in the window is a document offset less
    // from. With "One. Two." starting at 100, offset 106 is index 6, the sentence is 5 to 9, and
    // the result is {105, 109}.
    const int at = int(offset - from);
    finder.setPosition(at);
    // An offset on a boundary already begins its sentence; stepping back from there would give the
    // one before. The step moves the finder, hence the second setPosition() before looking
    // forward.
    qsizetype start = finder.isAtBoundary() ? at : finder.toPreviousBoundary();
    finder.setPosition(at);
    qsizetype stop = finder.toNextBoundary();
    // The finder answers -1 when there is no boundary in that direction. The window's edge then
    // stands in for it.
    if (start < 0)
        start = 0;
    if (stop < 0)
        stop = window.size();
    return {from + start, from + stop};
}

std::pair<qint64, qint64> TextBoxAccessible::lineAt(qint64 offset) const
{
    const TextDocument &doc = document();
    const qint64 line = doc.lineOfOffset(offset);
    // From start to terminator is the line's content; next is where the following line begins, or
    // the end of the text for the last line. The line break lies between terminator and next.
    const qint64 start = doc.lineStart(line);
    const qint64 terminator = doc.lineEnd(line);
    const qint64 next =
        qMin(line + 1 < doc.lineCount() ? doc.lineStart(line + 1) : doc.length(), length());
    // A long line in pieces from its start; the last piece holds the terminator.
    const qint64 lastPiece = (terminator - start) / kLinePiece;
    // An offset inside the line break counts as one at the terminator, so it falls in the last
    // piece. With 70000 characters and CR LF from offset 0, lastPiece is 1: offset 100 gives {0,
    // 65536} and offset 70001 gives {65536, 70002}.
    const qint64 piece = qMin((qMin(offset, terminator) - start) / kLinePiece, lastPiece);
    const qint64 from = start + piece * kLinePiece;
    const qint64 to = piece == lastPiece ? next : qMin(from + kLinePiece, terminator);
    return {from, qMin(to, length())};
}

std::pair<qint64, qint64>
TextBoxAccessible::segmentAt(qint64 offset, QAccessible::TextBoundaryType boundaryType) const
{
    // At the end of the text the character, word and sentence kinds give an empty segment, while
    // the line kinds give the last line.
    switch (boundaryType) {
    case QAccessible::CharBoundary:
        return characterAt(offset);
    case QAccessible::WordBoundary:
        return wordAt(offset);
    case QAccessible::SentenceBoundary:
        return sentenceAt(offset);
    case QAccessible::ParagraphBoundary:
    case QAccessible::LineBoundary:
        return lineAt(offset);
    case QAccessible::NoBoundary:
        break;
    }
    return {0, length()};
}

QString TextBoxAccessible::slice(std::pair<qint64, qint64> range, int *startOffset,
                                 int *endOffset) const
{
    *startOffset = toInt(range.first);
    *endOffset = toInt(range.second);
    // The offsets are already written here, so an empty segment still tells the client where it
    // lies.
    if (range.second <= range.first)
        return QString();
    return CodePage::decode(read(range.first, range.second - range.first));
}

QString TextBoxAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int *startOffset, int *endOffset) const
{
    // An offset equal to length() is let through, because the caret can stand after the last
    // character.
    if (offset < 0 || offset > length()) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    return slice(segmentAt(offset, boundaryType), startOffset, endOffset);
}

QString TextBoxAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int *startOffset, int *endOffset) const
{
    if (offset < 0 || offset > length()) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    // Steps to the byte just before the current segment and takes the segment there. In "ab cd"
    // with words, offset 4 lies in {3, 5}, so the answer is the blank at {2, 3}. A segment
    // starting at 0 has nothing before it and gives the empty text at 0, 0.
    const qint64 start = segmentAt(offset, boundaryType).first;
    if (boundaryType == QAccessible::NoBoundary || start == 0)
        return slice({0, 0}, startOffset, endOffset);
    return slice(segmentAt(start - 1, boundaryType), startOffset, endOffset);
}

QString TextBoxAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                           int *startOffset, int *endOffset) const
{
    if (offset < 0 || offset > length()) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    const qint64 end = length();
    // Segments are half open, so the end of this one is the first offset of the next. In "ab cd"
    // offset 0 gives {0, 2}, and the answer is the blank at {2, 3}.
    const qint64 stop = segmentAt(offset, boundaryType).second;
    if (boundaryType == QAccessible::NoBoundary || stop >= end)
        return slice({end, end}, startOffset, endOffset);
    return slice(segmentAt(stop, boundaryType), startOffset, endOffset);
}

// --- geometry and attributes --------------------------------------------------------------------

QRect TextBoxAccessible::characterRect(int offset) const
{
    if (offset < 0 || offset > length())
        return QRect();
    const TextBox *box = textBox();
    // The box answers in viewport coordinates. Only the corner needs mapping to the screen, since
    // the size stays the same.
    const QRect inViewport = box->characterRect(offset);
    return QRect(box->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
}

int TextBoxAccessible::offsetAtPoint(const QPoint &point) const
{
    const TextBox *box = textBox();
    const QPoint inViewport = box->viewport()->mapFromGlobal(point);
    // Points over the scroll bars or the frame are outside the viewport and are turned away before
    // the box is asked.
    if (!box->viewport()->rect().contains(inViewport))
        return -1;
    const qint64 offset = box->offsetAtPoint(inViewport);
    return offset < 0 || offset > length() ? -1 : toInt(offset);
}

void TextBoxAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    const qint64 end = length();
    // The ends may come in either order. With 20, 10 the box scrolls to 19, the last character of
    // the range, and then to 10; an empty range at 10 scrolls to 10 both times.
    const qint64 from = bounded(0, qMin(startIndex, endIndex), end);
    const qint64 to = bounded(0, qMax(startIndex, endIndex), end);
    // The end first, so that the start wins when both do not fit.
    textBox()->scrollToOffset(qMax(from, to - 1));
    textBox()->scrollToOffset(from);
}

QString TextBoxAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    if (offset < 0 || offset > length()) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    *startOffset = 0;
    *endOffset = toInt(length());
    const TextBox *box = textBox();
    // QFontInfo describes the font really in use after matching, which may differ from the one the
    // box asked for.
    const QFontInfo shown(box->font());
    // All the values go in through one arg() call, which replaces the markers in a single pass. In
    // a chain of calls a font family containing "%2" would itself be taken for a marker.
    return QStringLiteral("font-family:%1;font-size:%2pt;font-weight:%3;color:%4;"
                          "background-color:%5;")
        .arg(escapedValue(shown.family()), QString::number(shown.pointSizeF()),
             shown.bold() ? QStringLiteral("700") : QStringLiteral("400"), rgb(box->foreColor()),
             rgb(box->backColor()));
}

// --- editing ------------------------------------------------------------------------------------

void TextBoxAccessible::deleteText(int startOffset, int endOffset)
{
    if (!editable())
        return;
    const qint64 end = length();
    const qint64 from = bounded(0, qMin(startOffset, endOffset), end);
    const qint64 to = bounded(0, qMax(startOffset, endOffset), end);
    // Erases directly, without selecting the range first as replaceText() does.
    if (to > from)
        document().erase(from, to - from);
}

void TextBoxAccessible::insertText(int offset, const QString &text)
{
    // An offset outside the text is refused here, not clamped: clamping would put the text
    // somewhere the client did not name.
    if (!editable() || offset < 0 || offset > length())
        return;
    const QByteArray bytes = CodePage::encode(text);
    if (bytes.isEmpty())
        return;
    // Setting the start clears any selection, so the next call inserts. In the other order the
    // text would go in at the old caret or over the old selection.
    textBox()->setSelStart(offset);
    textBox()->setSelText(bytes);
}

void TextBoxAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    if (!editable())
        return;
    const qint64 end = length();
    const qint64 from = bounded(0, qMin(startOffset, endOffset), end);
    const qint64 to = bounded(0, qMax(startOffset, endOffset), end);
    const QByteArray bytes = CodePage::encode(text);
    // Nothing to remove and nothing to insert: leaving here keeps the user's caret and selection
    // as they are. An empty text with a real range goes on and works as a deletion.
    if (from == to && bytes.isEmpty())
        return;
    TextBox *box = textBox();
    // Start before length, because setting the start drops the selection. For 9, 4 this selects
    // five characters from 4, and the text then takes their place.
    box->setSelStart(from);
    box->setSelLength(to - from);
    box->setSelText(bytes);
}

// --- events -------------------------------------------------------------------------------------

void TextBoxAccessible::onDocumentChanged(const TextChange &change)
{
    if (!isListening()) {
        // A change that goes by without being announced leaves the kept bytes out of date, so they
        // are marked as absent.
        m_nearCaretStart = -1;
        return;
    }
    TextBox *box = textBox();
    const TextDocument &doc = document();
    if (change.removed > kEventTextLimit || change.inserted > kEventTextLimit) {
        // Too large to describe: clients are told to look again, from the caret.
        QAccessibleEvent lookAgain(box, QAccessible::VisibleDataChanged);
        announce(&lookAgain);
        QAccessibleTextCursorEvent caret(box, toInt(doc.caret()));
        announce(&caret);
    } else {
        const int position = toInt(change.position);
        // The document already holds the new text at this point, so the inserted part can be read
        // from it; the removed part cannot, and comes from removedText().
        const QString inserted = CodePage::decode(doc.mid(change.position, change.inserted));
        if (change.removed == 0) {
            QAccessibleTextInsertEvent event(box, position, inserted);
            announce(&event);
        } else if (change.inserted == 0) {
            QAccessibleTextRemoveEvent event(box, position, removedText(change));
            announce(&event);
        } else {
            // Replacing "abc" with "xy" is sent as one update holding both texts, not as a removal
            // and an insertion. The events live on the stack, so announce() must be done with them
            // when it returns.
            QAccessibleTextUpdateEvent event(box, position, removedText(change), inserted);
            announce(&event);
        }
    }
    // Has to come after removedText(), which needs the bytes as they were before this change.
    rememberNearCaret();
}

void TextBoxAccessible::onSelectionChanged()
{
    const TextDocument &doc = document();
    const qint64 caret = doc.caret();
    const std::pair<qint64, qint64> selected{doc.selStart(), doc.selStart() + doc.selLength()};
    // The comparisons come before the stored values are overwritten below.
    const bool moved = caret != m_lastCaret;
    const bool hadSelection = m_lastSelection.first != m_lastSelection.second;
    const bool hasSelection = selected.first != selected.second;
    // A plain caret move from 5 to 6 changes the pair from {5, 5} to {6, 6}, but no selection was
    // there before or after, so it counts only as a move.
    const bool reselected = selected != m_lastSelection && (hadSelection || hasSelection);
    // Updated even when nobody listens, so that the first event sent once a client starts is
    // measured from the current state.
    m_lastCaret = caret;
    m_lastSelection = selected;
    if (!isListening()) {
        m_nearCaretStart = -1;
        return;
    }
    TextBox *box = textBox();
    if (reselected) {
        // A selection that has gone is reported as -1, -1.
        QAccessibleTextSelectionEvent event(box, hasSelection ? toInt(selected.first) : -1,
                                            hasSelection ? toInt(selected.second) : -1);
        event.setCursorPosition(toInt(caret));
        announce(&event);
    }
    if (moved) {
        QAccessibleTextCursorEvent event(box, toInt(caret));
        announce(&event);
    }
    rememberNearCaret();
}

QString TextBoxAccessible::removedText(const TextChange &change) const
{
    // Undoes the change's effect on the length: a text of 100 that lost 3 and gained 5 is now 102,
    // and 102 - 5 + 3 gives 100 again. If that differs from the length stored with the kept bytes,
    // they belong to another state and their offsets cannot be relied on.
    const qint64 lengthBefore = document().length() - change.inserted + change.removed;
    const qint64 keptEnd = m_nearCaretStart + m_nearCaret.size();
    if (m_nearCaretStart >= 0 && m_nearCaretDocLength == lengthBefore &&
        change.position >= m_nearCaretStart && change.position + change.removed <= keptEnd)
        return CodePage::decode(
            QByteArrayView(m_nearCaret).sliced(change.position - m_nearCaretStart, change.removed));
    // The right number of blanks keeps a client's offsets in step even though the words are lost.
    // The caller limits removed to kEventTextLimit, which bounds this string.
    return QString(qsizetype(change.removed), u' ');
}

void TextBoxAccessible::rememberNearCaret()
{
    const TextDocument &doc = document();
    const qint64 end = doc.length();
    const qint64 caret = doc.caret();
    // Covers anchor and caret with a margin on both sides: 5000 and 6000 keep 3976 to 7024.
    qint64 from = qMax<qint64>(0, qMin(doc.anchor(), caret) - kNearCaretMargin);
    qint64 to = qMin(end, qMax(doc.anchor(), caret) + kNearCaretMargin);
    // With 100000 characters selected the range would be 102048, over the limit, so only 1024
    // either side of the caret is kept. Deleting such a selection is then announced as blanks.
    if (to - from > kNearCaretLimit) {
        from = qMax<qint64>(0, caret - kNearCaretMargin);
        to = qMin(end, caret + kNearCaretMargin);
    }
    // Read straight from the document and not through read(), so bytesRead() counts only what
    // queries cost.
    m_nearCaret = doc.mid(from, to - from);
    m_nearCaretStart = from;
    m_nearCaretDocLength = end;
}
