#include "text/TextNavigation.h"

#include "platform/core/CodePage.h"
#include "text/TextDocument.h"

#include <array>

namespace TextNavigation {

namespace {

// Runs are read in blocks that grow from the first to the largest: a run may be a word
// of many megabytes, and most are a few bytes.
constexpr qint64 kFirstScanBlock = 256;
constexpr qint64 kLargestScanBlock = 1 << 20;

CharClass classOfByte(unsigned char byte)
{
    if (byte == ' ' || byte == '\t')
        return CharClass::Space;
    if (byte == '\r' || byte == '\n')
        return CharClass::Break;
    const QChar c = CodePage::toUnicode(char(byte));
    return c.isLetterOrNumber() || c == u'_' ? CharClass::Word : CharClass::Other;
}

} // namespace

CharClass classOf(char byte)
{
    static const auto classes = [] {
        std::array<CharClass, 256> table{};
        for (int b = 0; b < 256; ++b)
            table[size_t(b)] = classOfByte((unsigned char)b);
        return table;
    }();
    return classes[(unsigned char)byte];
}

qint64 endOfRun(const TextDocument &doc, qint64 pos, CharClass run, qint64 stop, qint64 *bytesRead)
{
    const qint64 end = qMin(doc.length(), stop);
    for (qint64 block = kFirstScanBlock; pos < end; block = qMin(2 * block, kLargestScanBlock)) {
        const QByteArray bytes = doc.mid(pos, qMin(block, end - pos));
        if (bytesRead)
            *bytesRead += bytes.size();
        for (const char byte : bytes) {
            if (classOf(byte) != run)
                return pos;
            ++pos;
        }
    }
    return qMin(pos, doc.length());
}

qint64 startOfRun(const TextDocument &doc, qint64 pos, CharClass run, qint64 stop,
                  qint64 *bytesRead)
{
    const qint64 low = qMax<qint64>(0, stop);
    for (qint64 block = kFirstScanBlock; pos > low; block = qMin(2 * block, kLargestScanBlock)) {
        const qint64 from = qMax(low, pos - block);
        const QByteArray bytes = doc.mid(from, pos - from);
        if (bytesRead)
            *bytesRead += bytes.size();
        for (qsizetype i = bytes.size(); i > 0; --i) {
            if (classOf(bytes.at(i - 1)) != run)
                return pos;
            --pos;
        }
    }
    return qMax<qint64>(0, pos);
}

bool isCrLfAt(const TextDocument &doc, qint64 offset)
{
    return offset >= 0 && offset + 1 < doc.length() && doc.at(offset) == '\r' &&
           doc.at(offset + 1) == '\n';
}

// One character left or right, never stopping between the CR and LF of a pair.
qint64 previousChar(const TextDocument &doc, qint64 pos)
{
    if (pos <= 0)
        return 0;
    return isCrLfAt(doc, pos - 2) ? pos - 2 : pos - 1;
}

qint64 nextChar(const TextDocument &doc, qint64 pos)
{
    if (pos >= doc.length())
        return doc.length();
    return isCrLfAt(doc, pos) ? pos + 2 : pos + 1;
}

// The start of the next word: over the rest of this run, then over blanks. A line
// break is a stop of its own.
qint64 nextWord(const TextDocument &doc, qint64 pos)
{
    const qint64 end = doc.length();
    if (pos >= end)
        return end;
    const CharClass first = classOf(doc.at(pos));
    if (first == CharClass::Break)
        return nextChar(doc, pos);
    if (first != CharClass::Space)
        pos = endOfRun(doc, pos, first);
    return endOfRun(doc, pos, CharClass::Space);
}

qint64 previousWord(const TextDocument &doc, qint64 pos)
{
    const qint64 from = pos;
    pos = startOfRun(doc, pos, CharClass::Space);
    if (pos == 0)
        return 0;
    const CharClass run = classOf(doc.at(pos - 1));
    if (run == CharClass::Break)
        return pos < from ? pos : previousChar(doc, pos);
    return startOfRun(doc, pos, run);
}

// The run of same-class characters around pos (a word, blanks or punctuation).
std::pair<qint64, qint64> wordAround(const TextDocument &doc, qint64 pos)
{
    const qint64 end = doc.length();
    if ((pos >= end || classOf(doc.at(pos)) == CharClass::Break) && pos > 0 &&
        classOf(doc.at(pos - 1)) != CharClass::Break)
        --pos;
    if (pos >= end || classOf(doc.at(pos)) == CharClass::Break)
        return {pos, pos};
    const CharClass run = classOf(doc.at(pos));
    return {startOfRun(doc, pos, run), endOfRun(doc, pos, run)};
}

} // namespace TextNavigation
