// The one way a path becomes what Windows' wide-character calls take: absolute, with
// backslashes, and in the extended form (\\?\, or \\?\UNC\ for a share) once it is too
// long for the plain form. Every Win32 call on a file's path goes through it.
#pragma once

#include <QString>

#include <string>

namespace WindowsPath {

// The longest plain path Win32 takes, its terminating zero included.
constexpr int kPlainLimit = 260;

// The form of an absolute Windows path (drive or share, either slash) that Win32 takes
// at any length: backslashes, and the extended prefix when the plain form is too long.
// A path in the extended or device form already is returned with its slashes turned.
// Pure text work, so that it can be checked on any platform.
QString extended(const QString &absolutePath);

#ifdef Q_OS_WIN
// path, made absolute against the current folder when it is relative, in the form
// above.
std::wstring forWin32(const QString &path);
#endif

} // namespace WindowsPath
