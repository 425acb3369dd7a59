// The font the windows were designed with, "MS Sans Serif", drawn so that it keeps its
// proportions at any DPI. Windows has it as a bitmap font, at the pixel sizes of a 96 DPI
// screen only: on a screen scaled by another factor it would be drawn at the nearest of
// those sizes, larger or smaller than the layout allows, and captions would be cut. There
// its outline twin takes its place: "Microsoft Sans Serif", which Windows ships for the
// purpose, or else Tahoma, the system's dialog font.
#pragma once

#include <QFont>
#include <QString>

class QWidget;

namespace DesignFont {

inline const QString kFamily = QStringLiteral("MS Sans Serif");

// The design font at points, as it is best drawn on widget's screen.
QFont font(double points, const QWidget *widget);

// font itself, or, when it is the design font and this system has it only as a bitmap
// font while the screen is scaled by devicePixelRatio (not 1), its outline twin at the
// same size. Any other font is left as it is.
QFont drawable(const QFont &font, qreal devicePixelRatio);

} // namespace DesignFont
