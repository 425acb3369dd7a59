// Another program's text, given as UTF-8 or Latin-1 bytes a part at a time (as a
// clipboard's owner sends it), through the code page into blocks that a document takes
// over: each part is converted as it comes, so the parts can be let go at once. The
// result is the bytes that decoding the whole text with QString::fromUtf8 (or
// fromLatin1) and encoding it with CodePage::encode would give: a byte-order mark at the
// start goes, a sequence of UTF-8 cut between two parts stays whole, invalid ones become
// '?'.
#pragma once

#include "text/TextBuilder.h"
#include "text/TextSnapshot.h"

#include <QByteArray>

class ForeignTextEncoder
{
public:
    enum class Encoding
    {
        Utf8,
        Latin1
    };
    // What QClipboard::text() drops from the text it was sent besides: a NUL at its very
    // end, and, of UTF-8, a second byte-order mark at its start.
    enum class Trim
    {
        Nothing,
        AsClipboardText
    };

    explicit ForeignTextEncoder(Encoding encoding, Trim trim = Trim::Nothing);

    // Throws std::bad_alloc; what was added before stays.
    void add(const char *data, qint64 count);
    // The text so far, converted whole; the encoder starts empty again.
    TextSnapshot take();

private:
    // Converts data but for a tail that may belong with what comes next, which it holds.
    void addWhole(const char *data, qint64 count);
    void convert(const char *data, qint64 count);
    int initialMarks() const;

    Encoding m_encoding;
    Trim m_trim;
    int m_marksLeft;   // byte-order marks that may still be dropped from the start
    QByteArray m_held; // the end of the bytes so far, not yet converted
    TextBuilder m_builder;
};
