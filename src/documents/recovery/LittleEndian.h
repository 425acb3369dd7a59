// Numbers as the recovery files store them: little-endian, whatever the machine.
#pragma once

#include <QByteArray>
#include <QtEndian>

namespace LittleEndian {

// Appends value to out in its little-endian bytes (quint32 or quint64).
template <typename Number> void append(QByteArray &out, Number value)
{
    char bytes[sizeof(Number)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(Number));
}

} // namespace LittleEndian
