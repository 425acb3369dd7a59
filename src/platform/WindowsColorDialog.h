// The system's colour dialog on Windows (ChooseColorW), behind UserPrompts::askColor.
// It opens on the colour given, keeps the sixteen custom colours for as long as this
// object lives (the program keeps one for the whole session) and returns nothing when
// cancelled.
#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QColor>

#include <array>
#include <optional>

class QWidget;

class WindowsColorDialog
{
public:
    using ColorRef = quint32; // red in the low byte, then green, then blue

    WindowsColorDialog();

    // Shows the dialog modally over parent's window (over no window when the program
    // runs on another platform than Windows' own, which has no window handles).
    std::optional<QColor> ask(QWidget *parent, const QColor &initial);

    // The custom colours, as the last dialog left them; white until one is defined.
    const std::array<ColorRef, 16> &customColors() const { return m_customColors; }

    static ColorRef toColorRef(const QColor &color);
    static QColor fromColorRef(ColorRef value);

private:
    std::array<ColorRef, 16> m_customColors;
};
#endif
