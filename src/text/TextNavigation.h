// How the text box, its accessibility interface and the document's deletes move through
// text: the class of a byte for word motion, CR LF as one unit, and the runs of one
// class, scanned a block at a time so that a word of many megabytes costs a few reads of
// the document, not a lookup per byte. Offsets are byte offsets into the document.
#pragma once

#include <QtGlobal>

#include <limits>
#include <utility>

class TextDocument;

namespace TextNavigation {

// How word motion, word deletion and double-click see a byte.
enum class CharClass
{
    Space, // blank and tab
    Break, // CR and LF
    Word,  // letters, digits and the underscore of the code page
    Other  // punctuation, symbols and control bytes
};

CharClass classOf(char byte);

// True where a CR at offset is followed by an LF: the pair is one character.
bool isCrLfAt(const TextDocument &doc, qint64 offset);

// One character left or right, never stopping between the CR and LF of a pair.
qint64 previousChar(const TextDocument &doc, qint64 pos);
qint64 nextChar(const TextDocument &doc, qint64 pos);

// The first offset at or after pos whose byte is not of class run; the document's end
// when the run reaches it. A stop (exclusive) ends the scan there: stop is returned when
// the run goes on to it. Reads the run and at most one block beyond it, never at or past
// stop, and adds the bytes it read to *bytesRead when that is given.
qint64 endOfRun(const TextDocument &doc, qint64 pos, CharClass run,
                qint64 stop = std::numeric_limits<qint64>::max(), qint64 *bytesRead = nullptr);
// The first offset of the run of class run that ends at pos; 0 when the run reaches the
// document's start. A stop ends the scan there as for endOfRun: no byte before stop is read.
qint64 startOfRun(const TextDocument &doc, qint64 pos, CharClass run, qint64 stop = 0,
                  qint64 *bytesRead = nullptr);

// The start of the next word: over the rest of this run, then over blanks. A line
// break is a stop of its own.
qint64 nextWord(const TextDocument &doc, qint64 pos);
// The start of this word or the one before it, over blanks; a line break is a stop.
qint64 previousWord(const TextDocument &doc, qint64 pos);

// The run of same-class characters around pos (a word, blanks or punctuation); at a line
// break or the end, the run just before it, else the empty range at pos.
std::pair<qint64, qint64> wordAround(const TextDocument &doc, qint64 pos);

} // namespace TextNavigation
