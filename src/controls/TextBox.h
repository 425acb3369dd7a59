// The editor's multi-line text box: a view over a TextDocument with no word wrap, both
// scroll bars and the properties and events that the rest of the program uses. Offsets
// and lengths are 0-based byte offsets; one byte is one character of the code page.
#pragma once

#include "controls/LineLayoutCache.h"
#include "text/TextDocument.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>

class QClipboard;
class QMimeData;

class TextBox : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // Blank pixels left of every line's start and right of the widest line's end.
    static constexpr int textMargin = 4;

    explicit TextBox(QWidget *parent = nullptr);
    ~TextBox() override;

    TextDocument *document() const;

    // --- the properties of a text box ----------------------------------------------
    QByteArray text() const;
    TextSnapshot snapshot() const;          // the document's bytes now, shared, for any thread
    void setText(const QByteArray &bytes);  // fresh undo history, caret at 0
    void setText(const TextSnapshot &text); // the same, taking over text's blocks
    qint64 length() const;

    qint64 selStart() const;
    void setSelStart(qint64 offset); // moves the caret, clears the selection (clamped)
    qint64 selLength() const;
    void setSelLength(qint64 count); // extends from selStart() (clamped)
    QByteArray selText() const;
    void setSelText(const QByteArray &bytes);  // replaces the selection, caret after it
    void setSelText(const TextSnapshot &text); // the same, taking over text's blocks

    // CR LF pairs whose CR stands before offset (the line indicator's count).
    qint64 crlfCountBefore(qint64 offset) const;

    // --- the control's own actions (the menu's commands call these) -----------------
    // The keys and the context menu run the same ones. Those that edit throw
    // std::bad_alloc when memory runs out, the text as it was.
    void undo();
    void redo();
    void deleteForward(); // the selection, else the next character, CR LF as one
    // The selection onto the clipboard, the empty text when nothing is selected, then
    // removed. Clipboard text leaves the document through the code page.
    void cut(QClipboard &clipboard);
    // The selection onto the clipboard; the text is not changed.
    void copy(QClipboard &clipboard) const;
    // Replaces the selection with the clipboard's text as it stands, line breaks
    // included; an empty clipboard deletes the selection. Characters the code page
    // lacks become '?'.
    void paste(const QClipboard &clipboard);
    // setSelStart(0), then setSelLength(length()), each scrolling as it does: the whole
    // text selected and its end in view. The focus is not changed.
    void selectAll();

    // --- appearance ----------------------------------------------------------------
    QString fontName() const; // as set, even when drawn with a substitute
    void setFontName(const QString &name);
    double fontSize() const; // points
    void setFontSize(double points);
    bool fontBold() const;
    void setFontBold(bool bold);
    QColor foreColor() const;
    void setForeColor(const QColor &color);
    QColor backColor() const;
    void setBackColor(const QColor &color);

    // Public in QWidget too: the caret rectangle, font and a slice of the caret's line
    // (never the whole document) for input methods.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // The first local file among a drop's URLs, or the empty text: what a drop opens.
    static QString droppedFile(const QMimeData *mime);

    // --- geometry for assistive technology (viewport pixels) -------------------------
    // The box of the character at offset: a line's terminator and the end of the text
    // are a blank wide. It may lie outside the viewport. offset is clamped to the text.
    QRect characterRect(qint64 offset) const;
    // The character under the point (right of a line's end: its terminator or the end
    // of the text), or -1 above the first shown line or below the last line.
    qint64 offsetAtPoint(const QPoint &viewportPos) const;
    // Scrolls as little as needed to show the character at offset (clamped to the text).
    void scrollToOffset(qint64 offset);

Q_SIGNALS:
    // After every change of the content, typed or assigned: once per operation, and
    // only when the content really changed. A selection move sends none.
    void Change();
    // A key that produces a character (Enter 13, Backspace 8, Tab 9 included), before
    // the character is applied.
    void KeyPress(int keyAscii);
    // Every key release while the control has the focus; an auto-repeated key sends one
    // release, when it is let go.
    void KeyUp(int key, Qt::KeyboardModifiers modifiers);
    // A file was dropped on the box: path is the first local file of the drop. The box
    // does not open it; its window does.
    void FileDropped(const QString &path);
    // A key or an input method asked for an edit that did not fit into memory; the
    // text, selection and undo history are as they were before it.
    void outOfMemory();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    enum class Command;
    struct KeyBinding;
    static const KeyBinding *bindingFor(const QKeyEvent *event);

    // Holds back the scroll-range and caret-visibility work that the document's signals
    // ask for until the outermost operation ends, so that one key does it once.
    class Batch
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
    void flushPending();

    // --- reacting to the document ----------------------------------------------------
    void onDocumentChanged(const TextChange &change);
    void onSelectionChanged();
    void noteLineLengths(qint64 firstLine, qint64 lastLine);
    // Schedules a repaint of the rows that show lines [firstLine, lastLine].
    void updateLines(qint64 firstLine, qint64 lastLine);
    void updateCaret(); // the caret's last painted box and its box now

    // --- keys -------------------------------------------------------------------------
    bool ownsShortcut(const QKeyEvent *event) const;
    void run(Command command, bool extend);
    void typeBytes(const QByteArray &bytes);
    void moveCaret(qint64 offset, bool extend);
    qint64 verticalTarget(qint64 lines);

    // --- geometry (viewport pixels; content x is from the left of every line) ---------
    void applyFont();
    void updateScrollBars();
    void ensureCaretVisible();
    int visibleRows() const;
    qreal scrollX() const; // pixels scrolled off the left
    qreal contentX(int viewportX) const;
    int viewportX(qreal contentX) const;
    qint64 offsetAt(const QPoint &viewportPos) const;
    QRect caretRect() const; // viewport coordinates; empty when the caret line is off screen
    void restartBlink();
    void dragTo(const QPoint &viewportPos);
    void autoScrollDrag(); // a step of the scroll while a drag is outside the viewport
    void paintLine(QPainter &painter, qint64 line, int y, qreal left, qreal right);
    // A line drawn from the font's glyph table, without a layout.
    void paintPlainLine(QPainter &painter, const LineLayoutCache::Line &laid, int y);
    void paintPreedit(QPainter &painter);

    // --- desktop habits -----------------------------------------------------------------
    // The selection becomes the primary selection (X11, Wayland) once it settles.
    void schedulePrimarySelection();
    void publishPrimarySelection();
    // Middle click: the caret to the point, then the primary selection pasted there as
    // one undo step. False where the platform has no primary selection.
    bool pastePrimarySelection(const QPoint &viewportPos);
    // A press soon after a double click, near it: the whole line, without its terminator.
    bool selectLineOnTripleClick(const QMouseEvent *event);
    void noteDoubleClick(const QMouseEvent *event);
    static bool isContextMenuKey(const QKeyEvent *event); // Shift+F10
    void showContextMenu(const QPoint &globalPos);
    // What a drop would do: open a file (through the window), insert text, or nothing.
    static bool acceptsDrop(const QMimeData *mime);

    TextDocument *m_document = nullptr;
    mutable LineLayoutCache m_layouts; // filled on demand, also by const measuring
    QString m_fontName = QStringLiteral("MS Sans Serif");
    double m_fontSize = 9.75;
    bool m_fontBold = false;
    QFont m_nameFont; // the names in the boxes of control bytes
    QColor m_foreColor;
    QColor m_backColor;
    int m_lineHeight = 16;
    qint64 m_longestLine = 0; // bytes of the longest line known
    qreal m_preferredX = -1;  // the x that Up and Down keep, -1 when unset
    bool m_keepPreferredX = false;
    bool m_scrollToCaret = true;
    bool m_caretOn = true;
    QBasicTimer m_blinkTimer;
    QBasicTimer m_dragTimer;  // auto-scroll while a drag is outside the viewport
    QBasicTimer m_rangeTimer; // recounts the horizontal range once edits that removed text pause
    bool m_dragging = false;
    qint64 m_scrollScale = 1; // pixels per step of the horizontal scroll bar
    int m_batchDepth = 0;
    bool m_pendingScrollBars = false;
    bool m_pendingCaretVisible = false;
    QRect m_paintedCaret;      // where the caret was last drawn (viewport pixels)
    qint64 m_shownSelFrom = 0; // the selection as last scheduled for painting
    qint64 m_shownSelTo = 0;
    qint64 m_shownSelFromLine = 0; // and its lines then
    qint64 m_shownSelToLine = 0;
    QPoint m_dragPos;
    QString m_preedit; // input-method text being composed, shown at the caret
    bool m_primaryPending = false;
    bool m_tripleClickArmed = false;
    quint64 m_doubleClickTime = 0; // event time of the last double click
    QPoint m_doubleClickPos;
    int m_preeditCursor = 0;
};