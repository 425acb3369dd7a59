// The editor's multi-line text box: a view over a TextDocument with no word wrap, both
// scroll bars and the properties and events that the rest of the program uses. Offsets
// and lengths are 0-based byte offsets; one byte is one character of the code page.
#pragma once

#include "controls/TextDocument.h"

#include <QAbstractScrollArea>
#include <QColor>

class TextBox : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit TextBox(QWidget *parent = nullptr);
    ~TextBox() override;

    TextDocument *document() const;

    // --- the properties of a text box ----------------------------------------------
    QByteArray text() const;
    void setText(const QByteArray &bytes); // fresh undo history, caret at 0
    qint64 length() const;

    qint64 selStart() const;
    void setSelStart(qint64 offset); // moves the caret, clears the selection (clamped)
    qint64 selLength() const;
    void setSelLength(qint64 count); // extends from selStart() (clamped)
    QByteArray selText() const;
    void setSelText(const QByteArray &bytes); // replaces the selection, caret after it

    // CR LF pairs whose CR stands before offset (the line indicator's count).
    qint64 crlfCountBefore(qint64 offset) const;

    // --- the control's own actions (the menu's commands call these) -----------------
    void undo();
    void redo();
    void deleteForward(); // the selection, else the next character, CR LF as one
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

Q_SIGNALS:
    // After every change of the content, typed or assigned: once per operation, and
    // only when the content really changed. A selection move sends none.
    void Change();
    // A key that produces a character (Enter 13, Backspace 8, Tab 9 included), before
    // the character is applied.
    void KeyPress(int keyAscii);
    // Every key release while the control has the focus.
    void KeyUp(int key, Qt::KeyboardModifiers modifiers);
};
