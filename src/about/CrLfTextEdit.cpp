#include "about/CrLfTextEdit.h"

#include <QMimeData>
#include <QTextCursor>
#include <QTextDocumentFragment>

CrLfTextEdit::CrLfTextEdit(QWidget *parent) : QPlainTextEdit(parent)
{}

QString CrLfTextEdit::selectedTextCrLf() const
{
    // The fragment breaks lines with LF alone; a lone CR cannot be in the text.
    QString text = textCursor().selection().toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

QMimeData *CrLfTextEdit::createMimeDataFromSelection() const
{
    auto *mime = new QMimeData;
    mime->setText(selectedTextCrLf());
    return mime;
}
