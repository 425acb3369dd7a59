// A file with more than one name (hard links) on Windows. A save there replaces the
// file with a new one, which would leave the other names holding the old text; such a
// file is rewritten where it stands instead.
#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "documents/saving/SaveResult.h"

#include <QByteArray>
#include <QString>

namespace WindowsHardLinks {

// True when the existing file at path has another name besides this one.
bool hasOtherNames(const QString &path);

// Rewrites the file at path with text followed by CR LF, in place. Room for a longer
// text is claimed before anything is written, so a full disk leaves the earlier text
// whole.
SaveResult rewriteInPlace(const QString &path, const QByteArray &text);

} // namespace WindowsHardLinks
#endif
