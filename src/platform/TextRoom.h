// The room a control's caption, or a line of its text, needs inside the control as the
// style draws it, and growing a control to that. The windows are laid out in twips for
// their design font; a substitute font, or the rounding of another DPI, may need a few
// pixels more, and a control then grows by just those pixels, never shrinks.
#pragma once

#include <QSize>

class QWidget;

namespace TextRoom {

// The pixels by which control is too narrow and too low for its text (labels, buttons,
// check boxes, text boxes and combo boxes); 0 in each direction where it fits.
QSize shortfall(const QWidget *control);

// Grows control to the right and downwards by its shortfall; returns the growth.
QSize fit(QWidget *control);

// Where the text of a caption (a label or a check box, its text drawn from the left)
// ends, in its parent's coordinates.
int captionEnd(const QWidget *caption);

// A caption whose text runs into the control to its right: that control's left edge
// moves right to gap pixels past the text, its right edge staying where it is.
void keepClear(const QWidget *caption, QWidget *next, int gap);

// Fits a caption that stands before next: it grows as its text needs, next gives way
// to the text (keepClear), and a caption that ended before next still does.
void fitBeside(QWidget *caption, QWidget *next, int gap);

} // namespace TextRoom
