// One single-byte code page as a table: the character of each of the 256 bytes, the
// byte of each character it holds, and lower-casing one byte for one. Every byte has a
// character of its own, so any file's bytes round-trip: a byte the code page leaves
// undefined stands for the Unicode character of the same value (U+0081 for 0x81), as
// Windows-1252's undefined five do, or, where that character is taken, for a free one
// of the private-use area from U+F700 plus the byte.
#pragma once

#include <QChar>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class CodePageTable
{
public:
    // The character a converter gives for one byte, or -1 where the byte is undefined.
    using ByteConverter = std::function<int(unsigned char byte)>;

    // Windows-1252, the code page of documents outside Windows.
    static CodePageTable windows1252();

    // A table from a per-byte conversion. A byte that converts to nothing, to more or
    // other than one UTF-16 unit (a surrogate), or to a character an earlier byte has
    // already taken, counts as undefined.
    static CodePageTable fromConverter(const ByteConverter &convert);

#ifdef Q_OS_WIN
    // The system's own conversion for codePage (MultiByteToWideChar, byte by byte). No
    // table for a code page the system does not know or one of more than one byte per
    // character (932, 936, 949, 950, 65001...).
    static std::optional<CodePageTable> fromSystem(unsigned int codePage);
#endif

    QChar toUnicode(char byte) const
    {
        return QChar(m_chars[static_cast<unsigned char>(byte)]);
    }
    // The byte for a character, or -1 when the code page does not hold it.
    int byteFor(char16_t unicode) const;
    bool contains(QChar character) const
    {
        return byteFor(character.unicode()) >= 0;
    }

    // True when every ASCII byte stands for the same character, so that runs of ASCII
    // convert by widening or narrowing alone.
    bool keepsAscii() const
    {
        return m_keepsAscii;
    }

    // 256 entries: each byte's lower-case byte, or the byte itself where the lower case
    // of its character is not in the code page.
    const unsigned char *lowerTable() const
    {
        return m_lower.data();
    }

private:
    CodePageTable() = default;
    void index(); // builds the reverse map and the lower-case table from m_chars

    std::array<char16_t, 256> m_chars{};
    std::array<short, 256> m_latin{};                         // byte of U+0000..U+00FF, or -1
    std::vector<std::pair<char16_t, unsigned char>> m_others; // the rest, sorted
    std::array<unsigned char, 256> m_lower{};
    bool m_keepsAscii = false;
};
