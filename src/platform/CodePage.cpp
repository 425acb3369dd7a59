/*
 * Converts between bytes and UTF-16 text through a lookup table, one byte for one character. The
 * single-character functions use the table chosen by table(), while decode and encode work with
 * the one the caller passes.
 */
#include "platform/CodePage.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace CodePage {

// Chosen on the first call and kept until the program ends, so the reference and lowerTable()'s
// pointer stay good.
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
    QString result(bytes.size(), Qt::Uninitialized);
    QChar *out = result.data();
    for (char b : bytes)
        *out++ = codePage.toUnicode(b);
    return result;
}

QByteArray encode(QStringView text, const CodePageTable &codePage)
{
    QByteArray result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Both halves are consumed for one '?': "a", a pair and "b" are four units but three
        // bytes, "a?b".
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            result.append('?');
            continue;
        }
        const int b = codePage.byteFor(c.unicode());
        result.append(b >= 0 ? char(b) : '?');
    }
    return result;
}

const unsigned char *lowerTable()
{
    return table().lowerTable();
}

char toLower(char byte)
{
    // Where char is signed, byte 0xC0 would index at -64 without the cast.
    return char(table().lowerTable()[static_cast<unsigned char>(byte)]);
}

} // namespace CodePage
