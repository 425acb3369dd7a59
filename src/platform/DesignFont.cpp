/*
 * Builds the design font and swaps in an outline twin where only a bitmap version exists on a
 * scaled screen; font() finds the scale and drawable() decides.
 */
#include "platform/DesignFont.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QWidget>

namespace DesignFont {

namespace {

// Outline fonts of the same design, in the order tried.
const QStringList kTwins = {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma")};

// False for a family that is not installed, so drawable() then leaves the font alone.
bool onlyAsBitmap(const QString &family)
{
    return QFontDatabase::hasFamily(family) && !QFontDatabase::isSmoothlyScalable(family);
}

} // namespace

QFont drawable(const QFont &font, qreal devicePixelRatio)
{
    if (qFuzzyCompare(devicePixelRatio, 1.0) ||
        font.family().compare(kFamily, Qt::CaseInsensitive) != 0 || !onlyAsBitmap(kFamily))
        return font;
    for (const QString &twin : kTwins) {
        if (QFontDatabase::hasFamily(twin) && QFontDatabase::isSmoothlyScalable(twin)) {
            QFont outline = font;
            // Only the family changes; size, weight and style come from the copy.
            outline.setFamilies({twin});
            return outline;
        }
    }
    return font;
}

QFont font(double points, const QWidget *widget)
{
    QFont design(kFamily);
    design.setPointSizeF(points);
    // Without a widget the application's ratio serves, the highest among the screens.
    const qreal ratio = widget ? widget->devicePixelRatioF() : qApp->devicePixelRatio();
    return drawable(design, ratio);
}

} // namespace DesignFont
