// A message's text made to fit its screen. A path has no place to break, and one of
// thousands of characters would make a message box wider (or, wrapped anywhere, taller)
// than the screen, its buttons out of reach. A line too wide has its path elided in the
// middle, the root (/, C:\, \\server\share\) and the file name kept; any other word
// still too wide is elided in its middle too; and a text of more lines than the screen
// shows is cut, the whole of it kept for the box's details.
#pragma once

#include <QString>

class QFontMetrics;

namespace MessageFit {

// path elided in the middle to at most width pixels: its root and its file name kept as
// long as they fit, the name itself elided in its middle when alone it is too wide.
QString elidePath(const QString &path, const QFontMetrics &metrics, int width);

// Each line of text made to fit width pixels: a line that holds a path (from its root,
// which starts the line or follows a space, to the line's end) and is too wide has that
// path elided; then every word wider than width on its own is elided. Prose that only
// needs wrapping is left to wrap.
QString fitLines(const QString &text, const QFontMetrics &metrics, int width);

// The first lines of text, so many as fit maxLines with the last of them "…", or text
// itself when it has no more lines than that.
QString firstLines(const QString &text, int maxLines);

} // namespace MessageFit
