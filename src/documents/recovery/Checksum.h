// The CRC-32 of the journal's records and headers (the polynomial of zlib and PNG), so
// that a record cut short or changed on the disk is told from a whole one.
#pragma once

#include <QtGlobal>

class Checksum
{
public:
    // Adds count bytes at data.
    void add(const char *data, qint64 count);
    quint32 value() const { return ~m_state; }

    static quint32 of(const char *data, qint64 count)
    {
        Checksum sum;
        sum.add(data, count);
        return sum.value();
    }

private:
    quint32 m_state = 0xffffffffu;
};
