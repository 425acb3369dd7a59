/*
 * Asks Windows for the file's link count through a handle that shares everything; a file that
 * cannot be opened or queried is reported as having no other name.
 */
#include "documents/saving/WindowsHardLinks.h"

#ifdef Q_OS_WIN
#include "documents/saving/WindowsPath.h"

#include <windows.h>

namespace WindowsHardLinks {

bool hasOtherNames(const QString &path)
{
    const HANDLE file = CreateFileW(WindowsPath::forWin32(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    const bool read = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    // The count includes the name in path, so 2 means one other.
    return read && info.nNumberOfLinks > 1;
}

} // namespace WindowsHardLinks
#endif
