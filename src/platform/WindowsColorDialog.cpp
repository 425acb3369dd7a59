#include "platform/WindowsColorDialog.h"

#ifdef Q_OS_WIN
#include <QGuiApplication>
#include <QWidget>

#include <windows.h>

#include <commdlg.h>

namespace {

constexpr WindowsColorDialog::ColorRef kWhite = 0x00FFFFFF;

HWND ownerWindow(QWidget *parent)
{
    // Only Windows' own platform has real window handles; another (offscreen, in the
    // tests) hands out ids that are no windows at all.
    if (!parent || QGuiApplication::platformName() != QLatin1String("windows"))
        return nullptr;
    return reinterpret_cast<HWND>(parent->window()->winId());
}

} // namespace

WindowsColorDialog::WindowsColorDialog()
{
    m_customColors.fill(kWhite);
}

WindowsColorDialog::ColorRef WindowsColorDialog::toColorRef(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return ColorRef(rgb.red()) | ColorRef(rgb.green()) << 8 | ColorRef(rgb.blue()) << 16;
}

QColor WindowsColorDialog::fromColorRef(ColorRef value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

std::optional<QColor> WindowsColorDialog::ask(QWidget *parent, const QColor &initial)
{
    static_assert(sizeof(COLORREF) == sizeof(ColorRef), "a COLORREF is 32 bits");
    CHOOSECOLORW choose = {};
    choose.lStructSize = sizeof(choose);
    choose.hwndOwner = ownerWindow(parent);
    choose.rgbResult = toColorRef(initial);
    choose.lpCustColors = reinterpret_cast<COLORREF *>(m_customColors.data());
    // Open on the colour given; any colour may be chosen, not only the solid ones.
    choose.Flags = CC_RGBINIT | CC_ANYCOLOR;
    if (!ChooseColorW(&choose))
        return std::nullopt; // cancelled, or the dialog could not be shown
    return fromColorRef(choose.rgbResult);
}
#endif
