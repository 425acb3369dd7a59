/*
 * Finds a byte string inside a block of bytes, exactly or with case folded through a table indexed
 * by byte value. The constructor folds the needle once and works out which bytes can stand at its
 * two ends. The search uses those ends to pick candidate starts and compares the whole needle only
 * there, sixteen starts at a time with SSE2, then one by one.
 */
#include "text/ByteNeedle.h"

#include "platform/core/CodePage.h"

#include <QtAlgorithms>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

ByteNeedle::ByteNeedle(const QByteArray &text, bool ignoreCase) : m_bytes(text)
{
    Q_ASSERT(!text.isEmpty());
    if (ignoreCase) {
        m_lower = CodePage::lowerTable();
        for (char &c : m_bytes)
            c = char(m_lower[static_cast<unsigned char>(c)]);
    }
    const auto front = static_cast<unsigned char>(m_bytes.front());
    const auto back = static_cast<unsigned char>(m_bytes.back());
    m_twoEach = variantsOf(front, m_first) && variantsOf(back, m_last);
}

bool ByteNeedle::variantsOf(unsigned char wanted, unsigned char out[2]) const
{
    int count = 0;
    for (int v = 0; v < 256; ++v) {
        if (m_lower ? m_lower[v] == wanted : v == wanted) {
            if (count == 2)
                return false;
            out[count++] = static_cast<unsigned char>(v);
        }
    }
    // A lone variant is doubled, so the search can compare with two values without a count.
    if (count == 1)
        out[1] = out[0];
    return count > 0;
}

bool ByteNeedle::matchesAt(const char *at) const
{
    const qint64 n = size();
    if (!m_lower)
        return std::memcmp(at, m_bytes.constData(), size_t(n)) == 0;
    const auto *hay = reinterpret_cast<const unsigned char *>(at);
    const auto *want = reinterpret_cast<const unsigned char *>(m_bytes.constData());
    for (qint64 i = 0; i < n; ++i) {
        if (m_lower[hay[i]] != want[i])
            return false;
    }
    return true;
}

bool ByteNeedle::endMatches(const unsigned char variants[2], char wanted, char byte) const
{
    const auto b = static_cast<unsigned char>(byte);
    if (m_twoEach)
        return b == variants[0] || b == variants[1];
    // Reached only when folding: without a table each end has exactly one variant, so m_twoEach is
    // true.
    return m_lower[b] == static_cast<unsigned char>(wanted);
}

qint64 ByteNeedle::findIn(const char *block, qint64 length) const
{
    const qint64 n = size();
    // Negative when the block is shorter than the needle: both loops are skipped and the result is
    // -1.
    const qint64 lastStart = length - n;
    qint64 at = 0;
#if defined(__SSE2__)
    // Candidates are the places where the first and the last byte both fit.
    if (m_twoEach) {
        const __m128i first0 = _mm_set1_epi8(char(m_first[0]));
        const __m128i first1 = _mm_set1_epi8(char(m_first[1]));
        const __m128i last0 = _mm_set1_epi8(char(m_last[0]));
        const __m128i last1 = _mm_set1_epi8(char(m_last[1]));
        // Sixteen valid starts must remain, which keeps both loads inside the block. With length
        // 20 and n 3, lastStart is 17: one round tests starts 0 to 15, reading up to byte 17, and
        // the loop below takes 16 and 17.
        for (; at + 15 <= lastStart; at += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + at));
            const __m128i b =
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + at + n - 1));
            const __m128i fits =
                _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(a, first0), _mm_cmpeq_epi8(a, first1)),
                              _mm_or_si128(_mm_cmpeq_epi8(b, last0), _mm_cmpeq_epi8(b, last1)));
            // Lowest set bit first, so the leftmost match is returned.
            for (quint32 mask = quint32(_mm_movemask_epi8(fits)); mask != 0; mask &= mask - 1) {
                const qint64 candidate = at + qCountTrailingZeroBits(mask);
                if (matchesAt(block + candidate))
                    return candidate;
            }
        }
    }
#endif
    const char front = m_bytes.front();
    const char back = m_bytes.back();
    for (; at <= lastStart; ++at) {
        if (endMatches(m_first, front, block[at]) && endMatches(m_last, back, block[at + n - 1]) &&
            matchesAt(block + at))
            return at;
    }
    return -1;
}
