// Twips (1/1440 inch) to pixels and back, with the screen's logical DPI. Window
// positions are stored in twips, and dialog layouts are given in them.
#pragma once

class QWidget;

namespace Twips {

constexpr double kPerInch = 1440.0;

// Logical dots per inch of the screen the widget is on (the primary screen when
// widget is null or has no screen yet).
double dpiX(const QWidget *widget = nullptr);
double dpiY(const QWidget *widget = nullptr);

// Twips to device-independent pixels, rounded to the nearest pixel.
int toPixelsX(double twips, const QWidget *widget = nullptr);
int toPixelsY(double twips, const QWidget *widget = nullptr);

// Device-independent pixels to twips (not rounded).
double fromPixelsX(int pixels, const QWidget *widget = nullptr);
double fromPixelsY(int pixels, const QWidget *widget = nullptr);

// Gives widget the geometry of a layout written in twips, each value converted with
// the DPI of reference's screen (the dialog that holds it).
void place(QWidget *widget, double left, double top, double width, double height,
           const QWidget *reference);

} // namespace Twips
