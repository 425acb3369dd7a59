// Where a dialog stands: centred over the window that owns it, on that window's screen,
// whether or not the owner is shown yet (a message during start-up stands where the
// main window has been placed).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace DialogPlacement {

// The top-left corner of a dialog's frame of frameSize, centred over ownerFrame and moved
// as little as needed to lie inside screenArea (its top-left corner first, when it is
// larger). All in the same screen coordinates, frames included.
QPoint centredOver(const QRect &ownerFrame, const QSize &frameSize, const QRect &screenArea);

// Moves dialog, a top-level window about to be shown at its final size, centred over
// owner's window. The dialog's frame is taken to be as wide as the owner's, which the
// window system draws alike; before either is shown there is none. Does nothing without
// an owner.
void placeOver(QWidget *dialog, const QWidget *owner);

} // namespace DialogPlacement
