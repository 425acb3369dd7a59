/*
 * Works out a dialog's position from its owner's frame and screen, then moves it there. placeOver
 * gathers the sizes from the widgets; centredOver is plain arithmetic on them.
 */
#include "platform/DialogPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace DialogPlacement {

namespace {

// The start of a span of length within [low, low + room): as near to wanted as fits.
int fitted(int wanted, int length, int low, int room)
{
    // With low 0 and room 1000, a length of 300 wanted at 900 starts at 700. A length of 1200
    // would give -200, so max, applied last, brings it back to 0.
    return std::max(low, std::min(wanted, low + room - length));
}

} // namespace

QPoint centredOver(const QRect &ownerFrame, const QSize &frameSize, const QRect &screenArea)
{
    const QPoint wanted(ownerFrame.left() + (ownerFrame.width() - frameSize.width()) / 2,
                        ownerFrame.top() + (ownerFrame.height() - frameSize.height()) / 2);
    // Without a known screen there is nothing to fit into, so the centred position stands.
    if (!screenArea.isValid())
        return wanted;
    return {fitted(wanted.x(), frameSize.width(), screenArea.left(), screenArea.width()),
            fitted(wanted.y(), frameSize.height(), screenArea.top(), screenArea.height())};
}

void placeOver(QWidget *dialog, const QWidget *owner)
{
    if (!dialog || !owner)
        return;
    const QWidget *window = owner->window();
    const QRect ownerFrame = window->frameGeometry();
    const QSize frameExtra = ownerFrame.size() - window->size();
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    dialog->move(centredOver(ownerFrame, dialog->size() + frameExtra, area));
}

} // namespace DialogPlacement
