// A byte string prepared for search: lowered through the code page's table when case is
// ignored, with the bytes of a text that can match its first and its last byte, so that
// a block is searched sixteen places at a time whichever bytes the needle holds.
#pragma once

#include <QByteArray>
#include <QtGlobal>

class ByteNeedle
{
public:
    // text must not be empty.
    ByteNeedle(const QByteArray &text, bool ignoreCase);

    qint64 size() const { return m_bytes.size(); }

    // The first match lying wholly within [block, block + length), as an index into it,
    // or -1.
    qint64 findIn(const char *block, qint64 length) const;

private:
    // The bytes that stand for wanted: itself, or those that lower to it; false when
    // none or more than two do.
    bool variantsOf(unsigned char wanted, unsigned char out[2]) const;
    bool matchesAt(const char *at) const;
    bool endMatches(const unsigned char variants[2], char wanted, char byte) const;

    QByteArray m_bytes;
    const unsigned char *m_lower = nullptr; // null when case matters
    unsigned char m_first[2] = {0, 0};
    unsigned char m_last[2] = {0, 0};
    bool m_twoEach = true; // at most two bytes match each end (so the vector filter applies)
};
