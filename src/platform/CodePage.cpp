#include "platform/CodePage.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Windows-1252 0x80..0x9F; the undefined five keep their own value.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int byteFor(char16_t unicode)
{
    if (unicode < 0x80 || (unicode >= 0xA0 && unicode <= 0xFF))
        return unicode;
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == unicode)
            return 0x80 + i;
    }
    return -1;
}

std::array<unsigned char, 256> makeLowerTable()
{
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const QChar lower = CodePage::toUnicode(char(b)).toLower();
        const int mapped = byteFor(lower.unicode());
        table[b] = static_cast<unsigned char>(mapped >= 0 ? mapped : b);
    }
    return table;
}

} // namespace

namespace CodePage {

QChar toUnicode(char byte)
{
    const auto b = static_cast<unsigned char>(byte);
    if (b >= 0x80 && b < 0xA0)
        return QChar(kHighControls[b - 0x80]);
    return QChar(b);
}

char fromUnicode(QChar character)
{
    const int b = byteFor(character.unicode());
    return b >= 0 ? char(b) : '?';
}

bool contains(QChar character)
{
    return byteFor(character.unicode()) >= 0;
}

QString decode(QByteArrayView bytes)
{
    // One pass through a table of the 256 characters into the string's own storage;
    // sixteen bytes at a time where they are all ASCII (most text), which the code page
    // keeps as they are.
    struct Table
    {
        std::array<char16_t, 256> unicode{};
        bool asciiSame = true;
    };
    static const Table table = [] {
        Table t;
        for (int b = 0; b < 256; ++b) {
            t.unicode[size_t(b)] = toUnicode(char(b)).unicode();
            t.asciiSame = t.asciiSame && (b >= 0x80 || t.unicode[size_t(b)] == b);
        }
        return t;
    }();
    const qsizetype n = bytes.size();
    QString result(n, Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(result.data());
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    qsizetype i = 0;
#if defined(__SSE2__)
    if (table.asciiSame) {
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
            if (_mm_movemask_epi8(v) != 0) {
                for (qsizetype k = i; k < i + 16; ++k)
                    out[k] = table.unicode[in[k]];
                continue;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8), _mm_unpackhi_epi8(v, zero));
        }
    }
#endif
    for (; i < n; ++i)
        out[i] = table.unicode[in[i]];
    return result;
}

QByteArray encode(QStringView text)
{
    // Into storage of the final size at most (a surrogate pair gives one byte), in one
    // pass; sixteen characters at a time where they are all ASCII.
    static const bool asciiSame = [] {
        for (int c = 0; c < 0x80; ++c) {
            if (fromUnicode(QChar(c)) != char(c))
                return false;
        }
        return true;
    }();
    const qsizetype n = text.size();
    QByteArray result(n, Qt::Uninitialized);
    char *out = result.data();
    const auto *in = reinterpret_cast<const char16_t *>(text.data());
    qsizetype written = 0;
    qsizetype i = 0;
    while (i < n) {
#if defined(__SSE2__)
        if (asciiSame && i + 16 <= n) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 8));
            const __m128i high = _mm_set1_epi16(qint16(0xFF80));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(a, b), high),
                                                  _mm_setzero_si128())) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + written),
                                 _mm_packus_epi16(a, b));
                written += 16;
                i += 16;
                continue;
            }
        }
#endif
        const QChar c(in[i]);
        if (c.isHighSurrogate() && i + 1 < n && QChar(in[i + 1]).isLowSurrogate())
            ++i;
        out[written++] = fromUnicode(c);
        ++i;
    }
    result.truncate(written);
    return result;
}

const unsigned char *lowerTable()
{
    static const std::array<unsigned char, 256> table = makeLowerTable();
    return table.data();
}

char toLower(char byte)
{
    return char(lowerTable()[static_cast<unsigned char>(byte)]);
}

} // namespace CodePage
