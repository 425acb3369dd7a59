// The text box's model: the document's bytes (one byte per character), its line index,
// the selection and the undo history. No widgets: the view and the fuzzer both drive it.
//
// Offsets are 0-based byte offsets; a range is [start, start + length). A line break in
// the text is CR LF (two characters); a lone CR or a lone LF is kept as it stands.
// Display lines end at CR LF, at a lone CR and at a lone LF.
#pragma once

#include <QByteArray>
#include <QObject>

// What one operation changed, sent once per operation that really changed the content.
struct TextChange
{
    qint64 position = 0; // first changed offset
    qint64 removed = 0;  // bytes removed at position
    qint64 inserted = 0; // bytes inserted at position
    qint64 firstLine = 0;      // first display line whose content changed
    qint64 linesRemoved = 0;   // display-line breaks removed
    qint64 linesAdded = 0;     // display-line breaks added
    bool wholeText = false;    // setText(): everything changed
};

class TextDocument : public QObject
{
    Q_OBJECT

public:
    explicit TextDocument(QObject *parent = nullptr);
    ~TextDocument() override;

    // --- content -------------------------------------------------------------------
    qint64 length() const;
    char at(qint64 offset) const; // precondition: 0 <= offset < length()
    QByteArray text() const;
    QByteArray mid(qint64 offset, qint64 count) const; // clamped to the text

    // Replaces the whole text: caret at 0, nothing selected, a fresh undo history.
    void setText(const QByteArray &bytes);

    // --- display lines -------------------------------------------------------------
    qint64 lineCount() const;                  // at least 1
    qint64 lineStart(qint64 line) const;       // first offset of the line
    qint64 lineEnd(qint64 line) const;         // offset of its terminator (or length())
    qint64 lineOfOffset(qint64 offset) const;  // O(log n)

    // CR LF pairs whose CR stands at an offset smaller than offset. O(log n).
    qint64 crlfCountBefore(qint64 offset) const;

    // --- selection -----------------------------------------------------------------
    // The selection runs from anchor to caret, in either direction.
    qint64 anchor() const;
    qint64 caret() const;
    qint64 selStart() const;  // min(anchor, caret)
    qint64 selLength() const; // |caret - anchor|
    QByteArray selText() const;

    // Moves the caret, clearing the selection. Clamped to [0, length()].
    void setSelStart(qint64 offset);
    // Extends the selection from selStart() by count bytes. Clamped to the text.
    void setSelLength(qint64 count);
    // Sets anchor and caret (clamped). Used by the view for motion and mouse selection.
    void setSelection(qint64 anchor, qint64 caret);

    // --- editing (each call is one operation: at most one changed()) ---------------
    // Replaces the selection (or inserts at the caret); the caret ends after the new
    // text with nothing selected. One undo step.
    void setSelText(const QByteArray &bytes);
    // Like setSelText, but consecutive typing merges into one undo step.
    void typeText(const QByteArray &bytes);
    // The Delete key: the selection, else the next character (CR LF as one unit).
    void deleteForward();
    // Backspace: the selection, else the previous character (CR LF as one unit).
    void deleteBackward();
    // Erases [offset, offset + count) as one undo step (word deletes use it).
    void erase(qint64 offset, qint64 count);

    // --- undo ----------------------------------------------------------------------
    bool canUndo() const;
    bool canRedo() const;
    void undo(); // reverses one step and restores the selection from before it
    void redo();

    // --- search --------------------------------------------------------------------
    // Offset of the first occurrence of needle that begins at from or later, or -1.
    // ignoreCase lowers one character for one within the code page. An empty needle
    // matches at from when from < length(). Works on the buffer, without copying it.
    qint64 find(const QByteArray &needle, qint64 from, bool ignoreCase) const;

Q_SIGNALS:
    // Once per operation that changed the content, after the change.
    void changed(const TextChange &change);
    // After anchor or caret moved (also after an edit moved them).
    void selectionChanged();

private:
    // (members: the gap buffer, the two line indexes, selection, undo history)
};
