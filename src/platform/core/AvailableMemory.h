// How much memory a new allocation may still take: free memory and swap together, as
// the system counts them. A file larger than this is refused before it is read, where
// reading on would end in a failed allocation late in the read, or on Linux in the
// out-of-memory killer.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace AvailableMemory {

// Bytes of memory and swap available now, or -1 when the system does not say. Each
// platform's own (AvailableMemoryPosix.cpp: MemAvailable and SwapFree of
// /proc/meminfo; AvailableMemoryWindows.cpp: GlobalMemoryStatusEx).
qint64 bytes();

// MemAvailable plus SwapFree from the text of /proc/meminfo, in bytes; -1 when
// MemAvailable is not in it (kernels before 3.14).
qint64 fromMeminfo(const QByteArray &meminfo);

} // namespace AvailableMemory
