#include "platform/core/CodePage.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace CodePage {

const CodePageTable &table()
{
#ifdef Q_OS_WIN
    // The system's ANSI code page when it has one byte per character; a multi-byte
    // one cannot keep one byte as one character, so documents stay in Windows-1252.
    static const CodePageTable active =
        CodePageTable::fromSystem(GetACP()).value_or(CodePageTable::windows1252());
#else
    static const CodePageTable active = CodePageTable::windows1252();
#endif
    return active;
}

QChar toUnicode(char byte)
{
    return table().toUnicode(byte);
}

char fromUnicode(QChar character)
{
    const int b = table().byteFor(character.unicode());
    return b >= 0 ? char(b) : '?';
}

bool contains(QChar character)
{
    return table().contains(character);
}

QString decode(QByteArrayView bytes, const CodePageTable &codePage)
{
    // One pass through the table into the string's own storage; sixteen bytes at a time
    // where they are all ASCII (most text) and the code page keeps ASCII as it is.
    const qsizetype n = bytes.size();
    QString result(n, Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(result.data());
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    qsizetype i = 0;
#if defined(__SSE2__)
    if (codePage.keepsAscii()) {
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
            if (_mm_movemask_epi8(v) != 0) {
                for (qsizetype k = i; k < i + 16; ++k)
                    out[k] = codePage.toUnicode(char(in[k])).unicode();
                continue;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8), _mm_unpackhi_epi8(v, zero));
        }
    }
#endif
    for (; i < n; ++i)
        out[i] = codePage.toUnicode(char(in[i])).unicode();
    return result;
}

QByteArray encode(QStringView text, const CodePageTable &codePage)
{
    // Into storage of the final size at most (a surrogate pair gives one byte), in one
    // pass; sixteen characters at a time where they are all ASCII.
    const qsizetype n = text.size();
    QByteArray result(n, Qt::Uninitialized);
    char *out = result.data();
    const auto *in = reinterpret_cast<const char16_t *>(text.data());
    qsizetype written = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    const bool ascii = codePage.keepsAscii();
#endif
    while (i < n) {
#if defined(__SSE2__)
        if (ascii && i + 16 <= n) {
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
            ++i; // one character, one '?'
        const int b = codePage.byteFor(c.unicode());
        out[written++] = b >= 0 ? char(b) : '?';
        ++i;
    }
    result.truncate(written);
    return result;
}

const unsigned char *lowerTable()
{
    return table().lowerTable();
}

} // namespace CodePage
