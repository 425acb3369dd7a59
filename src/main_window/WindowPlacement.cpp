/*
 * Converts window coordinates from and to their stored text and corrects unreachable positions. A
 * wanted place stands if a single screen shows enough of the frame. Otherwise the screen with the
 * smallest gap is chosen and each axis is clamped into it.
 */
#include "main_window/WindowPlacement.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

// About a hundred metres of screen: anything beyond is garbage, not a place.
constexpr double kFarthestTwips = 1.0e7;

// Overlapping spans count as gap zero; 64 bits are needed because a gap of 50000 pixels squares to
// 2500000000.
qint64 distanceSquared(const QRect &a, const QRect &b)
{
    const qint64 dx = qMax<qint64>(0, qMax<qint64>(b.left() - a.right(), a.left() - b.right()));
    const qint64 dy = qMax<qint64>(0, qMax<qint64>(b.top() - a.bottom(), a.top() - b.bottom()));
    return dx * dx + dy * dy;
}

int clampInto(int position, int length, int areaStart, int areaLength)
{
    // Here qBound's upper limit would not exceed its lower one, so the frame's start is kept
    // visible.
    if (length >= areaLength)
        return areaStart;
    return qBound(areaStart, position, areaStart + areaLength - length);
}

} // namespace

namespace WindowPlacement {

double twipsOrDefault(const QString &stored, double fallback)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(stored.trimmed(), &ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > kFarthestTwips)
        return fallback;
    return value;
}

QString twipsText(double twips)
{
    return QString::number(static_cast<double>(static_cast<float>(twips)), 'g', 7);
}

QPoint ontoScreens(const QPoint &wanted, const QSize &frameSize, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return wanted;
    // With a zero size the needed width and height would be zero and any place would pass.
    const QRect frame(wanted, frameSize.expandedTo(QSize(1, 1)));
    const int needWidth = qMin(kMinimumVisible, frame.width());
    const int needHeight = qMin(kMinimumVisible, frame.height());
    for (const QRect &screen : screens) {
        const QRect shown = frame.intersected(screen);
        if (shown.width() >= needWidth && shown.height() >= needHeight)
            return wanted;
    }

    const QRect *nearest = &screens.constFirst();
    qint64 best = std::numeric_limits<qint64>::max();
    for (const QRect &screen : screens) {
        const qint64 d = distanceSquared(frame, screen);
        // On a tie the screen earlier in the list stays.
        if (d < best) {
            best = d;
            nearest = &screen;
        }
    }
    return QPoint(clampInto(wanted.x(), frame.width(), nearest->left(), nearest->width()),
                  clampInto(wanted.y(), frame.height(), nearest->top(), nearest->height()));
}

} // namespace WindowPlacement
