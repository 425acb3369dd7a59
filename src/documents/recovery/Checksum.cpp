#include "documents/recovery/Checksum.h"

#include <QtEndian>

#include <array>
#include <cstring>

namespace {

using Table = std::array<quint32, 256>;

// Eight tables of the reflected polynomial 0xEDB88320, made once at compile time: the
// first is the classic byte table, table k the CRC of a byte followed by k zero bytes,
// so that eight bytes are folded in at a time. A journal record can carry a whole
// paste, and a byte at a time held the window for a quarter of a second per 100 MiB.
constexpr std::array<Table, 8> makeTables()
{
    std::array<Table, 8> tables{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (quint32 n = 0; n < 256; ++n) {
            const quint32 previous = tables[k - 1][n];
            tables[k][n] = (previous >> 8) ^ tables[0][previous & 0xffu];
        }
    }
    return tables;
}

constexpr std::array<Table, 8> kTables = makeTables();

quint32 loadLittleEndian(const unsigned char *bytes)
{
    quint32 value;
    std::memcpy(&value, bytes, sizeof value);
    return qFromLittleEndian(value);
}

} // namespace

void Checksum::add(const char *data, qint64 count)
{
    quint32 state = m_state;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    const Table &t0 = kTables[0];
    for (; count >= 8; bytes += 8, count -= 8) {
        const quint32 low = loadLittleEndian(bytes) ^ state;
        const quint32 high = loadLittleEndian(bytes + 4);
        state = kTables[7][low & 0xffu] ^ kTables[6][(low >> 8) & 0xffu] ^
                kTables[5][(low >> 16) & 0xffu] ^ kTables[4][low >> 24] ^ kTables[3][high & 0xffu] ^
                kTables[2][(high >> 8) & 0xffu] ^ kTables[1][(high >> 16) & 0xffu] ^ t0[high >> 24];
    }
    for (; count > 0; ++bytes, --count)
        state = t0[(state ^ *bytes) & 0xffu] ^ (state >> 8);
    m_state = state;
}
