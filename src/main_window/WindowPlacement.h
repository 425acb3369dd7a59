// Where the main window goes at start-up: stored twips read leniently, and a place
// that would leave the window on no screen moved onto the nearest one.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace WindowPlacement {

// The stored decimal text of a twips value, or fallback when it is not a usable
// number (garbled, empty, infinite or absurdly far away).
double twipsOrDefault(const QString &stored, double fallback);

// A twips value as stored: the decimal text of its single-precision value ("1440",
// "-60", "1000.5").
QString twipsText(double twips);

// The smallest part of the window, in pixels per side, that must lie on a screen for
// the window to count as reachable.
constexpr int kMinimumVisible = 48;

// wanted, when a frame of frameSize placed there shows at least kMinimumVisible pixels
// (or all of itself, if smaller) in both directions on one of screens; otherwise the
// place nearest to wanted that puts the frame inside the nearest screen. screens are
// the screens' available areas; with none, wanted is returned.
QPoint ontoScreens(const QPoint &wanted, const QSize &frameSize, const QList<QRect> &screens);

} // namespace WindowPlacement
