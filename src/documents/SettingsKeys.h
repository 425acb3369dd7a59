// The names the program stores its settings under, and the name of a document that
// has never been saved. Kept in one place so that the window that writes a value and
// the code that reads it back cannot drift apart.
#pragma once

#include <QString>

namespace SettingsKeys {

// The one section every value lives in.
inline const QString Section = QStringLiteral("Settings");
// Full path of the file last opened or saved.
inline const QString LastFile = QStringLiteral("LastFile");
// The main window's stored position, in twips.
inline const QString MainTop = QStringLiteral("MainTop");
inline const QString MainLeft = QStringLiteral("MainLeft");

// The name a new, never saved document carries; it is never a path.
inline const QString Untitled = QStringLiteral("Untitled");

} // namespace SettingsKeys
