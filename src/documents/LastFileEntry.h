// The File menu's last-file entry: what it shows for the stored "LastFile" value of
// section "Settings", and which path its click may open. The caller owns the menu item
// and opens the file.
#pragma once

#include <QString>

class SettingsStore;

namespace LastFileEntry {

struct Look
{
    QString caption; // menu text: each "&" doubled, so a file name shows as it is
    bool enabled = false;
};

// "LastFile" as the entry's refresh reads it (nothing stored: "none").
QString readForMenu(const SettingsStore &settings);

// "LastFile" as the click reads it (nothing stored: "Untitled").
QString readForClick(const SettingsStore &settings);

// Nothing stored, "none" or the empty text: caption "none", disabled. Otherwise the
// stored path's file-name part as given by fileName (of the path in native form), as
// the user reads it, enabled. A path is stored as FileNames::toStored() gives it.
Look look(const QString &stored, QString (*fileName)(const QString &));

// The path the click opens, or the empty text when the value read is no path: the
// click's default "Untitled", "none" or the empty text. The path in native form.
QString pathToOpen(const QString &stored);

// The message for a click with nothing usable stored.
QString nothingSavedMessage();

} // namespace LastFileEntry
