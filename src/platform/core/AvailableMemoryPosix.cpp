// Linux tells the memory a program may still take in /proc/meminfo; other POSIX systems
// have no such file, and then nothing is known.
#include "platform/core/AvailableMemory.h"

#include <QFile>

namespace AvailableMemory {

qint64 bytes()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    // A file of the kernel's, of no size until read: read to its end.
    return fromMeminfo(meminfo.readAll());
}

} // namespace AvailableMemory
