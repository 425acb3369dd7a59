// TextBox: the mouse, drag and drop, the context menu and the primary selection.
#include "controls/TextBox.h"

#include "controls/ClipboardText.h"

#include "platform/core/CodePage.h"
#include "platform/core/FileNames.h"
#include "text/SnapshotText.h"
#include "text/TextNavigation.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyleHints>
#include <QUrl>

#include <new>

namespace {

// Handles the pointer in a TextBox: clicks, drags, the wheel, the context menu, drops and the
// primary selection. A left press places the caret and raises m_dragging; moves then extend the
// selection, and while the pointer is outside the viewport a timer keeps scrolling towards it. A
// double click arms a check that the next left press uses to recognise a triple click. The release
// schedules the primary selection, which is published later from the event loop. Pasted and
// dropped text is encoded to the code page before it replaces the selection.
constexpr int kDragScrollInterval = 50; // ms between auto-scroll steps of a drag

// The primary selection as X11 and Wayland keep it: the selected part of the document
// as it was when the selection settled, sharing the document's blocks, turned into text
// only when a program asks for it. Selecting a large text copies nothing.
class SelectedText : public QMimeData
{
public:
    explicit SelectedText(TextSnapshot bytes) : m_bytes(std::move(bytes)) {}

    QStringList formats() const override { return {QStringLiteral("text/plain")}; }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        // A prefix match, so that a type with parameters, such as text/plain;charset=utf-8, is
        // answered too.
        if (!mimeType.startsWith(QLatin1String("text/plain")))
            return QVariant();
        // Asked for from the event loop by another program: a text too large for memory
        // is refused to it, and the editor goes on.
        try {
            const QString text = SnapshotText::decode(m_bytes);
            // A request for raw bytes gets UTF-8; any other gets the QString, left to QVariant to
            // convert.
            if (type.id() == QMetaType::QByteArray)
                return text.toUtf8();
            return text;
        } catch (const std::bad_alloc &) {
            return QVariant();
        }
    }

private:
    TextSnapshot m_bytes;
};

} // namespace

// --- mouse --------------------------------------------------------------------------------

void TextBox::mousePressEvent(QMouseEvent *event)
{
    // Where the platform has a primary selection the click is used up, even if there was nothing
    // to paste. Elsewhere the call returns false and the press falls through to the base class.
    if (event->button() == Qt::MiddleButton && pastePrimarySelection(event->position().toPoint())) {
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Runs before the caret is placed and for every left press, so that a press which is no third
    // click disarms the check.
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
    // Kept for autoScrollDrag(), which has no mouse event to read the position from.
    m_dragPos = event->position().toPoint();
    dragTo(m_dragPos);
    // A pointer held still outside the viewport sends no moves, so the timer takes over there. It
    // is started only when idle, because restarting it on each move would keep putting off the
    // next step.
    if (viewport()->rect().contains(m_dragPos))
        m_dragTimer.stop();
    else if (!m_dragTimer.isActive())
        m_dragTimer.start(kDragScrollInterval, this);
    event->accept();
}

void TextBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Must be down by the time publishPrimarySelection() runs, which gives up while a drag is
        // on.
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
    const auto [from, to] =
        TextNavigation::wordAround(*m_document, offsetAt(event->position().toPoint()));
    m_document->setSelection(from, to);
    // With no drag under way, a small move before the button comes up leaves the word selected
    // instead of pulling its end to the pointer.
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

void TextBox::autoScrollDrag()
{
    // Vertically each step is one line plus one for every full line height of distance: at a line
    // height of 16, a pointer 40 pixels above the top scrolls 1 + 2 = 3 lines.
    const QRect inside = viewport()->rect();
    QScrollBar *vertical = verticalScrollBar();
    QScrollBar *horizontal = horizontalScrollBar();
    // Faster the further the pointer is outside.
    if (m_dragPos.y() < inside.top())
        vertical->setValue(vertical->value() - 1 - (inside.top() - m_dragPos.y()) / m_lineHeight);
    else if (m_dragPos.y() > inside.bottom())
        vertical->setValue(vertical->value() + 1 +
                           (m_dragPos.y() - inside.bottom()) / m_lineHeight);
    if (m_dragPos.x() < inside.left())
        horizontal->setValue(horizontal->value() - horizontal->singleStep());
    else if (m_dragPos.x() > inside.right())
        horizontal->setValue(horizontal->value() + horizontal->singleStep());
    // Follows the scrolling, so the selection reaches into the text just brought into view
    // although the pointer has not moved.
    dragTo(m_dragPos);
}

void TextBox::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // Only a purely vertical turn is redirected; a wheel or touchpad that already reports sideways
    // movement is left to the base class.
    if ((event->modifiers() & Qt::ShiftModifier) && delta.x() == 0 && delta.y() != 0) {
        QScrollBar *horizontal = horizontalScrollBar();
        const int lines = QGuiApplication::styleHints()->wheelScrollLines();
        // A notch is 120 units: with 3 lines and a single step of 10 it scrolls by 30, and a finer
        // wheel sending 40 units scrolls by 10.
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
    const auto guarded = [this](auto edit) {
        // The edit is captured by value, since the action calls it from menu.exec(), long after
        // guarded() has returned.
        return [this, edit] {
            try {
                edit();
            } catch (const std::bad_alloc &) {
                Q_EMIT outOfMemory();
            }
        };
    };
    QClipboard *clipboard = QGuiApplication::clipboard();
    menu.addAction(tr("&Undo"), this, guarded([this] { undo(); }))
        ->setEnabled(m_document->canUndo());
    menu.addSeparator();
    menu.addAction(tr("Cu&t"), this, guarded([this, clipboard] { cut(*clipboard); }))
        ->setEnabled(selected);
    menu.addAction(tr("&Copy"), this, guarded([this, clipboard] { copy(*clipboard); }))
        ->setEnabled(selected);
    menu.addAction(tr("&Paste"), this, guarded([this, clipboard] { paste(*clipboard); }))
        ->setEnabled(clip && clip->hasText());
    menu.addAction(tr("&Delete"), this, guarded([this] { deleteForward(); }))->setEnabled(selected);
    menu.addSeparator();
    // Disabled once everything is selected, and also in an empty document, where 0 < 0 is false.
    menu.addAction(tr("Select &All"), this, guarded([this] { selectAll(); }))
        ->setEnabled(m_document->selLength() < m_document->length());
    const QRect caret = caretRect();
    // A menu asked for by key opens below the caret. A null caret rectangle falls back on the
    // event's position, which showContextMenu() sets to the point it was given.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse || caret.isNull()
                          ? event->globalPos()
                          : viewport()->mapToGlobal(caret.bottomLeft());
    menu.exec(at);
}

// --- the primary selection, triple click, the context menu key and drops -----------------

void TextBox::schedulePrimarySelection()
{
    // Requests made before the queued call runs collapse into that one call.
    if (m_primaryPending)
        return;
    m_primaryPending = true;
    // Once the selection has settled: a key or a drag moves it many times on the way.
    QMetaObject::invokeMethod(this, &TextBox::publishPrimarySelection, Qt::QueuedConnection);
}

void TextBox::publishPrimarySelection()
{
    // Cleared before the early return below, so that the next request is queued again even when
    // this one publishes nothing.
    m_primaryPending = false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // An empty selection leaves the primary selection as it was, as other programs do.
    if (m_dragging || m_document->selLength() == 0 || !clipboard->supportsSelection())
        return;
    try {
        const TextSnapshot selected =
            m_document->snapshot().mid(m_document->selStart(), m_document->selLength());
        // The clipboard takes ownership of the object, so it is not deleted here.
        clipboard->setMimeData(new SelectedText(selected), QClipboard::Selection);
    } catch (const std::bad_alloc &) {
        // The primary selection stays as it was; the text and the clipboard are untouched.
    }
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
        if (const TextSnapshot text = ClipboardText::read(*clipboard, QClipboard::Selection);
            text.length() > 0)
            m_document->setSelText(text);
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
    // Disarmed by the first left press after the double click, whether it qualifies or not, so one
    // double click leads to at most one line selection.
    m_tripleClickArmed = false;
    const QStyleHints *hints = QGuiApplication::styleHints();
    const QPoint pos = event->position().toPoint();
    // Both limits are exclusive: with 500 ms and 10 pixels, a press after 499 ms and 9 pixels away
    // counts, one at 500 or 10 does not. Shift is left out because mousePressEvent() uses it to
    // extend the selection.
    if (event->timestamp() - m_doubleClickTime >= ulong(hints->mouseDoubleClickInterval()) ||
        (pos - m_doubleClickPos).manhattanLength() >= hints->startDragDistance() ||
        (event->modifiers() & Qt::ShiftModifier))
        return false;
    const qint64 line = m_document->lineOfOffset(offsetAt(pos));
    m_document->setSelection(m_document->lineStart(line), m_document->lineEnd(line));
    m_dragging = false;
    return true;
}

void TextBox::showContextMenu(const QPoint &globalPos)
{
    // The Keyboard reason makes contextMenuEvent() prefer the caret to the position passed in.
    QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, mapFromGlobal(globalPos), globalPos);
    contextMenuEvent(&menuEvent);
}

QString TextBox::droppedFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return QString();
    const QList<QUrl> urls = mime->urls();
    for (const QUrl &url : urls) {
        // The name's own bytes, which QUrl would read as UTF-8.
        if (url.isLocalFile())
            return FileNames::fromUrl(url);
    }
    return QString();
}

bool TextBox::acceptsDrop(const QMimeData *mime)
{
    // A dropped web address is no local file, but is still accepted when it comes with text.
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
    // Files come before text, since a dropped file may carry its address as text too, which would
    // otherwise be inserted.
    if (!file.isEmpty()) {
        Q_EMIT FileDropped(file);
        return;
    }
    const Batch batch(this);
    // As with the primary selection, placing the caret empties the selection, so the dropped text
    // replaces nothing.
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
