/*
 * Builds a two-way table between the 256 byte values and UTF-16 characters. A per-byte converter,
 * either the built-in Windows-1252 one or the system's, feeds fromConverter(), which gives every
 * byte a distinct character. index() then derives the reverse map and the lower-case table from
 * those characters, and must run after the last of them is set. byteFor() reads that reverse map,
 * for callers and for index() itself.
 */
#include "platform/core/CodePageTable.h"

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

constexpr int kUndefined = -1;
constexpr char16_t kPrivateUseStart = 0xF700;

// Windows-1252 0x80..0x9F; the undefined five are marked.
constexpr int kWindows1252High[32] = {
    0x20AC,     kUndefined, 0x201A, 0x0192, 0x201E, 0x2026,     0x2020, 0x2021,
    0x02C6,     0x2030,     0x0160, 0x2039, 0x0152, kUndefined, 0x017D, kUndefined,
    kUndefined, 0x2018,     0x2019, 0x201C, 0x201D, 0x2022,     0x2013, 0x2014,
    0x02DC,     0x2122,     0x0161, 0x203A, 0x0153, kUndefined, 0x017E, 0x0178};

bool isSurrogate(int unicode)
{
    return unicode >= 0xD800 && unicode <= 0xDFFF;
}

} // namespace

CodePageTable CodePageTable::windows1252()
{
    return fromConverter([](unsigned char value) {
        return value >= 0x80 && value < 0xA0 ? kWindows1252High[value - 0x80] : int(value);
    });
}

CodePageTable CodePageTable::fromConverter(const ByteConverter &convert)
{
    CodePageTable table;
    std::array<bool, 256> defined{};
    std::vector<char16_t> taken;
    taken.reserve(256);
    const auto isTaken = [&taken](char16_t unicode) {
        return std::find(taken.cbegin(), taken.cend(), unicode) != taken.cend();
    };

    for (int b = 0; b < 256; ++b) {
        const int unicode = convert(static_cast<unsigned char>(b));
        // The range is checked before the cast, which would otherwise cut 0x10041 down to 0x0041,
        // an "A". Of two bytes with one character the lower keeps it.
        if (unicode < 0 || unicode > 0xFFFF || isSurrogate(unicode) || isTaken(char16_t(unicode)))
            continue;
        table.m_chars[b] = char16_t(unicode);
        defined[b] = true;
        taken.push_back(char16_t(unicode));
    }
    // The undefined bytes: their own value where it is free, so that 0x81 stays U+0081;
    // else the first private-use character from U+F700 plus the byte not yet taken.
    for (int b = 0; b < 256; ++b) {
        if (defined[b])
            continue;
        char16_t unicode = char16_t(b);
        for (char16_t candidate = char16_t(kPrivateUseStart + b); isTaken(unicode); ++candidate)
            unicode = candidate;
        table.m_chars[b] = unicode;
        taken.push_back(unicode);
    }
    table.index();
    return table;
}

void CodePageTable::index()
{
    // Zero would be read as byte 0, so absent characters need the mark.
    m_latin.fill(kUndefined);
    m_others.clear();
    for (int b = 0; b < 256; ++b) {
        const char16_t unicode = m_chars[b];
        if (unicode < 0x100)
            m_latin[unicode] = short(b);
        else
            m_others.emplace_back(unicode, static_cast<unsigned char>(b));
    }
    std::sort(m_others.begin(), m_others.end());
    m_keepsAscii = true;
    for (int c = 0; c < 0x80; ++c)
        m_keepsAscii = m_keepsAscii && m_chars[c] == char16_t(c);
    // byteFor() needs both parts of the reverse map, the second one sorted. In Windows-1252, 0x8A
    // is U+0160, whose lower case U+0161 is byte 0x9A.
    for (int b = 0; b < 256; ++b) {
        const int lower = byteFor(QChar(m_chars[b]).toLower().unicode());
        m_lower[b] = static_cast<unsigned char>(lower >= 0 ? lower : b);
    }
}

int CodePageTable::byteFor(char16_t unicode) const
{
    if (unicode < 0x100)
        return m_latin[unicode];
    // Byte 0 makes the smallest pair for this character, so the search cannot step past its entry.
    const auto found = std::lower_bound(m_others.cbegin(), m_others.cend(),
                                        std::make_pair(unicode, static_cast<unsigned char>(0)));
    return found != m_others.cend() && found->first == unicode ? found->second : kUndefined;
}

#ifdef Q_OS_WIN
std::optional<CodePageTable> CodePageTable::fromSystem(unsigned int codePage)
{
    CPINFO info = {};
    if (!GetCPInfo(codePage, &info) || info.MaxCharSize != 1)
        return std::nullopt;
    return fromConverter([codePage](unsigned char value) {
        const char in = char(value);
        wchar_t out[2] = {};
        // Strict: a byte the code page does not define fails rather than becoming the
        // system's default character, so that it gets a character of its own.
        const int count = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &in, 1, out, 2);
        // A failed conversion returns 0 and one giving two units returns 2; both leave the byte
        // undefined.
        return count == 1 ? int(out[0]) : kUndefined;
    });
}
#endif
