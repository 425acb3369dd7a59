// The text that another program offers as the clipboard or the primary selection, read
// straight from the display server a part at a time, as it arrives: no copy of the whole
// text is made on the way, so a reader can convert and keep each part and let it go.
//
// On X11 the target is the one Qt's own QClipboard::text() would take (UTF8_STRING, else
// STRING, else TEXT), asked for on a connection of its own. Elsewhere nothing is read:
// the caller goes through QClipboard. Not for a selection this program holds (see
// QClipboard::ownsClipboard()): its answer would wait for the very thread that asks. This is the
// interface; each platform's part is a file of its own (ForeignSelectionPosix.cpp,
// ForeignSelectionWindows.cpp), chosen by the build.
#pragma once

#include <QtGlobal>

#include <functional>

namespace ForeignSelection {

enum class Which
{
    Clipboard,
    Primary
};

enum class Encoding
{
    Utf8,
    Latin1 // one byte per character, ISO 8859-1
};

enum class Outcome
{
    Read,        // every part was handed over (none for an empty text)
    Unavailable, // nothing was read: no such service, or no text offered by another program
    Failed       // the owner stopped answering part way: what was handed over is not whole
};

// Told the encoding once, before the first part.
using EncodingSink = std::function<void(Encoding encoding)>;
// One part of the text's bytes, valid during the call; throwing stops the reading (the
// exception passes on).
using PartSink = std::function<void(const char *data, qint64 count)>;

[[nodiscard]] Outcome read(Which which, const EncodingSink &encoding, const PartSink &part);

} // namespace ForeignSelection
