// A file with more than one name (hard links) on Windows. Replacing such a file with a
// new one would leave the other names holding the old text, so a save rewrites it where
// it stands instead (DocumentWriterWindows).
#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QString>

namespace WindowsHardLinks {

// True when the existing file at path has another name besides this one.
bool hasOtherNames(const QString &path);

} // namespace WindowsHardLinks
#endif
