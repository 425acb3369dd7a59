// Who the program is to the desktop: its name, and the id of its desktop entry, by
// which docks and task bars match its windows with the launcher and the icon.
#pragma once

#include <QString>

namespace ApplicationIdentity {

// The application's name, also the class of its windows (X11 WM_CLASS) that the
// desktop entry's StartupWMClass names.
QString applicationName();
// The desktop entry's file name without ".desktop" (the Wayland app id).
QString desktopEntryId();

// Sets both on the running application; call once, before the first window exists.
void apply();

} // namespace ApplicationIdentity
