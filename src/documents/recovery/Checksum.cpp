#include "documents/recovery/Checksum.h"

#include <array>

namespace {

// The table of the reflected polynomial 0xEDB88320, made once at compile time.
constexpr std::array<quint32, 256> makeTable()
{
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<quint32, 256> kTable = makeTable();

} // namespace

void Checksum::add(const char *data, qint64 count)
{
    quint32 state = m_state;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    for (qint64 i = 0; i < count; ++i)
        state = kTable[(state ^ bytes[i]) & 0xffu] ^ (state >> 8);
    m_state = state;
}
