// The one way a path becomes what Windows' wide-character calls take: absolute, with
// backslashes, normalized as Windows itself would normalize it, and always in the
// extended form (\\?\, or \\?\UNC\ for a share), so that it means the same file at any
// length and no call meets the 260-character limit. Every Win32 call on a file's path
// goes through it.
#pragma once

#include <QString>

#include <string>

namespace WindowsPath {

// The extended form of an absolute Windows path (a drive path, or a share: \\server\share),
// with either kind of slash. It is normalized first, as Win32 does a plain path: runs of
// separators become one, "." and ".." are resolved (never above the drive or the share),
// a folder's single trailing dot goes, and so do all trailing dots and spaces of the
// last name. A path in the extended or the device form already (\\?\, \\.\) is returned
// as it stands but for its slashes, which are turned. Anything else (a relative path)
// is returned with its slashes turned. Pure text work, so that it can be checked on any
// platform.
QString extended(const QString &absolutePath);

#ifdef Q_OS_WIN
// path, resolved against the current folder first when it is relative (Qt's resolution,
// so that Qt's calls and ours name the same file), in the form above.
std::wstring forWin32(const QString &path);
#endif

} // namespace WindowsPath
