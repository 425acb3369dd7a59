// TextBox: keys, the commands they run, and input methods.
#include "controls/TextBox.h"

#include "controls/ClipboardText.h"

#include "platform/core/CodePage.h"
#include "text/SnapshotText.h"
#include "text/TextNavigation.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QScrollBar>

#include <new>

using namespace TextNavigation;

namespace {

constexpr qint64 kSurroundingBytes = 512; // input methods see this much either side

// The part of the caret's line an input method is shown: never the whole document.
std::pair<qint64, qint64> surroundingRange(const TextDocument &doc)
{
    const qint64 caret = doc.caret();
    const qint64 line = doc.lineOfOffset(caret);
    // In a line from 1000 to 3000 with the caret at 2000 the range is {1488, 2512}.
    const qint64 from = qMax(doc.lineStart(line), caret - kSurroundingBytes);
    // A caret between CR and LF lies past the line's end. The qMax keeps the range from ending
    // before it, so from <= caret <= to holds, and inputMethodQuery() relies on that when it
    // subtracts.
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
    // Rejects Ctrl or Alt alone, where the two flags differ, and lets both together through.
    if (ctrl != alt || (mods & Qt::MetaModifier))
        return false;
    // Checked as whole code points, since half of a surrogate pair would not count as printable.
    // One unprintable character turns the whole text away, which keeps out the control characters
    // that keys like Escape carry.
    const QList<uint> codePoints = text.toUcs4();
    for (uint c : codePoints) {
        if (!QChar::isPrint(char32_t(c)))
            return false;
    }
    return true;
}

} // namespace

// Selecting variants have no commands of their own: Shift+Left is CharLeft with the binding's
// extend flag set, which run() hands on to moveCaret().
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
    // UnknownKey where the platform has no standard binding for the row; then only the fixed key
    // below counts.
    QKeySequence::StandardKey standard;
    int key;
    Qt::KeyboardModifiers modifiers;
    Command command;
    bool extend;
    bool owned;
};

const TextBox::KeyBinding *TextBox::bindingFor(const QKeyEvent *event)
{
    using K = QKeySequence;
    using C = Command;
    constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
    constexpr Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    constexpr Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // Static, because byKey and the callers hold pointers to its rows. A new row needs a key and
    // modifiers not used by another, since a later insert under the same combination replaces the
    // earlier one.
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
        // A key already present is left alone, so a platform binding cannot take over one of the
        // fixed keys, and between two platform bindings the earlier row wins.
        for (const KeyBinding &binding : table) {
            if (binding.standard == K::UnknownKey)
                continue;
            const QList<QKeySequence> sequences = QKeySequence::keyBindings(binding.standard);
            for (const QKeySequence &sequence : sequences) {
                // One key event can match only a single chord, so sequences of several are left
                // out.
                if (sequence.count() == 1 && !keys.contains(sequence[0].toCombined()))
                    keys.insert(sequence[0].toCombined(), &binding);
            }
        }
        return keys;
    }();
    // Keys on the numeric pad carry KeypadModifier, which would make the lookup miss. Without it
    // the pad's arrows and Enter find the same rows as the others.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    return byKey.value(QKeyCombination(mods, Qt::Key(event->key())).toCombined(), nullptr);
}

// --- keys ---------------------------------------------------------------------------------

bool TextBox::ownsShortcut(const QKeyEvent *event) const
{
    // Ctrl+A stays with the control, Ctrl+Z is left to the window, and a printable character is
    // kept even if the window has a shortcut on it.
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
        // True says only that the event was dealt with; the accepted flag carries the answer. When
        // it is off and no shortcut matches, the key still arrives as a KeyPress, so Ctrl+C also
        // works in a window without such a menu entry.
        return true;
    }
    // Has to be caught before the base class, whose event() uses Tab to move the focus and would
    // not pass it to keyPressEvent(). Shift+Tab is not caught and still moves back.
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
    // Lives until the function returns, so it spans both the command and the scrolling that
    // follows it.
    const Batch batch(this);
    try {
        // Bindings are looked up before typed text, so a key that has both runs its command.
        if (const KeyBinding *binding = bindingFor(event)) {
            run(binding->command, binding->extend);
        } else if (isTypedText(event)) {
            typeBytes(CodePage::encode(event->text()));
            ensureCaretVisible();
        } else {
            // Left unaccepted, so that Qt can offer the key to the parent widget. The early return
            // is needed because the end of the function accepts.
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
    // A held key produces release events between its repeats; only the real release is signalled.
    if (!event->isAutoRepeat())
        Q_EMIT KeyUp(event->key(), event->modifiers());
    event->accept();
}

void TextBox::typeBytes(const QByteArray &bytes)
{
    // The signals for the whole text go out first, and then it enters the document in one call.
    // The cast matters where char is signed: byte 0xE9 would otherwise be signalled as -23 and not
    // 233.
    for (char b : bytes)
        Q_EMIT KeyPress(static_cast<unsigned char>(b));
    m_document->typeText(bytes);
}

void TextBox::moveCaret(qint64 offset, bool extend)
{
    // With the anchor at 4, moving to 9 selects 4 to 9 when extending. Otherwise both ends land on
    // 9 and no selection is left.
    m_document->setSelection(extend ? m_document->anchor() : offset, offset);
}

qint64 TextBox::verticalTarget(qint64 lines)
{
    const qint64 caret = m_document->caret();
    const qint64 line = m_document->lineOfOffset(caret);
    // A negative value means no column is remembered yet. The x position is taken at the first
    // vertical move and used again by the following ones, so passing through a short line does not
    // pull the caret to the left for good.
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
        // With 4 to 9 selected, a plain Left goes to 4 and a plain Right to 9, wherever the caret
        // was. Only when extending, or with nothing selected, does the caret step by one
        // character.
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
        // Negative is up: with 30 visible rows PageUp gives -30 and LineDown gives 1.
        const qint64 step = (page ? visibleRows() : 1) * (up ? -1 : 1);
        if (page)
            verticalScrollBar()->setValue(int(verticalScrollBar()->value() + step));
        // Raised only around this move and lowered at once, so that the next horizontal move or
        // edit does not count as a vertical one.
        m_keepPreferredX = true;
        moveCaret(verticalTarget(step), extend);
        m_keepPreferredX = false;
        break;
    }
    case Command::LineHome:
        moveCaret(doc.lineStart(doc.lineOfOffset(caret)), extend);
        break;
    case Command::LineEnd:
        // A caret between CR and LF is already past the line's end; the qMax keeps End from moving
        // it backwards.
        moveCaret(qMax(caret, doc.lineEnd(doc.lineOfOffset(caret))), extend);
        break;
    case Command::DocumentHome:
        moveCaret(0, extend);
        break;
    case Command::DocumentEnd:
        moveCaret(doc.length(), extend);
        break;
    case Command::Backspace:
        // The signal goes out before the deletion, so a receiver still sees the old text.
        // DeleteForward sends none.
        Q_EMIT KeyPress(8);
        doc.deleteBackward();
        break;
    case Command::DeleteForward:
        doc.deleteForward();
        break;
    case Command::WordBackspace:
        // A selection is removed as it is, without going on to the word's start. Otherwise, with
        // the caret at 7 and the word starting at 4, three bytes from 4 are erased; at the start
        // of the text nothing happens.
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
        // One signal for the key, although two bytes enter the text.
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
        cut(*QGuiApplication::clipboard());
        break;
    case Command::Copy:
        copy(*QGuiApplication::clipboard());
        break;
    case Command::Paste:
        paste(*QGuiApplication::clipboard());
        break;
    }
    // Also when nothing moved: a key brings a caret scrolled out of sight back into view.
    ensureCaretVisible();
}

void TextBox::cut(QClipboard &clipboard)
{
    // The copy has to come first, since the next call removes the selected text.
    copy(clipboard);
    setSelText(QByteArray());
}

void TextBox::copy(QClipboard &clipboard) const
{
    const TextDocument &doc = *m_document;
    // Only the selected part of the snapshot is decoded, not the whole document.
    clipboard.setText(SnapshotText::decode(doc.snapshot().mid(doc.selStart(), doc.selLength())));
}

void TextBox::paste(const QClipboard &clipboard)
{
    // A large text goes in as blocks that the document and its undo step take over:
    // no copy of the whole beside it.
    setSelText(ClipboardText::read(clipboard, QClipboard::Clipboard));
}

bool TextBox::isContextMenuKey(const QKeyEvent *event)
{
    // The Menu key reaches contextMenuEvent() from the platform; Shift+F10, the other
    // key for it, does not everywhere.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    // The modifiers must be exactly Shift: with Ctrl held as well, the key is not taken for the
    // menu key.
    return event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier;
}

// --- input methods ------------------------------------------------------------------------

void TextBox::inputMethodEvent(QInputMethodEvent *event)
{
    const Batch batch(this);
    // The committed text is handled before the new preedit, because one event can finish a
    // composition and begin the next.
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        if (event->replacementLength() > 0) {
            // The start is relative to the caret and often negative: with the caret at 10, a start
            // of -3 and a length of 3 select 7 to 10, and the committed text then takes their
            // place.
            const qint64 from = m_document->caret() + event->replacementStart();
            m_document->setSelection(from, from + event->replacementLength());
        }
        try {
            typeBytes(CodePage::encode(event->commitString()));
        } catch (const std::bad_alloc &) {
            Q_EMIT outOfMemory();
        }
    }
    // The preedit stays out of the document, so it makes no edits and no undo steps. Each event
    // replaces the previous one, and an empty string ends the composition.
    m_preedit = event->preeditString();
    m_preeditCursor = int(m_preedit.size());
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        // Without such an attribute the cursor stays at the preedit's end, as set above. The
        // position comes from the input method, so it is kept within the string.
        if (attribute.type == QInputMethodEvent::Cursor)
            m_preeditCursor = qBound(0, attribute.start, int(m_preedit.size()));
    }
    ensureCaretVisible();
    viewport()->update();
    // Makes the input method ask again for the caret's rectangle and the text around it, which may
    // both have changed; its candidate window would otherwise stay at the old place.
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
        // The caret's rectangle is in viewport coordinates, while Qt expects the widget's, hence
        // the shift by the viewport's position.
        return QRectF(caretRect().translated(viewport()->pos()));
    case Qt::ImAbsolutePosition:
        // Counted from the start of the document, unlike ImCursorPosition below, which counts
        // within the surrounding text.
        return doc.caret();
    default:
        break;
    }
    const auto [from, to] = surroundingRange(doc);
    switch (query) {
    case Qt::ImCursorPosition:
        // Must count from the same start as ImSurroundingText: with the caret at 2000 and the
        // range starting at 1488 this gives 512. One byte decodes to one character, so the
        // difference also holds for the decoded text.
        return doc.caret() - from;
    case Qt::ImAnchorPosition:
        // The anchor may lie on another line or far away, so it is moved to the nearer end of the
        // range: an anchor at 100 with a range from 1488 gives 0.
        return qBound(from, doc.anchor(), to) - from;
    case Qt::ImSurroundingText:
        return CodePage::decode(doc.mid(from, to - from));
    case Qt::ImTextBeforeCursor:
        return CodePage::decode(doc.mid(from, doc.caret() - from));
    case Qt::ImTextAfterCursor:
        return CodePage::decode(doc.mid(doc.caret(), to - doc.caret()));
    case Qt::ImCurrentSelection:
        // A longer selection is cut to its first 1024 bytes, so that selecting a whole large file
        // does not decode it for the input method.
        return CodePage::decode(
            doc.mid(doc.selStart(), qMin(doc.selLength(), 2 * kSurroundingBytes)));
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}
