/*
 * Scans the lines of a meminfo text for two names and adds their values into one byte count.
 */
#include "platform/core/AvailableMemory.h"

#include <QList>

namespace AvailableMemory {

qint64 fromMeminfo(const QByteArray &meminfo)
{
    // Lines such as "MemAvailable:   18968324 kB".
    qint64 available = -1;
    // Starts at 0, not -1: a missing SwapFree counts as no swap, while a missing MemAvailable
    // makes the whole result unknown.
    qint64 swap = 0;
    for (const QByteArray &line : meminfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon);
        if (name != "MemAvailable" && name != "SwapFree")
            continue;
        QByteArray value = line.mid(colon + 1).trimmed();
        qint64 unit = 1;
        if (value.endsWith(" kB")) {
            // The kB here are units of 1024 bytes, so 18968324 kB gives 19423563776.
            unit = 1024;
            value.chop(3);
        }
        bool ok = false;
        const qint64 amount = value.trimmed().toLongLong(&ok);
        // An unreadable number is treated as if its line were absent.
        if (!ok)
            continue;
        if (name == "MemAvailable")
            available = amount * unit;
        else
            swap = amount * unit;
    }
    return available < 0 ? -1 : available + swap;
}

} // namespace AvailableMemory
