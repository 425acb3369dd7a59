/*
 * Scales a length by one axis's DPI over kPerInch, looking the screen up anew on each call, so
 * results follow the widget's current screen.
 */
#include "platform/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace {

constexpr double kFallbackDpi = 96.0; // no screen at all (should not happen in a GUI run)

const QScreen *screenOf(const QWidget *widget)
{
    if (widget) {
        if (const QScreen *screen = widget->screen())
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

int roundToInt(double value)
{
    // Rounds halves away from zero, where a bare cast would truncate: 100 twips at 96 DPI are 6.67
    // pixels and give 7, not 6.
    return static_cast<int>(std::lround(value));
}

} // namespace

namespace Twips {

double dpiX(const QWidget *widget)
{
    const QScreen *screen = screenOf(widget);
    return screen ? screen->logicalDotsPerInchX() : kFallbackDpi;
}

double dpiY(const QWidget *widget)
{
    const QScreen *screen = screenOf(widget);
    return screen ? screen->logicalDotsPerInchY() : kFallbackDpi;
}

int toPixelsX(double twips, const QWidget *widget)
{
    return roundToInt(twips * dpiX(widget) / kPerInch);
}

int toPixelsY(double twips, const QWidget *widget)
{
    return roundToInt(twips * dpiY(widget) / kPerInch);
}

double fromPixelsX(int pixels, const QWidget *widget)
{
    return pixels * kPerInch / dpiX(widget);
}

double fromPixelsY(int pixels, const QWidget *widget)
{
    return pixels * kPerInch / dpiY(widget);
}

void place(QWidget *widget, double left, double top, double width, double height,
           const QWidget *reference)
{
    // Size and position are rounded separately, so edges can shift by a pixel: at 96 DPI, left 100
    // and width 100 end at 7 + 7 = 14, while 200 twips convert to 13.
    widget->setGeometry(toPixelsX(left, reference), toPixelsY(top, reference),
                        toPixelsX(width, reference), toPixelsY(height, reference));
}

} // namespace Twips
