// Windows counts memory that a program may still commit: physical memory and the page
// file together, bound by what the process's address space has left.
#include "platform/core/AvailableMemory.h"

#include <windows.h>

#include <algorithm>

namespace AvailableMemory {

qint64 bytes()
{
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return -1;
    return qint64(std::min(status.ullAvailPageFile, status.ullAvailVirtual));
}

} // namespace AvailableMemory
