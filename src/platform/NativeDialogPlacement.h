// Centres the dialogs that the system itself draws for the program (the Windows file
// dialogs), which open at their owner's corner, over the window that owns them. Qt's
// own dialogs are placed by DialogPlacement::placeOver.
#pragma once

class QWidget;

class NativeDialogPlacement
{
public:
    // While the object lives, the first system dialog that this thread shows over
    // owner's window is centred over it, on its screen. Outside Windows it does nothing.
    explicit NativeDialogPlacement(const QWidget *owner);
    ~NativeDialogPlacement();

    NativeDialogPlacement(const NativeDialogPlacement &) = delete;
    NativeDialogPlacement &operator=(const NativeDialogPlacement &) = delete;

private:
    bool m_watching = false; // one at a time per thread: the dialogs are modal
};
