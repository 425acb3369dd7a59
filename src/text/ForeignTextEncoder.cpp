#include "text/ForeignTextEncoder.h"

#include "platform/core/CodePage.h"

#include <QString>
#include <QStringDecoder>

#include <cstring>
#include <utility>

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The length a UTF-8 sequence with this first byte announces (1 for any other byte).
int sequenceLength(char byte)
{
    const auto b = static_cast<unsigned char>(byte);
    if (b >= 0xF0 && b <= 0xF7)
        return 4;
    if (b >= 0xE0)
        return b <= 0xEF ? 3 : 1;
    return b >= 0xC0 ? 2 : 1;
}

bool isAscii(const char *data, qint64 count)
{
    // Eight bytes a step: a text of hundreds of MiB is looked at once, as it passes.
    quint64 high = 0;
    qint64 i = 0;
    for (; i + 32 <= count; i += 32) {
        quint64 words[4];
        std::memcpy(words, data + i, sizeof words);
        high |= words[0] | words[1] | words[2] | words[3];
    }
    for (; i < count; ++i)
        high |= static_cast<unsigned char>(data[i]);
    return (high & 0x8080808080808080ULL) == 0;
}

} // namespace

ForeignTextEncoder::ForeignTextEncoder(Encoding encoding, Trim trim)
    : m_encoding(encoding), m_trim(trim), m_marksLeft(initialMarks())
{}

void ForeignTextEncoder::add(const char *data, qint64 count)
{
    if (count <= 0)
        return;
    if (m_marksLeft > 0) {
        // Decoding the whole text drops a mark at its start (QString::fromUtf8), and
        // QClipboard::text() decodes what that left once more.
        m_held.append(data, count);
        while (m_marksLeft > 0) {
            if (m_held.size() < 3 && QByteArrayView(kByteOrderMark).startsWith(m_held))
                return; // told once three bytes are in
            if (!m_held.startsWith(kByteOrderMark)) {
                m_marksLeft = 0;
                break;
            }
            m_held.remove(0, 3);
            --m_marksLeft;
        }
        const QByteArray first = std::exchange(m_held, QByteArray());
        addWhole(first.constData(), first.size());
        return;
    }
    if (!m_held.isEmpty()) {
        // What was held ends where the continuation bytes that start this part end.
        qint64 taken = 0;
        while (m_encoding == Encoding::Utf8 && taken < count && taken < 3 &&
               isContinuation(data[taken]))
            ++taken;
        m_held.append(data, taken);
        if (taken == count)
            return;
        convert(m_held.constData(), m_held.size());
        m_held.clear();
        data += taken;
        count -= taken;
    }
    addWhole(data, count);
}

void ForeignTextEncoder::addWhole(const char *data, qint64 count)
{
    if (count <= 0)
        return;
    // Held back: a NUL that may end the text, and a sequence that the next part ends.
    qint64 end = count;
    if (m_trim == Trim::AsClipboardText && data[end - 1] == '\0')
        --end;
    if (m_encoding == Encoding::Utf8) {
        qint64 lead = end;
        while (lead > 0 && end - lead < 3 && isContinuation(data[lead - 1]))
            --lead;
        if (lead > 0 && sequenceLength(data[lead - 1]) > end - lead + 1)
            end = lead - 1;
    }
    convert(data, end);
    m_held = QByteArray(data + end, count - end);
}

void ForeignTextEncoder::convert(const char *data, qint64 count)
{
    if (count <= 0)
        return;
    if (isAscii(data, count) && CodePage::table().keepsAscii()) {
        m_builder.append(data, count);
        return;
    }
    const QByteArrayView bytes(data, count);
    QString text;
    if (m_encoding == Encoding::Utf8) {
        // A part is decoded as the middle of the text: a mark at its start is a character.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                           QStringConverter::Flag::Stateless);
        text = decoder.decode(bytes);
    } else {
        text = QString::fromLatin1(bytes);
    }
    const QByteArray encoded = CodePage::encode(text);
    m_builder.append(encoded.constData(), encoded.size());
}

TextSnapshot ForeignTextEncoder::take()
{
    if (m_trim == Trim::AsClipboardText && m_held.endsWith('\0'))
        m_held.chop(1);
    convert(m_held.constData(), m_held.size());
    m_held.clear();
    m_marksLeft = initialMarks();
    return m_builder.take();
}

int ForeignTextEncoder::initialMarks() const
{
    if (m_encoding != Encoding::Utf8)
        return 0;
    return m_trim == Trim::AsClipboardText ? 2 : 1;
}
