// Text between the code page and the document's pieces, for the clipboard and the
// primary selection: large texts are converted a piece or a slice at a time, so no
// copy of the whole stands beside the result.
#pragma once

#include "text/TextSnapshot.h"

#include <QString>

namespace SnapshotText {

// Characters converted at a time by encode(): a text no longer than this is one slice.
inline constexpr qsizetype sliceLength = 64 * 1024;

// The bytes as text, decoded a piece at a time into the string's own storage. Throws
// std::bad_alloc.
QString decode(const TextSnapshot &bytes);

// The text through the code page (characters it lacks become '?'), a slice at a time into
// blocks that a document takes over as they are; a surrogate pair stays whole. Throws
// std::bad_alloc.
TextSnapshot encode(QStringView text);

} // namespace SnapshotText
