// What assistive technology sees of a TextBox: an editable multi-line text whose
// characters are the document's bytes (one each, so CR LF counts as two), with its caret,
// selection, character/word/line boundaries and geometry, and edits that go through the
// document as one undo step each. Bytes are decoded through the code page, each to one
// character, only where needed: the slice or boundary segment handed out, a window of up
// to 4096 bytes either side within its line to find a sentence, the whole document only
// when a client asks for all of it; and for events the text a change inserted (up to
// 1 MiB) and the text it removed when the bytes kept around the caret hold it (else as
// many blanks).
//
// Offsets here are the interface's ints: a document beyond INT_MAX characters is seen up
// to INT_MAX. Geometry is in screen coordinates. Events (text inserted, removed or
// replaced, caret moved, selection changed) are sent only while QAccessible::isActive(),
// so that they cost nothing when no assistive technology is running.
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QByteArray>
#include <QMetaObject>

#include <utility>

class TextBox;
class TextDocument;
struct TextChange;

class TextBoxAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface
{
public:
    explicit TextBoxAccessible(TextBox *textBox);

    // Makes QAccessible::queryAccessibleInterface() answer with this class for every
    // TextBox. Safe to call any number of times; main() calls it at start-up (and tests
    // in their set-up), before a TextBox is first asked for.
    static void installFactory();

    // --- QAccessibleInterface ----------------------------------------------------------
    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    // The name, description and value texts stay QAccessibleWidget's.
    using QAccessibleWidget::text;
    // A leaf: the text is the content, so hit-testing anywhere in the box lands here and
    // not on its viewport or scroll bars.
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

    // --- QAccessibleTextInterface -------------------------------------------------------
    // At most one selection: selectionIndex 0. Offsets are [start, end).
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override; // replaces the selection
    void removeSelection(int selectionIndex) override;          // leaves the caret
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;

    int cursorPosition() const override;
    void setCursorPosition(int position) override; // clears the selection

    // The characters of [startOffset, endOffset), clamped to the text; an endOffset of -1
    // means the end of the text.
    QString text(int startOffset, int endOffset) const override;
    // Character boundaries keep CR LF together; words are runs of one TextNavigation
    // class (word characters, blanks, other signs), a line break being one character;
    // lines (and paragraphs) are display lines with their terminator; sentences are
    // looked for within a line.
    // So that no query reads more than a bounded stretch, a run longer than 4096
    // characters comes in pieces cut at the multiples of 4096 offsets, and a line longer
    // than 65536 in pieces of 65536 from its start (the last with the terminator).
    // An offset outside [0, characterCount()] gives the empty text at -1, -1.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int *startOffset, int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int *startOffset, int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;

    QRect characterRect(int offset) const override;        // empty for an offset outside the text
    int offsetAtPoint(const QPoint &point) const override; // -1 outside the text's area

    void scrollToSubstring(int startIndex, int endIndex) override;
    // One run over the whole text: the box's font and colours.
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // --- QAccessibleEditableTextInterface (refused while the box is disabled) -----------
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override; // caret after the text
    void replaceText(int startOffset, int endOffset, const QString &text) override;

    // Bytes read from the document for the texts and boundaries handed out so far: what
    // a query costs, for tests.
    qint64 bytesRead() const { return m_bytesRead; }

protected:
    ~TextBoxAccessible() override;

    // Whether anyone listens, and where announcements go: the platform's accessibility
    // bridge (a test puts a recorder in its place).
    virtual bool isListening() const;
    virtual void announce(QAccessibleEvent *event);

private:
    TextBox *textBox() const;
    TextDocument &document() const;
    qint64 length() const; // the document's, capped at INT_MAX
    // The segment of the given kind holding offset (0 <= offset <= length()).
    std::pair<qint64, qint64> segmentAt(qint64 offset,
                                        QAccessible::TextBoundaryType boundaryType) const;
    std::pair<qint64, qint64> characterAt(qint64 offset) const;
    std::pair<qint64, qint64> wordAt(qint64 offset) const;
    std::pair<qint64, qint64> sentenceAt(qint64 offset) const;
    std::pair<qint64, qint64> lineAt(qint64 offset) const;
    QString slice(std::pair<qint64, qint64> range, int *startOffset, int *endOffset) const;
    bool editable() const;
    QByteArray read(qint64 from, qint64 count) const; // counted in bytesRead()

    // --- events ---------------------------------------------------------------------------
    void onDocumentChanged(const TextChange &change);
    void onSelectionChanged();
    // The text that a change removed, when the bytes kept from before it hold it; else
    // as many blanks (the bytes are gone by the time the change is announced).
    QString removedText(const TextChange &change) const;
    // Keeps the bytes around the caret and the selection, where deletions happen.
    void rememberNearCaret();

    mutable qint64 m_bytesRead = 0;
    QMetaObject::Connection m_changedConnection;
    QMetaObject::Connection m_selectionConnection;
    qint64 m_lastCaret = 0;
    std::pair<qint64, qint64> m_lastSelection{0, 0};
    QByteArray m_nearCaret;           // bytes of the document from m_nearCaretStart
    qint64 m_nearCaretStart = -1;     // -1: nothing kept
    qint64 m_nearCaretDocLength = -1; // the document's length when they were kept
};
