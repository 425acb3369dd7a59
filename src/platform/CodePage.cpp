#include "platform/CodePage.h"

#include <array>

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
    QString result(bytes.size(), Qt::Uninitialized);
    QChar *out = result.data();
    for (char b : bytes)
        *out++ = toUnicode(b);
    return result;
}

QByteArray encode(QStringView text)
{
    QByteArray result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        result.append(fromUnicode(c));
    }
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
