// The search rules shared by the Find dialog and Find Next: what counts as nothing to
// search for, and a search of the editor's buffer for a text the user typed.
#pragma once

#include <QString>

class TextDocument;

namespace SearchText {

// The title of the search commands' message boxes.
inline QString messageTitle()
{
    return QStringLiteral("Find - Mirotype");
}

// True when text is empty or only space characters (tabs and other white space count
// as text to search for).
bool isBlank(const QString &text);

// Offset of the first occurrence of text that begins at from or later, or -1. The text
// is encoded with the code page; one holding a character the code page lacks cannot
// occur in a document and is never found. An empty text matches at from when from is
// inside the document. Searches the document's buffer without copying it.
qint64 find(const TextDocument &document, const QString &text, qint64 from, bool ignoreCase);

// The length in document characters of a text that find() found.
qint64 matchLength(const QString &text);

} // namespace SearchText
