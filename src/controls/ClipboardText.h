// The clipboard's text as the document's bytes, through the code page (characters it
// lacks become '?'): the bytes that QClipboard::text() and CodePage::encode would give.
//
// When another program holds the clipboard, its text is read straight from the display
// server where the platform allows (ForeignSelection), each part converted into blocks
// that a document takes over as it arrives: no UTF-16 copy of the whole, and little
// more than the text itself alive at any time. Otherwise it comes through
// QClipboard::text().
#pragma once

#include "text/TextSnapshot.h"

#include <QClipboard>

namespace ClipboardText {

// Throws std::bad_alloc.
TextSnapshot read(const QClipboard &clipboard, QClipboard::Mode mode);

} // namespace ClipboardText
