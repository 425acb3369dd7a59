// Reads a regular file whole with several threads at once, each its own stretch of the
// size it had when it was opened, straight into blocks that a document takes over: the
// first touch of the fresh memory and the copies out of the page cache, most of a large
// read's time, go on side by side. What lies past that size (a file that grew) is read
// after, in order, to the real end (unless the caller wants no more than that size); a
// stretch that meets the end early (a file that shrank) ends the text there. For POSIX
// systems (pread).
#pragma once

#include "text/TextSnapshot.h"

namespace StretchedRead {

struct Outcome
{
    TextSnapshot text;
    int error = 0; // errno of a read that failed; the text is then empty
};

// Below this many bytes a stretch is not worth a thread of its own.
inline constexpr qint64 defaultStretchBytes = 64LL * 1024 * 1024;

// The bytes of fd, read from offset 0 on, in stretches of at least stretchBytes (at most
// four of them, and no more than there are cores); past expectedSize on to the real end
// when toTheEnd, else no further. Throws std::bad_alloc when memory runs out, on
// whichever thread it ran out.
Outcome read(int fd, qint64 expectedSize, qint64 blockBytes, bool toTheEnd = true,
             qint64 stretchBytes = defaultStretchBytes);

// How many threads read a file of size bytes in stretches of at least stretchBytes.
int threadsFor(qint64 size, qint64 stretchBytes = defaultStretchBytes);

} // namespace StretchedRead
