// The start-up notices (restored text, a save cut short) wait for the window to show:
// tests show it as main() does after Initialize and let them come.
#pragma once

#include "main_window/frmMain.h"

#include <QCoreApplication>

namespace StartupNotices {

// Shows window and delivers what its showing posted: the notices, when there are any,
// have been told when this returns.
inline void showWindow(frmMain &window)
{
    window.show();
    QCoreApplication::sendPostedEvents();
}

} // namespace StartupNotices
